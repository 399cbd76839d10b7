#pragma once
#include <QPoint>
#include <QRect>
#include <QSize>
#include <vector>

class CellBook;
class QPainter;

// Where a sheet's columns and rows stand in a view that scrolls all but its frozen ones: heading
// row and column, and the panes frozen beside them, stay; the rest moves by the scroll. Pixels are
// the view's; a scroll is the offset of the moving part.
class CellGrid {
public:
    // Measures the sheet's columns and rows as they are now.
    void Measure(const CellBook& book, int sheet);

    int FixedWidth() const { return fixedW_; }
    int FixedHeight() const { return fixedH_; }
    int TotalWidth() const { return totalW_; }
    int TotalHeight() const { return totalH_; }
    // A cell's rectangle, a merged block's whole; empty when the cell is not shown.
    QRect CellRect(const CellBook& book, int sheet, int col, int row, QPoint scroll) const;
    // The cell under a point, a merged block's first; false outside the cells.
    bool CellAt(const CellBook& book, int sheet, QPoint pos, QPoint scroll, int& col, int& row) const;
    // The scroll nearest to `scroll` that shows a cell whole in a view of `size`.
    QPoint ScrollToShow(int col, int row, QSize size, QPoint scroll) const;
    // Paints the cells in sight, each pane as it scrolls itself, and the frozen panes' lines.
    void Paint(QPainter& p, const CellBook& book, int sheet, QSize size, QPoint scroll) const;

private:
    int X(int col, int scrollX) const;  // left edge
    int Y(int row, int scrollY) const;

    std::vector<int> colPos_, rowPos_;   // edges before scrolling
    int fixedCols_ = 1, fixedRows_ = 1;  // columns 0..fixedCols_-1 and rows 0..fixedRows_-1 do not scroll
    int fixedW_ = 0, fixedH_ = 0, totalW_ = 0, totalH_ = 0;
};
