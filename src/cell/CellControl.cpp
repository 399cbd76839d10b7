// The book as a control: the current sheet and cell, the selection, display switches and the
// user's actions that raise the events the windows answer.
#include "cell/CellBook.h"

#include <algorithm>

void CellBook::SetCurSheet(int sheet)
{
    if (!S(sheet) || sheet == curSheet_) return;
    // The new sheet is set before the signals, so handlers asking for the current sheet get the
    // new one. Choosing the sheet already shown, or one that does not exist, raises nothing.
    curSheet_ = sheet;
    emit LayoutChanged();
    emit SheetChange(sheet);
}

int CellBook::GetCurrentCol() const
{
    // The cursor is kept per sheet, so coming back to a sheet finds it where it was left.
    const CellSheet* s = S(curSheet_);
    return s ? s->curCol : 0;
}
int CellBook::GetCurrentRow() const
{
    const CellSheet* s = S(curSheet_);
    return s ? s->curRow : 0;
}

void CellBook::MoveToCell(int col, int row) { MoveToCell(col, row, curSheet_); }

void CellBook::MoveToCell(int col, int row, int sheet)
{
    CellSheet* s = S(sheet);
    // A target outside the sheet is ignored, not clamped, and this is checked before the sheet
    // changes, so a bad target does not switch sheets either.
    if (!s || col < 0 || row < 0 || col >= s->cols || row >= s->rows) return;
    if (sheet != curSheet_) SetCurSheet(sheet);
    // The comparison is with the target sheet's own cursor. Going to another sheet at the cell
    // already current there raises SheetChange but no CurCellChange.
    const bool moved = s->curCol != col || s->curRow != row;
    s->curCol = col;
    s->curRow = row;
    s->selCol1 = s->selCol2 = col;
    s->selRow1 = s->selRow2 = row;
    // In the row modes the selection spans every column, 0 to 20 on a new sheet, while the cursor
    // stays in the given column.
    if (s->selectMode == 1 || s->selectMode == 2) {
        s->selCol1 = 0;
        s->selCol2 = s->cols - 1;
    }
    emit EnsureVisibleRequested(col, row);
    if (redraw_) emit CellsChanged();
    if (moved) emit CurCellChange(col, row);
}

// The starting cell is not used; only the target counts.
void CellBook::MoveCurCell(int, int, int sheet, int toCol, int toRow) { MoveToCell(toCol, toRow, sheet); }

bool CellBook::GotoCell(const QString& name, int sheet)
{
    int c = 0, r = 0;
    // The result tells whether the name could be read, not whether the cursor moved: "B5" goes to
    // (2, 5), while "A60" on a sheet of 51 rows gives true and leaves the cursor alone.
    if (!ParseCellName(name, c, r)) return false;
    MoveToCell(c, r, sheet < 0 ? curSheet_ : sheet);
    return true;
}

void CellBook::GetSelectRange(int& col1, int& row1, int& col2, int& row2) const
{
    const CellSheet* s = S(curSheet_);
    if (!s) { col1 = row1 = col2 = row2 = 0; return; }
    // The corners are stored as they were given and put in order here, so a selection from (5, 8)
    // to (2, 3) is returned as 2, 3, 5, 8.
    col1 = std::min(s->selCol1, s->selCol2);
    col2 = std::max(s->selCol1, s->selCol2);
    row1 = std::min(s->selRow1, s->selRow2);
    row2 = std::max(s->selRow1, s->selRow2);
}

void CellBook::SetSelectRange(int col1, int row1, int col2, int row2)
{
    CellSheet* s = S(curSheet_);
    if (!s) return;
    // Corners outside the sheet are pulled to its edge, unlike the target of MoveToCell. The
    // cursor does not move.
    auto cc = [&](int c) { return std::clamp(c, 0, s->cols - 1); };
    auto cr = [&](int r) { return std::clamp(r, 0, s->rows - 1); };
    // One-row mode keeps the first row given: rows 7 to 9 become row 7.
    if (s->selectMode == 2) row2 = row1;
    if (s->selectMode == 1 || s->selectMode == 2) { col1 = 0; col2 = s->cols - 1; }
    s->selCol1 = cc(col1);
    s->selRow1 = cr(row1);
    s->selCol2 = cc(col2);
    s->selRow2 = cr(row2);
    if (redraw_) emit CellsChanged();
}

void CellBook::SetSelectMode(int sheet, int mode)
{
    // The existing selection stays as it is; the mode takes effect at the next MoveToCell or
    // SetSelectRange.
    if (CellSheet* s = S(sheet)) s->selectMode = mode;
}
int CellBook::GetSelectMode(int sheet) const
{
    const CellSheet* s = S(sheet);
    return s ? s->selectMode : 0;
}

void CellBook::SetRedraw(bool on)
{
    // While off, setters here hold back CellsChanged, and switching on raises both signals to
    // catch up. It is a plain flag, not a counter, so with nested use the first switch-on ends the
    // pause.
    redraw_ = on;
    if (on) {
        emit LayoutChanged();
        emit CellsChanged();
    }
}

void CellBook::SetReadOnly(bool on)
{
    readOnly_ = on;
    if (redraw_) emit CellsChanged();
}
void CellBook::SetForeColor(int colorIndex) { foreColor_ = GetColor(colorIndex); if (redraw_) emit CellsChanged(); }
void CellBook::SetBackColor(int colorIndex) { backColor_ = GetColor(colorIndex); if (redraw_) emit CellsChanged(); }
void CellBook::SetReadOnlyColor(int colorIndex) { readOnlyColor_ = GetColor(colorIndex); if (redraw_) emit CellsChanged(); }

