#include "sheets/DeclarationColumns.h"

#include "db/SqlText.h"
#include "platform/AmountReading.h"
#include "platform/AnsiText.h"
#include "cell/CellBook.h"
#include "sheets/HandlingRules.h"
#include "sheets/SheetLayout.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

ColumnRule Text(const char* name, const QString& caption, int width, bool required = false)
{
    return {QString::fromLatin1(name), caption, ColumnHolds::Text, width, 0, 0, required};
}
ColumnRule Whole(const char* name, const QString& caption, qint64 min, qint64 max, bool required = false)
{
    return {QString::fromLatin1(name), caption, ColumnHolds::Whole, 0, min, max, required};
}
ColumnRule Amount(const QString& name, const QString& caption, int wholeDigits)
{
    return {name, caption, ColumnHolds::Amount, 0, 0, 0, false, wholeDigits};
}

// The columns both tables share, named as the sheets' unit line and kind.
ColumnRule UnitColumn() { return Text("UNITID", QStringLiteral("单位代码"), 30, true); }
ColumnRule KindColumn() { return Whole("RPTTYPE", QStringLiteral("套表类型"), 0, 1, true); }

constexpr qint64 kInt32Min = std::numeric_limits<qint32>::min(), kInt32Max = std::numeric_limits<qint32>::max();

// A value in a refusal: long ones are cut, since a field may be a whole line.
QString Shown(const QString& text)
{
    constexpr int kShown = 48;
    return QStringLiteral("“") + (text.size() > kShown ? text.left(kShown) + QStringLiteral("…") : text) +
           QStringLiteral("”");
}

// A text in the plain decimal notation the package writers use, which every database reads as the
// same number: "-"? digits, with at most one "." among or before them when a fraction is allowed.
// Read in one pass: the number of digits before the point (leading zeros not counted), while
// they are few enough their value, and the first three digits after it.
struct PlainDecimal {
    bool valid = false;
    int wholeDigits = 0;
    qint64 whole = 0;     // with its sign; meaningful up to 18 whole digits
    int thousandths = 0;  // the fraction's first three digits, 0 to 999
};
char16_t Unit(QChar c) { return c.unicode(); }
char16_t Unit(char c) { return uchar(c); }

// On a text or on the bytes of one (a writer's digits).
template <typename View>
PlainDecimal ReadPlainDecimal(View text, bool fraction)
{
    PlainDecimal d;
    const bool negative = !text.empty() && Unit(text[0]) == u'-';
    bool digits = false, point = false;
    int fractionDigits = 0;
    for (qsizetype i = negative ? 1 : 0; i < text.size(); ++i) {
        const char16_t c = Unit(text[i]);
        if (c >= u'0' && c <= u'9') {
            digits = true;
            if (point) {
                if (++fractionDigits <= 3) d.thousandths = d.thousandths * 10 + (c - u'0');
                continue;
            }
            if (d.wholeDigits == 0 && c == u'0') continue;
            if (++d.wholeDigits <= 18) d.whole = d.whole * 10 + (c - u'0');
        } else if (fraction && c == u'.' && !point) {
            point = true;
        } else {
            return {};
        }
    }
    for (; fractionDigits < 3; ++fractionDigits) d.thousandths *= 10;
    d.valid = digits;
    if (negative) d.whole = -d.whole;
    return d;
}

// Every kind of database stores a declaration amount of 13 digits before the point to the cent:
// a double holds 15 significant digits, and the servers' DECIMAL more. A detail line's amount
// keeps to the narrower ceiling its row check holds it to.
constexpr int WholeDigitsOf(double ceiling)
{
    int n = 0;
    for (qint64 w = qint64(ceiling); w > 0; w /= 10) ++n;
    return n;
}
constexpr int kDeclarationAmountDigits = 13, kDetailAmountDigits = WholeDigitsOf(kDetailAmountCeiling);

// Whether an amount rounded to cents keeps to the column's digits before the point: only a whole
// part of all nines with .995 and more carries into one digit more.
bool WithinAmountRange(const ColumnRule& rule, const PlainDecimal& d)
{
    if (d.wholeDigits != rule.wholeDigits) return d.wholeDigits < rule.wholeDigits;
    qint64 nines = 0;
    for (int i = 0; i < rule.wholeDigits; ++i) nines = nines * 10 + 9;
    return std::abs(d.whole) != nines || d.thousandths < 995;
}

// A whole number read as plain decimal text within the column's bounds.
bool WithinWholeRange(const ColumnRule& rule, const PlainDecimal& d)
{
    return d.wholeDigits <= 18 && d.whole >= rule.min && d.whole <= rule.max;
}

