#pragma once
#include <QString>

class CellBook;

// Row work shared by everything that writes lines into a sheet.

// The progress text while the rows of a query are written into a sheet.
inline const QString kProgressShowing = QStringLiteral("数据展现...");

// Appends `count` rows after the last row of the sheet, looking like that last row (rows the
// control appends are bare).
void AppendRowsLikeLast(CellBook& book, int sheet, int count);

// The rows of the lines of a query written into a sheet as the query yields them, from row 10 on.
// Rows that look like the sheet's last row are appended in blocks as they are needed; Finish
// leaves the sheet as if one row per line had been appended at once and the one surplus row that
// pushed to the end removed again: the lines stand from row 10 and no row follows them.
class LineRows {
public:
    LineRows(CellBook& book, int sheet);
    // Makes room for the next line and gives its row.
    int Next();
    // Removes the rows appended beyond the lines; the number of lines.
    int Finish();

private:
    CellBook& book_;
    int sheet_;
    int base_;  // row count before the first line
    int lines_ = 0, appended_ = 0;
};

// The unit a window works for (the current unit), handed in by the window: fills and fetches show
// it where no unit code or name is given.
struct SheetUnit {
    QString id;
    QString name;
};

// The given unit name, or the current unit's name when it is empty.
QString UnitNameOrCurrent(const QString& unitName, const QString& currentName);

// The detail sheet's unit line (unitName empty: currentName) and the empty cell beside it.
void WriteDetailUnitLine(CellBook& book, int sheet, const QString& unitName, const QString& currentName);
// The drop-down lists of a detail row: gain/loss names in column 4, handling names in column 9.
void SetDetailDropLists(CellBook& book, int row, int sheet);
// A detail row made ready for entry: both lists and its line number, which counts from 1 at row
// 10, so that the one empty line of a sheet without lines is line 1 and a line added after it 2.
void SetEntryLine(CellBook& book, int row, int sheet);
