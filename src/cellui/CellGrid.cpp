#include "cellui/CellGrid.h"

#include "cell/CellBook.h"
#include "cellui/CellPainter.h"

#include <QPainter>
#include <algorithm>

void CellGrid::Measure(const CellBook& book, int s)
{
    const int cols = book.GetCols(s), rows = book.GetRows(s);
    colPos_.assign(size_t(cols) + 1, 0);
    rowPos_.assign(size_t(rows) + 1, 0);
    for (int c = 0; c < cols; ++c)
        colPos_[size_t(c) + 1] = colPos_[size_t(c)] + (book.IsColHidden(c, s) ? 0 : book.GetColWidth(1, c, s));
    for (int r = 0; r < rows; ++r)
        rowPos_[size_t(r) + 1] = rowPos_[size_t(r)] + (book.IsRowHidden(r, s) ? 0 : book.GetRowHeight(1, r, s));
    fixedCols_ = std::min(cols, std::max(1, book.GetFrozenCol(s) + 1));
    fixedRows_ = std::min(rows, std::max(1, book.GetFrozenRow(s) + 1));
    fixedW_ = colPos_[size_t(fixedCols_)];
    fixedH_ = rowPos_[size_t(fixedRows_)];
    totalW_ = colPos_.back();
    totalH_ = rowPos_.back();
}

int CellGrid::X(int col, int scrollX) const
{
    if (col < 0 || col >= int(colPos_.size())) return 0;
    const int x = colPos_[size_t(col)];
    return col < fixedCols_ ? x : x - scrollX;
}

int CellGrid::Y(int row, int scrollY) const
{
    if (row < 0 || row >= int(rowPos_.size())) return 0;
    const int y = rowPos_[size_t(row)];
    return row < fixedRows_ ? y : y - scrollY;
}

QRect CellGrid::CellRect(const CellBook& book, int s, int col, int row, QPoint scroll) const
{
    if (col < 0 || row < 0 || col >= book.GetCols(s) || row >= book.GetRows(s)) return {};
    int c2 = col, r2 = row;
    CellMerge m;
    if (book.GetMergeRange(col, row, s, m)) {
        col = m.col1;
        row = m.row1;
        c2 = m.col2;
        r2 = m.row2;
    }
    if (size_t(c2) + 1 >= colPos_.size() || size_t(r2) + 1 >= rowPos_.size()) return {};
    const int w = colPos_[size_t(c2) + 1] - colPos_[size_t(col)];
    const int h = rowPos_[size_t(r2) + 1] - rowPos_[size_t(row)];
    if (w <= 0 || h <= 0) return {};
    return QRect(X(col, scroll.x()), Y(row, scroll.y()), w, h);
}

bool CellGrid::CellAt(const CellBook& book, int s, QPoint pos, QPoint scroll, int& col, int& row) const
{
    if (colPos_.size() < 2 || rowPos_.size() < 2) return false;
    const int cx = pos.x() < fixedW_ ? pos.x() : pos.x() + scroll.x();
    const int cy = pos.y() < fixedH_ ? pos.y() : pos.y() + scroll.y();
    if (cx < 0 || cy < 0 || cx >= totalW_ || cy >= totalH_) return false;
    col = int(std::upper_bound(colPos_.begin(), colPos_.end(), cx) - colPos_.begin()) - 1;
    row = int(std::upper_bound(rowPos_.begin(), rowPos_.end(), cy) - rowPos_.begin()) - 1;
    CellMerge m;
    if (book.GetMergeRange(col, row, s, m)) {
        col = m.col1;
        row = m.row1;
    }
    return col >= 0 && row >= 0;
}

namespace {

// Along one axis: the scroll that shows the scrolling line at index (its edges in pos) between the
// frozen part and the view's end; a frozen line or one past the end leaves it as it is.
void ScrollAxisToShow(const std::vector<int>& pos, int index, int fixedCount, int fixedSize, int size, int& scroll)
{
    if (index < fixedCount || index >= int(pos.size()) - 1) return;
    const int from = pos[size_t(index)], to = pos[size_t(index) + 1];
    const int view = size - fixedSize;
    if (from - scroll < fixedSize) scroll = from - fixedSize;
    else if (to - scroll > fixedSize + view) scroll = to - fixedSize - view;
}

}  // namespace

QPoint CellGrid::ScrollToShow(int col, int row, QSize size, QPoint scroll) const
{
    ScrollAxisToShow(colPos_, col, fixedCols_, fixedW_, size.width(), scroll.rx());
    ScrollAxisToShow(rowPos_, row, fixedRows_, fixedH_, size.height(), scroll.ry());
    return scroll;
}

