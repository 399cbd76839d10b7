#pragma once
#include <QStringList>
#include <QtGlobal>

class CellBook;

// Taking an imported workbook (sheet 0 of `from`, as the entry windows' export writes it) over
// into the shown sheet: only the value cells of the sheet's own layout change.

// What sets sheet 0 of an imported workbook apart from the layout of the tab's template (sheet 0
// of `layout`): every shown text of the template in rows 1 to lastLayoutRow (title, captions,
// column headings and, on a declaration sheet, the item names and numbers) must stand in the
// same cell of the workbook, spaces aside; the unit line, which names a unit, is not layout.
// Each difference reads "C6应为“账面数”，文件中为“…”" with the cell named as in Excel; none
// when the workbook has the template's layout.
QStringList LayoutDifferences(const CellBook& workbook, const CellBook& layout, int lastLayoutRow);

// The declaration sheet of the kind: the nine amounts of both halves of every item row. A cell
// that holds a formula or is a shown text (type 5) keeps what it has; an empty workbook cell
// empties the amount. A figure comes over as a number, a text that is none ("12,5") as a text.
void CopyDeclarationValues(const CellBook& from, CellBook& to, qint16 kind);

// The detail sheet, freshly opened with its one empty line: the workbook's lines from row 10 on,
// numbered afresh from 1, with the drop-down lists. Taken: the name, the amount (when the cell
// holds one; as a declaration's amount), the gain/loss type, the asset-class name, the evidence number and count, the memo
// and the handling type, as texts. Rows with none of them are not lines and are left out; without any line the sheet keeps its empty
// one with the lists. The
// asset-class codes are not in a workbook: the check finds the classes by their names.
void CopyDetailLines(const CellBook& from, CellBook& to);
