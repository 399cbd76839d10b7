#include "platform/DecimalRounding.h"

#include "platform/CellFormula.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

namespace {

// A plain decimal text ("-"? digits, "."? digits) rounded on its digits, halves to the even digit.
QString RoundDecimalDigits(const QString& text, int decimals)
{
    decimals = std::clamp(decimals, 0, 15);
    const bool negative = text.startsWith(QLatin1Char('-'));
    const QString digits = negative ? text.mid(1) : text;
    const qsizetype dot = digits.indexOf(QLatin1Char('.'));
    QString whole = dot < 0 ? digits : digits.left(dot);
    QString fraction = dot < 0 ? QString() : digits.mid(dot + 1);
    if (whole.isEmpty()) whole = QStringLiteral("0");
    if (fraction.size() > decimals) {
        const QChar next = fraction[decimals];
        const QString rest = fraction.mid(decimals + 1);
        const bool restZero = rest.count(QLatin1Char('0')) == rest.size();
        fraction.truncate(decimals);
        QString all = whole + fraction;
        const bool lastOdd = (all.back().unicode() - u'0') % 2 == 1;
        if (next > u'5' || (next == u'5' && (!restZero || lastOdd))) {
            qsizetype i = all.size() - 1;
            for (; i >= 0 && all[i] == u'9'; --i) all[i] = u'0';
            if (i < 0) all.prepend(QLatin1Char('1'));
            else all[i] = QChar(all[i].unicode() + 1);
        }
        whole = all.left(all.size() - decimals);
        fraction = all.right(decimals);
    }
    while (fraction.endsWith(QLatin1Char('0'))) fraction.chop(1);
    QString result = fraction.isEmpty() ? whole : whole + QLatin1Char('.') + fraction;
    if (negative && std::any_of(result.cbegin(), result.cend(), [](QChar c) { return c >= u'1' && c <= u'9'; }))
        result.prepend(QLatin1Char('-'));
    return result;
}

}  // namespace

QString RoundedDecimalText(double value, int decimals)
{
    if (!std::isfinite(value)) return CellNumberText(value);
    return RoundDecimalDigits(QString::number(value, 'f', QLocale::FloatingPointShortest), decimals);
}

QString RoundedNumberText(const QString& text, int decimals)
{
    const QString plain = DecimalNumberText(text);
    return plain.isNull() ? QString() : RoundDecimalDigits(plain, decimals);
}
