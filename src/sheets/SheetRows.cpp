/*
 * Adds rows to sheets and prepares them for lines. A new row takes its format from the last row
 * that was there, so a sheet must already have a row with the right look. LineRows serves writers
 * that don't know the number of lines beforehand: call Next before writing each line and Finish
 * once at the end, which removes the surplus rows.
 */
#include "sheets/SheetRows.h"

#include "cell/CellBook.h"
#include "sheets/ItemCodes.h"
#include "sheets/SheetLayout.h"

#include <algorithm>

void AppendRowsLikeLast(CellBook& b, int sheet, int count)
{
    if (count < 1) return;
    // Rows count from 0, so the count is also the index of the first new row and c - 1 is the row
    // to copy from.
    const int c = b.GetRows(sheet);
    b.InsertRow(c, count, sheet);
    b.CopyRowFormat(c - 1, c, count, sheet);
}

LineRows::LineRows(CellBook& book, int sheet) : book_(book), sheet_(sheet), base_(book.GetRows(sheet)) {}

int LineRows::Next()
{
    ++lines_;
    if (appended_ < lines_) {
        // Blocks that grow with the sheet keep both the number of insertions and the surplus small.
        const int count = std::max(1024, appended_ / 8);
        book_.InsertRow(base_ + appended_, count, sheet_);
        book_.CopyRowFormat(base_ - 1, base_ + appended_, count, sheet_);
        // Read back from the sheet, so that the next block starts at its real end.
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

void SetEntryLine(CellBook& b, int row, int sheet)
{
    SetDetailDropLists(b, row, sheet);
    // Takes the number from the row's position, so a row that moves needs this call again.
    b.SetCellDouble(SBFloatSheet::kLineCol, row, sheet, SBFloatSheet::LineOfRow(row));
}
