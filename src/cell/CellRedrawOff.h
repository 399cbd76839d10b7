#pragma once
#include "cell/CellBook.h"

// Holds a book's drawing off while it lives: many changes cost one relayout and repaint of its
// views at the end instead of one each. The book draws again as it did before.
class CellRedrawOff {
public:
    explicit CellRedrawOff(CellBook& book) : book_(book), was_(book.Redraw()) { book_.SetRedraw(false); }
    ~CellRedrawOff() { book_.SetRedraw(was_); }
    CellRedrawOff(const CellRedrawOff&) = delete;
    CellRedrawOff& operator=(const CellRedrawOff&) = delete;

private:
    CellBook& book_;
    const bool was_;
};
