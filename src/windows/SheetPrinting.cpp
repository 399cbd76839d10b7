/*
 * Adjusts a book around one step supplied by the caller, a printout or a save, and sets the
 * columns and rows it showed or hid back afterwards.
 */
#include "windows/SheetPrinting.h"

#include "platform/CellBook.h"

bool PrintSheet(CellBook& book, int sheet, bool withoutLastColumn, bool preview, const SheetPrinter& print)
{
    // Without a print function the book stays untouched.
    if (!print) return false;
    book.PrintPageSetup(1, 1, 0, 0);
    book.PrintSetOption(1);
    // The detail sheets are books of one sheet: the shown sheet is sheet 0.
    const int last = book.GetCols(0) - 1;
    if (withoutLastColumn) book.SetColHidden(last, last);
    // Kept in a variable because the column must be shown again before returning.
    const bool printed = print(book, sheet, preview);
    if (withoutLastColumn) book.SetColUnhidden(last, last);
    return printed;
}

void WithHeadingsShown(CellBook& book, const std::function<void()>& save)
{
    book.SetColUnhidden(0, 0);
    book.SetRowUnhidden(0, 0);
    struct HideAgain {
        CellBook& b;
        ~HideAgain()
        {
            b.SetColHidden(0, 0);
            b.SetRowHidden(0, 0);
        }
    } hide{book};
    if (save) save();
}
