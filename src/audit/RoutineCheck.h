#pragma once
#include "sheets/CheckCell.h"

#include <QString>
#include <vector>

class CellBook;

// The routine check of a declaration sheet before it is saved: every amount cell that the user
// types into (no formula, input type not 5) must be empty or hold a figure, as the savers read it
// (CellBook::GetCellAmount), so that none is stored as another figure. The sheet is read only;
// neither the database nor the audit flags are touched.

inline const QString kRoutineCheckMessage = QStringLiteral("单元格要求填写数字");

// One finding per offending cell of sheet 0 (kind 0 administrative, any other institution), row
// by row, the left half's nine amounts before the right half's: the unit's name, the sheet's
// title, the item-number cell of the half, the column's label in row 8.
std::vector<CheckFinding> RoutineCheckFindings(const CellBook& sheet, qint16 kind, const QString& unitName);

// Lays the result sheet out afresh with all six columns, adds each finding in a new last row (the
// empty row under the titles stays empty) and gives true when there was none. An error is shown
// as "chkGdValue错误：<description>" and gives false; findings written so far stay. A layout that
// failed is logged and the check goes on: its words are in laidOut for the window to tell.
bool chkGdValue(const CellBook& sheet, CellBook& result, qint16 kind, const QString& unitName, QString* laidOut = nullptr);
