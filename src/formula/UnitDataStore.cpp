/*
 * Keeps a unit's fixed records and floating rows in memory, finds them by cell or by row, and
 * writes them back to the database. Insertion holds a list in ascending sheet id, which the search
 * for the insert place depends on. Lookups build a test from a label or a cell definition, run it
 * over one list or a list of lists, and return the stored objects themselves, so changing a result
 * changes the store. The cell index maps a sheet, column and row to a position in gCells. The
 * trapped entry points turn thrown errors into null or false.
 */
#include "formula/UnitDataStore.h"

#include "appcore/ErrorTrap.h"
#include "appcore/Messages.h"
#include "cell/CellFormula.h"
#include "formula/CellRefs.h"
#include "framework/CellRecords.h"
#include "framework/FrameworkGlobals.h"
#include "platform/AmountReading.h"

#include <QRegularExpression>
#include <algorithm>

CellIndexArray::CellIndexArray(qint32 sheetLo, qint32 sheetHi, qint32 colLo, qint32 colHi, qint32 rowLo, qint32 rowHi)
    : lo_{sheetLo, colLo, rowLo}, hi_{sheetHi, colHi, rowHi}
{
    std::size_t count = 1;
    // One inverted dimension makes the product 0 and the array empty. Subtracting in 64 bits keeps
    // wide bounds from overflowing. Bounds of 0 to 2, 0 to 10 and 0 to 50 give 3 * 11 * 51 = 1683
    // elements.
    for (int d = 0; d < 3; ++d) count *= hi_[d] < lo_[d] ? 0 : std::size_t(qint64(hi_[d]) - lo_[d] + 1);
    elements_.resize(count);
}

std::size_t CellIndexArray::Offset(qint32 sheet, qint32 col, qint32 row) const
{
    const qint32 at[3] = {sheet, col, row};
    std::size_t offset = 0;
    for (int d = 0; d < 3; ++d) {
        if (elements_.empty() || at[d] < lo_[d] || at[d] > hi_[d]) throw StandardError(kErrSubscript);
        // The row varies fastest. With bounds of 0 to 2, 0 to 10 and 0 to 50, the place (1, 2, 5)
        // gives 1, then 1 * 11 + 2 = 13, then 13 * 51 + 5 = 668.
        offset = offset * std::size_t(qint64(hi_[d]) - lo_[d] + 1) + std::size_t(qint64(at[d]) - lo_[d]);
    }
    return offset;
}

QString CellIndexArray::At(qint32 sheet, qint32 col, qint32 row) const { return elements_[Offset(sheet, col, row)]; }

void CellIndexArray::Set(qint32 sheet, qint32 col, qint32 row, const QString& index)
{
    elements_[Offset(sheet, col, row)] = index;
}

namespace {
// The letters and the row text of a label; false without a digit.
bool SplitLabel(const QString& label, QString& letters, QString& row)
{
    const qsizetype digit = std::find_if(label.begin(), label.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }) -
                            label.begin();
    if (digit >= label.size()) return false;
    letters = label.left(digit);
    // The rest is kept whole, trailing characters included: B5.5 splits into B and 5.5, which lets
    // LabelRow refuse it.
    row = label.mid(digit);
    return true;
}

void RefuseLabel(const QString& label)
{
    throw StandardError(kErrTypeMismatch, QStringLiteral("“%1”不是单元格标识").arg(label));
}
}  // namespace

// Checks only the letters and leaves the row text to LabelRow, so B5.5 passes here and is refused
// there. A label without a digit gives 0 before the letters are looked at, whereas ABC1 throws.
qint32 LabelColumn(const QString& label)
{
    QString letters, row;
    if (!SplitLabel(label, letters, row)) return 0;
    // Other characters would give columns out of order, and a range walk through them might never end.
    const bool latin = std::all_of(letters.begin(), letters.end(), [](QChar c) {
        return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
    });
    if (letters.size() > 2 || !latin) RefuseLabel(label);
    return GetColNumber(label);
}

