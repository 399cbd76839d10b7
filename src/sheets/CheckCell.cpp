/*
 * Lays out the list of audit findings on sheet 0 and adds to it. InitCheckCell comes first and
 * leaves one empty row, which AppendKeepingEmptyRow and FillOrAdd write into. Column 1 is the
 * shared sign of use: a row without text there counts as empty, for appending, counting and
 * trimming alike. CloseWithEmptyRow and DropEmptyLastRow settle whether the finished list ends in
 * an empty row.
 */
#include "sheets/CheckCell.h"

#include "appcore/ErrorTrap.h"
#include "appcore/Globals.h"
#include "cell/CellBook.h"
#include "sheets/SheetRows.h"

namespace {

constexpr int kBorderStyle = 2;

void Write(CellBook& b, int row, const CheckFinding& f)
{
    // In the order of the Col enum, so that texts[c - 1] belongs to column c; Titles and Read keep
    // the same order.
    const QString texts[] = {f.unit, f.report, f.row, f.col, f.message, f.type};
    for (int c = CheckCell::kUnitCol; c <= CheckCell::kTypeCol; ++c) b.SetCellString(c, row, 0, texts[c - 1]);
}

int LastRow(const CellBook& b) { return b.GetRows(0) - 1; }

}  // namespace

const QStringList& CheckCell::Titles()
{
    static const QStringList titles = {"单位", "报表", "行次", "栏次", "审核结果", "审核类型"};
    return titles;
}

void CheckCell::AppendKeepingEmptyRow(CellBook& b, const std::vector<CheckFinding>& findings)
{
    const int n = b.GetRows(0);
    AppendRowsLikeLast(b, 0, int(findings.size()));
    // With 5 rows, row 4 being the empty last one, and 3 findings, the sheet grows to 8 rows: the
    // findings fill rows 4 to 6 and row 7 stays empty.
    for (size_t i = 0; i < findings.size(); ++i) Write(b, n - 1 + int(i), findings[i]);
}

void CheckCell::FillOrAdd(CellBook& b, const CheckFinding& finding)
{
    // The finding needs a unit: without one its row still counts as empty, and the next call
    // writes over it.
    if (!b.GetCellString(kUnitCol, LastRow(b), 0).isEmpty()) AppendRowsLikeLast(b, 0, 1);
    Write(b, LastRow(b), finding);
}

void CheckCell::AddRow(CellBook& b, const CheckFinding& finding)
{
    // On a sheet just laid out this leaves row 2 empty and writes to row 3.
    AppendRowsLikeLast(b, 0, 1);
    Write(b, LastRow(b), finding);
}

void CheckCell::CloseWithEmptyRow(CellBook& b)
{
    if (!b.GetCellString(kUnitCol, LastRow(b), 0).isEmpty()) AppendRowsLikeLast(b, 0, 1);
}

void CheckCell::DropEmptyLastRow(CellBook& b)
{
    const int last = LastRow(b);
    // The bound protects the title row when no row is left below it.
    if (last >= kFirstFindingRow && b.GetCellString(kUnitCol, last, 0).isEmpty()) b.DeleteRow(last, 1, 0);
}

int CheckCell::FindingCount(const CellBook& b)
{
    int n = 0;
    // Looks at every row instead of taking the row count, since an empty row may also stand above
    // the findings, as AddRow can leave it.
    for (int r = kFirstFindingRow; r < b.GetRows(0); ++r)
        if (!b.GetCellString(kUnitCol, r, 0).isEmpty()) ++n;
    return n;
}

CheckFinding CheckCell::Read(const CellBook& b, int row)
{
    auto t = [&](int c) { return b.GetCellString(c, row, 0); };
    return {t(kUnitCol), t(kReportCol), t(kRowCol), t(kColCol), t(kMessageCol), t(kTypeCol)};
}

void InitGridStyle(CellBook& b)
{
    // Borders go to the rows and columns that exist now, so the sheet must have its size before
    // this call.
    const int rows = b.GetRows(0), cols = b.GetCols(0);
    b.SetCurSheet(0);
    // A plain read-only list: no sheet tabs, the cell borders draw the grid.
    b.ShowSheetLabel(false);
    b.ShowGridLine(false);
    b.SetForeColor(b.FindColorIndex(gCellForeColor));
    b.SetBackColor(b.FindColorIndex(gCellWndBkColor));
    b.SetColHidden(0, 0);
    b.SetRowHidden(0, 0);
    for (int c = 0; c < cols; ++c)
        for (int side = kCellSideLeft; side <= kCellSideBottom; ++side) b.SetCellBorder(c, CheckCell::kTitleRow, 0, side, kBorderStyle);
    const int gridLine = b.FindColorIndex(gCellGridLineColor);
    for (int r = CheckCell::kFirstFindingRow; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            for (int side = kCellSideLeft; side <= kCellSideBottom; ++side) {
                b.SetCellBorder(c, r, 0, side, kBorderStyle);
                b.SetCellBorderClr(c, r, 0, side, gridLine);
            }
    b.FreezePanes(1, 1, 0);
}

bool InitCheckCell(CellBook& b, bool hideUnit, bool hideReport, bool hideType, bool hideRow, bool hideCol, QString* why)
{
    return ModelTrap(QStringLiteral("[InitCheckCell]:"), false, why, [&] {
        using C = CheckCell;
        b.SetCols(C::kColCount, 0);
        // Rows 0 to 2: the hidden heading, the titles and the empty row that the first finding can
        // take. The clearing below need reach no further.
        b.SetRows(C::kFirstFindingRow + 1, 0);
        // A sheet laid out again starts without the findings of an earlier run.
        b.ClearArea(0, C::kTitleRow, C::kColCount - 1, C::kFirstFindingRow, 0, kCellClearContents);
        // Comes after the sizing, so that row 2 has its borders and the rows added later can take
        // their look from it.
        InitGridStyle(b);
        b.FreezePanes(1, 1, 0);
        b.SetRowHeight(1, C::kTitleRowHeight, C::kTitleRow, 0);
        const int fixed = b.FindColorIndex(gCellFixedColor);
        for (int c = 0; c < C::kColCount; ++c) b.SetCellBackColor(c, C::kTitleRow, 0, fixed);
        for (int c = C::kUnitCol; c <= C::kTypeCol; ++c) {
            b.SetCellString(c, C::kTitleRow, 0, C::Titles()[c - 1]);
            b.SetCellAlign(c, C::kTitleRow, 0, kCellAlignCenter | kCellAlignVCenter);
        }
        // Pairs each flag with its column by name, as the parameters come in another order:
        // hideType stands before hideRow and hideCol.
        const struct {
            int col;
            bool hide;
            int width;
        } columns[] = {
            {C::kUnitCol, hideUnit, 140}, {C::kReportCol, hideReport, 150},          {C::kRowCol, hideRow, 50},
            {C::kColCol, hideCol, 50},    {C::kMessageCol, false, C::kMessageWidth}, {C::kTypeCol, hideType, 120}};
        for (const auto& col : columns) {
            if (col.hide) {
                b.SetColHidden(col.col, col.col);
            } else {
                // A column hidden by an earlier layout has to be brought back when its flag is now
                // false.
                b.SetColUnhidden(col.col, col.col);
                b.SetColWidth(1, col.width, col.col, 0);
            }
        }
        b.SetReadOnly(true);
        return true;
    });
}
