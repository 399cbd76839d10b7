#include "platform/AmountReading.h"

#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

namespace {

// Blanks are the white space of ASCII, which every database's reading of a number skips too; any
// other space around digits ("　12") is a slip the clerk must see.
bool IsBlank(QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f'; }

bool IsDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// A number's text without its thousands separators; the null text when a comma stands anywhere
// but between groups of three digits before the point, the first group being one to three digits
// that do not start with 0 ("1,5", "12,5", "1,23,4", ",5" and "0,125" are not numbers: taken as a
// decimal comma or a slip, dropping the comma would store another figure).
QString Ungrouped(QStringView text)
{
    if (!text.contains(u',')) return text.toString();
    const qsizetype start = text.startsWith(u'+') || text.startsWith(u'-') ? 1 : 0;
    if (text.size() > start && text[start] == u'0') return QString();
    qsizetype i = start;
    int group = 0;  // digits since the last comma
    bool grouped = false;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (IsDigit(c)) {
            ++group;
        } else if (c == u',') {
            if (group == 0 || group > 3 || (grouped && group != 3)) return QString();
            grouped = true;
            group = 0;
        } else {
            break;
        }
    }
    if (group != 3 || text.mid(i).contains(u',')) return QString();
    QString plain = text.toString();
    plain.remove(QLatin1Char(','));
    return plain;
}

// Beyond this many places from the point a number's digits mean nothing to an amount: more whole
// digits are beyond a double's range, and digits further after the point round away at any
// precision a sheet shows.
constexpr qint64 kMostPlaces = 400;

// The plain decimal text of a number given as its digits, the point `point` digits from their
// start (negative: before them); the null text beyond a double's range.
QString PlainDecimal(bool negative, const QString& digits, qint64 point)
{
    const qsizetype first =
        std::find_if(digits.cbegin(), digits.cend(), [](QChar c) { return c != u'0'; }) - digits.cbegin();
    if (first == digits.size()) {
        point = std::clamp<qint64>(point, 0, digits.size());  // 0 in any notation
    } else if (point - first > kMostPlaces) {
        return QString();
    } else if (point - first < -kMostPlaces) {
        return QStringLiteral("0");
    }
    QString all = digits;
    if (point < 0) {
        all.prepend(QString(qsizetype(-point), QLatin1Char('0')));
        point = 0;
    } else if (point > all.size()) {
        all.append(QString(qsizetype(point - all.size()), QLatin1Char('0')));
    }
    QString whole = all.left(qsizetype(point));
    const QString fraction = all.mid(qsizetype(point));
    while (whole.size() > 1 && whole.startsWith(QLatin1Char('0'))) whole.remove(0, 1);
    if (whole.isEmpty()) whole = QStringLiteral("0");
    QString plain = fraction.isEmpty() ? whole : whole + QLatin1Char('.') + fraction;
    if (negative) plain.prepend(QLatin1Char('-'));
    if (!std::isfinite(PlainDecimalNumber(plain))) return QString();
    return plain;
}

// Reads "sign? digits? (. digits?)? (e sign? digits)?" with at least one digit before the
// exponent; the null text for any other text. `exponent` and `plus` allow those parts.
QString ReadNotation(QStringView text, bool exponent, bool plus)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || (plus && text[i] == u'+'))) negative = text[i++] == u'-';
    QString digits;
    qsizetype point = -1;
    for (; i < text.size(); ++i) {
        if (IsDigit(text[i])) digits += text[i];
        else if (text[i] == u'.' && point < 0) point = digits.size();
        else break;
    }
    if (digits.isEmpty()) return QString();
    if (point < 0) point = digits.size();
    qint64 shift = 0;
    if (exponent && i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        bool down = false;
        if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) down = text[i++] == u'-';
        const qsizetype start = i;
        // Any exponent of more digits lies beyond every place that counts.
        for (; i < text.size() && IsDigit(text[i]); ++i)
            shift = std::min<qint64>(shift * 10 + (text[i].unicode() - u'0'), 1000000);
        if (i == start) return QString();
        if (down) shift = -shift;
    }
    if (i != text.size()) return QString();
    return PlainDecimal(negative, digits, point + shift);
}

