// The book's shape: row and column counts, inserting and deleting them, sizes, hiding, frozen
// panes, merged blocks, clearing and sorting.
#include "cell/CellBook.h"

#include "cell/CellBookEdits.h"

#include <algorithm>

// Changing the number of rows or columns means keeping several things in step: the cell store, the
// size and hidden vectors, the count, the merged blocks and the user's place. Inserting and
// deleting also rewrite formulas through ShiftFormulas, move blocks through ShiftMerges and adjust
// the frozen panes. These changes end with Touch and then Relayout, whereas sizes, hiding,
// freezing and merging call Relayout alone, and clearing and sorting call Touch alone. Indices
// start at 0, and row 0 and column 0 are the headings.
void CellBook::SetRows(int count, int sheet)
{
    CellSheet* s = S(sheet);
    if (!s) return;
    count = std::clamp(count, 1, kCellMaxRows);
    s->cells.TruncateRows(count);
    s->rowHeights.resize(size_t(count), -1);
    s->rowHidden.resize(size_t(count), 0);
    s->rows = count;
    // A block that reaches past the new end is dropped whole, not trimmed: with a count of 10, a
    // block over rows 8 to 10 goes, because its row2 is not below 10.
    std::erase_if(s->merges, [&](const CellMerge& m) { return m.row2 >= count; });
    s->curRow = std::min(s->curRow, count - 1);
    s->selRow1 = std::min(s->selRow1, count - 1);
    s->selRow2 = std::min(s->selRow2, count - 1);
    Touch(sheet);
    Relayout();
}

void CellBook::SetCols(int count, int sheet)
{
    CellSheet* s = S(sheet);
    if (!s) return;
    // At least the heading column stays, so the cols - 1 used for the cursor here and in
    // FreezePanes is never negative.
    count = std::clamp(count, 1, kCellMaxCols);
    s->cells.TruncateCols(count);
    s->colWidths.resize(size_t(count), -1);
    s->colHidden.resize(size_t(count), 0);
    s->cols = count;
    std::erase_if(s->merges, [&](const CellMerge& m) { return m.col2 >= count; });
    s->curCol = std::min(s->curCol, count - 1);
    s->selCol1 = std::min(s->selCol1, count - 1);
    s->selCol2 = std::min(s->selCol2, count - 1);
    Touch(sheet);
    Relayout();
}

void CellBook::ShiftFormulas(int sheet, int axis, int at, int count)
{
    // All sheets are visited, because a formula elsewhere can name the changed sheet in a prefix.
    // A reference without a prefix means the formula's own sheet, so it counts only when that is
    // the changed one.
    for (int si = 0; si < GetTotalSheets(); ++si) {
        auto refers = [&](const QString& prefix) {
            if (prefix.isEmpty()) return si == sheet;
            return GetSheetIndex(prefix) == sheet;
        };
        sheets_[size_t(si)].cells.ForEachFormula([&](int, int, CellRec& c) {
            c.rare->formula = ShiftCellFormula(c.rare->formula, axis, at, count, refers);
        });
    }
}

void CellBook::ShiftMerges(CellSheet& s, int axis, int at, int count)
{
    std::vector<CellMerge> kept;
    for (CellMerge m : s.merges) {
        int& lo = axis == 1 ? m.row1 : m.col1;
        int& hi = axis == 1 ? m.row2 : m.col2;
        // Inserting at or before the first line moves the block, and inserting further inside
        // stretches it. With rows 3 to 6 and two new rows, inserting at 3 gives 5 to 8 and
        // inserting at 5 gives 3 to 8.
        if (count > 0) {
            if (lo >= at) lo += count;
            if (hi >= at) hi += count;
        } else {
            const int n = -count;
            // An edge inside the deleted span moves to the nearest surviving line: the low edge to
            // `at`, the high edge to at - 1. Deleting rows 6 to 9 turns a block 3 to 8 into 3 to
            // 5, and 7 to 12 into 6 to 8. A block 6 to 8 comes out as 6 to 5, and this crossing
            // marks it as gone.
            const int nlo = lo < at ? lo : (lo >= at + n ? lo - n : at);
            const int nhi = hi < at ? hi : (hi >= at + n ? hi - n : at - 1);
            if (nhi < nlo) continue;
            lo = nlo;
            hi = nhi;
        }
        // A block shrunk to a single cell is no merge any more; MergeCells refuses such a block
        // too.
        if (m.col1 == m.col2 && m.row1 == m.row2) continue;
        kept.push_back(m);
    }
    s.merges = kept;
}

