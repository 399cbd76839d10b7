#include "platform/DecimalRounding.h"

#include "platform/AmountReading.h"
#include "platform/CellFormula.h"

#include <cmath>

QString RoundedDecimalText(double value, int decimals)
{
    if (!std::isfinite(value)) return CellNumberText(value);
    return ReadStoredAmount(value).Rounded(decimals);
}