QString WholeFault(const ColumnRule& rule, const QVariant& value)
{
    const auto outside = [&] {
        return Shown(value.toString()) + QStringLiteral("不在%1到%2之间").arg(rule.min).arg(rule.max);
    };
    if (IsNumberValue(value)) {  // a bound number: its text may be in exponent notation
        const double n = value.toDouble();
        if (n != std::trunc(n)) return Shown(value.toString()) + QStringLiteral("不是整数");
        return n < double(rule.min) || n > double(rule.max) ? outside() : QString();
    }
    const PlainDecimal d = ReadPlainDecimal(QStringView(value.toString()), false);
    if (!d.valid) return Shown(value.toString()) + QStringLiteral("不是整数");
    return WithinWholeRange(rule, d) ? QString() : outside();
}

// An empty amount is stored as NULL is; a figure is judged on its own digits, as a save rounds it.
QString AmountFault(const ColumnRule& rule, const AmountReading& amount, const QString& shown)
{
    if (amount.IsEmpty()) return QString();
    if (amount.IsNoFigure()) return Shown(shown) + QStringLiteral("不是数值");
    return WithinAmountRange(rule, ReadPlainDecimal(QStringView(amount.Decimal()), true))
               ? QString()
               : Shown(shown) + AmountBeyondRange(rule);
}

}  // namespace

QString AmountBeyondRange(const ColumnRule& rule)
{
    CellLook cents;
    cents.numType = 1;
    cents.digits = 2;
    cents.separator = 1;
    return QStringLiteral("超出金额的范围（最多%1位整数，即±%2）")
        .arg(rule.wholeDigits)
        .arg(FormatCellNumber(std::pow(10.0, rule.wholeDigits) - 0.01, cents));
}

QString ShownAmountFault(const ColumnRule& rule, const QVariant& value, const QString& shown)
{
    return AmountFault(rule, ReadStoredAmount(value), shown);
}

QString FigureFault(const ColumnRule& rule, const QString& text, std::optional<double> number)
{
    const AmountReading typed = ReadAmountText(text);
    if (typed.IsEmpty()) return QString();
    if (number) return ShownAmountFault(rule, *number, typed.Held());
    QString fault = AmountFault(rule, typed, typed.Held());  // "“abc”不是数值"
    if (typed.LooksLikeFigure()) fault += QStringLiteral("（“,”只用作每三位数字之间的分隔，小数点用“.”）");
    return fault;
}

int SheetItemOfCode(int kind, QStringView code)
{
    bool whole = false;
    const int item = code.toInt(&whole);
    int row = 0, column = 0;
    return whole && SBFixSheet::ItemPlace(kind, item, row, column) && QString::number(item) == code ? item : 0;
}

QString NoItemFault(int kind, const QString& code)
{
    const TableRules& rules = DeclarationTableRules();
    return QStringLiteral("“") + rules.columns[size_t(rules.Column(QStringLiteral("PJPOS")))].caption +
           QStringLiteral("”列“") + code + QStringLiteral("”不是“") + SBFixSheet::Title(kind) +
           QStringLiteral("”的项目");
}

QString PlaceOfItem(int item) { return QStringLiteral("第%1项的").arg(item); }
QString PlaceOfDetailLine(int line) { return QStringLiteral("明细第%1行的").arg(line); }

QString CellRefusal(const QString& place, const ColumnRule& rule, const QString& fault)
{
    return place + QStringLiteral("“") + rule.caption + QStringLiteral("”") + fault;
}

