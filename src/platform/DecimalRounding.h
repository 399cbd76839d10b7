#pragma once
#include <QString>

// A number rounded to `decimals` places (0 to 15), halves to the even digit, as its shortest decimal
// text: the digits the user typed are rounded, so 2.675 is a half rather than the binary 2.67499...
// No trailing zeros after the point, and "-" only before a number that did not round to 0. Amounts
// are stored, and number cells show and hold their figures, rounded this way; a text's own digits
// are rounded alike by AmountReading::Rounded.
QString RoundedDecimalText(double value, int decimals);
