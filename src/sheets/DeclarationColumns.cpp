#include "sheets/DeclarationColumns.h"

#include "db/SqlText.h"

#include <cmath>
#include <limits>

namespace {

// DECIMAL(18,2) on the servers: 16 digits before the point.
constexpr double kAmountLimit = 1e16;

ColumnRule Text(const char* name, int width, bool required = false)
{
    return {QString::fromLatin1(name), ColumnHolds::Text, width, 0, 0, required};
}
ColumnRule Whole(const char* name, qint64 min, qint64 max, bool required = false)
{
    return {QString::fromLatin1(name), ColumnHolds::Whole, 0, min, max, required};
}
ColumnRule Amount(const char* name) { return {QString::fromLatin1(name), ColumnHolds::Amount, 0, 0, 0, false}; }

constexpr qint64 kInt32Min = std::numeric_limits<qint32>::min(), kInt32Max = std::numeric_limits<qint32>::max();

// A value in a refusal: long ones are cut, since a field may be a whole line.
QString Shown(const QString& text)
{
    constexpr int kShown = 48;
    return QStringLiteral("“") + (text.size() > kShown ? text.left(kShown) + QStringLiteral("…") : text) +
           QStringLiteral("”");
}

bool IsDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// "-"? digits, with at most one "." among or before them when fraction is allowed: the plain
// decimal notation the package writers use, which every database reads as the same number.
bool IsPlainDecimal(QStringView text, bool fraction)
{
    qsizetype i = text.startsWith(u'-') ? 1 : 0;
    bool digits = false, point = false;
    for (; i < text.size(); ++i) {
        if (IsDigit(text[i])) digits = true;
        else if (fraction && text[i] == u'.' && !point) point = true;
        else return false;
    }
    return digits;
}

// A number a save binds is judged as a number: its text may be in exponent notation.
bool IsNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort: return true;
    default: return false;
    }
}

QString WholeFault(const ColumnRule& rule, const QVariant& value)
{
    const QString text = value.toString();
    const auto outside = [&] { return Shown(text) + QStringLiteral("不在%1到%2之间").arg(rule.min).arg(rule.max); };
    double n = 0;
    if (IsNumber(value)) {
        n = value.toDouble();
        if (n != std::trunc(n)) return Shown(text) + QStringLiteral("不是整数");
    } else {
        if (!IsPlainDecimal(text, false)) return Shown(text) + QStringLiteral("不是整数");
        bool ok = false;
        n = double(text.toLongLong(&ok));
        if (!ok) return outside();
    }
    return n < double(rule.min) || n > double(rule.max) ? outside() : QString();
}

QString AmountFault(const QVariant& value)
{
    const QString text = value.toString();
    bool ok = IsNumber(value);
    double n = value.toDouble();
    if (!ok) {
        if (!IsPlainDecimal(text, true)) return Shown(text) + QStringLiteral("不是数值");
        n = text.toDouble(&ok);
    }
    if (!ok || !(n > -kAmountLimit && n < kAmountLimit)) return Shown(text) + QStringLiteral("超出金额能保存的范围");
    return QString();
}

}  // namespace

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
    static const TableRules rules{QStringLiteral("TBLASDE"),
                                  {Text("UNITID", 30, true), Whole("RPTTYPE", 0, 1, true), Text("PJPOS", 10, true),
                                   Amount("BOOKVALUE"), Amount("CHKINCREASE"), Amount("CHKREDUCE"),
                                   Amount("UNITARDDPL"), Amount("UNITWAITDPL"), Amount("DEPTARDDPL"),
                                   Amount("DEPTWAITDPL"), Amount("REQDPL"), Amount("VERDPL")}};
    return rules;
}

const TableRules& DetailTableRules()
{
    static const TableRules rules{QStringLiteral("TBLDETAIL"),
                                  {Whole("PJID", kInt32Min, kInt32Max, true), Text("UNITID", 30, true),
                                   Whole("RPTTYPE", 0, 1, true), Text("PJNAME", 200), Amount("DPMONEY"),
                                   Text("PALTYPE", 2), Text("ASSETSTYPE", 30), Text("ASSETSTYPENAME", 200),
                                   Text("EVIDENCEID", 50), Text("EVIDENCECNT", 20), Text("PMEMO", 500),
                                   Whole("DPLTYPE", 0, 2)}};
    return rules;
}

QString ColumnFault(const ColumnRule& rule, const QVariant& value)
{
    if (value.isNull()) return rule.required ? QStringLiteral("不能为空") : QString();
    switch (rule.holds) {
    case ColumnHolds::Text: {
        const QString text = value.toString();
        if (!IsStorableText(text)) return UnstorableTextFault();
        if (text.size() > rule.width) return QStringLiteral("超过%1个字符").arg(rule.width);
        return QString();
    }
    case ColumnHolds::Whole: return WholeFault(rule, value);
    case ColumnHolds::Amount: return AmountFault(value);
    }
    return QString();
}
