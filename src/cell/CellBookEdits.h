#pragma once
#include "cell/CellBook.h"

#include <algorithm>

// The book's two ways of changing cells, shared by the files the book is split into (content,
// shape, looks): one cell's looks through f(CellLook&), and every cell of a block clipped to the
// sheet through f(col, row).

template <typename F>
void CellBook::EditLook(int col, int row, int sheet, F f)
{
    CellRec* rec = C(col, row, sheet);
    if (!rec) return;
    CellStore& store = sheets_[size_t(sheet)].cells;
    CellLook look = store.Look(rec->look);
    f(look);
    rec->look = store.Intern(look);
}

template <typename F>
void CellBook::ForCells(int col1, int row1, int col2, int row2, int sheet, F f)
{
    CellSheet* s = S(sheet);
    if (!s) return;
    if (col1 > col2) std::swap(col1, col2);
    if (row1 > row2) std::swap(row1, row2);
    col1 = std::max(col1, 0);
    row1 = std::max(row1, 0);
    col2 = std::min(col2, s->cols - 1);
    row2 = std::min(row2, s->rows - 1);
    for (int r = row1; r <= row2; ++r)
        for (int c = col1; c <= col2; ++c) f(c, r);
}