// Whether RoundDecimalDigits would give the text back as it is: no more places than asked for,
// none of them a trailing zero, and no "-" before a figure of zeros. Most amounts are of whole
// cents, and a long sheet rounds one per line.
bool AlreadyRounded(const QString& text, int decimals)
{
    const qsizetype start = text.startsWith(QLatin1Char('-')) ? 1 : 0;
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    const qsizetype wholeEnd = dot < 0 ? text.size() : dot;
    if (wholeEnd == start ||
        (dot >= 0 && (text.size() - dot - 1 > decimals || dot == text.size() - 1 || text.endsWith(QLatin1Char('0')))))
        return false;
    if (start == 0) return true;
    return std::any_of(text.cbegin() + start, text.cend(), [](QChar c) { return c >= u'1' && c <= u'9'; });
}

// A plain decimal text ("-"? digits, "."? digits) rounded on its digits, halves to the even digit.
QString RoundDecimalDigits(const QString& text, int decimals)
{
    decimals = std::clamp(decimals, 0, 15);
    if (AlreadyRounded(text, decimals)) return text;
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

QStringView WithoutBlanks(QStringView text)
{
    qsizetype from = 0, to = text.size();
    while (from < to && IsBlank(text[from])) ++from;
    while (to > from && IsBlank(text[to - 1])) --to;
    return text.mid(from, to - from);
}

NumberValue NumberValueOf(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: return NumberValue::Real;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort: return NumberValue::Whole;
    default: return NumberValue::None;
    }
}

AmountReading AmountReading::NoFigure(QStringView held)
{
    AmountReading a;
    a.kind_ = Kind::NoFigure;
    a.held_ = held.toString();
    return a;
}

AmountReading AmountReading::Figure(QString held, QString decimal)
{
    AmountReading a;
    a.kind_ = Kind::Figure;
    a.held_ = std::move(held);
    a.decimal_ = std::move(decimal);
    return a;
}

QString AmountReading::Decimal() const
{
    if (!IsFigure()) return QString();
    switch (from_) {
    case From::Whole: return QString::number(whole_);
    case From::Real: return QString::number(number_, 'f', QLocale::FloatingPointShortest);
    case From::Text: break;
    }
    return decimal_;
}

double PlainDecimalNumber(QStringView text)
{
    // The digits as bytes; a figure's text is short but for rare ones of hundreds of digits.
    char small[64];
    std::vector<char> large;
    char* bytes = small;
    if (text.size() > qsizetype(sizeof small)) {
        large.resize(size_t(text.size()));
        bytes = large.data();
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c > 0x7f) return QLocale::c().toDouble(text);
        bytes[i] = char(c);
    }
    double value = 0;
    const auto [end, error] = std::from_chars(bytes, bytes + text.size(), value);
    // Beyond a double's range, or anything but the plain notation: as the locale reads it.
    if (error != std::errc() || end != bytes + text.size()) return QLocale::c().toDouble(text);
    return value;
}

QString AmountReading::Held() const
{
    switch (from_) {
    case From::Whole: return QString::number(whole_);
    case From::Real: return Decimal();
    case From::Text: break;
    }
    return held_;
}

double AmountReading::Number() const
{
    if (!IsFigure()) return 0;
    return from_ == From::Text ? PlainDecimalNumber(decimal_) : number_;
}

namespace {

// A whole number a double holds exactly.
constexpr qint64 kExactWhole = qint64(1) << 53;

// Whether a real's shortest digits have at most two places: the double nearest to a number of
// cents below 1e12 is told from every other such number's, so those cents are its shortest digits,
// and they read back as it. Zero aside, whose sign the texts drop.
bool WholeCents(double number)
{
    return number != 0 && std::abs(number) < 1e12 && std::round(number * 100) / 100 == number;
}

}  // namespace

