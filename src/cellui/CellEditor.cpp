#include "cellui/CellEditor.h"

#include "cell/CellBook.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>

int VirtualKey(const QKeyEvent& event)
{
    const int k = event.key();
    if (k >= Qt::Key_A && k <= Qt::Key_Z) return 'A' + (k - Qt::Key_A);
    if (k >= Qt::Key_0 && k <= Qt::Key_9) return '0' + (k - Qt::Key_0);
    if (k >= Qt::Key_F1 && k <= Qt::Key_F12) return 112 + (k - Qt::Key_F1);
    switch (k) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return 9;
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

int ShiftState(Qt::KeyboardModifiers m)
{
    return (m & Qt::ShiftModifier ? 1 : 0) | (m & Qt::ControlModifier ? 2 : 0) | (m & Qt::AltModifier ? 4 : 0);
}

namespace {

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

}  // namespace

CellEditor::CellEditor(Place place, QObject* parent) : QObject(parent), place_(std::move(place)) {}

bool CellEditor::Open(const QString& initial, bool replace, bool takeKeyboard)
{
    CellBook* book = place_.book();
    if (!book || editor_) return false;
    const int s = book->GetCurSheet(), c = book->GetCurrentCol(), r = book->GetCurrentRow();
    if (!book->IsCellEditable(c, r, s) || book->GetCellControl(c, r, s) == kCellControlCheckBox) return false;
    if (!book->UserEditStart(c, r)) return false;
    place_.ensureVisible(c, r);
    const QRect rect = place_.cellRect(c, r);
    if (rect.isEmpty()) return false;
    col_ = c;
    row_ = r;
    sheet_ = s;
    if (book->GetCellControl(c, r, s) == kCellControlDropList) {
        auto* combo = new QComboBox(place_.surface);
        combo->addItems(book->GetDroplistItems(c, r, s));
        combo->setCurrentIndex(combo->findText(book->GetCellString(c, r, s)));
        connect(combo, &QComboBox::activated, this, [this] { End(); });
        editor_ = combo;
    } else {
        auto* line = new QLineEdit(place_.surface);
        line->setFrame(false);
        line->setText(replace ? initial : book->GetCellString(c, r, s));
        // A dropped text would land whole in this one cell, past the paste's way.
        line->setAcceptDrops(false);
        editor_ = line;
    }
    opened_ = replace ? book->GetCellString(c, r, s) : EditorText(editor_);
    editor_->setObjectName(QStringLiteral("cellEditor"));
    editor_->setFont(place_.control->font());
    editor_->setGeometry(rect);
    editor_->installEventFilter(this);
    editor_->show();
    if (!takeKeyboard) return true;
    editor_->setFocus();
    if (auto* combo = qobject_cast<QComboBox*>(editor_); combo && place_.control->isVisible()) combo->showPopup();
    return true;
}

void CellEditor::End()
{
    if (!editor_) return;
    // Nothing is typed until the first composition commits: the cell keeps what it held.
    if (composing_) {
        Cancel();
        return;
    }
    QWidget* ed = editor_;
    editor_ = nullptr;
    const QString text = EditorText(ed);
    ed->hide();
    ed->deleteLater();
    // An editor left as it opened is no edit: the window's rules have nothing new to judge, and
    // a cell that holds what they would refuse today keeps it without a word.
    if (CellBook* book = place_.book(); book && text != opened_) book->UserEdit(col_, row_, sheet_, text);
    place_.control->setFocus();
}

void CellEditor::Cancel()
{
    if (!editor_) return;
    // Gone before it hides: the focus it loses then must not commit it.
    QWidget* ed = editor_;
    editor_ = nullptr;
    composing_ = false;
    ed->hide();
    ed->deleteLater();
    place_.control->setFocus();
}

void CellEditor::Follow()
{
    if (!editor_) return;
    const CellBook* book = place_.book();
    const QRect r = place_.cellRect(col_, row_);
    if (!book || r.isEmpty() || sheet_ != book->GetCurSheet()) Cancel();
    else editor_->setGeometry(r);
}

bool CellEditor::TakesText() const
{
    const CellBook* book = place_.book();
    if (!book) return false;
    const int s = book->GetCurSheet(), c = book->GetCurrentCol(), r = book->GetCurrentRow();
    return book->IsCellEditable(c, r, s) && book->GetCellControl(c, r, s) == kCellControlNone;
}

// The keyboard stays with the control until the first composition commits (the editor then takes
// it) or is dropped (and the edit with it).
bool CellEditor::InputMethod(QInputMethodEvent* event)
{
    if (!editor_) {
        const bool text = !event->preeditString().isEmpty() || !event->commitString().isEmpty();
        if (!text || !TakesText() || !Open(QString(), true, false)) return false;
        composing_ = true;
    }
    QApplication::sendEvent(editor_, event);
    if (!editor_ || !composing_ || !event->preeditString().isEmpty()) return true;
    composing_ = false;
    if (event->commitString().isEmpty()) Cancel();
    else editor_->setFocus();
    return true;
}

bool CellEditor::TakeComposingKey(QKeyEvent* event)
{
    if (!composing_ || !editor_) return false;
    composing_ = false;
    editor_->setFocus();
    QApplication::sendEvent(editor_, event);
    return true;
}

QVariant CellEditor::ComposingQuery(Qt::InputMethodQuery query, const QWidget* to) const
{
    if (!composing_ || !editor_) return {};
    QInputMethodQueryEvent ask(query);
    QApplication::sendEvent(editor_, &ask);
    const QVariant answer = ask.value(query);
    if (query == Qt::ImCursorRectangle || query == Qt::ImAnchorRectangle || query == Qt::ImInputItemClipRectangle)
        return answer.toRectF().translated(editor_->mapTo(to, QPoint()));
    return answer;
}

bool CellEditor::Paste(const QString& text)
{
    if (!editor_) return false;
    if (text.isEmpty()) return true;
    auto* line = qobject_cast<QLineEdit*>(editor_);
    if (line && !IsBlock(text)) {
        line->insert(PastedLines(text).front().front());
        return true;
    }
    Cancel();
    if (CellBook* book = place_.book()) book->UserPaste(col_, row_, sheet_, text);
    return true;
}

bool CellEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != editor_) return QObject::eventFilter(watched, event);
    CellBook* book = place_.book();
    if (event->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(event);
        if (ke == passing_) return false;  // handed on below: the editor's own turn
        // Keys typed into the editor reach the windows too: a key code answered with 0 is not
        // typed, and handlers watch every key of a cell.
        int key = VirtualKey(*ke);
        const int shift = ShiftState(ke->modifiers());
        if (key) {
            key = book->UserKeyDown(key, shift);
            if (key == 0) return true;
        }
        if (editor_ != watched) return true;  // a handler ended the edit
        if (ke->key() == Qt::Key_Escape) {
            Cancel();
            return true;
        }
        if (ke->matches(QKeySequence::Paste)) {
            Paste(QApplication::clipboard()->text());
            return true;
        }
        if (key == 13 || key == 9 || (qobject_cast<QLineEdit*>(editor_) && (key == 38 || key == 40))) {
            End();
            place_.keyAfterEdit(key, shift, ke);
            return true;
        }
        if (key) {
            // The editor takes the key now, and one it does not use (a page key, a function key)
            // goes up to the control and the window as from any widget; the control knows it by
            // PassedOn and does not hand it to the handlers a second time.
            passing_ = ke;
            passingKey_ = key;
            ke->accept();
            const QPointer<CellEditor> alive(this);  // a key may close the window on its way
            QCoreApplication::sendEvent(watched, ke);
            if (alive) passing_ = nullptr;
            ke->accept();  // gone its whole way: not a second time from here
            return true;
        }
    }
    if (event->type() == QEvent::ContextMenu) {
        auto* line = qobject_cast<QLineEdit*>(editor_);
        if (line && book->UserMenuStart(col_, row_)) Menu(*line, static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    }
    // The middle button pastes the selection (X11): a block goes the paste's way as well.
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::MiddleButton &&
        QApplication::clipboard()->supportsSelection()) {
        const QString text = QApplication::clipboard()->text(QClipboard::Selection);
        if (IsBlock(text)) {
            Paste(text);
            return true;
        }
    }
    if (event->type() == QEvent::FocusOut) {
        auto* combo = qobject_cast<QComboBox*>(editor_);
        // A menu of the editor takes the focus for a while; the edit goes on.
        const bool popup = static_cast<QFocusEvent*>(event)->reason() == Qt::PopupFocusReason;
        if (!popup && !(combo && combo->view() && combo->view()->isVisible())) End();
    }
    return QObject::eventFilter(watched, event);
}

bool CellEditor::PassedOn(const QKeyEvent& event, int& key) const
{
    if (&event != passing_) return false;
    key = passingKey_;
    return true;
}

void CellEditor::Menu(QLineEdit& line, const QPoint& at)
{
    QMenu menu(place_.control);
    const bool selected = line.hasSelectedText();
    menu.addAction(QStringLiteral("剪切"), &line, &QLineEdit::cut)->setEnabled(selected);
    menu.addAction(QStringLiteral("复制"), &line, &QLineEdit::copy)->setEnabled(selected);
    menu.addAction(QStringLiteral("粘贴"), this, [this] { Paste(QApplication::clipboard()->text()); });
    menu.addAction(QStringLiteral("全选"), &line, &QLineEdit::selectAll);
    menu.exec(at);
}
