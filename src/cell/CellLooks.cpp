// The book's looks: number formats, controls, alignment, colours, borders and the palette.
#include "cell/CellBook.h"

#include "cell/CellBookEdits.h"

#include <algorithm>
#include <cmath>

int CellBook::GetCellInput(int col, int row, int sheet) const
{
    const CellRec* d = Rec(col, row, sheet);
    return LookOf(d, sheet).input;
}
void CellBook::SetCellInput(int col, int row, int sheet, int type)
{
    EditLook(col, row, sheet, [&](CellLook& l) { l.input = type; });
    if (redraw_) emit CellsChanged();
}
double CellBook::GetCellFloat(int col, int row, int sheet) const
{
    const CellRec* d = Rec(col, row, sheet);
    return LookOf(d, sheet).floatAttr;
}
void CellBook::SetCellFloat(int col, int row, int sheet, double value)
{
    EditLook(col, row, sheet, [&](CellLook& l) { l.floatAttr = value; });
}

void CellBook::SetDroplistCell(int col, int row, int sheet, const QString& items, int style)
{
    // This path goes round EditLook: WithControl takes the old look number and returns the one to
    // store back. The sheet is indexed only once C has returned a record.
    if (CellRec* rec = C(col, row, sheet))
        rec->look = sheets_[size_t(sheet)].cells.WithControl(
            rec->look, style == 0 ? kCellControlNone : kCellControlDropList, items);
    if (redraw_) emit CellsChanged();
}

QStringList CellBook::GetDroplistItems(int col, int row, int sheet) const
{
    QString t = LookOf(Rec(col, row, sheet), sheet).listItems;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QStringList items = t.split(QLatin1Char('\n'));
    // A closing line break leaves one empty piece, which is no item: "A\r\nB\r\n" gives A and B.
    // An empty list text also splits into one empty piece, so it yields no items. Blank lines in
    // between stay.
    if (!items.isEmpty() && items.last().isEmpty()) items.removeLast();
    return items;
}

void CellBook::SetCheckBoxCell(int col, int row, int sheet, const QString&, int style)
{
    EditLook(col, row, sheet, [&](CellLook& l) { l.control = style == 0 ? kCellControlNone : kCellControlCheckBox; });
    if (redraw_) emit CellsChanged();
}

int CellBook::GetCellControl(int col, int row, int sheet) const { return LookOf(Rec(col, row, sheet), sheet).control; }

void CellBook::SetCellAlign(int col, int row, int sheet, int align)
{
    const auto set = [&](CellLook& l) { l.align = align; };
    // Column -1 stands for the whole row, from column 0 to the last one.
    if (col == -1) ForCells(0, row, GetCols(sheet) - 1, row, sheet, [&](int c, int r) { EditLook(c, r, sheet, set); });
    else EditLook(col, row, sheet, set);
    if (redraw_) emit CellsChanged();
}
int CellBook::GetCellAlign(int col, int row, int sheet) const { return LookOf(Rec(col, row, sheet), sheet).align; }
void CellBook::SetCellTextColor(int col, int row, int sheet, int colorIndex)
{
    EditLook(col, row, sheet, [&](CellLook& l) { l.textColor = colorIndex; });
    if (redraw_) emit CellsChanged();
}
void CellBook::SetCellBackColor(int col, int row, int sheet, int colorIndex)
{
    EditLook(col, row, sheet, [&](CellLook& l) { l.backColor = colorIndex; });
    if (redraw_) emit CellsChanged();
}
int CellBook::GetCellTextColor(int col, int row, int sheet) const { return LookOf(Rec(col, row, sheet), sheet).textColor; }
int CellBook::GetCellBackColor(int col, int row, int sheet) const { return LookOf(Rec(col, row, sheet), sheet).backColor; }
void CellBook::SetCellBorder(int col, int row, int sheet, int side, int style)
{
    // The side indexes an array through size_t, where -1 would become a huge index, so anything
    // outside 0 to 3 is ignored.
    if (side < 0 || side > 3) return;
    EditLook(col, row, sheet, [&](CellLook& l) { l.borders[size_t(side)].style = style; });
    if (redraw_) emit CellsChanged();
}
void CellBook::SetCellBorderClr(int col, int row, int sheet, int side, int colorIndex)
{
    if (side < 0 || side > 3) return;
    EditLook(col, row, sheet, [&](CellLook& l) { l.borders[size_t(side)].color = colorIndex; });
    if (redraw_) emit CellsChanged();
}
CellBorder CellBook::GetCellBorder(int col, int row, int sheet, int side) const
{
    if (side < 0 || side > 3) return {};
    return LookOf(Rec(col, row, sheet), sheet).borders[size_t(side)];
}
void CellBook::SetCellNumType(int col, int row, int sheet, int type)
{
    EditLook(col, row, sheet, [&](CellLook& l) { l.numType = type; });
    if (redraw_) emit CellsChanged();
}
void CellBook::SetCellDigital(int col, int row, int sheet, int digits)
{
    EditLook(col, row, sheet, [&](CellLook& l) { l.digits = digits; });
    if (redraw_) emit CellsChanged();
}
void CellBook::SetCellSeparator(int col, int row, int sheet, int separator)
{
    EditLook(col, row, sheet, [&](CellLook& l) { l.separator = separator; });
    if (redraw_) emit CellsChanged();
}

