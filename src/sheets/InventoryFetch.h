#pragma once
#include "platform/ProgressText.h"
#include "sheets/SheetRows.h"

#include <QString>

class CellBook;

// Prefilling the sheets of a unit from the inventory system's tables (read only).

// The book value and the two inventory changes of every item of the administrative (XZ) or the
// institution (SY) declaration sheet, from Y2007FixReportData (report set 3 or 4, sheet 1): source
// row r goes to row r + 2, source columns 3-5 to columns 3-5 and 10-12 to columns 14-16. Each
// target cell is cleared first and, when a figure is there, gets it; formula cells and cells of
// input type 5 are neither cleared nor written. The other six amounts stay. True when every
// source cell was processed; false after a refused read (the gateway has told it; the cells
// cleared so far stay cleared) or a run-time error, which is logged, why then holding the words
// for the clerk (TrapWords) that the window tells.
bool XZGetFRomQC(CellBook& cell, const QString& unitId, QString& why);
bool SYGetFRomQC(CellBook& cell, const QString& unitId, QString& why);

// The gain and loss items of the unit `current`'s floating inventory sheets (Y2007FloatReportData,
// report set 1 administrative, 2 institution) as lines of a freshly opened detail template of the
// kind: name, signed amount, gain/loss name, asset class or account name with its code as the
// note; the handling type stays empty. unitName empty: the name of `current` on the unit line.
// editable: the rows get the drop-down lists. Progress texts go to `progress`. True when it ran
// to the end; false after a query the gateway refused (and told), or after any other error, shown
// as "qcToShu错误：<description>".
bool qcToShu(CellBook& cell, qint16 kind, const ProgressText& progress, const QString& unitName, bool editable,
             const SheetUnit& current);

// The query of qcToShu for a kind and unit.
QString InventoryItemsSql(qint16 kind, const QString& unitId);
// The condition that text column Str<n> of alias a is not empty, for the database kind.
QString NonEmptyStrCond(int n);
