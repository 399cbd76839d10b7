#pragma once

class CellBook;

// Where the keys move the current cell of a sheet: over its cells, never onto a heading, passing
// hidden columns and rows.

// The cell dc columns and dr rows from col, row, held within the sheet; false when that one is
// hidden (the cell stays).
bool ShownCellBy(const CellBook& book, int sheet, int& col, int& row, int dc, int dr);
// The next (step 1) or previous (-1) shown cell, across the end of a row; false past the sheet's
// first or last cell.
bool ShownCellStep(const CellBook& book, int sheet, int& col, int& row, int step);