double AmountReading::DecimalNumber() const
{
    if (IsFigure() && from_ == From::Real && WholeCents(number_)) return number_;
    if (IsFigure() && from_ == From::Whole && std::abs(whole_) < kExactWhole) return double(whole_);
    return PlainDecimalNumber(Decimal());
}

double AmountReading::RoundedNumber(int decimals) const
{
    if (decimals >= 2 && IsFigure() && from_ == From::Real && WholeCents(number_)) return number_;
    if (decimals >= 0 && IsFigure() && from_ == From::Whole && std::abs(whole_) < kExactWhole) return double(whole_);
    return PlainDecimalNumber(Rounded(decimals));
}

QString AmountReading::Rounded(int decimals) const
{
    return IsFigure() ? RoundDecimalDigits(Decimal(), decimals) : QString();
}

bool AmountReading::LooksLikeFigure() const
{
    static const QRegularExpression figure(QStringLiteral("^[+-]?[0-9,.]*[0-9][0-9,.]*$"));
    return IsNoFigure() && figure.match(Held()).hasMatch();
}

namespace {

// A database's decimal text as its server writes one: "-"? digits without a leading zero, then
// "." and at least one digit, or nothing. plain is false for any other text.
struct ServerDecimal {
    bool plain = false;
    qsizetype start = 0;         // of the digits, past the sign
    qsizetype wholeDigits = 0;   // before the point
    qsizetype places = 0;        // after it
    qsizetype significant = 0;   // past the last digit that is not a trailing zero of the places
};

ServerDecimal ReadServerDecimal(QByteArrayView text)
{
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    ServerDecimal d;
    const qsizetype size = text.size();
    d.start = size && text[0] == '-' ? 1 : 0;
    qsizetype i = d.start;
    while (i < size && digit(text[i])) ++i;
    d.wholeDigits = i - d.start;
    d.significant = i;
    if (d.wholeDigits == 0 || (text[d.start] == '0' && d.wholeDigits > 1)) return d;
    if (i < size) {
        if (text[i] != '.' || i + 1 == size) return d;
        for (++i; i < size; ++i) {
            if (!digit(text[i])) return d;
            if (text[i] != '0') d.significant = i + 1;
        }
        d.places = size - d.wholeDigits - d.start - 1;
    }
    d.plain = true;
    return d;
}

}  // namespace

bool AppendDecimalRounded15(QByteArrayView text, QByteArray& out)
{
    const ServerDecimal d = ReadServerDecimal(text);
    if (!d.plain || d.places > 15) return false;
    const QByteArrayView kept = text.sliced(d.start, d.significant - d.start);
    // "-" stands only before a figure that is not 0.
    if (d.start && std::any_of(kept.begin(), kept.end(), [](char c) { return c >= '1' && c <= '9'; })) out += '-';
    out += kept;
    return true;
}

AmountReading ReadAmountText(const QString& text)
{
    const QStringView bare = WithoutBlanks(text);
    if (bare.isEmpty()) return AmountReading();
    const QString plain = Ungrouped(bare);
    const QString decimal = plain.isNull() ? QString() : ReadNotation(plain, true, true);
    return decimal.isNull() ? AmountReading::NoFigure(bare) : AmountReading::Figure(bare.toString(), decimal);
}

AmountReading ReadStoredAmount(double number)
{
    if (!std::isfinite(number)) return AmountReading::NoFigure(QString::number(number));
    AmountReading a;
    a.from_ = AmountReading::From::Real;
    a.kind_ = AmountReading::Kind::Figure;
    a.number_ = number;
    return a;
}

AmountReading ReadStoredAmount(qint64 whole)
{
    AmountReading a;
    a.from_ = AmountReading::From::Whole;
    a.kind_ = AmountReading::Kind::Figure;
    a.whole_ = whole;
    a.number_ = double(whole);
    return a;
}