void CellBook::CopyRowFormat(int from, int first, int count, int sheet)
{
    CellSheet* s = S(sheet);
    if (!s || from < 0 || from >= s->rows) return;
    // The end is worked out before `first` is raised to 0, so a range starting above the sheet
    // loses only that part: first -2 and count 5 give rows 0 to 2.
    const int last = std::min(first + count, s->rows) - 1;
    first = std::max(first, 0);
    if (first > last) return;
    CellStore& store = s->cells;
    // Per column the source's looks without control and list, which stay the target's own.
    std::vector<quint32> looks(size_t(s->cols), 0);
    if (const CellRow* src = store.Row(from))
        for (int c = 0; c < s->cols && c < int(src->size()); ++c) {
            CellLook l = store.Look((*src)[size_t(c)].look);
            l.control = kCellControlNone;
            l.listItems.clear();
            looks[size_t(c)] = store.Intern(l);
        }
    int width = 0;  // columns up to the last one with looks of their own
    // Number 0 counts as no look: the numbers 0, 5, 0, 7, 0 give a width of 4.
    for (int c = 0; c < s->cols; ++c)
        if (looks[size_t(c)]) width = c + 1;
    // A row that holds nothing yet (the rows appended for the lines of a long sheet) gets a copy of
    // the looks made ready once, rather than cells made empty and then given looks one by one.
    CellRow ready(static_cast<size_t>(width));
    for (int c = 0; c < width; ++c) ready[size_t(c)].look = looks[size_t(c)];
    // Asking for the last row comes before the loop, which only looks rows up and skips those it
    // does not find. A source without looks asks for no row, yet rows already stored still lose
    // their old looks below.
    if (width > 0) store.RowAt(last);
    for (int r = first; r <= last; ++r) {
        CellRow* row = store.Row(r);
        if (!row) continue;
        if (row->empty()) {
            *row = ready;
            continue;
        }
        if (int(row->size()) < width) row->resize(size_t(width));
        for (int c = 0; c < int(row->size()); ++c) {
            CellRec& d = (*row)[size_t(c)];
            const quint32 want = looks[size_t(c)];
            const CellLook& own = store.Look(d.look);
            // A cell without a control or list takes the number as it is; only the others need a
            // mixed look built and interned.
            if (own.control == kCellControlNone && own.listItems.isEmpty()) {
                d.look = want;
            } else {
                CellLook l = store.Look(want);
                l.control = own.control;
                l.listItems = own.listItems;
                d.look = store.Intern(l);
            }
        }
    }
    if (redraw_) emit CellsChanged();
}

int CellBook::FindColorIndex(int color, int add)
{
    // Bits above the low 24 are dropped before the search, so 0xFF112233 finds 0x112233. New
    // colours go to the end, which keeps the indices already held by cells valid.
    color &= 0xFFFFFF;
    for (size_t i = 0; i < palette_.size(); ++i)
        if (palette_[i] == color) return int(i);
    if (!add) return -1;
    palette_.push_back(color);
    return int(palette_.size()) - 1;
}

int CellBook::GetColor(int index) const
{
    // An unknown index reads as colour 0, and so does the -1 that FindColorIndex returns for a
    // colour it did not find.
    if (index < 0 || index >= int(palette_.size())) return 0;
    return palette_[size_t(index)];
}
