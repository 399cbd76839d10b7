/*
 * Turns the cell book's signals into editing behaviour for the tab named by SetTab: keys move the
 * cursor, a heading double-click sorts, and an asset-class cell brings up the picker. Adding,
 * deleting and picking act on the shown sheet and do nothing outside detail sheets. An asset class
 * is a name in the cell's text plus a code in its note, and an edit of the name drops the code.
 * The window is reached only through optional hooks.
 */
#include "windows/entry/SheetEditing.h"

#include "appui/FormHelpers.h"
#include "cell/CellBook.h"
#include "platform/MessageBox.h"
#include "sheets/SheetLayout.h"
#include "sheets/SheetRows.h"

namespace {

using S = SBFloatSheet;

// A bit tested with &, so Ctrl still counts when other bits of the shift value are set.
constexpr int kShiftCtrl = 2;

}  // namespace

SheetEditing::SheetEditing(CellBook& book, Hooks hooks) : book_(book), hooks_(std::move(hooks))
{
    connections_.push_back(
        QObject::connect(&book_, &CellBook::KeyDown, [this](int& key, int shift) { AnswerKey(key, shift); }));
    connections_.push_back(QObject::connect(&book_, &CellBook::DblClick, [this](int c, int r) { DoubleClick(c, r); }));
    connections_.push_back(QObject::connect(&book_, &CellBook::CurCellChange, [this](int c, int r) { CursorMoved(c, r); }));
    connections_.push_back(
        QObject::connect(&book_, &CellBook::CellChange, [this](int c, int r, int s) { CellChanged(c, r, s); }));
    // No pop-up menu on the sheet tabs.
    connections_.push_back(QObject::connect(&book_, &CellBook::SheetMenuStart, [](int, int& allow) { allow = 0; }));
    // Every sheet of a book shows without its heading row and column.
    connections_.push_back(QObject::connect(&book_, &CellBook::SheetChange, [this] {
        book_.SetColHidden(0, 0);
        book_.SetRowHidden(0, 0);
    }));
}

SheetEditing::~SheetEditing()
{
    // The connections name no receiver, so Qt would not end them with this object; a signal from a
    // book that outlives it would run a lambda on a dangling this.
    for (const QMetaObject::Connection& c : connections_) QObject::disconnect(c);
}

void SheetEditing::SetTab(EntrySheet sheet, qint16 kind)
{
    sheet_ = sheet;
    kind_ = kind;
    HidePicker();
}

int SheetEditing::Shown() const { return book_.GetCurSheet(); }

void SheetEditing::MarkChanged()
{
    if (hooks_.markChanged) hooks_.markChanged();
}

void SheetEditing::CommitCellEdit()
{
    if (hooks_.endEdit) hooks_.endEdit();
}

void SheetEditing::HidePicker()
{
    if (hooks_.placePicker) hooks_.placePicker(false, 0, 0);
}

void SheetEditing::AnswerKey(int& keyCode, int shift)
{
    const int s = Shown();
    const int col = book_.GetCurrentCol(), row = book_.GetCurrentRow();
    if (sheet_ == EntrySheet::QueryBook) HidePicker();
    // Whatever is typed over an asset-class name no longer matches its stored code; the check
    // finds the class by the name again.
    if (col == S::kAssetTypeCol) book_.SetCellNote(col, row, s, QString());
    // Ctrl+V goes on to the view's paste, which the window's rules judge cell by cell.
    if (keyCode != kKeyEnter) return;
    if (shift & kShiftCtrl) {
        book_.MoveCurCell(col, row, s, col, row + 1);
        return;
    }
    book_.MoveCurCell(col, row, s, col + 1, row);
    // After the last column Enter wraps to column 1, since column 0 is the hidden heading: with 10
    // columns, column 9 of row 5 leads to column 1 of row 6. The last row has no wrap.
    if (col == book_.GetCols(s) - 1 && row < book_.GetRows(s) - 1) book_.MoveCurCell(col, row, s, 1, row + 1);
}

// A pasted block reaches asset-class cells the keys never touched: their codes go as well.
void SheetEditing::CellChanged(int col, int row, int sheet)
{
    if (sheet_ == EntrySheet::Detail && col == S::kAssetTypeCol && row >= S::kFirstLineRow)
        book_.SetCellNote(col, row, sheet, QString());
}