AmountReading ReadStoredAmount(const QVariant& value)
{
    if (value.isNull()) return AmountReading();
    switch (NumberValueOf(value)) {
    case NumberValue::Whole:
        // An unsigned number beyond the signed range keeps its digits as a text.
        if (value.typeId() == QMetaType::ULongLong || value.typeId() == QMetaType::ULong) {
            const QString whole = value.toString();
            return AmountReading::Figure(whole, whole);
        }
        return ReadStoredAmount(value.toLongLong());
    case NumberValue::Real: return ReadStoredAmount(value.toDouble());
    case NumberValue::None: break;
    }
    const QString text = value.toString();
    if (WithoutBlanks(text).isEmpty()) return AmountReading();
    const QString decimal = ReadNotation(text, false, false);
    return decimal.isNull() ? AmountReading::NoFigure(text) : AmountReading::Figure(text, decimal);
}

AmountReading ReadStoredAmountUtf8(QByteArrayView text)
{
    // What PlainDecimal gives back as it stands; eighteen whole digits lie far within a double.
    const ServerDecimal d = ReadServerDecimal(text);
    if (!d.plain || d.wholeDigits > 18) return ReadStoredAmount(QVariant(QString::fromUtf8(text)));
    const QString held = QString::fromLatin1(text);
    return AmountReading::Figure(held, held);
}

namespace {

// The blanks WithoutBlanks skips, for SQLite's trim().
const QString kSqlBlanks = QStringLiteral("' '||char(9,10,11,12,13)");

// SQLite's text functions stop at a NUL, the reading does not: a NUL is looked for in the bytes.
QString HoldsNul(const QString& column) { return QStringLiteral("instr(cast(%1 as blob),x'00')>0").arg(column); }

// The plain decimal notation ReadStoredAmount takes as a figure: "-"? digits with at most one
// "." among them, at least one digit, and within a double's range, which a whole part of 309
// digits leaves from the first decimal that rounds to infinity on.
QString PlainDecimalSql(const QString& column)
{
    // Written out at each use, and so kept short: a statement's length is what SQLite spends on
    // preparing it.
    const QString text = QStringLiteral("cast(%1 as text)").arg(column);
    const QString unsignedText = QStringLiteral("substr(%1,1+(%1 glob '-*'))").arg(text);
    const QString whole = QStringLiteral("ltrim(substr(%1,1,instr(%1||'.','.')-1),'0')").arg(unsignedText);
    static const QString infinite = QStringLiteral(
        "179769313486231580793728971405303415079934132710037826936173778980444968292764750946649017977587207096330286"
        "416692887910946555547851940402630657488671505820681908902000708383676273854845817711531764475730270069855571"
        "366959622842914819860834936475292719074168444365510704342711559699508093042880177904174497792");
    return QStringLiteral("(%1 glob '*[0-9]*' and %1 not glob '*[^0-9.]*' and %1 not glob '*.*.*' and "
                          "(length(%2)<%3 or (length(%2)=%3 and %2<'%4')))")
        .arg(unsignedText, whole, QString::number(infinite.size()), infinite);
}

QString BlankText(const QString& column)
{
    return QStringLiteral("trim(cast(%1 as text),%2)=''").arg(column, kSqlBlanks);
}

}  // namespace

QString SqliteEmptyAmount(const QString& column)
{
    return QStringLiteral("(%1 is null or (typeof(%1) in ('text','blob') and not %2 and %3))")
        .arg(column, HoldsNul(column), BlankText(column));
}

QString SqliteNoFigure(const QString& column)
{
    return QStringLiteral("(case when typeof(%1) in ('text','blob') then %2 or not (%3 or %4) "
                          "when typeof(%1)='real' then abs(%1)>1.7976931348623157e308 else 0 end)")
        .arg(column, HoldsNul(column), BlankText(column), PlainDecimalSql(column));
}