qint32 LabelRow(const QString& label)
{
    static const QRegularExpression whole(QStringLiteral("^\\s*\\d+\\s*$"));
    QString letters, row;
    if (!SplitLabel(label, letters, row)) return 0;
    if (!whole.match(row).hasMatch()) RefuseLabel(label);
    return GetRowNumber(label);
}

QString NextInRange(const QString& current, const QString& last, QString* why)
{
    const QString next = GetNextCell(current, last, why);
    if (next.isEmpty()) return next;
    const qint32 lastColumn = LabelColumn(last), lastRow = LabelRow(last);
    // Either coordinate beyond the end stops the walk: with B3 as last, C1 fails on its column and
    // A4 on its row.
    if (LabelColumn(next) > lastColumn || LabelRow(next) > lastRow) return QString();
    return next;
}

std::shared_ptr<CCell> CellAt(qint64 n)
{
    if (n < 1 || n > qint64(gCells.size())) throw StandardError(kErrSubscript);
    const std::shared_ptr<CCell>& cell = gCells[std::size_t(n - 1)];
    // The empty slot stays empty: the caller gets a fresh definition that gCells does not hold, so
    // changes to it never reach the array.
    return cell ? cell : std::make_shared<CCell>();
}

CellIndexArray IndexOfCells(qint32 maxSheet, qint32 maxColumn, qint32 maxRow)
{
    CellIndexArray index(0, maxSheet, 0, maxColumn, 0, maxRow);
    // Walking backwards lets the lowest position be written last. If positions 4 and 9 define the
    // same place, 9 goes in first and 4 overwrites it. The stored text counts from 1, as CellAt
    // does.
    for (std::size_t i = gCells.size(); i-- > 0;) {
        const std::shared_ptr<CCell>& cell = gCells[i];
        if (!cell || !cell->IsSet(CCell::kSheetid)) continue;
        const qint32 sheet = cell->sheetid(), column = cell->ColPos(), row = cell->RowPos();
        // The first definition of a place wins, as in the search by label.
        if (sheet >= 0 && sheet <= maxSheet && column >= 0 && column <= maxColumn && row >= 0 && row <= maxRow)
            index.Set(sheet, column, row, QString::number(i + 1));
    }
    return index;
}

// Exact comparison suits markers, which are stored rather than computed, and a 32-bit integer
// converts to double without loss.
bool IsAbsent(double value) { return value == kUnsetDouble || value == double(kUnsetInt32); }

double ColumnNumber(const CollectionPtr& items, qint32 column)
{
    if (!items || column < 1 || column > items->size()) throw StandardError(kErrSubscript);
    const QVariant& item = items->at(column - 1);
    // Unset is settled before the text test, so the padding made by SetFloatRowSubValue counts as
    // 0 and is not judged as text.
    if (!item.isValid() || item.isNull()) return 0;
    if (IsNumberValue(item)) return item.toDouble();
    const QString text = item.toString();
    if (!IsNumericText(text)) throw StandardError(kErrTypeMismatch);
    return CellTextNumber(text);
}

QString ColumnText(const CollectionPtr& items, qint32 column)
{
    if (!items || column < 1 || column > items->size()) throw StandardError(kErrSubscript);
    return items->at(column - 1).toString();
}

