#include "sheets/SheetRows.h"

#include "platform/CellBook.h"
#include "sheets/ItemCodes.h"
#include "sheets/SheetLayout.h"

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
    b.SetDroplistCell(SBFloatSheet::kPalTypeCol, row, sheet, DropListItems(PalTypeNames()), kCellControlDropList);
    b.SetDroplistCell(SBFloatSheet::kDplTypeCol, row, sheet, DropListItems(DplTypeNames()), kCellControlDropList);
}
