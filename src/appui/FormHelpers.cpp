/*
 * Small helpers that forms share: key codes, typed-character filtering, "[code]name" texts, unit
 * grid formatting, focus moves and window decoration. A key event goes through VirtualKeyOf to a
 * classic number, which MoveFocusByKey turns into a Tab or Shift+Tab sent to the focused widget.
 * The helpers keep no state of their own and work on what the caller passes, the global colours,
 * the user settings and the application object.
 */
#include "appui/FormHelpers.h"

#include "appcore/Globals.h"
#include "cell/CellBook.h"
#include "platform/ProgramFolder.h"
#include "platform/UserSettings.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QIcon>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QUrl>
#include <QWidget>

short VirtualKeyOf(const QKeyEvent& event)
{
    switch (event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return kKeyEnter;
    case Qt::Key_Up: return kKeyUp;
    case Qt::Key_Down: return kKeyDown;
    case Qt::Key_Comma: return event.modifiers() & Qt::KeypadModifier ? kKeySeparator : 0;  // the keypad separator
    case Qt::Key_Left: return 37;
    case Qt::Key_Right: return 39;
    case Qt::Key_Tab: return 9;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Delete: return 46;
    case Qt::Key_Backspace: return 8;
    default: return 0;
    }
}

void FilterKeyChar(short& ch, QString& pattern)
{
    // The short form is replaced in the caller's own string, so a pattern variable used again
    // already holds the long form.
    if (pattern == QLatin1String("a")) pattern = QStringLiteral("ci-.o'");
    else if (pattern == QLatin1String("b")) pattern = QStringLiteral("ci-.o");
    // These codes pass whatever the pattern says, among them backspace (8) and Enter (13).
    if (ch == 8 || ch == 13 || ch == 40 || ch == 41) return;
    QChar cls;
    if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z')) cls = QLatin1Char('c');
    else if (ch >= '0' && ch <= '9') cls = QLatin1Char('i');
    else if (ch == '-' || ch == '.' || ch == '\'' || ch == ',') cls = QChar(ch);
    else cls = QLatin1Char('o');
    // With "ci-.o" a 7 is class i and stays, while a comma is a class of its own and becomes 0,
    // although o is in the pattern.
    if (!pattern.contains(cls)) ch = 0;
}

QString BracketedText(const QString& code, const QString& name)
{
    return QLatin1Char('[') + code + QLatin1Char(']') + name;
}

QString GetBracketPart(const QString& text)
{
    if (!text.startsWith(QLatin1Char('['))) return text;
    const int end = text.indexOf(QLatin1Char(']'));
    // In "[0101]name" the bracket closes at 5, so 4 characters are taken from 1. Without a closing
    // bracket everything after the "[" counts as the code.
    return end < 0 ? text.mid(1) : text.mid(1, end - 1);
}

QString StripBracketPart(const QString& text)
{
    if (!text.startsWith(QLatin1Char('['))) return text;
    const int end = text.indexOf(QLatin1Char(']'));
    // An unclosed "[0101" comes back whole here, whereas GetBracketPart gives "0101" for it.
    return end < 0 ? text : text.mid(end + 1);
}

void FormatUnitGrid(CellBook& book)
{
    const int lastCol = book.GetCols(0) - 1, lastRow = book.GetRows(0) - 1;
    const int fixed = book.FindColorIndex(gCellFixedColor), grid = book.FindColorIndex(gCellGridLineColor),
              window = book.FindColorIndex(gCellWndBkColor), black = book.FindColorIndex(CellRGB(0, 0, 0));
    // Row 0 is left out of this pass; below, it gets only its share of the right edge. Fixed cells
    // get the border style but no grid colour.
    for (int r = 1; r <= lastRow; ++r)
        for (int c = 0; c <= lastCol; ++c) {
            const bool fixedCell = c == 0 || r == 1;
            for (int side = kCellSideLeft; side <= kCellSideBottom; ++side) {
                book.SetCellBorder(c, r, 0, side, 2);
                if (!fixedCell) book.SetCellBorderClr(c, r, 0, side, grid);
            }
            book.SetCellBackColor(c, r, 0, fixedCell ? fixed : window);
        }
    // The black edges come after the cell loop, which would otherwise put the grid colour back on
    // the last row and column.
    for (int c = 0; c <= lastCol; ++c) {
        book.SetCellBorder(c, lastRow, 0, kCellSideBottom, 2);
        book.SetCellBorderClr(c, lastRow, 0, kCellSideBottom, black);
    }
    for (int r = 0; r <= lastRow; ++r) {
        book.SetCellBorder(lastCol, r, 0, kCellSideRight, 2);
        book.SetCellBorderClr(lastCol, r, 0, kCellSideRight, black);
    }
    book.FreezePanes(1, 1, 0);
    book.SetForeColor(book.FindColorIndex(gCellForeColor));
    book.SetBackColor(window);
    book.SetReadOnlyColor(book.FindColorIndex(gCellReadOnlyColor));
}

