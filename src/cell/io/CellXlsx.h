#pragma once
#include <QByteArray>
#include <QString>

#include <vector>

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

// The rows of a worksheet in the format: past them a sheet's lines go on on a further worksheet.
inline constexpr int kXlsxMaxRows = 1048576;

// One cell of a streamed line, as the sheet would hold it: nothing, a number (shown with the looks
// of its column, ShownCellNumber) or a text, in UTF-8.
struct XlsxLineCell {
    enum Kind : unsigned char { Empty, Number, Text };
    Kind kind = Empty;
    double number = 0;
    QByteArray text;
};

// The lines of a sheet handed to the writer one at a time, as a query yields them, so that a sheet
// of millions of lines is never held whole.
class XlsxLines {
public:
    virtual ~XlsxLines() = default;
    // The next line's cells, the first for column 1 of the book; false after the last line, and
    // false with the reason in `why` when the lines cannot be read on.
    virtual bool Next(std::vector<XlsxLineCell>& cells, QString& why) = 0;
};

// The sheet whose lines are streamed: the book's rows above firstLineRow are its headings, the
// row firstLineRow gives the lines their looks (column styles, row height) and is not written
// itself. `lines` is how many the source gives, counted beforehand.
struct XlsxLineSheet {
    int sheet = 0;
    int firstLineRow = 1;
    qint64 lines = 0;
    int rowLimit = kXlsxMaxRows;  // rows of one worksheet, headings included
    XlsxLines* source = nullptr;
};

// ExportCellXlsx of the whole book, with the lines of one sheet streamed below its headings. Lines
// beyond what one worksheet holds (rowLimit) go on on further worksheets right after it, each with
// the headings, named after the sheet with "(2)", "(3)" …; `parts` gets how many worksheets the
// lines took. Nothing is put in place when the file cannot be written (FileFailed) or the lines
// cannot be (LinesFailed: the source failed, gave more lines than counted, or the headings leave
// no row for lines); `why` then says why.
enum class XlsxLinesResult { Written, FileFailed, LinesFailed };
XlsxLinesResult ExportCellXlsxLines(const CellBook& book, const QString& path, const XlsxLineSheet& lines,
                                    int* parts = nullptr, QString* why = nullptr);
// The worksheet name of part `part` (from 1) of a sheet whose lines went on several worksheets.
QString XlsxPartName(const QString& sheetName, int part);

// Replaces the book by the workbook's sheets: texts (shared and inline strings), numbers,
// booleans, the cached values of formula cells, comments as notes, merged cells. A formula cell
// without a cached value (written by a tool that leaves the calculation to the office suite)
// holds the formula's text ("=100+200"): the program calculates no workbook's formulas. Row and column
// counts are the last used row and column plus one (counts include row 0 and column 0).
// False (the book unchanged) when the file is missing, not a workbook, or beyond the control's
// limits (CellSheet.h: sheets, cells, addresses; rich text nested deeper than
// kXlsxMaxTextNesting); `error` then names the file and the reason.
bool ImportCellXlsx(CellBook& book, const QString& path, QString* error = nullptr);

// Real rich text nests two levels (a string, its runs); this is far above it.
inline constexpr int kXlsxMaxTextNesting = 64;