void SheetEditing::DoubleClick(int col, int row)
{
    if (row != S::kHeadingRow1 && row != S::kHeadingRow2) return;
    int first = 0;
    if (sheet_ == EntrySheet::Detail)
        first = S::kFirstLineRow;
    else if (sheet_ == EntrySheet::QueryBook)
        first = S::kQueryFirstLineRow;
    else
        return;
    const int s = Shown();
    const int last = book_.GetRows(s) - 1;
    if (last > first) book_.SortRow(sortDirection_, col, 0, first, book_.GetCols(s) - 1, last, s);
    // Flips between 0 and 1, so the next heading double-click sorts the other way; the one value
    // serves all columns and tabs.
    sortDirection_ = 1 - sortDirection_;
}

void SheetEditing::CursorMoved(int col, int row)
{
    // Hidden before the cell is judged, so the picker never stays behind at a cell the cursor has
    // left.
    HidePicker();
    if (sheet_ != EntrySheet::Detail || col != S::kAssetTypeCol || row < S::kFirstLineRow) return;
    if (hooks_.placePicker) hooks_.placePicker(true, col, row);
}

void SheetEditing::PickAssetClass()
{
    if (sheet_ != EntrySheet::Detail || !hooks_.pickAssetClass) return;
    const int s = Shown(), row = book_.GetCurrentRow();
    if (row < S::kFirstLineRow) return;
    const QString before = book_.GetCellString(S::kAssetTypeCol, row, s);
    const std::optional<AssetClassChoice> choice = hooks_.pickAssetClass(kind_ == 0 ? QStringLiteral("0") : QStringLiteral("1"));
    if (!choice) return;
    if (!choice->name.isEmpty()) book_.SetCellString(S::kAssetTypeCol, row, s, choice->name);
    // The code goes in after the name: a CellChange raised by the new name would run CellChanged,
    // which empties the note.
    if (!choice->code.isEmpty()) book_.SetCellNote(S::kAssetTypeCol, row, s, choice->code);
    if (book_.GetCellString(S::kAssetTypeCol, row, s) != before) MarkChanged();
}

void SheetEditing::AddDetailRow()
{
    if (sheet_ != EntrySheet::Detail) return;
    // Ends the open edit first, so a name still being typed counts in the test of the last line.
    CommitCellEdit();
    const int s = Shown();
    // An empty last line is reused, so repeated calls do not pile up blank lines.
    if (!book_.GetCellString(S::kNameCol, book_.GetRows(s) - 1, s).isEmpty()) {
        AppendRowsLikeLast(book_, s, 1);
        SetEntryLine(book_, book_.GetRows(s) - 1, s);
    }
    book_.MoveToCell(S::kNameCol, book_.GetRows(s) - 1, s);
}

void SheetEditing::DeleteDetailRow()
{
    if (sheet_ != EntrySheet::Detail) return;
    const int s = Shown();
    int col1 = 0, row1 = 0, col2 = 0, row2 = 0;
    book_.GetSelectRange(col1, row1, col2, row2);
    if (row1 >= S::kFirstLineRow) {
        CommitCellEdit();
        const int question = kMsgQuestion | kMsgYesNo | kMsgDefaultButton2;
        if (ShowMessageBox(QStringLiteral("是否删除该行数据？"), question, QStringLiteral("提示")) == kAnswerYes) {
            // Rows count from 0, so kFirstLineRow + 1 rows means one line is left. It is emptied
            // instead of removed, because AddDetailRow makes new rows from the last one.
            if (book_.GetRows(s) == S::kFirstLineRow + 1 && row1 == S::kFirstLineRow) {
                // The sheet keeps its one line: emptied, with its number and lists.
                book_.SetCellString(S::kNameCol, row1, s, QString());
                book_.ClearArea(S::kAmountCol, row1, S::kDplTypeCol, row1, s, kCellClearContents);
                book_.SetCellNote(S::kAssetTypeCol, row1, s, QString());
                SetDetailDropLists(book_, row1, s);
            } else {
                book_.DeleteRow(row1, 1, s);
            }
            MarkChanged();
        }
    }
    RenumberRows();
}

void SheetEditing::RenumberRows()
{
    CommitCellEdit();
    const int s = Shown();
    // The number depends on the row's position alone, so a repeated run changes nothing. The tab
    // is not checked here; the caller must have a detail sheet shown.
    for (int r = S::kFirstLineRow; r < book_.GetRows(s); ++r) book_.SetCellDouble(S::kLineCol, r, s, S::LineOfRow(r));
}
