#pragma once
#include <QtGlobal>

class CellBook;

// Taking an imported workbook (sheet 0 of `from`, as the entry windows' export writes it) over
// into the shown sheet: only the value cells of the sheet's own layout change.

// The declaration sheet of the kind: the nine amounts of both halves of every item row. A cell
// that holds a formula or is a shown text (type 5) keeps what it has; an empty workbook cell
// empties the amount.
void CopyDeclarationValues(const CellBook& from, CellBook& to, qint16 kind);

// The detail sheet, freshly opened with its one empty line: the workbook's lines from row 10 on,
// numbered afresh from 1, with the drop-down lists. Taken: the name, the amount (when the cell
// holds one), the gain/loss type, the asset-class name, the evidence number and count, the memo
// and the handling type, as texts. Rows with none of them are not lines and are left out; without any line the sheet keeps its empty
// one with the lists. The
// asset-class codes are not in a workbook: the check finds the classes by their names.
void CopyDetailLines(const CellBook& from, CellBook& to);