namespace {

// The place in front of the first record of a greater sheet: where a record of `sheetid` joins.
template <class List>
typename List::iterator SheetEnd(List& list, qint32 sheetid)
{
    // Relies on ascending sheet ids and passes over null entries. In sheets 1, 1, 3 a record of
    // sheet 2 goes before the 3, and one of sheet 3 goes to the end.
    return std::find_if(list.begin(), list.end(), [&](const auto& r) { return r && r->sheetid() > sheetid; });
}

template <class Rec>
void RemoveSheet(std::vector<std::shared_ptr<std::vector<std::shared_ptr<Rec>>>>& lists, qint32 sheetid)
{
    // The first record speaks for the whole inner list, which is therefore expected to hold one
    // sheet only. Null and empty lists stay.
    std::erase_if(lists, [&](const auto& inner) { return inner && !inner->empty() && inner->front()->sheetid() == sheetid; });
}

template <class Rec, class Test>
std::shared_ptr<std::vector<std::shared_ptr<Rec>>> Matches(const std::vector<std::shared_ptr<Rec>>& list, Test test)
{
    // No match gives an empty list, which keeps null free to mean a failed lookup.
    auto found = std::make_shared<std::vector<std::shared_ptr<Rec>>>();
    for (const auto& r : list)
        if (r && test(*r)) found->push_back(r);
    return found;
}

template <class Rec, class Test>
std::shared_ptr<std::vector<std::shared_ptr<Rec>>> Matches(
    const std::vector<std::shared_ptr<std::vector<std::shared_ptr<Rec>>>>& lists, Test test)
{
    auto found = std::make_shared<std::vector<std::shared_ptr<Rec>>>();
    for (const auto& inner : lists) {
        // A null record is skipped, but a null inner list is an error, which LookupTrap turns into
        // a null result.
        if (!inner) throw StandardError(kErrNoObject);
        for (const auto& r : *inner)
            if (r && test(*r)) found->push_back(r);
    }
    return found;
}

template <class Rec, class Test>
auto InnerListsWith(const std::vector<std::shared_ptr<std::vector<std::shared_ptr<Rec>>>>& lists, Test test)
{
    auto found = std::make_shared<std::vector<std::shared_ptr<std::vector<std::shared_ptr<Rec>>>>>();
    for (const auto& inner : lists) {
        if (!inner) throw StandardError(kErrNoObject);
        // One matching record is enough. The inner list is shared, not copied: asked for row 5, a
        // list with records on rows 5 and 9 comes back with both.
        if (std::any_of(inner->begin(), inner->end(), [&](const auto& r) { return r && test(*r); }))
            found->push_back(inner);
    }
    return found;
}

bool OnRows(double row, double row1, qint32 row2, qint32 row3, qint32 row4, qint32 row5)
{
    return row == row1 || row == row2 || row == row3 || row == row4 || row == row5;
}

// The test of a fixed-record lookup: explicit by sheet and label, or by the definition.
auto FixTest(const CCell* def, qint32 sheetid, const QString& label)
{
    // Either argument selects the explicit form, and def is then ignored altogether: label B5 with
    // sheetid -1 searches for sheet -1, not for the definition's sheet.
    const bool explicitly = !label.isEmpty() || sheetid != -1;
    if (!explicitly && !def) throw StandardError(kErrNoObject);
    const qint32 sheet = explicitly ? sheetid : def->sheetid();
    const QString cell = explicitly ? label : def->cell().toString();
    // Sheet and label are captured by value, so the test does not need def or label to outlive
    // this call.
    return [sheet, cell](const CFixReportData& r) { return r.sheetid() == sheet && r.cell().toString() == cell; };
}

auto FloatTest(const CCell* def, qint32 sheetid, const QString& label)
{
    const bool explicitly = !label.isEmpty() || sheetid != -1;
    if (!explicitly && !def) throw StandardError(kErrNoObject);
    const qint32 sheet = explicitly ? sheetid : def->sheetid();
    // Only the row of the label counts, so B7 and D7 find the same rows. A malformed label throws
    // from LabelRow, and an empty one with an explicit sheet looks for BaseRowPos 0.
    const qint32 row = explicitly ? (label.isEmpty() ? 0 : LabelRow(label)) : def->RowPos();
    return [sheet, row](const CFloatReportData& r) { return r.sheetid() == sheet && r.BaseRowPos() == row; };
}

template <class Rec, class Op>
void WriteEach(const std::vector<std::shared_ptr<Rec>>& list, Op op)
{
    for (const auto& r : list)
        if (r) op(*r);
}

}  // namespace

