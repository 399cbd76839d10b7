#include "platform/DecimalRounding.h"

#include "platform/AmountReading.h"

#include <cmath>

QString RoundedDecimalText(double value, int decimals)
{
    // No decimal text holds it: the error value a cell shows in its place.
    if (!std::isfinite(value)) return QStringLiteral("#NUM!");
    return ReadStoredAmount(value).Rounded(decimals);
}
