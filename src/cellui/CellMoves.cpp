/*
 * Searches for a shown cell on copies of the position, either by an offset or in reading order,
 * and writes col and row only on success, so a false return leaves the caller's cell as it was.
 */
#include "cellui/CellMoves.h"

#include "cell/CellBook.h"

#include <algorithm>

bool ShownCellBy(const CellBook& book, int s, int& col, int& row, int dc, int dr)
{
    int c = col, r = row;
    const int cols = book.GetCols(s), rows = book.GetRows(s);
    do {
        c += dc;
    } while (dc && c > 0 && c < cols - 1 && book.IsColHidden(c, s));
    do {
        r += dr;
    } while (dr && r > 0 && r < rows - 1 && book.IsRowHidden(r, s));
    c = std::clamp(c, 1, cols - 1);
    r = std::clamp(r, 1, rows - 1);
    if (book.IsColHidden(c, s) || book.IsRowHidden(r, s)) return false;
    col = c;
    row = r;
    return true;
}

bool ShownCellStep(const CellBook& book, int s, int& col, int& row, int step)
{
    const int cols = book.GetCols(s), rows = book.GetRows(s);
    int c = col, r = row;
    do {
        c += step;
        if (c >= cols) {
            c = 1;
            ++r;
        } else if (c < 1) {
            c = cols - 1;
            --r;
        }
        // Tested before the hidden checks, so a row outside the sheet ends the search and is not
        // looked up.
        if (r < 1 || r >= rows) return false;
    } while (book.IsColHidden(c, s) || book.IsRowHidden(r, s));
    col = c;
    row = r;
    return true;
}
