#pragma once
#include <QString>

class CellBook;
class QPagedPaintDevice;
class QWidget;

// Printing of a sheet of the spreadsheet control (Qt PrintSupport). The sheet's shown cells (the
// heading row and column and hidden rows and columns left out) are laid on pages; a sheet wider
// than the page is scaled down to its width; the frozen rows (the sheet's titles) repeat at the
// top of every page when they take less than 40 % of it.

// Paints the sheet on the device, one page after the other; the number of pages painted (0 when
// the painter could not start).
int PaintCellSheetPages(const CellBook& book, int sheet, QPagedPaintDevice& device);
// Writes the sheet as a PDF file (A4), through a temporary file renamed over the target.
// The number of pages, 0 on failure.
int PrintCellSheetToPdf(const CellBook& book, int sheet, const QString& path);
// Prints on the default printer, after the print dialog when `dialog` is true.
bool PrintCellSheet(const CellBook& book, int sheet, bool dialog, QWidget* parent);
// Shows the print preview of the sheet (modal).
void PreviewCellSheet(const CellBook& book, int sheet, QWidget* parent);
