#pragma once
#include <QString>

class CellBook;

// Row work shared by everything that writes lines into a sheet.

// The progress text while the rows of a query are written into a sheet.
inline const QString kProgressShowing = QStringLiteral("数据展现...");

// Rows the control appends are bare: copies the looks (alignment, colours, borders, number
// format, input type, float attribute) of one row onto `count` rows from `first`.
void CopyRowLooks(CellBook& book, int sheet, int from, int first, int count);
// Appends `count` rows after the last row of the sheet, looking like that last row.
void AppendRowsLikeLast(CellBook& book, int sheet, int count);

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
