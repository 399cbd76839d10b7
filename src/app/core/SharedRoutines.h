#pragma once
#include <QString>

class CellBook;
class QPixmap;
class QRect;
class QWidget;
class QKeyEvent;

// A size given in twips as pixels: 15 twips a pixel.
constexpr int Px(int twips) { return twips / 15; }

// Key codes of the entry handlers (the classic virtual-key numbers).
enum : short { kKeyEnter = 13, kKeyUp = 38, kKeyDown = 40, kKeySeparator = 108 };
// The classic key number of a Qt key event (Enter 13, Up 38, Down 40, Tab 9, ...); 0 if none.
short VirtualKeyOf(const QKeyEvent& event);

// Enter, Down and the keypad separator move the focus on; Up moves it back unless flag is "N".
void MoveFocusByKey(short key, const QString& flag);
void SendTab();
void SendShiftTab();

// Lets a typed character through when the pattern names its class, else sets it to 0.
// Classes: c letters, i digits, - minus, . full stop, ' apostrophe, , comma, o anything else;
// the patterns "a" and "b" stand for "ci-.o'" and "ci-.o".
void FilterKeyChar(short& ch, QString& pattern);

// "[0101]name" gives "0101"; a text not starting with "[" is returned as it is.
QString GetBracketPart(const QString& text);
// "[0101]name" gives "name"; a text not starting with "[" is returned as it is.
QString StripBracketPart(const QString& text);
// The folder part of a path with its trailing separator, or "" when there is none.
QString GetFileName(const QString& path);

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

// The busy pointer over the program while an object of this lives.
class BusyPointer {
public:
    BusyPointer();
    ~BusyPointer();
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;
};

// The frame of a unit list on sheet 0: thin borders on every cell, row 1 and column 0 in the fixed
// colour, the other cells in the window colours, a black outer edge at the last row and column,
// frozen at column 1, row 1, and the control's fore, background and read-only colours.
void FormatUnitGrid(CellBook& book);
