#pragma once
#include "platform/ProgressText.h"
#include "sheets/SheetRows.h"

#include <QString>
#include <QStringList>

class CellBook;

// Filling freshly opened sheet templates from TBLASDE and TBLDETAIL. The fills write cells only:
// the caller has opened the template. A given unit code stands for the reporting units under it
// (GetSubUnit). `current` is the unit the calling window works for. Progress texts go to
// `progress`. Each returns true when it ran to the end (also after a query the gateway refused and
// reported) and false after any other error, which it shows as "<name>错误：<description>".

// The declaration sheet of the kind: per item the sums of the nine amounts of the unit (empty code:
// `current`); of a summary unit, the sums over its reporting units, and over every unit for a
// summary unit without a parent. An amount of a unit that is no figure (ReadStoredAmount) shows as
// it is stored in place of the sum. Formula cells, cells of input type 5 and amounts without a
// value keep what the template has. unitName empty: the name of `current`.
// differing, when given, gets each stored amount that a formula cell (a total) shows otherwise once
// filled, to the cent, in words: "资产合计的“账面数”所存为350.00，各项之和为300.00".
bool gdxzOut(CellBook& cell, qint16 kind, const QString& unitId, const ProgressText& progress, const QString& unitName,
             const SheetUnit& current, QStringList* differing = nullptr);

// The detail sheet: one row per line of `current` (topUnitId empty) or of every reporting
// unit under topUnitId, from row 10, with the drop-down lists when editable. palType, dplType and
// assetPrefix narrow the lines when given; sheetNo (digits) fills another sheet of a workbook laid
// out like the detail sheet.
bool fdOut(CellBook& cell, qint16 kind, const QString& topUnitId, const QString& palType, const QString& dplType,
           const ProgressText& progress, const QString& unitName, const QString& assetPrefix, bool editable,
           const QString& sheetNo, const SheetUnit& current);

// The most lines a query listing holds: the sheet's rows less the headings and the total row.
int ListingLineLimit();

// How many lines matched a listing's conditions and how many of them it lists.
struct ListingSize {
    qint64 matched = 0;
    qint64 listed = 0;
    bool Cut() const { return listed < matched; }
};

// What a cut listing's total row says beside "合计": "共12行，列出前5行".
QString ListingCutNote(const ListingSize& size);

// The query listing (the detail template with the unit-name column inserted at column 1): the
// matching lines from row 11 under a total row at row 10. A unit without a parent lists the lines
// of every unit; a unit with one those of the reporting units under it. At most maxLines lines
// (never more than ListingLineLimit) are listed, in order; the total row holds the database's
// sum of every matching line however many are listed, and says how many are listed of how many
// when that is fewer. size, when given, gets both counts.
bool fdOutSelect(CellBook& cell, qint16 kind, const QString& topUnitId, const QString& palType, const QString& dplType,
                 const ProgressText& progress, const QString& unitName, const QString& assetPrefix,
                 const SheetUnit& current, int maxLines = ListingLineLimit(), ListingSize* size = nullptr);

// The condition that ASSETSTYPE (behind the qualifier, "" or "a.") begins with the code, for the
// database kind; the empty text for an empty code. Callers follow it with " and ".
QString AssetTypePrefixCond(const QString& code, const QString& qualifier);
