#pragma once
#include <QString>

// The numbers of the sheet: their texts, and sums as a clerk adds the figures the cells show.

// The shortest text of a number with at most 15 significant digits and "." as decimal mark; the
// exponent form from 1e15 up and below 1e-4.
QString CellNumberText(double value);
// A number as a clerk reads it in a message or a limit: rounded to 15 significant digits, never
// in exponent form, no digit grouping, no trailing zeros, "-" only before a number that is not 0.
QString PlainNumberText(double value);
// The number a text holds: blanks are ignored, and commas that group the digits before the point
// in threes ("1,234.50"); a text that is not a number gives the number of its leading numeric
// part, or 0 (as the runtime's Val does), so "1,5" gives 1. Never infinite: a number beyond the
// range of a double reads as 0.
double CellTextNumber(const QString& text);
// Whether a text reads as a number: a figure as ReadAmountText reads one (AmountReading.h), so
// "1,234.50" is a number and "1,5", "0,125" or "　12" are not (the runtime's IsNumeric on cell
// texts and codes).
bool IsNumericText(const QString& text);

// Adds numbers on their shortest decimal digits, as a clerk adds the figures the cells show: a sum
// of doubles near the amount range, with items of both signs, can miss a cent. Exact while the
// terms have at most 18 decimals and the sum 37 digits; past that, the sum of the doubles.
class CellDecimalSum {
public:
    void Add(double x);
    double Value() const;

private:
    // The term's shortest digits "d.ddde±x" as digits × 10^exponent, put on the common scale.
    bool AddDigits(double x);

    __int128 units_ = 0;  // the sum in units of 10^-scale_
    int scale_ = 0;
    bool exact_ = true;
    double approximate_ = 0;
};
