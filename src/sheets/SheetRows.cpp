#include "sheets/SheetRows.h"

#include "platform/CellBook.h"
#include "sheets/ItemCodes.h"
#include "sheets/SheetLayout.h"

#include <algorithm>

void CopyRowLooks(CellBook& b, int sheet, int from, int first, int count)
{
    for (int c = 0; c < b.GetCols(sheet); ++c) {
        const CellData* cell = b.Cell(c, from, sheet);
        if (!cell) continue;
        const CellData d = *cell;
        for (int r = first; r < first + count; ++r) {
            b.SetCellAlign(c, r, sheet, d.align);
            b.SetCellTextColor(c, r, sheet, d.textColor);
            b.SetCellBackColor(c, r, sheet, d.backColor);
            for (int side = kCellSideLeft; side <= kCellSideBottom; ++side) {
                b.SetCellBorder(c, r, sheet, side, d.borders[side].style);
                b.SetCellBorderClr(c, r, sheet, side, d.borders[side].color);
            }
            b.SetCellNumType(c, r, sheet, d.numType);
            b.SetCellDigital(c, r, sheet, d.digits);
            b.SetCellSeparator(c, r, sheet, d.separator);
            b.SetCellInput(c, r, sheet, d.input);
            b.SetCellFloat(c, r, sheet, d.floatAttr);
        }
    }
}

void AppendRowsLikeLast(CellBook& b, int sheet, int count)
{
    if (count < 1) return;
    const int c = b.GetRows(sheet);
    b.InsertRow(c, count, sheet);
    CopyRowLooks(b, sheet, c - 1, c, count);
}

LineRows::LineRows(CellBook& book, int sheet) : book_(book), sheet_(sheet), base_(book.GetRows(sheet)) {}

int LineRows::Next()
{
    ++lines_;
    if (appended_ < lines_) {
        // Blocks that grow with the sheet keep both the number of insertions and the surplus small.
        const int count = std::max(1024, appended_ / 8);
        book_.InsertRow(base_ + appended_, count, sheet_);
        CopyRowLooks(book_, sheet_, base_ - 1, base_ + appended_, count);
        appended_ = book_.GetRows(sheet_) - base_;
    }
    return SBFloatSheet::RowOfLine(lines_);
}

int LineRows::Finish()
{
    if (lines_ > 0) book_.DeleteRow(base_ + lines_ - 1, appended_ - lines_ + 1, sheet_);
    appended_ = lines_;
    return lines_;
}

QString UnitNameOrCurrent(const QString& unitName, const QString& currentName)
{
    return unitName.isEmpty() ? currentName : unitName;
}

void WriteDetailUnitLine(CellBook& b, int sheet, const QString& unitName, const QString& currentName)
{
    b.SetCellString(SBFloatSheet::kUnitLineCol, SBFloatSheet::kUnitLineRow, sheet,
                    UnitLineText(UnitNameOrCurrent(unitName, currentName)));
    b.SetCellString(SBFloatSheet::kUnitLineCol + 1, SBFloatSheet::kUnitLineRow, sheet, QString());
}

void SetDetailDropLists(CellBook& b, int row, int sheet)
{
    // Built once: every row of a long sheet shares the same two texts.
    static const QString pal = DropListItems(PalTypeNames()), dpl = DropListItems(DplTypeNames());
    b.SetDroplistCell(SBFloatSheet::kPalTypeCol, row, sheet, pal, kCellControlDropList);
    b.SetDroplistCell(SBFloatSheet::kDplTypeCol, row, sheet, dpl, kCellControlDropList);
}
