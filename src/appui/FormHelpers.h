#pragma once
#include "platform/Twips.h"
#include "platform/WaitPointer.h"

#include <QString>

class CellBook;
class QKeyEvent;
class QPixmap;
class QRect;
class QWidget;

// Key codes of the entry handlers (the classic virtual-key numbers).
enum : short { kKeyEnter = 13, kKeyUp = 38, kKeyDown = 40, kKeySeparator = 108 };

// The classic key number of a Qt key event (Enter 13, Up 38, Down 40, Tab 9, ...); 0 if none.
short VirtualKeyOf(const QKeyEvent& event);
// Lets a typed character through when the pattern names its class, else sets it to 0.
// Classes: c letters, i digits, - minus, . full stop, ' apostrophe, , comma, o anything else;
// the patterns "a" and "b" stand for "ci-.o'" and "ci-.o".
void FilterKeyChar(short& ch, QString& pattern);

// Enter, Down and the keypad separator move the focus on; Up moves it back unless flag is "N".
void MoveFocusByKey(short key, const QString& flag);
void SendTab();
void SendShiftTab();

// Entry texts of the form "[code]name" (unit and code boxes).
QString BracketedText(const QString& code, const QString& name);
// "[0101]name" gives "0101"; a text not starting with "[" is returned as it is.
QString GetBracketPart(const QString& text);
// "[0101]name" gives "name"; a text not starting with "[" is returned as it is.
QString StripBracketPart(const QString& text);

// The frame of a unit or code list on sheet 0: thin borders on every cell, row 1 and column 0 in
// the fixed colour, the other cells in the window colours, a black outer edge at the last row and
// column, frozen at column 1, row 1, and the control's fore, background and read-only colours.
void FormatUnitGrid(CellBook& book);

// Gives the window the program icon Pic/Logo.ico when that file exists.
void SetFormIcon(QWidget* window);
// Sets the main window's caption to the product title.
bool SetMainTitle(QWidget* mainWindow);
// Opens the maker's web page (per-user setting "MakerSite"; nothing when it is empty).
void OpenMakerSite();

// Paints a window's own picture stretched over it or, without one, the program's built-in
// picture: the product title in titleArea and a line of text in textArea, on the program's blue.
void PaintWindowPicture(QWidget& window, const QPixmap& picture, const QRect& titleArea, int titlePoints,
                        const QRect& textArea, int textPoints, const QString& text);

// The busy pointer over the program while an object of this lives (the last one alive restores
// the pointer).
using BusyPointer = WaitPointer;
// Shows the wait pointer on screen as the application's override cursor; the program installs it
// at start.
void InstallScreenWaitPointer();
