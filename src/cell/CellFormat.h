#pragma once
#include "cell/CellStore.h"

#include <QChar>
#include <QString>
#include <vector>

// How a cell's looks read: colour values and the default palette, alignment and border codes, and
// numbers as a cell's number format shows them.

// red + 256 × green + 65536 × blue.
constexpr int CellRGB(int r, int g, int b) { return (r & 255) | ((g & 255) << 8) | ((b & 255) << 16); }

// The palette of a new book: black, white, the primaries and their mixtures, the greys.
const std::vector<int>& CellDefaultPalette();

// Alignment codes: 1 left, 2 right, 4 centre across; 8 top, 16 bottom, 32 centre down (34 right
// and centred down, 36 centred both ways, 33 left and centred down). 0 is the default: texts left,
// numbers right, centred down.
enum : int { kCellAlignLeft = 1, kCellAlignRight = 2, kCellAlignCenter = 4, kCellAlignTop = 8, kCellAlignBottom = 16,
             kCellAlignVCenter = 32 };
// "&L", "&C" or "&R" at the start of a text chooses its horizontal alignment (the sheets write
// "&L填报单位："): the text as shown, with `align` changed to match; `code` gets the letter, or
// nothing when the text carries no code.
QString StripAlignCode(const QString& text, int& align, QChar* code = nullptr);

// Border sides: 0 left, 1 top, 2 right, 3 bottom. Styles: 0 none, 1 thin, 2 thin solid, 3 thick,
// 4 dotted, 5 double.
enum : int { kCellSideLeft = 0, kCellSideTop = 1, kCellSideRight = 2, kCellSideBottom = 3 };

// Formats a number for showing it in a cell with the cell's number format.
QString FormatCellNumber(double value, const CellLook& cell);
// The number that text shows: with fixed decimals, the value rounded to them by the program's rule
// (RoundedDecimalText); otherwise the value itself. What a workbook is given, so that an office
// suite shows the program's figure.
double ShownCellNumber(double value, const CellLook& cell);
