#pragma once
#include <QString>

class CellBook;

// Excel workbooks of the spreadsheet control. Where the windows say ".xls" the program writes and
// reads .xlsx. Cell (column, row) of the book is cell (row − 1, column − 1) of the worksheet, so
// that "D11" names the same cell in both; the heading row and column (row 0, column 0) are not
// written.

// Writes the sheets of the book (one sheet when sheet >= 0): texts, numbers and formula values
// (with their formulas; a number with fixed decimals as the sheet shows it, ShownCellNumber), notes
// as comments, column widths, row heights, hidden rows and columns, merged cells, number formats,
// colours, borders and alignment. Written to a temporary file in the same folder and put in place
// over the target (PutInPlace), so a failure or a power cut leaves an old file whole; `why` then
// gives the cause in the clerk's words (FileCause).
bool ExportCellXlsx(const CellBook& book, const QString& path, int sheet = -1, QString* why = nullptr);

// Replaces the book by the workbook's sheets: texts (shared and inline strings), numbers,
// booleans, the cached values of formula cells, comments as notes, merged cells. A formula cell
// without a cached value (written by a tool that leaves the calculation to the office suite)
// holds the formula's text ("=100+200"): the program calculates no workbook's formulas. Row and column
// counts are the last used row and column plus one (counts include row 0 and column 0).
// False (the book unchanged) when the file is missing, not a workbook, or beyond the control's
// limits (CellBook.h: sheets, cells, addresses; rich text nested deeper than
// kXlsxMaxTextNesting); `error` then names the file and the reason.
bool ImportCellXlsx(CellBook& book, const QString& path, QString* error = nullptr);

// Real rich text nests two levels (a string, its runs); this is far above it.
inline constexpr int kXlsxMaxTextNesting = 64;