int TableRules::Column(const QString& name) const
{
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].name.compare(name, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

QStringList TableRules::Names() const
{
    QStringList names;
    for (const ColumnRule& c : columns) names << c.name;
    return names;
}

const TableRules& DeclarationTableRules()
{
    static const TableRules rules = [] {
        TableRules r{QStringLiteral("TBLASDE"),
                     {UnitColumn(), KindColumn(), Text("PJPOS", QStringLiteral("项目"), 10, true)}};
        for (int a = 0; a < SBFixSheet::kAmountCount; ++a)
            r.columns.push_back(
                Amount(SBFixSheet::AmountColumns()[a], SBFixSheet::AmountCaptions()[a], kDeclarationAmountDigits));
        return r;
    }();
    return rules;
}

const TableRules& DetailTableRules()
{
    using S = SBFloatSheet;
    const auto caption = [](int col) { return S::ColumnCaptions()[col - 1]; };
    // The asset class's cell shows the name; its note holds the code.
    static const TableRules rules{
        QStringLiteral("TBLDETAIL"),
        {Whole("PJID", caption(S::kLineCol), kInt32Min, kInt32Max, true), UnitColumn(), KindColumn(),
         Text("PJNAME", caption(S::kNameCol), 200),
         Amount(QStringLiteral("DPMONEY"), caption(S::kAmountCol), kDetailAmountDigits),
         Text("PALTYPE", caption(S::kPalTypeCol), 2),
         Text("ASSETSTYPE", caption(S::kAssetTypeCol) + QStringLiteral("代码"), 30),
         Text("ASSETSTYPENAME", caption(S::kAssetTypeCol), 200), Text("EVIDENCEID", caption(S::kEvidenceIdCol), 50),
         Text("EVIDENCECNT", caption(S::kEvidenceCntCol), 20), Text("PMEMO", caption(S::kMemoCol), 500),
         Whole("DPLTYPE", caption(S::kDplTypeCol), 0, 2)}};
    return rules;
}

namespace {

// A figure in plain decimal notation within the column's range: the form ReadStoredAmount takes as
// a figure of the same digits.
template <typename View>
bool TakesPlainFigure(const ColumnRule& rule, View digits)
{
    const PlainDecimal d = ReadPlainDecimal(digits, true);
    return d.valid && WithinAmountRange(rule, d);
}

}  // namespace

namespace {

// The GBK width of a text at the most: two bytes for a character beyond ASCII. -1 for a text with
// a NUL or a character beyond the Basic Multilingual Plane, which GBK lacks.
qsizetype MostGbkWidth(QStringView text)
{
    qsizetype width = 0;
    for (const QChar c : text) {
        if (c.unicode() == 0 || c.isSurrogate()) return -1;
        width += c.unicode() < 0x80 ? 1 : 2;
    }
    return width;
}

// The same on UTF-8 bytes: a lead byte counts its character's two GBK bytes, the bytes after it
// nothing.
qsizetype MostGbkWidth(QByteArrayView utf8)
{
    qsizetype width = utf8.size();
    for (const char c : utf8) {
        const uchar b = uchar(c);
        if (b == 0 || b >= 0xF0) return -1;
        if (b >= 0x80) width += b >= 0xC0 ? 1 : -1;
    }
    return width;
}

}  // namespace

bool ColumnSurelyTakes(const ColumnRule& rule, const HeldField& field)
{
    using Is = HeldField::Is;
    if (field.is == Is::Null) return !rule.required;
    char digits[24];
    if (field.is == Is::Whole) {
        if (rule.holds == ColumnHolds::Whole) return field.whole >= rule.min && field.whole <= rule.max;
        // Elsewhere a whole number is judged on its text.
        const qsizetype size = std::to_chars(digits, digits + sizeof digits, field.whole).ptr - digits;
        return ColumnSurelyTakes(rule, HeldField::OfUtf8(QByteArrayView(digits, size)));
    }
    const bool utf8 = field.is == Is::Utf8;
    switch (rule.holds) {
    case ColumnHolds::Text: {
        const qsizetype width = utf8 ? MostGbkWidth(field.utf8) : MostGbkWidth(field.text);
        return width >= 0 && width <= rule.width;
    }
    case ColumnHolds::Whole: {
        const PlainDecimal d = utf8 ? ReadPlainDecimal(field.utf8, false) : ReadPlainDecimal(field.text, false);
        return d.valid && WithinWholeRange(rule, d);
    }
    case ColumnHolds::Amount: return utf8 ? TakesPlainFigure(rule, field.utf8) : TakesPlainFigure(rule, field.text);
    }
    return false;
}

QString ColumnFault(const ColumnRule& rule, const QVariant& value)
{
    if (value.isNull()) return rule.required ? QStringLiteral("不能为空") : QString();
    // Most values are texts their column surely takes.
    if (value.typeId() == QMetaType::QString &&
        ColumnSurelyTakes(rule, HeldField::Of(*static_cast<const QString*>(value.constData()))))
        return QString();
    switch (rule.holds) {
    case ColumnHolds::Text: {
        const QString text = value.toString();
        if (!IsStorableText(text)) return UnstorableTextFault();
        if (AnsiSize(text) > rule.width) return QStringLiteral("超过%1个字节（一个汉字占两个字节）").arg(rule.width);
        return QString();
    }
    case ColumnHolds::Whole: return WholeFault(rule, value);
    case ColumnHolds::Amount: {
        const AmountReading amount = ReadStoredAmount(value);
        // A figure whose double lies below the column's all-nines bound (a double up to 15 digits
        // holds exactly) has fewer whole digits or other ones: no text is needed to take it.
        if (amount.IsFigure() && rule.wholeDigits <= 15 &&
            std::abs(amount.Number()) < std::pow(10.0, rule.wholeDigits) - 1)
            return QString();
        return AmountFault(rule, amount, amount.Held());
    }
    }
    return QString();
}
