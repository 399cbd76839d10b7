// The view as an editor: the in-place editor, the keys, the input method and the clipboard.
#include "cellui/CellView.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <algorithm>

namespace {

// Windows virtual-key code of a Qt key, as the windows' key handlers expect.
int VirtualKey(const QKeyEvent* e)
{
    const int k = e->key();
    if (k >= Qt::Key_A && k <= Qt::Key_Z) return 'A' + (k - Qt::Key_A);
    if (k >= Qt::Key_0 && k <= Qt::Key_9) return '0' + (k - Qt::Key_0);
    if (k >= Qt::Key_F1 && k <= Qt::Key_F12) return 112 + (k - Qt::Key_F1);
    switch (k) {
    case Qt::Key_Return: case Qt::Key_Enter: return 13;
    case Qt::Key_Tab: case Qt::Key_Backtab: return 9;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Delete: return 46;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Space: return 32;
    default: return k < 128 ? k : 0;
    }
}
QString EditorText(const QWidget* editor)
{
    if (const auto* line = qobject_cast<const QLineEdit*>(editor)) return line->text();
    if (const auto* combo = qobject_cast<const QComboBox*>(editor)) return combo->currentText();
    return QString();
}

// Whether a pasted text fills more than one cell.
bool IsBlock(const QString& text)
{
    const std::vector<QStringList> lines = PastedLines(text);
    return lines.size() > 1 || (lines.size() == 1 && lines.front().size() > 1);
}

int ShiftState(Qt::KeyboardModifiers m)
{
    return (m & Qt::ShiftModifier ? 1 : 0) | (m & Qt::ControlModifier ? 2 : 0) | (m & Qt::AltModifier ? 4 : 0);
}

} // namespace

bool CellView::BeginEdit(const QString& initial, bool replace) { return OpenEditor(initial, replace, true); }

bool CellView::OpenEditor(const QString& initial, bool replace, bool takeKeyboard)
{
    if (!book_ || editor_) return false;
    const int s = Sheet(), c = book_->GetCurrentCol(), r = book_->GetCurrentRow();
    if (!book_->IsCellEditable(c, r, s) || book_->GetCellControl(c, r, s) == kCellControlCheckBox) return false;
    if (!book_->UserEditStart(c, r)) return false;
    EnsureVisible(c, r);
    const QRect rect = CellRect(c, r);
    if (rect.isEmpty()) return false;
    editCol_ = c;
    editRow_ = r;
    editSheet_ = s;
    if (book_->GetCellControl(c, r, s) == kCellControlDropList) {
        auto* combo = new QComboBox(viewport());
        combo->addItems(book_->GetDroplistItems(c, r, s));
        combo->setCurrentIndex(combo->findText(book_->GetCellString(c, r, s)));
        connect(combo, &QComboBox::activated, this, [this] { EndEdit(); });
        editor_ = combo;
    } else {
        auto* line = new QLineEdit(viewport());
        line->setFrame(false);
        line->setText(replace ? initial : book_->GetCellString(c, r, s));
        // A dropped text would land whole in this one cell, past the paste's way.
        line->setAcceptDrops(false);
        editor_ = line;
    }
    editOpened_ = replace ? book_->GetCellString(c, r, s) : EditorText(editor_);
    editor_->setObjectName(QStringLiteral("cellEditor"));
    editor_->setFont(font());
    editor_->setGeometry(rect);
    editor_->installEventFilter(this);
    editor_->show();
    if (!takeKeyboard) return true;
    editor_->setFocus();
    if (auto* combo = qobject_cast<QComboBox*>(editor_); combo && isVisible()) combo->showPopup();
    return true;
}

void CellView::EndEdit()
{
    if (!editor_) return;
    // Nothing is typed until the first composition commits: the cell keeps what it held.
    if (composing_) {
        CancelEdit();
        return;
    }
    QWidget* ed = editor_;
    editor_ = nullptr;
    const QString text = EditorText(ed);
    ed->hide();
    ed->deleteLater();
    // An editor left as it opened is no edit: the window's rules have nothing new to judge, and
    // a cell that holds what they would refuse today keeps it without a word.
    if (book_ && text != editOpened_) book_->UserEdit(editCol_, editRow_, editSheet_, text);
    setFocus();
}

void CellView::CancelEdit()
{
    if (!editor_) return;
    // Gone before it hides: the focus it loses then must not commit it.
    QWidget* ed = editor_;
    editor_ = nullptr;
    composing_ = false;
    ed->hide();
    ed->deleteLater();
    setFocus();
}