void CellBook::InsertRow(int row, int count, int sheet)
{
    CellSheet* s = S(sheet);
    if (!s || count < 1 || row < 0 || row > s->rows) return;
    // Only as many rows as still fit under the limit are inserted; on a full sheet that is none,
    // and the call does nothing.
    count = std::min(count, kCellMaxRows - s->rows);
    if (count < 1) return;
    s->cells.InsertRows(row, count);
    s->rowHeights.insert(s->rowHeights.begin() + row, size_t(count), -1);
    s->rowHidden.insert(s->rowHidden.begin() + row, size_t(count), 0);
    s->rows += count;
    ShiftFormulas(sheet, 1, row, count);
    ShiftMerges(*s, 1, row, count);
    // Rows inserted within the frozen band widen it: with frozenRow 3, two rows inserted at 3 make
    // it 5, while inserting at 4 leaves it at 3.
    if (s->frozenRow >= row && row > 0 && s->frozenRow > 0 && row <= s->frozenRow) s->frozenRow += count;
    Touch(sheet);
    Relayout();
}

void CellBook::DeleteRow(int row, int count, int sheet)
{
    CellSheet* s = S(sheet);
    if (!s || count < 1 || row < 0 || row >= s->rows) return;
    count = std::min(count, s->rows - row);
    // One row has to remain. This matters only when deleting from row 0: for 5 rows and a count of
    // 5, four are erased.
    if (s->rows - count < 1) count = s->rows - 1;
    if (count < 1) return;
    s->cells.EraseRows(row, count);
    s->rowHeights.erase(s->rowHeights.begin() + row, s->rowHeights.begin() + row + count);
    s->rowHidden.erase(s->rowHidden.begin() + row, s->rowHidden.begin() + row + count);
    s->rows -= count;
    ShiftFormulas(sheet, 1, row, -count);
    ShiftMerges(*s, 1, row, -count);
    // If the deletion ends before the last frozen row, the band shrinks by the count: frozenRow 5
    // less rows 2 and 3 gives 3. If the deletion takes that last row too, the band ends just above
    // it: frozenRow 3 less rows 2 and 3 gives 1.
    if (s->frozenRow >= row + count) s->frozenRow -= count;
    else if (s->frozenRow >= row) s->frozenRow = std::max(0, row - 1);
    s->curRow = std::min(s->curRow, s->rows - 1);
    s->selRow1 = std::min(s->selRow1, s->rows - 1);
    s->selRow2 = std::min(s->selRow2, s->rows - 1);
    Touch(sheet);
    Relayout();
}

void CellBook::InsertCol(int col, int count, int sheet)
{
    CellSheet* s = S(sheet);
    if (!s || count < 1 || col < 0 || col > s->cols) return;
    count = std::min(count, kCellMaxCols - s->cols);
    if (count < 1) return;
    s->cells.InsertCols(col, count);
    s->colWidths.insert(s->colWidths.begin() + col, size_t(count), -1);
    s->colHidden.insert(s->colHidden.begin() + col, size_t(count), 0);
    s->cols += count;
    ShiftFormulas(sheet, 0, col, count);
    ShiftMerges(*s, 0, col, count);
    if (col > 0 && s->frozenCol > 0 && col <= s->frozenCol) s->frozenCol += count;
    Touch(sheet);
    Relayout();
}

void CellBook::DeleteCol(int col, int count, int sheet)
{
    CellSheet* s = S(sheet);
    if (!s || count < 1 || col < 0 || col >= s->cols) return;
    count = std::min(count, s->cols - col);
    // As with rows, one column has to remain, so deleting all of them from column 0 spares the
    // last.
    if (s->cols - count < 1) count = s->cols - 1;
    if (count < 1) return;
    s->cells.EraseCols(col, count);
    s->colWidths.erase(s->colWidths.begin() + col, s->colWidths.begin() + col + count);
    s->colHidden.erase(s->colHidden.begin() + col, s->colHidden.begin() + col + count);
    s->cols -= count;
    ShiftFormulas(sheet, 0, col, -count);
    ShiftMerges(*s, 0, col, -count);
    // The same two cases as in DeleteRow: the deletion lies wholly before the last frozen column,
    // or it includes that column.
    if (s->frozenCol >= col + count) s->frozenCol -= count;
    else if (s->frozenCol >= col) s->frozenCol = std::max(0, col - 1);
    s->curCol = std::min(s->curCol, s->cols - 1);
    s->selCol1 = std::min(s->selCol1, s->cols - 1);
    s->selCol2 = std::min(s->selCol2, s->cols - 1);
    Touch(sheet);
    Relayout();
}

