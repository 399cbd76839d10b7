#pragma once

class CellBook;
class QWidget;

// The spreadsheet's own save dialog: a .cll template or an .xlsx workbook by the chosen filter. A
// file that cannot be written is told with its cause (FileNotWritten); a written one is not.
void SaveCellBookDialog(const CellBook& book, QWidget* parent);