bool AddColl(FixList& list, std::shared_ptr<CFixReportData> record, QString* why)
{
    return ModelTrap(QStringLiteral("[AddColl]:"), false, why, [&] {
        if (!record) throw StandardError(kErrNoObject);
        // insert takes the record by reference, so the move empties nothing before SheetEnd has
        // been given its sheet id, whichever argument is evaluated first.
        list.insert(SheetEnd(list, record->sheetid()), std::move(record));
        return true;
    });
}

bool AddFloatColl(FloatList& list, std::shared_ptr<CFloatReportData> row, QString* why)
{
    return ModelTrap(QStringLiteral("[AddFloatColl]:"), false, why, [&] {
        if (!row) throw StandardError(kErrNoObject);
        // Erasing must come before SheetEnd, since it invalidates iterators into the list. The row
        // parameter holds its own reference, so the object survives the loss of its slot, as when
        // CalcSheet adds back a row it found here.
        std::erase_if(list, [&](const auto& r) {
            return r == row || (r && r->sheetid() == row->sheetid() && r->IndexRowPos() == row->IndexRowPos());
        });
        list.insert(SheetEnd(list, row->sheetid()), std::move(row));
        return true;
    });
}

void RemoveFixSheetColl(FixLists& lists, qint32 sheetid) { RemoveSheet(lists, sheetid); }
void RemoveFloatSheetColl(FloatLists& lists, qint32 sheetid) { RemoveSheet(lists, sheetid); }

// The data-access object is built once per call and lives in the closure. The lambda is not
// mutable, so the object is const inside it and its Insert must be callable on a const object; the
// same holds for the five writers below.
void InsertFixData(const FixList& list) { WriteEach(list, [dao = CFixReportDataDAO()](const auto& r) { dao.Insert(r); }); }
void UpdateFixData(const FixList& list) { WriteEach(list, [dao = CFixReportDataDAO()](const auto& r) { dao.Update(r); }); }
void DeleteFixData(const FixList& list) { WriteEach(list, [dao = CFixReportDataDAO()](const auto& r) { dao.Delete(r); }); }
void InsertFloatData(const FloatList& list)
{
    WriteEach(list, [dao = CFloatReportDataDAO()](const auto& r) { dao.Insert(r); });
}
void UpdateFloatData(const FloatList& list)
{
    WriteEach(list, [dao = CFloatReportDataDAO()](const auto& r) { dao.Update(r); });
}
void DeleteFloatData(const FloatList& list)
{
    WriteEach(list, [dao = CFloatReportDataDAO()](const auto& r) { dao.Delete(r); });
}

namespace {
template <class R, class F>
R LookupTrap(const char* tag, F&& body)
{
    // R() is a null pointer for the list types used here, so callers can tell a failed lookup from
    // one that found nothing.
    return LoggedTrap(QString::fromLatin1(tag), R(), std::forward<F>(body), TrapWhen::UnlessDebug, TrapReport::LogOnly);
}
}  // namespace

FixListPtr GetFixCellValues(const FixList& list, const CCell* def, qint32 sheetid, const QString& label)
{
    // The test is built inside the trapped body, so a missing definition also ends as a logged
    // null.
    return LookupTrap<FixListPtr>("[GetFixCellValues]:", [&] { return Matches(list, FixTest(def, sheetid, label)); });
}

FixListPtr GetFixCellValues(const FixLists& lists, const CCell* def, qint32 sheetid, const QString& label)
{
    return LookupTrap<FixListPtr>("[GetFixCellValues]:", [&] { return Matches(lists, FixTest(def, sheetid, label)); });
}

FloatListPtr GetFloatCellValues(const FloatList& list, const CCell* def, qint32 sheetid, const QString& label)
{
    return LookupTrap<FloatListPtr>("[GetFloatCellValues]:",
                                    [&] { return Matches(list, FloatTest(def, sheetid, label)); });
}