namespace {
// Sends a key press and release directly to the focused widget, which may use the key itself
// before it moves the focus. Nothing happens when no widget has the focus.
void SendFocusKey(Qt::Key key, Qt::KeyboardModifiers mods)
{
    QWidget* w = QApplication::focusWidget();
    if (!w) return;
    QKeyEvent press(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods);
    // The press has usually moved the focus, so the release goes to the widget that has it now, or
    // to the first one when none has.
    QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : w, &release);
}
}  // namespace

void SendTab() { SendFocusKey(Qt::Key_Tab, Qt::NoModifier); }
// Qt reports Shift+Tab as a key of its own, Backtab, with the Shift modifier set.
void SendShiftTab() { SendFocusKey(Qt::Key_Backtab, Qt::ShiftModifier); }

void MoveFocusByKey(short key, const QString& flag)
{
    switch (key) {
    case kKeyUp:
        if (flag != QLatin1String("N")) SendShiftTab();
        break;
    case kKeyEnter:
    case kKeySeparator:
    case kKeyDown: SendTab(); break;
    default: break;
    }
}

void SetFormIcon(QWidget* window)
{
    const QString icon = ProgramPath(QStringLiteral("Pic/Logo.ico"));
    if (window && QFileInfo(icon).isFile()) window->setWindowIcon(QIcon(icon));
}

bool SetMainTitle(QWidget* mainWindow)
{
    if (mainWindow) mainWindow->setWindowTitle(kProductTitle);
    return true;
}

void OpenMakerSite()
{
    const QString site = GetUserSetting(QStringLiteral("MakerSite")).toString().trimmed();
    // fromUserInput completes an address entered without a scheme.
    if (!site.isEmpty()) QDesktopServices::openUrl(QUrl::fromUserInput(site));
}

void InstallScreenWaitPointer()
{
    // Qt stacks override cursors, so every call with true needs one with false to bring the former
    // pointer back.
    SetWaitPointerDisplay([](bool busy) {
        if (busy) QApplication::setOverrideCursor(Qt::WaitCursor);
        else QApplication::restoreOverrideCursor();
    });
}

// Has to run inside the window's paint event, since a QPainter may draw on a widget only then.
// With a picture the title and text are not drawn.
void PaintWindowPicture(QWidget& window, const QPixmap& picture, const QRect& titleArea, int titlePoints,
                        const QRect& textArea, int textPoints, const QString& text)
{
    QPainter p(&window);
    if (!picture.isNull()) {
        p.drawPixmap(window.rect(), picture);
        return;
    }
    QLinearGradient g(window.rect().topLeft(), window.rect().bottomRight());
    g.setColorAt(0, QColor(18, 70, 140));
    g.setColorAt(1, QColor(90, 150, 210));
    p.fillRect(window.rect(), g);
    p.setPen(Qt::white);
    QFont f = window.font();
    f.setPointSize(titlePoints);
    f.setBold(true);
    p.setFont(f);
    p.drawText(titleArea, Qt::AlignCenter, kProductTitle);
    // The same font goes on to the text line, so the bold of the title has to be taken off again.
    f.setPointSize(textPoints);
    f.setBold(false);
    p.setFont(f);
    p.drawText(textArea, Qt::AlignCenter, text);
}
