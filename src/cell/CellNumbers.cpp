#include "cell/CellNumbers.h"

#include "platform/AmountReading.h"

#include <QLocale>
#include <QRegularExpression>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

QString CellNumberText(double value)
{
    if (!std::isfinite(value)) return QStringLiteral("#NUM!");
    if (value == 0) return QStringLiteral("0");
    return QString::number(value, 'g', 15);
}

QString PlainNumberText(double value)
{
    if (!std::isfinite(value)) return CellNumberText(value);
    if (value == 0) return QStringLiteral("0");
    // The exponent form holds the 15 rounded digits; the point is then put where the exponent says.
    const QString e = QString::number(std::abs(value), 'e', 14);
    const qsizetype mark = e.indexOf(QLatin1Char('e'));
    QString digits = e.left(mark).remove(QLatin1Char('.'));
    const int exponent = e.mid(mark + 1).toInt();
    while (digits.size() > 1 && digits.endsWith(QLatin1Char('0'))) digits.chop(1);
    QString s;
    if (exponent < 0)
        s = QStringLiteral("0.") + QString(-exponent - 1, QLatin1Char('0')) + digits;
    else if (exponent + 1 >= digits.size())
        s = digits + QString(exponent + 1 - digits.size(), QLatin1Char('0'));
    else
        s = digits.left(exponent + 1) + QLatin1Char('.') + digits.mid(exponent + 1);
    return value < 0 ? QLatin1Char('-') + s : s;
}

double CellTextNumber(const QString& text)
{
    QString t = text;
    t.remove(QLatin1Char(' '));
    if (const AmountReading figure = ReadAmountText(t); figure.IsFigure()) return figure.Number();
    static const QRegularExpression lead(
        QStringLiteral("^[+-]?(([1-9]\\d{0,2}(,\\d{3})+(?![0-9,])|\\d+)\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?"));
    const auto m = lead.match(t.trimmed());
    if (!m.hasMatch()) return 0;
    // A leading part beyond the range of a double ("1e400") is no amount either.
    const double lv = QLocale::c().toDouble(m.captured(0).remove(QLatin1Char(',')));
    return std::isfinite(lv) ? lv : 0;
}

bool IsNumericText(const QString& text) { return ReadAmountText(text).IsFigure(); }

namespace {

constexpr __int128 TenToThe(int n)
{
    __int128 p = 1;
    while (n-- > 0) p *= 10;
    return p;
}

constexpr int kMostDecimals = 18;
constexpr __int128 kLimit = TenToThe(37);
__int128 Abs(__int128 n) { return n < 0 ? -n : n; }

} // namespace

void CellDecimalSum::Add(double x)
{
    approximate_ += x;
    if (!exact_ || x == 0) return;
    // Most terms are whole cents below 1e12, whose shortest digits are their cents (the nearest
    // double to such a number of cents reads back as no other): they are added as cents without
    // writing their digits out.
    if (scale_ <= 2 && std::abs(x) < 1e12) {
        const double cents = std::round(x * 100);
        const __int128 widen = TenToThe(2 - scale_);
        if (cents / 100 == x && Abs(units_) < kLimit / widen) {
            units_ = units_ * widen + __int128(cents);
            scale_ = 2;
            exact_ = Abs(units_) < kLimit;
            return;
        }
    }
    exact_ = std::isfinite(x) && AddDigits(x);
}

double CellDecimalSum::Value() const
{
    if (!exact_) return approximate_;
    // A sum a double holds as a whole number, over a power of ten a double holds exactly: one
    // division rounds it as the digits' reading would.
    if (Abs(units_) < (__int128(1) << 53) && scale_ <= 22) return double(units_) / double(TenToThe(scale_));
    __int128 magnitude = Abs(units_);
    std::string digits;
    do {
        digits.insert(digits.begin(), char('0' + int(magnitude % 10)));
        magnitude /= 10;
    } while (magnitude > 0);
    const std::string text = (units_ < 0 ? "-" : "") + digits + "e-" + std::to_string(scale_);
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

bool CellDecimalSum::AddDigits(double x)
{
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::scientific);
    if (written.ec != std::errc()) return false;
    const std::string_view text(buffer, size_t(written.ptr - buffer));
    const size_t e = text.find('e');
    __int128 digits = 0;
    int count = 0;
    for (const char c : text.substr(0, e))
        if (c >= '0' && c <= '9') {
            digits = digits * 10 + (c - '0');
            ++count;
        }
    if (text[0] == '-') digits = -digits;
    int exponent = 0;
    const std::string_view power = text.substr(e + 1);
    std::from_chars(power.data() + (power[0] == '+' ? 1 : 0), power.data() + power.size(), exponent);
    exponent -= count - 1;
    if (-exponent > kMostDecimals || exponent > 36) return false;
    if (-exponent > scale_) {
        const __int128 widen = TenToThe(-exponent - scale_);
        if (Abs(units_) >= kLimit / widen) return false;
        units_ *= widen;
        scale_ = -exponent;
    }
    if (exponent + scale_ > 36) return false;
    const __int128 shift = TenToThe(exponent + scale_);
    if (Abs(digits) >= kLimit / shift) return false;
    units_ += digits * shift;
    return Abs(units_) < kLimit;
}
