#pragma once
#include "db/DBTable.h"
#include "cell/io/CellXlsx.h"
#include "platform/AmountReading.h"
#include "platform/ProgressText.h"
#include "sheets/SheetRows.h"

#include <QString>
#include <QStringList>

#include <map>
#include <utility>
#include <vector>

class CellBook;

// Filling freshly opened sheet templates from TBLASDE and TBLDETAIL. The fills write cells only:
// the caller has opened the template. A given unit code stands for the reporting units under it
// (GetSubUnit). `current` is the unit the calling window works for. Progress texts go to
// `progress`. Each returns true when it read to the end, and false when a read failed or was
// stopped (the gateway has told why) or after any other error, which it shows as
// "<name>错误：<description>": a sheet filled in part is no answer, and saved it would replace the
// unit's stored rows with what it lacks.

// Which units' figures a sheet of a summary unit sums or lists. Where every unit's clerk saves his
// own figures into the database (a server), it holds the figures of units that never uploaded or
// whose audit failed beside those collected: a sheet that chooses says so on its unit line.
enum class SummedUnits {
    AllHeld,              // every unit's figures the database holds, nothing said
    CollectedAndAudited,  // the units collected whose audit flag of the kind is set
    EveryUnitsCurrent,    // every unit's current figures, collected or not
};
// The words of the two choices, as the query window offers them.
QString SummedUnitsCaption(SummedUnits summed);
// What the unit line of a summary unit's sheet says after the unit's name; empty for AllHeld.
QString SummedUnitsNote(SummedUnits summed);

// The declaration sheet of the kind: per item the sums of the nine amounts of the unit (empty code:
// `current`); of a summary unit, the sums over its reporting units, and over every unit for a
// summary unit without a parent. An amount of a unit that is no figure (ReadStoredAmount) shows as
// it is stored in place of the sum. A row whose item code is no item of the sheet as stored
// (SheetItemOfCode: "2 ", "02", "31") is shown in no item's cells. Formula cells, cells of input type 5 and amounts without a
// value keep what the template has. unitName empty: the name of `current`.
// differing, when given, gets each stored amount that a formula cell (a total) shows otherwise once
// filled, to the cent, in words: "资产合计的“账面数”所存为350.00，各项之和为300.00".
// summed narrows the units summed for a summary unit, and its note goes on the unit line.
bool gdxzOut(CellBook& cell, qint16 kind, const QString& unitId, const ProgressText& progress, const QString& unitName,
             const SheetUnit& current, QStringList* differing = nullptr, SummedUnits summed = SummedUnits::AllHeld);

// The detail sheet: one row per line of `current` (topUnitId empty) or of every reporting
// unit under topUnitId, from row 10, with the drop-down lists when editable. palType, dplType and
// assetPrefix narrow the lines when given; sheetNo (digits) fills another sheet of a workbook laid
// out like the detail sheet.
bool fdOut(CellBook& cell, qint16 kind, const QString& topUnitId, const QString& palType, const QString& dplType,
           const ProgressText& progress, const QString& unitName, const QString& assetPrefix, bool editable,
           const QString& sheetNo, const SheetUnit& current);

// The lines fdOut writes into the detail sheet, from the same query, read one at a time for a
// writer that streams them into a workbook (the Excel export of a province's millions of lines),
// so that no sheet of them is ever held. Cells from column 1 as fdOut fills them; the asset code,
// which fdOut keeps as the class cell's note for the sheet's own checks and saving, is no part of
// the lines.
class DetailLineStream : public XlsxLines {
public:
    // Counts the lines, then runs the query; false when a read of the units or either query
    // failed (the gateway has reported that).
    bool Open(qint16 kind, const QString& topUnitId, const ProgressText& progress, const SheetUnit& current);
    // The lines the database counted before they were read.
    qint64 Count() const { return count_; }
    bool Next(std::vector<XlsxLineCell>& cells, QString& why) override;
    // Why the lines stopped before their end; empty when they did not.
    const QString& Failure() const { return failure_; }

private:
    DBCursor rs_;
    qint64 count_ = 0, line_ = 0;
    int name_ = 0, money_ = 0, pal_ = 0, className_ = 0, evidence_ = 0, evidenceCount_ = 0, memo_ = 0, dpl_ = 0;
    std::vector<std::pair<QByteArray, QByteArray>> palNames_, dplNames_;
    QString failure_;
};

// Whether the unit has declaration rows (detail: detail lines) of the kind, into has; false when
// the read failed (the gateway has told why).
bool SheetHasRows(qint16 kind, bool detail, const QString& unitId, bool& has);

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
// when that is fewer. size, when given, gets both counts. A read that fails or is stopped leaves
// no total row (false, as the fills above). summed as for gdxzOut.
bool fdOutSelect(CellBook& cell, qint16 kind, const QString& topUnitId, const QString& palType, const QString& dplType,
                 const ProgressText& progress, const QString& unitName, const QString& assetPrefix,
                 const SheetUnit& current, int maxLines = ListingLineLimit(), ListingSize* size = nullptr,
                 SummedUnits summed = SummedUnits::AllHeld);

// What the detail listing of 数据查询 at a unit sums (fdOutSelect without filters): the lines of the
// kind of every unit for a unit without a parent, of the reporting units under it for another;
// their count and total as the listing's total row has it, and the totals of the lines grouped by
// the first `prefix` characters of their asset class (the code table's first level). False when
// a read failed or was stopped (told), or after an error it showed.
struct DetailSums {
    qint64 lines = 0;
    AmountReading total;
    std::map<QString, AmountReading> byPrefix;
};
bool SumDetailLines(qint16 kind, const QString& topUnitId, int prefix, DetailSums& sums);

// The condition that ASSETSTYPE (behind the qualifier, "" or "a.") begins with the code, for the
// database kind; the empty text for an empty code. Callers follow it with " and ".
QString AssetTypePrefixCond(const QString& code, const QString& qualifier);
