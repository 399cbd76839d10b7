#pragma once
#include <QString>

// A number rounded to `decimals` places (0 to 15), halves to the even digit, as its shortest decimal
// text: the digits the user typed are rounded, so 2.675 is a half rather than the binary 2.67499...
// No trailing zeros after the point, and "-" only before a number that did not round to 0. Amounts
// are stored, and number cells show and hold their figures, rounded this way.
QString RoundedDecimalText(double value, int decimals);
// The number a text holds (as IsNumericText reads it) rounded the same way on the text's own digits,
// which a double may not hold: "9999999999999.995" gives "10000000000000" where the double's
// shortest text, …994, would give …99. The null text when the text holds no number.
QString RoundedNumberText(const QString& text, int decimals);
