#pragma once
#include <QString>

class CellBook;

// Key codes of the entry handlers (the classic virtual-key numbers).
enum : short { kKeyEnter = 13, kKeyUp = 38, kKeyDown = 40, kKeySeparator = 108 };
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

// The frame of a unit list on sheet 0: thin borders on every cell, row 1 and column 0 in the fixed
// colour, the other cells in the window colours, a black outer edge at the last row and column,
// frozen at column 1, row 1, and the control's fore, background and read-only colours.
void FormatUnitGrid(CellBook& book);
