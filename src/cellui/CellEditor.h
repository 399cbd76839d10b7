#pragma once
#include <QObject>
#include <QRect>
#include <QString>
#include <QVariant>
#include <functional>

class CellBook;
class QInputMethodEvent;
class QKeyEvent;
class QLineEdit;
class QWidget;

// Windows virtual-key code of a Qt key, as the windows' key handlers expect; 0 for none.
int VirtualKey(const QKeyEvent& event);
// The windows' shift state of the modifiers: 1 Shift, 2 Ctrl, 4 Alt.
int ShiftState(Qt::KeyboardModifiers modifiers);

// The in-place editor of a sheet's current cell: a line editor, or a drop-down list's box. Its keys
// reach the windows' handlers first; an editor left as it opened commits nothing. A paste of
// several cells goes to the book's UserPaste from the edited cell in place of the edit; one cell's
// text is typed. An input method's first composition on a cell opens it while the keyboard stays
// with the control, since moving the keyboard would end the composition half-typed.
class CellEditor : public QObject {
    Q_OBJECT
public:
    // What the editor needs of the control it edits in.
    struct Place {
        QWidget* surface = nullptr;  // where the editor stands, over the cells
        QWidget* control = nullptr;  // takes the keyboard back when an edit ends; lends its font
        std::function<CellBook*()> book;
        // A cell's rectangle on the surface; empty when the cell is not shown.
        std::function<QRect(int col, int row)> cellRect;
        std::function<void(int col, int row)> ensureVisible;
        // A key that ended an edit (Enter, Tab, Up and Down), its code as the windows left it:
        // the control moves on with it as from the sheet.
        std::function<void(int key, int shift, QKeyEvent* event)> keyAfterEdit;
    };

    CellEditor(Place place, QObject* parent = nullptr);

    bool IsOpen() const { return editor_ != nullptr; }
    bool IsOn(int col, int row) const { return editor_ && col == col_ && row == row_; }
    // Opens on the current cell, with the keyboard or without it (false when the cell may not be
    // edited). replace: initial stands in place of the cell's text.
    bool Open(const QString& initial, bool replace, bool takeKeyboard);
    // Commits the edit in progress.
    void End();
    // Closes the editor and keeps the cell as it was.
    void Cancel();
    // Keeps the editor over its cell as the cells move; an edit whose cell is no longer shown is
    // dropped.
    void Follow();
    // Whether the current cell takes typed text in a line editor.
    bool TakesText() const;
    // An input method's event on the control: the first preedit or commit on a selected cell opens
    // the cell in place of what it held. False when it is not taken.
    bool InputMethod(QInputMethodEvent* event);
    // A key the input method let through during its first composition: the editor takes the
    // keyboard and the key, as if it had held them all along. False when no composition is open.
    bool TakeComposingKey(QKeyEvent* event);
    // The editor's answer to the input method during the first composition, placed on `to`;
    // invalid when it has none.
    QVariant ComposingQuery(Qt::InputMethodQuery query, const QWidget* to) const;
    // A paste into the open edit: one cell's text is typed, a block goes to the book from the
    // edited cell in place of the edit. False when no edit is open.
    bool Paste(const QString& text);
    // Whether the key comes up from the editor, which did not use it, after the windows' handlers
    // saw it there; key is its code as they left it. The control acts on such a key without
    // handing it to them again.
    bool PassedOn(const QKeyEvent& event, int& key) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The right-click menu of the line editor, whose paste goes the editor's way.
    void Menu(QLineEdit& line, const QPoint& at);

    Place place_;
    QWidget* editor_ = nullptr;
    int col_ = 0, row_ = 0, sheet_ = 0;
    QString opened_;  // what the editor held when it opened
    bool composing_ = false;
    const QKeyEvent* passing_ = nullptr;  // the key handed on to the editor after the handlers
    int passingKey_ = 0;                  // its code as they left it
};
