#pragma once
// Helpers of the aggregate functions' argument texts and lookups (inside the formula folder only).
#include "cell/CellFormula.h"
#include "platform/RuntimeError.h"

#include <QString>
#include <memory>

// The list a lookup gave; a lookup that failed (and has logged why) gave none.
template <class T>
const T& Need(const std::shared_ptr<T>& list)
{
    if (!list) throw StandardError(kErrNoObject);
    return *list;
}

// An average or share whose divisor summed to 0 is 0.
inline double Quotient(double numerator, double divisor) { return divisor != 0 ? numerator / divisor : 0; }

// The wrapped call of a conditional function: everything after the first ",".
inline QString WrappedCall(const QString& formula) { return formula.mid(formula.indexOf(QLatin1Char(',')) + 1); }

// A key value: 'text' (compared as text without its apostrophes, blanks kept) or a number.
struct KeyValue {
    bool isText = false;
    QString text;
    double number = 0;
};

inline KeyValue ReadKeyValue(const QString& written)
{
    KeyValue key;
    if (written.trimmed().startsWith(QLatin1Char('\''))) {
        key.isText = true;
        key.text = QString(written).remove(QLatin1Char('\''));
        return key;
    }
    if (!IsNumericText(written)) throw StandardError(kErrTypeMismatch);
    key.number = CellTextNumber(written);
    return key;
}
