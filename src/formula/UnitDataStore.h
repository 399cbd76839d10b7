#pragma once
#include "framework/FixReportData.h"
#include "framework/FloatReportData.h"
#include "framework/FrameworkUnits.h"

#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

// The in-memory store of a unit's report data that the aggregation engine evaluates against:
// lists of the unit's fixed records and floating rows, and lists of such lists (one per unit
// that the collection functions combine). Lists hold shared records: a record found by a lookup
// is the store's own object. A null list pointer stands for "no list".

using FixList = std::vector<std::shared_ptr<CFixReportData>>;
using FixListPtr = std::shared_ptr<FixList>;
using FixLists = std::vector<FixListPtr>;
using FixListsPtr = std::shared_ptr<FixLists>;
using FloatList = std::vector<std::shared_ptr<CFloatReportData>>;
using FloatListPtr = std::shared_ptr<FloatList>;
using FloatLists = std::vector<FloatListPtr>;
using FloatListsPtr = std::shared_ptr<FloatLists>;

class CCell;

// The engine's index of cell definitions by (sheet id, column, row): an element holds the
// decimal index of the definition in gCells, or the empty text when the cell is not indexed. An
// index made without bounds has no elements.
class CellIndexArray {
public:
    CellIndexArray() = default;
    // Bounds are inclusive; an upper bound below its lower one makes an array without elements.
    CellIndexArray(qint32 sheetLo, qint32 sheetHi, qint32 colLo, qint32 colHi, qint32 rowLo, qint32 rowHi);

    bool HasElements() const { return !elements_.empty(); }
    // RuntimeError 9 outside the bounds or on an array without elements.
    QString At(qint32 sheet, qint32 col, qint32 row) const;
    void Set(qint32 sheet, qint32 col, qint32 row, const QString& index);

private:
    std::size_t Offset(qint32 sheet, qint32 col, qint32 row) const;
    qint32 lo_[3] = {0, 0, 0};
    qint32 hi_[3] = {-1, -1, -1};
    std::vector<QString> elements_;
};

// Column and row of a label as the engine reads them: 0 without a digit; a label with more than
// two letters, a letter outside A to Z, or a row text that is no whole number (B5.5) is refused
// with RuntimeError 13 rather than read as some other cell.
qint32 LabelColumn(const QString& label);
qint32 LabelRow(const QString& label);
// The next label of a range walk from current to last, "" once the walk has handled last, or
// would pass it (an end before its start or written in other letter case ends the walk there).
// A step that fails ends the walk, its words in why as GetNextCell's.
QString NextInRange(const QString& current, const QString& last, QString* why = nullptr);

// A number equal to either unset marker (double or 32-bit) counts as absent in the aggregates.
bool IsAbsent(double value);
// Item `column` (from 1) of a floating row's column list as a number: an unset item counts 0;
// a missing item (RuntimeError 9) or one that does not read as a number (13) is an error.
double ColumnNumber(const CollectionPtr& items, qint32 column);

// Adding to a list: both keep the list in ascending sheet id. A fixed record goes behind the
// last record of its sheet, nothing replaced; a floating row first removes every row of the same
// sheet and IndexRowPos, then goes behind the last row of its sheet. False after a run-time error
// ("[AddColl]:", "[AddFloatColl]:"), which leaves the record out; it is logged and its words left
// in why (cleared at entry) for the caller to tell, its box shown here without why.
bool AddColl(FixList& list, std::shared_ptr<CFixReportData> record, QString* why = nullptr);
bool AddFloatColl(FloatList& list, std::shared_ptr<CFloatReportData> row, QString* why = nullptr);

// Drops every inner list whose first record is of the sheet.
void RemoveFixSheetColl(FixLists& lists, qint32 sheetid);
void RemoveFloatSheetColl(FloatLists& lists, qint32 sheetid);

// Write-back through the data-access classes, item by item; a refused item has been logged by
// the data-access class and the walk goes on. The caller owns the transaction.
void InsertFixData(const FixList& list);
void UpdateFixData(const FixList& list);
void DeleteFixData(const FixList& list);
void InsertFloatData(const FloatList& list);
void UpdateFloatData(const FloatList& list);
void DeleteFloatData(const FloatList& list);

// The fixed records of a cell: with a label or a sheet id other than -1, those of that sheet and
// label; otherwise those of the definition's sheet and label. The lists-of-lists form walks every
// inner list into one flat result. Null after a logged error ("[GetFixCellValues]:").
FixListPtr GetFixCellValues(const FixList& list, const CCell* def, qint32 sheetid, const QString& label);
FixListPtr GetFixCellValues(const FixLists& lists, const CCell* def, qint32 sheetid, const QString& label);
// The floating rows of a cell's group: rows of the sheet whose BaseRowPos is the label's row (or
// the definition's sheet and RowPos). Null after a logged error ("[GetFloatCellValues]:").
FloatListPtr GetFloatCellValues(const FloatList& list, const CCell* def, qint32 sheetid, const QString& label);
FloatListPtr GetFloatCellValues(const FloatLists& lists, const CCell* def, qint32 sheetid, const QString& label);

// Row filters: the records of the sheet on one of five rows (RowPos for fixed records, BaseRowPos
// for floating rows); callers pass 0 for rows they do not need, so a record on row 0 is taken too.
// The lists-of-lists forms give each inner list holding such a record, whole and once. Null after
// a logged error ("[GetCellValues]:").
FixListPtr GetCellValues(const FixList& list, qint32 sheetid, double row1, qint32 row2, qint32 row3, qint32 row4,
                         qint32 row5);
FixListsPtr GetCellValues(const FixLists& lists, qint32 sheetid, double row1, qint32 row2, qint32 row3, qint32 row4,
                          qint32 row5);
FloatListPtr GetCellValues2(const FloatList& list, qint32 sheetid, qint32 row1, qint32 row2, qint32 row3, qint32 row4,
                            qint32 row5);
FloatListsPtr GetCellValues2(const FloatLists& lists, qint32 sheetid, qint32 row1, qint32 row2, qint32 row3,
                             qint32 row4, qint32 row5);

// Puts `text` at `position` (from 1) of a column list, padding the list with empty items when it
// is shorter; the other items keep their places. Nothing happens without a list. False after a
// run-time error (a position below 1), its words left in why as AddColl's.
bool SetFloatRowSubValue(const CollectionPtr& items, qint32 position, const QString& text, QString* why = nullptr);

// Element n (from 1) of gCells; an empty slot gives a new, reset definition; RuntimeError 9
// outside the array.
std::shared_ptr<CCell> CellAt(qint64 n);
// An index over the definitions of gCells, for sheets 0 to maxSheet and columns and rows 0 to
// maxColumn and maxRow; definitions outside it stay unindexed (found by sheet and label).
CellIndexArray IndexOfCells(qint32 maxSheet, qint32 maxColumn, qint32 maxRow);

// The unit with its attributes for the current report set; null when the unit cannot be read,
// which this routine tells the clerk itself ("取单位信息出错", an error box), or after a run-time
// error ("[RefreshUnitInfo]:", no current report set), logged and its words left in why as
// AddColl's.
std::shared_ptr<CUnit> RefreshUnitInfo(const QString& unitId, QString* why = nullptr);

// Item `column` (from 1) of a floating row's text columns; an unset item is the empty text, a
// missing one RuntimeError 9.
QString ColumnText(const CollectionPtr& items, qint32 column);