void CellGrid::Paint(QPainter& p, const CellBook& book, int s, QSize vs, QPoint scroll) const
{
    if (colPos_.size() < 2 || rowPos_.size() < 2) return;
    // Measured before the book stopped redrawing: as many as were measured.
    const int cols = std::min(book.GetCols(s), int(colPos_.size()) - 1);
    const int rows = std::min(book.GetRows(s), int(rowPos_.size()) - 1);
    auto visible = [](const std::vector<int>& pos, int first, int last, int from, int to, int shift) {
        std::vector<int> out;
        for (int i = first; i < last; ++i) {
            const int a = pos[size_t(i)] - shift, b = pos[size_t(i) + 1] - shift;
            if (b <= a || b <= from || a >= to) continue;
            out.push_back(i);
        }
        return out;
    };
    const int hs = scroll.x(), vsv = scroll.y();
    const std::vector<int> fc = visible(colPos_, 0, fixedCols_, 0, vs.width(), 0);
    const std::vector<int> sc = visible(colPos_, fixedCols_, cols, fixedW_, vs.width(), hs);
    const std::vector<int> fr = visible(rowPos_, 0, fixedRows_, 0, vs.height(), 0);
    const std::vector<int> sr = visible(rowPos_, fixedRows_, rows, fixedH_, vs.height(), vsv);
    // Each pane places every column and row as it scrolls itself: a block merged across the
    // frozen edge is drawn in each pane where that pane shows it, and never over the cells beside
    // it.
    auto scrolledX = [this, hs](int c) { return colPos_[size_t(c)] - hs; };
    auto scrolledY = [this, vsv](int r) { return rowPos_[size_t(r)] - vsv; };
    auto fixedX = [this](int c) { return colPos_[size_t(c)]; };
    auto fixedY = [this](int r) { return rowPos_[size_t(r)]; };
    // The span of the view that shows the columns (rows) first to last: the frozen part and the
    // scrolled part in sight, which meet at the frozen edge.
    const auto shownSpan = [](const std::vector<int>& pos, int fixed, int fixedEnd, int shift, int extent, int first,
                              int last) {
        int from = extent, to = 0;
        if (first < fixed) {
            from = pos[size_t(first)];
            to = std::min({pos[size_t(last) + 1], fixedEnd, extent});
        }
        if (last >= fixed) {
            const int a = std::max(fixedEnd, pos[size_t(std::max(first, fixed))] - shift);
            const int b = std::min(extent, pos[size_t(last) + 1] - shift);
            if (b > a) {
                from = std::min(from, a);
                to = std::max(to, b);
            }
        }
        return std::pair{from, to};
    };
    // A merged block's text is placed in the part of it in sight, the same in every pane: it reads
    // whole across the frozen edge, and a title wider than the view stays in it.
    const auto mergeShown = [&](const CellMerge& m) {
        const auto [x1, x2] = shownSpan(colPos_, fixedCols_, fixedW_, hs, vs.width(), m.col1, m.col2);
        const auto [y1, y2] = shownSpan(rowPos_, fixedRows_, fixedH_, vsv, vs.height(), m.row1, m.row2);
        return x2 > x1 && y2 > y1 ? QRect(x1, y1, x2 - x1, y2 - y1) : QRect();
    };
    p.save();
    p.setClipRect(QRect(fixedW_, fixedH_, vs.width() - fixedW_, vs.height() - fixedH_));
    PaintCellBlock(p, book, s, sc, sr, scrolledX, scrolledY, CellSurface::Screen, mergeShown);
    p.restore();
    p.save();
    p.setClipRect(QRect(fixedW_, 0, vs.width() - fixedW_, fixedH_));
    PaintCellBlock(p, book, s, sc, fr, scrolledX, fixedY, CellSurface::Screen, mergeShown);
    p.restore();
    p.save();
    p.setClipRect(QRect(0, fixedH_, fixedW_, vs.height() - fixedH_));
    PaintCellBlock(p, book, s, fc, sr, fixedX, scrolledY, CellSurface::Screen, mergeShown);
    p.restore();
    p.save();
    p.setClipRect(QRect(0, 0, fixedW_, fixedH_));
    PaintCellBlock(p, book, s, fc, fr, fixedX, fixedY, CellSurface::Screen, mergeShown);
    p.restore();
    // The frozen pane lines.
    p.setPen(QColor(120, 120, 120));
    if (book.GetFrozenRow(s) > 0 && fixedH_ > 0) p.drawLine(0, fixedH_ - 1, std::min(vs.width(), totalW_), fixedH_ - 1);
    if (book.GetFrozenCol(s) > 0 && fixedW_ > 0)
        p.drawLine(fixedW_ - 1, 0, fixedW_ - 1, std::min(vs.height(), totalH_));
}