void CellBook::SetRowHeight(int, int height, int row, int sheet)
{
    CellSheet* s = S(sheet);
    if (!s || row < 0 || row >= s->rows) return;
    // Negative heights become 0, because a negative entry in rowHeights means the default. A
    // height of 0 makes IsRowHidden report the row as hidden.
    s->rowHeights[size_t(row)] = std::max(0, height);
    Relayout();
}
int CellBook::GetRowHeight(int, int row, int sheet) const
{
    const CellSheet* s = S(sheet);
    if (!s || row < 0 || row >= s->rows) return 0;
    const int h = s->rowHeights[size_t(row)];
    return h < 0 ? kDefaultRowHeight : h;
}
void CellBook::SetColWidth(int, int width, int col, int sheet)
{
    CellSheet* s = S(sheet);
    if (!s || col < 0 || col >= s->cols) return;
    s->colWidths[size_t(col)] = std::max(0, width);
    Relayout();
}
int CellBook::GetColWidth(int, int col, int sheet) const
{
    const CellSheet* s = S(sheet);
    if (!s || col < 0 || col >= s->cols) return 0;
    const int w = s->colWidths[size_t(col)];
    // Column 0 has its own default width of 40 pixels.
    return w < 0 ? (col == 0 ? 40 : kDefaultColWidth) : w;
}

void CellBook::SetRowHidden(int first, int last)
{
    CellSheet* s = S(curSheet_);
    if (!s) return;
    // The range is cut to the sheet, so ends outside it do no harm. The stored height is left
    // alone and applies again once the row is shown.
    for (int r = std::max(0, first); r <= std::min(last, s->rows - 1); ++r) s->rowHidden[size_t(r)] = 1;
    Relayout();
}
void CellBook::SetRowUnhidden(int first, int last)
{
    CellSheet* s = S(curSheet_);
    if (!s) return;
    for (int r = std::max(0, first); r <= std::min(last, s->rows - 1); ++r) s->rowHidden[size_t(r)] = 0;
    Relayout();
}
void CellBook::SetColHidden(int first, int last)
{
    CellSheet* s = S(curSheet_);
    if (!s) return;
    for (int c = std::max(0, first); c <= std::min(last, s->cols - 1); ++c) s->colHidden[size_t(c)] = 1;
    Relayout();
}
void CellBook::SetColUnhidden(int first, int last)
{
    CellSheet* s = S(curSheet_);
    if (!s) return;
    for (int c = std::max(0, first); c <= std::min(last, s->cols - 1); ++c) s->colHidden[size_t(c)] = 0;
    Relayout();
}
bool CellBook::IsRowHidden(int row, int sheet) const
{
    const CellSheet* s = S(sheet);
    // A row outside the sheet counts as hidden, and so does one of height 0, which SetRowUnhidden
    // therefore does not bring back.
    return !s || row < 0 || row >= s->rows || s->rowHidden[size_t(row)] || GetRowHeight(1, row, sheet) == 0;
}
bool CellBook::IsColHidden(int col, int sheet) const
{
    const CellSheet* s = S(sheet);
    return !s || col < 0 || col >= s->cols || s->colHidden[size_t(col)] || GetColWidth(1, col, sheet) == 0;
}

void CellBook::FreezePanes(int col, int row) { FreezePanes(col, row, curSheet_); }
void CellBook::FreezePanes(int col, int row, int sheet)
{
    CellSheet* s = S(sheet);
    if (!s) return;
    // A value of 0 freezes nothing. std::clamp needs its upper bound not below the lower, so the
    // sheet must have at least one row and one column.
    s->frozenCol = std::clamp(col, 0, s->cols - 1);
    s->frozenRow = std::clamp(row, 0, s->rows - 1);
    Relayout();
}
int CellBook::GetFrozenCol(int sheet) const
{
    const CellSheet* s = S(sheet);
    return s ? s->frozenCol : 0;
}
int CellBook::GetFrozenRow(int sheet) const
{
    const CellSheet* s = S(sheet);
    return s ? s->frozenRow : 0;
}

void CellBook::MergeCells(int col1, int row1, int col2, int row2, int sheet)
{
    CellSheet* s = S(sheet);
    if (!s) return;
    if (col1 > col2) std::swap(col1, col2);
    if (row1 > row2) std::swap(row1, row2);
    if (col1 < 0 || row1 < 0 || col2 >= s->cols || row2 >= s->rows || (col1 == col2 && row1 == row2)) return;
    const CellMerge m{col1, row1, col2, row2};
    // Blocks that overlap the new one are removed first, so that a cell belongs to one block at
    // most and GetMergeRange can stop at its first match. Two blocks overlap unless one lies
    // wholly to the left, right, above or below the other; sharing a single column or row edge is
    // enough.
    std::erase_if(s->merges, [&](const CellMerge& o) {
        return !(o.col2 < m.col1 || o.col1 > m.col2 || o.row2 < m.row1 || o.row1 > m.row2);
    });
    s->merges.push_back(m);
    Relayout();
}