void CellBook::SetDisplaySwitch(int which, bool on)
{
    if (which >= 0 && which < int(switches_.size())) switches_[size_t(which)] = on;
}
bool CellBook::DisplaySwitch(int which) const
{
    return which >= 0 && which < int(switches_.size()) && switches_[size_t(which)];
}

bool CellBook::IsCellEditable(int col, int row, int sheet) const
{
    if (!Inside(col, row, sheet) || readOnly_) return false;
    const CellRec* d = Rec(col, row, sheet);
    if (LookOf(d, sheet).input == kCellInputDisplay || (d && !d->Formula().isEmpty())) return false;
    CellMerge m;
    // Only the top left cell of a merged block takes input: in a block from (2, 3) to (4, 3), cell
    // (3, 3) is refused.
    if (GetMergeRange(col, row, sheet, m) && (m.col1 != col || m.row1 != row)) return false;
    return true;
}

// ---------------------------------------------------------------- user actions

bool CellBook::UserEdit(int col, int row, int sheet, const QString& text)
{
    if (!IsCellEditable(col, row, sheet)) return false;
    QString t = text;
    emit EditFinish(t);
    int allow = 1;
    emit EditCommit(col, row, sheet, t, allow);
    // The handlers have just run and may have changed the book, so the cell is looked up again
    // before storing.
    if (allow == 0 || !C(col, row, sheet)) return false;
    const CellLook& look = LookOf(Rec(col, row, sheet), sheet);
    // Taken after the handlers, so that what they wrote into the cell themselves does not count as
    // the user's change.
    const QString before = GetCellString(col, row, sheet);
    if (look.control == kCellControlCheckBox) {
        SetCellDouble(col, row, sheet, CellTextNumber(t) != 0 ? 1 : 0);
    } else if (look.numType == 0 || !SetCellFigure(col, row, sheet, t)) {
        // Reached when the cell has no number type or the text holds no figure, so the input stays
        // visible as typed.
        SetCellString(col, row, sheet, t);
    }
    CalculateSheet(sheet);
    // Shown texts are compared after recalculation. Typing "1.004" into a cell of two decimals
    // that shows 1.00 rounds to the same figure, so no CellChange follows, though the edit returns
    // true.
    if (GetCellString(col, row, sheet) != before) emit CellChange(col, row, sheet);
    return true;
}

std::vector<QStringList> PastedLines(const QString& block)
{
    // Without this, splitting an empty block would give one line with one empty text.
    if (block.isEmpty()) return {};
    QString text = block;
    text.remove(QLatin1Char('\r'));
    // One line end is dropped and no more: "a\n" is one line, while "a\n\n" is two, the second
    // holding an empty text.
    if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
    std::vector<QStringList> lines;
    for (const QString& line : text.split(QLatin1Char('\n'))) lines.push_back(line.split(QLatin1Char('\t')));
    return lines;
}

bool CellBook::UserPaste(int col, int row, int sheet, const QString& block)
{
    const std::vector<QStringList> lines = PastedLines(block);
    std::vector<CellEdit> cells;
    // Editability is settled for the whole block before the handlers see it. Lines may differ in
    // length, and cells past the edge are listed as not editable.
    for (int i = 0; i < int(lines.size()); ++i)
        for (int j = 0; j < lines[size_t(i)].size(); ++j)
            cells.push_back({col + j, row + i, lines[size_t(i)][j], IsCellEditable(col + j, row + i, sheet)});
    int allow = 1;
    emit PasteCommit(cells, sheet, allow);
    if (allow == 0) return false;
    // Each cell still passes through EditFinish and EditCommit, so a single one can be refused
    // here while the paste as a whole returns true.
    for (const CellEdit& c : cells)
        if (c.editable) UserEdit(c.col, c.row, sheet, c.text);
    return true;
}

bool CellBook::UserToggleCheck(int col, int row, int sheet)
{
    const CellRec* d = Rec(col, row, sheet);
    if (LookOf(d, sheet).control != kCellControlCheckBox || readOnly_ || (d && !d->Formula().isEmpty())) return false;
    // Any number other than 0 counts as checked and becomes 0; an empty cell reads as 0 and
    // becomes 1. EditFinish and EditCommit are not raised.
    SetCellDouble(col, row, sheet, GetCellDouble(col, row, sheet) != 0 ? 0 : 1);
    CalculateSheet(sheet);
    emit CellChange(col, row, sheet);
    return true;
}

int CellBook::UserKeyDown(int keyCode, int shift)
{
    int k = keyCode;
    // The handler changes k through the reference, so it has to be connected directly and run
    // before emit returns.
    emit KeyDown(k, shift);
    return k;
}

bool CellBook::UserEditStart(int col, int row)
{
    // Starting at 1 means that editing is allowed when no handler answers.
    int allow = 1;
    emit EditStart(col, row, allow);
    return allow != 0;
}
bool CellBook::UserMenuStart(int col, int row)
{
    int allow = 1;
    emit MenuStart(col, row, allow);
    return allow != 0;
}
bool CellBook::UserSheetMenuStart(int sheet)
{
    int allow = 1;
    emit SheetMenuStart(sheet, allow);
    return allow != 0;
}