bool CellView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == editor_ && event->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(event);
        // Keys typed into the editor reach the windows too: a key code answered with 0 is not
        // typed, and handlers watch every key of a cell.
        int key = VirtualKey(ke);
        const int shift = ShiftState(ke->modifiers());
        if (key) {
            key = book_->UserKeyDown(key, shift);
            if (key == 0) return true;
        }
        if (editor_ != watched) return true;  // a handler ended the edit
        if (ke->key() == Qt::Key_Escape) { CancelEdit(); return true; }
        if (ke->matches(QKeySequence::Paste)) {
            PasteClipboard();
            return true;
        }
        if (key == 13 || key == 9 || (qobject_cast<QLineEdit*>(editor_) && (key == 38 || key == 40))) {
            EndEdit();
            ActOnKey(key, shift, ke);
            return true;
        }
    }
    if (watched == editor_ && event->type() == QEvent::ContextMenu) {
        auto* line = qobject_cast<QLineEdit*>(editor_);
        if (line && book_->UserMenuStart(editCol_, editRow_))
            EditorMenu(*line, static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    }
    // The middle button pastes the selection (X11): a block goes the paste's way as well.
    if (watched == editor_ && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::MiddleButton &&
        QApplication::clipboard()->supportsSelection()) {
        const QString text = QApplication::clipboard()->text(QClipboard::Selection);
        if (IsBlock(text)) {
            PasteText(text);
            return true;
        }
    }
    if (watched == editor_ && event->type() == QEvent::FocusOut) {
        auto* combo = qobject_cast<QComboBox*>(editor_);
        // A menu of the editor takes the focus for a while; the edit goes on.
        const bool popup = static_cast<QFocusEvent*>(event)->reason() == Qt::PopupFocusReason;
        if (!popup && !(combo && combo->view() && combo->view()->isVisible())) EndEdit();
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

void CellView::MoveCurrent(int dc, int dr, bool extend)
{
    const int s = Sheet();
    int c = book_->GetCurrentCol(), r = book_->GetCurrentRow();
    const int cols = book_->GetCols(s), rows = book_->GetRows(s);
    do { c += dc; } while (dc && c > 0 && c < cols - 1 && book_->IsColHidden(c, s));
    do { r += dr; } while (dr && r > 0 && r < rows - 1 && book_->IsRowHidden(r, s));
    c = std::clamp(c, 1, cols - 1);
    r = std::clamp(r, 1, rows - 1);
    if (book_->IsColHidden(c, s) || book_->IsRowHidden(r, s)) return;
    if (extend) {
        int c1, r1, c2, r2;
        book_->GetSelectRange(c1, r1, c2, r2);
        book_->SetSelectRange(anchorCol_, anchorRow_, c, r);
        EnsureVisible(c, r);
        return;
    }
    anchorCol_ = c;
    anchorRow_ = r;
    book_->MoveToCell(c, r, s);
}

void CellView::StepCell(int step)
{
    const int s = Sheet(), cols = book_->GetCols(s), rows = book_->GetRows(s);
    int c = book_->GetCurrentCol(), r = book_->GetCurrentRow();
    do {
        c += step;
        if (c >= cols) {
            c = 1;
            ++r;
        } else if (c < 1) {
            c = cols - 1;
            --r;
        }
        if (r < 1 || r >= rows) return;
    } while (book_->IsColHidden(c, s) || book_->IsRowHidden(r, s));
    anchorCol_ = c;
    anchorRow_ = r;
    book_->MoveToCell(c, r, s);
}

bool CellView::focusNextPrevChild(bool next)
{
    // Qt takes Tab for the focus chain before keyPressEvent sees it.
    if (tabKeys_ && book_) return false;
    return QAbstractScrollArea::focusNextPrevChild(next);
}

void CellView::keyPressEvent(QKeyEvent* event)
{
    if (!book_) return;
    if (composing_ && editor_) {
        // A key the input method let through during its first composition: the editor takes the
        // keyboard and the key, as if it had held them all along (Esc drops the edit).
        composing_ = false;
        editor_->setFocus();
        QApplication::sendEvent(editor_, event);
        return;
    }
    int key = VirtualKey(event);
    // A character the keyboard has no key code for comes as its text alone: it is typed, as any
    // character is, past the windows' handlers, which know keys by their codes.
    if (!key) {
        TypeKeyText(*event);
        event->accept();
        return;
    }
    const int shift = ShiftState(event->modifiers());
    key = book_->UserKeyDown(key, shift);
    ActOnKey(key, shift, event);
}

bool CellView::TypeKeyText(const QKeyEvent& event)
{
    const QString t = event.text();
    // Its first character whole: one beyond the basic plane is two UTF-16 units.
    if (t.isEmpty() || !QChar::isPrint(t.toUcs4().value(0)) || (ShiftState(event.modifiers()) & 6)) return false;
    return BeginEdit(t, true);
}

bool CellView::TakesText() const
{
    if (!book_) return false;
    const int s = Sheet(), c = book_->GetCurrentCol(), r = book_->GetCurrentRow();
    return book_->IsCellEditable(c, r, s) && book_->GetCellControl(c, r, s) == kCellControlNone;
}

// Typing on a selected cell in an input method: the first preedit or commit opens the cell in
// place of what it held and goes to its editor. The keyboard stays with the view until the
// composition commits (the editor then takes it) or is dropped (and the edit with it).
void CellView::inputMethodEvent(QInputMethodEvent* event)
{
    if (!editor_) {
        const bool text = !event->preeditString().isEmpty() || !event->commitString().isEmpty();
        if (!text || !TakesText() || !OpenEditor(QString(), true, false)) {
            event->ignore();
            return;
        }
        composing_ = true;
    }
    QApplication::sendEvent(editor_, event);
    if (!editor_ || !composing_ || !event->preeditString().isEmpty()) return;
    composing_ = false;
    if (event->commitString().isEmpty()) CancelEdit();
    else editor_->setFocus();
}

QVariant CellView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // During the first composition the editor answers, from where it stands in the view.
    if (composing_ && editor_) {
        const QVariant answer = editor_->inputMethodQuery(query);
        if (query == Qt::ImCursorRectangle || query == Qt::ImAnchorRectangle || query == Qt::ImInputItemClipRectangle)
            return answer.toRectF().translated(editor_->mapTo(this, QPoint()));
        if (answer.isValid()) return answer;
    }
    switch (query) {
    case Qt::ImEnabled: return TakesText();
    case Qt::ImCursorRectangle:
        if (book_) return CellRect(book_->GetCurrentCol(), book_->GetCurrentRow()).translated(viewport()->pos());
        break;
    case Qt::ImFont: return font();
    default: break;
    }
    return QAbstractScrollArea::inputMethodQuery(query);
}

void CellView::UpdateInputMethod()
{
    if (hasFocus()) QGuiApplication::inputMethod()->update(Qt::ImEnabled | Qt::ImCursorRectangle);
}

void CellView::ActOnKey(int key, int shift, QKeyEvent* event)
{
    if (key == 0) { event->accept(); return; }
    const bool ext = shift & 1;
    switch (key) {
    case 37: MoveCurrent(-1, 0, ext); return;
    case 39: MoveCurrent(1, 0, ext); return;
    case 38: MoveCurrent(0, -1, ext); return;
    case 40: MoveCurrent(0, 1, ext); return;
    case 9: StepCell(ext || event->key() == Qt::Key_Backtab ? -1 : 1); return;
    case 33: MoveCurrent(0, -std::max(1, viewport()->height() / CellBook::kDefaultRowHeight), ext); return;
    case 34: MoveCurrent(0, std::max(1, viewport()->height() / CellBook::kDefaultRowHeight), ext); return;
    case 113: BeginEdit(); return;  // F2
    case 13: return;                 // Enter: the windows move the cursor themselves
    case 46: {                       // Delete: empties the editable cells of the selection
        int c1, r1, c2, r2;
        book_->GetSelectRange(c1, r1, c2, r2);
        for (int r = r1; r <= r2; ++r)
            for (int c = c1; c <= c2; ++c)
                if (book_->IsCellEditable(c, r, Sheet()) && !book_->GetCellString(c, r, Sheet()).isEmpty())
                    book_->UserEdit(c, r, Sheet(), QString());
        return;
    }
    case 32: {
        const int c = book_->GetCurrentCol(), r = book_->GetCurrentRow();
        if (book_->GetCellControl(c, r, Sheet()) == kCellControlCheckBox) {
            if (book_->IsCellEditable(c, r, Sheet()) && book_->UserEditStart(c, r)) book_->UserToggleCheck(c, r, Sheet());
            return;
        }
        break;
    }
    default: break;
    }
    if (event->matches(QKeySequence::Copy)) {
        CopySelection();
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        PasteClipboard();
        return;
    }
    if (TypeKeyText(*event)) return;
    QAbstractScrollArea::keyPressEvent(event);
}

void CellView::CopySelection()
{
    int c1, r1, c2, r2;
    book_->GetSelectRange(c1, r1, c2, r2);
    QStringList lines;
    for (int r = r1; r <= r2; ++r) {
        QStringList cells;
        for (int c = c1; c <= c2; ++c) cells << book_->GetCellString(c, r, Sheet());
        lines << cells.join(QLatin1Char('\t'));
    }
    QApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
}

void CellView::PasteClipboard() { PasteText(QApplication::clipboard()->text()); }

// One cell's text goes into an open line editor as typed; a block goes to the book cell by cell
// from the edited or current cell, in place of the open edit, so that the window's rules judge
// every cell and no block lands in one cell.
void CellView::PasteText(const QString& text)
{
    if (!book_ || text.isEmpty()) return;
    auto* line = qobject_cast<QLineEdit*>(editor_);
    if (line && !IsBlock(text)) {
        line->insert(PastedLines(text).front().front());
        return;
    }
    int col = book_->GetCurrentCol(), row = book_->GetCurrentRow(), sheet = Sheet();
    if (editor_) {
        col = editCol_;
        row = editRow_;
        sheet = editSheet_;
        CancelEdit();
    }
    book_->UserPaste(col, row, sheet, text);
}

void CellView::EditorMenu(QLineEdit& line, const QPoint& at)
{
    QMenu menu(this);
    const bool selected = line.hasSelectedText();
    menu.addAction(QStringLiteral("剪切"), &line, &QLineEdit::cut)->setEnabled(selected);
    menu.addAction(QStringLiteral("复制"), &line, &QLineEdit::copy)->setEnabled(selected);
    menu.addAction(QStringLiteral("粘贴"), this, &CellView::PasteClipboard);
    menu.addAction(QStringLiteral("全选"), &line, &QLineEdit::selectAll);
    menu.exec(at);
}