void CellBook::UnmergeCells(int col1, int row1, int col2, int row2, int sheet)
{
    CellSheet* s = S(sheet);
    if (!s) return;
    if (col1 > col2) std::swap(col1, col2);
    if (row1 > row2) std::swap(row1, row2);
    // A block that merely touches the given area is dissolved whole.
    std::erase_if(s->merges, [&](const CellMerge& o) {
        return !(o.col2 < col1 || o.col1 > col2 || o.row2 < row1 || o.row1 > row2);
    });
    Relayout();
}

bool CellBook::GetMergeRange(int col, int row, int sheet, CellMerge& merge) const
{
    const CellSheet* s = S(sheet);
    if (!s) return false;
    for (const CellMerge& m : s->merges)
        if (m.Contains(col, row)) { merge = m; return true; }
    return false;
}

void CellBook::ClearArea(int col1, int row1, int col2, int row2, int sheet, int what)
{
    CellSheet* s = S(sheet);
    ForCells(col1, row1, col2, row2, sheet, [&](int c, int r) {
        CellRow* row = s->cells.Row(r);
        // Stored rows can be shorter than the sheet is wide; a cell past the end holds nothing, so
        // none is created just to be cleared.
        if (!row || c >= int(row->size())) return;
        CellRec& d = (*row)[size_t(c)];
        // With the kCellClearAll bit the record starts afresh, its look included; otherwise value
        // and formula go and the look stays.
        if (what & kCellClearAll) d = CellRec();
        else {
            d.kind = CellData::Empty;
            d.text.clear();
            d.number = 0;
            d.ClearFormula();
        }
    });
    Touch(sheet);
}

void CellBook::SortRow(int direction, int keyCol, int col1, int row1, int col2, int row2)
{
    SortRow(direction, keyCol, col1, row1, col2, row2, curSheet_);
}

void CellBook::SortRow(int direction, int keyCol, int col1, int row1, int col2, int row2, int sheet)
{
    CellSheet* s = S(sheet);
    if (!s) return;
    if (row1 > row2) std::swap(row1, row2);
    if (col1 > col2) std::swap(col1, col2);
    row1 = std::max(row1, 0);
    row2 = std::min(row2, s->rows - 1);
    col1 = std::max(col1, 0);
    col2 = std::min(col2, s->cols - 1);
    // The key column may lie outside col1 to col2; it then decides the order but does not move
    // itself.
    if (row1 >= row2 || keyCol < 0 || keyCol >= s->cols) return;
    struct Key { int rank; double num; QString text; int row; };
    std::vector<Key> keys;
    for (int r = row1; r <= row2; ++r) {
        const QString shown = GetCellString(keyCol, r, sheet);
        Key k{2, 0, shown, r};
        const CellRec* d = s->cells.Find(keyCol, r);
        if (shown.trimmed().isEmpty()) k.rank = 3;
        else if ((d && d->kind == CellData::Number && d->Formula().isEmpty()) || IsNumericText(shown)) { k.rank = 1; k.num = GetCellDouble(keyCol, r, sheet); }
        keys.push_back(k);
    }
    const bool desc = direction == 1;
    // Descending order turns the ranks round as well, but blanks stay last: 5, b, blank, 2 sorts
    // to 2, 5, b, blank ascending and to b, 5, 2, blank descending. The stable sort keeps rows
    // with equal keys in their old order.
    std::stable_sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
        if (a.rank != b.rank) {
            if (a.rank == 3 || b.rank == 3) return b.rank == 3;  // empty last either way
            return desc ? a.rank > b.rank : a.rank < b.rank;
        }
        if (a.rank == 1) return desc ? a.num > b.num : a.num < b.num;
        const int c = QString::localeAwareCompare(a.text, b.text);
        return desc ? c > 0 : c < 0;
    });
    // The block's cells move whole, through a copy of each row's part.
    std::vector<std::vector<CellRec>> moved;
    // All parts are gathered before the first write, since each target row is also the source of
    // another. Cells past the end of a short row stay default records, so emptiness moves along
    // and overwrites what stood there.
    for (const Key& k : keys) {
        std::vector<CellRec> part(size_t(col2 - col1 + 1));
        if (const CellRow* row = s->cells.Row(k.row))
            for (int c = col1; c <= col2 && c < int(row->size()); ++c) part[size_t(c - col1)] = (*row)[size_t(c)];
        moved.push_back(std::move(part));
    }
    for (int i = 0; i < int(moved.size()); ++i)
        for (int c = col1; c <= col2; ++c) {
            // At is used rather than Row because the target cell may not be stored yet. Formulas
            // move with their text unchanged, and row heights, hidden flags and merged blocks stay
            // where they are.
            CellRec& to = s->cells.At(c, row1 + i);
            to = std::move(moved[size_t(i)][size_t(c - col1)]);
        }
    Touch(sheet);
}