FloatListPtr GetFloatCellValues(const FloatLists& lists, const CCell* def, qint32 sheetid, const QString& label)
{
    return LookupTrap<FloatListPtr>("[GetFloatCellValues]:",
                                    [&] { return Matches(lists, FloatTest(def, sheetid, label)); });
}

FixListPtr GetCellValues(const FixList& list, qint32 sheetid, double row1, qint32 row2, qint32 row3, qint32 row4,
                         qint32 row5)
{
    return LookupTrap<FixListPtr>("[GetCellValues]:", [&] {
        return Matches(list, [&](const CFixReportData& r) {
            // row1 is a double while the other rows are integers; a fractional row1 such as 5.5
            // equals no whole row and so selects nothing by itself.
            return r.sheetid() == sheetid && OnRows(r.RowPos(), row1, row2, row3, row4, row5);
        });
    });
}

FixListsPtr GetCellValues(const FixLists& lists, qint32 sheetid, double row1, qint32 row2, qint32 row3, qint32 row4,
                          qint32 row5)
{
    return LookupTrap<FixListsPtr>("[GetCellValues]:", [&] {
        return InnerListsWith(lists, [&](const CFixReportData& r) {
            return r.sheetid() == sheetid && OnRows(r.RowPos(), row1, row2, row3, row4, row5);
        });
    });
}

FloatListPtr GetCellValues2(const FloatList& list, qint32 sheetid, qint32 row1, qint32 row2, qint32 row3, qint32 row4,
                            qint32 row5)
{
    return LookupTrap<FloatListPtr>("[GetCellValues]:", [&] {
        return Matches(list, [&](const CFloatReportData& r) {
            return r.sheetid() == sheetid && OnRows(r.BaseRowPos(), row1, row2, row3, row4, row5);
        });
    });
}

FloatListsPtr GetCellValues2(const FloatLists& lists, qint32 sheetid, qint32 row1, qint32 row2, qint32 row3,
                             qint32 row4, qint32 row5)
{
    return LookupTrap<FloatListsPtr>("[GetCellValues]:", [&] {
        return InnerListsWith(lists, [&](const CFloatReportData& r) {
            return r.sheetid() == sheetid && OnRows(r.BaseRowPos(), row1, row2, row3, row4, row5);
        });
    });
}

// Changes the caller's list in place: position 4 in a list of 2 appends items 3 and 4 unset, then
// puts the text into item 4.
bool SetFloatRowSubValue(const CollectionPtr& items, qint32 position, const QString& text, QString* why)
{
    return ModelTrap(QStringLiteral("[SetFloatRowSubValue]:"), false, why, [&] {
        // This comes before the position test, so without a list even position 0 reports success.
        if (!items) return true;
        if (position < 1) throw StandardError(kErrSubscript);
        // An unset item is written as NULL and read as 0, so padding invents no value.
        while (items->size() < position) items->append(QVariant());
        (*items)[position - 1] = text;
        return true;
    });
}

std::shared_ptr<CUnit> RefreshUnitInfo(const QString& unitId, QString* why)
{
    using Ptr = std::shared_ptr<CUnit>;
    return ModelTrap(QStringLiteral("[RefreshUnitInfo]:"), Ptr(), why, [&]() -> Ptr {
        // This object only carries the key; the unit with its attributes comes back through found.
        auto unit = std::make_shared<CUnit>();
        unit->SetUnitID(unitId);
        const qint32 rsid = gCurReportSet->rsid();
        Ptr found;
        if (CUnitDAO().SelectByPK(*unit, found, rsid, QString())) return found;
        // The caller's transaction, if any, is the caller's to end.
        ShowMsg(QStringLiteral("取单位信息出错"), kMsgKindError);
        // A refused read is returned, not thrown, so the trap has no error to report after the box
        // above.
        return nullptr;
    });
}
