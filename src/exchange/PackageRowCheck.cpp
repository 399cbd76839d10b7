#include "exchange/PackageFormat.h"
#include "exchange/PackageFormatInternal.h"

#include "db/DBTable.h"
#include "db/Dialect.h"
#include "db/RowAmount.h"
#include "platform/AmountReading.h"
#include "platform/AnsiText.h"
#include "sheets/DeclarationColumns.h"
#include "sheets/SheetLayout.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// The checks of a member's rows against the tables' columns, the typed writing of a row that
// passes them, and the place of a row in the clerk's words.

using namespace packageformat;

MemberRowCheck::MemberRowCheck(const TableRules& rules, QSet<QString> units, QString kindCode)
    : rules_(&rules), kindCode_(std::move(kindCode)),
      unitColumn_(rules.Column(QStringLiteral("UNITID"))), kindColumn_(rules.Column(QStringLiteral("RPTTYPE"))),
      itemColumn_(rules.Column(QStringLiteral("PJPOS")))
{
    static const QStringList placing{QStringLiteral("UNITID"), QStringLiteral("RPTTYPE"), QStringLiteral("PJPOS"),
                                     QStringLiteral("PJID")};
    // A row's unit is the listed one where the database takes the two codes for one.
    for (const QString& unit : units) units_.insert(CodeKey(unit));
    for (size_t c = 0; c < rules.columns.size(); ++c)
        (placing.contains(rules.columns[c].name, Qt::CaseInsensitive) ? places_ : values_).push_back(c);
}

QString MemberRowCheck::operator()(const QVariantList& row, Fault* fault) const
{
    const auto refuse = [&](Fault f, const QString& reason) {
        if (fault) *fault = f;
        return reason;
    };
    if (fault) *fault = Fault::None;
    const std::vector<ColumnRule>& columns = rules_->columns;
    const auto columnFault = [&](size_t c) {
        const QString f = ColumnFault(columns[c], row[qsizetype(c)]);
        return f.isEmpty() ? f : QStringLiteral("的“") + columns[c].caption + QStringLiteral("”列") + f;
    };
    if (row.size() != qsizetype(columns.size())) return refuse(Fault::Line, QStringLiteral("的字段数不对"));
    for (const size_t c : places_)
        if (QString f = columnFault(c); !f.isEmpty()) return refuse(Fault::Line, f);
    if (const QString unit = row[unitColumn_].toString(); !units_.contains(CodeKey(unit)))
        return refuse(Fault::Line, QStringLiteral("的单位编码“") + unit + QStringLiteral("”不是文件所列的单位"));
    if (!kindCode_.isEmpty() && row[kindColumn_].toString().toInt() != kindCode_.toInt())
        return refuse(Fault::Line, QStringLiteral("不属于上报的套表类型"));
    if (itemColumn_ >= 0) {
        const int kind = row[kindColumn_].toString().toInt();
        if (const QString item = row[itemColumn_].toString(); SheetItemOfCode(kind, item) == 0)
            return refuse(Fault::Line, QStringLiteral("的") + NoItemFault(kind, item));
    }
    for (const size_t c : values_)
        if (QString f = columnFault(c); !f.isEmpty()) return refuse(Fault::Value, f);
    return QString();
}

bool MemberRowCheck::SurelyTakes(const std::vector<QStringView>& row) const
{
    const std::vector<ColumnRule>& columns = rules_->columns;
    const auto takes = [&](size_t c) {
        return ColumnSurelyTakes(columns[c], row[c].isEmpty() ? HeldField() : HeldField::Of(row[c]));
    };
    if (row.size() != columns.size()) return false;
    for (const size_t c : places_)
        if (!takes(c)) return false;
    if (const QStringView unit = row[size_t(unitColumn_)]; unit != lastUnit_) {
        lastUnit_ = unit.toString();
        lastListed_ = units_.contains(CodeKey(lastUnit_));
    }
    if (!lastListed_) return false;
    const int kind = row[size_t(kindColumn_)].toInt();
    if (!kindCode_.isEmpty() && kind != kindCode_.toInt()) return false;
    if (itemColumn_ >= 0 && SheetItemOfCode(kind, row[size_t(itemColumn_)]) == 0) return false;
    for (const size_t c : values_)
        if (!takes(c)) return false;
    return true;
}

TypedMemberLine::TypedMemberLine(const TableRules& rules, const QSet<QString>& units, const QString& kindCode)
    : rules_(&rules), unitColumn_(rules.Column(QStringLiteral("UNITID"))),
      kindColumn_(rules.Column(QStringLiteral("RPTTYPE"))), itemColumn_(rules.Column(QStringLiteral("PJPOS")))
{
    for (const QString& unit : units) units_.insert(unit.toUtf8());
    if (!kindCode.isEmpty()) kind_ = kindCode.toInt();
}

namespace {

// Appends a text field with the member's escapes; false when the readers would read it otherwise
// than it stands or its GBK width may pass the column's. A character beyond ASCII is counted as
// the two bytes every such GBK character takes: what GBK lacks stops the line's conversion.
bool AddText(QByteArrayView text, const ColumnRule& rule, bool first, QByteArray& line)
{
    if (text.isEmpty()) return ColumnSurelyTakes(rule, {});  // read as NULL
    if (text == "null" || (first && !text.isEmpty() && (uchar(text[0]) <= ' ' || uchar(text[0]) >= 0x80))) return false;
    bool escapes = false;
    for (const char c : text) {
        const uchar b = uchar(c);
        if (b <= '\r' || b == '|') {
            if (b <= 3) return false;
            escapes = escapes || b == '\n' || b == '\r' || b == '|';
        }
    }
    if (!ColumnSurelyTakes(rule, HeldField::OfUtf8(text))) return false;
    const qsizetype start = line.size();
    line.append(text);
    if (escapes)
        for (char* p = line.data() + start; p != line.data() + line.size(); ++p)
            *p = *p == '|' ? char(1) : *p == '\n' ? char(2) : *p == '\r' ? char(3) : *p;
    return true;
}

bool AddField(const StoredField& f, const ColumnRule& rule, bool first, QByteArray& line)
{
    using Kind = StoredField::Kind;
    if (rule.holds == ColumnHolds::Amount) {
        // A server's decimal column: its digits without the trailing zeros of its scale.
        if (const qsizetype start = line.size(); f.kind == Kind::Text && AppendDecimalRounded15(f.bytes, line))
            return ColumnSurelyTakes(rule, HeldField::OfUtf8(QByteArrayView(line).sliced(start)));
        const AmountReading amount = ReadFieldAmount(f);
        if (amount.IsEmpty()) {
            line += "null";
            return true;
        }
        if (!amount.IsFigure()) return false;
        // A figure is written as its digits: a number's shortest, a text's without trailing zeros.
        NumberText digits;
        QByteArray text;
        if (f.kind == Kind::Integer) digits = NumberText(f.integer);
        if (f.kind == Kind::Real) digits = NumberText(f.real);
        if (f.kind != Kind::Integer && f.kind != Kind::Real) text = TextFigureField(amount).toUtf8();
        const QByteArrayView written = f.kind == Kind::Integer || f.kind == Kind::Real ? digits.View() : text;
        line += written;
        return ColumnSurelyTakes(rule, HeldField::OfUtf8(written));
    }
    if (f.kind == Kind::Null) {
        line += "null";
        return ColumnSurelyTakes(rule, {});
    }
    if (rule.holds == ColumnHolds::Whole) {
        if (f.kind != Kind::Integer || !ColumnSurelyTakes(rule, HeldField::OfWhole(f.integer))) return false;
        line += NumberText(f.integer).View();
        return true;
    }
    if (f.kind == Kind::Text) return AddText(f.bytes, rule, first, line);
    if (f.kind == Kind::Integer || (f.kind == Kind::Real && std::isfinite(f.real))) {
        const NumberText n = f.kind == Kind::Integer ? NumberText(f.integer) : NumberText(f.real);
        line += n.View();
        return ColumnSurelyTakes(rule, HeldField::OfUtf8(n.View()));
    }
    return false;
}

}  // namespace

bool TypedMemberLine::Make(const DBCursor& row, QByteArray& line) const
{
    line.resize(0);
    const std::vector<ColumnRule>& columns = rules_->columns;
    // The fields that place the row are judged after the line, as they were read for it.
    StoredField unit, kind, item;
    for (size_t c = 0; c < columns.size(); ++c) {
        const StoredField f = row.Stored(int(c));
        if (!AddField(f, columns[c], c == 0, line)) return false;
        line += '|';
        if (int(c) == unitColumn_) unit = f;
        if (int(c) == kindColumn_) kind = f;
        if (int(c) == itemColumn_) item = f;
    }
    if (unit.kind != StoredField::Kind::Text ||
        !units_.contains(QByteArray::fromRawData(unit.bytes.data(), unit.bytes.size())))
        return false;
    if (kind_ && (kind.kind != StoredField::Kind::Integer || kind.integer != *kind_)) return false;
    if (itemColumn_ >= 0) {
        // An item code is ASCII digits: other bytes read as Latin-1 are no item either.
        if (item.kind != StoredField::Kind::Text || kind.kind != StoredField::Kind::Integer ||
            SheetItemOfCode(int(kind.integer), QString::fromLatin1(item.bytes)) == 0)
            return false;
    }
    line += "\r\n";
    return true;
}

QVariant MemberRowCheck::Field(int column, const QVariant& stored) const
{
    if (rules_->columns[size_t(column)].holds != ColumnHolds::Amount) return stored;
    const AmountReading amount = ReadStoredAmount(stored);
    if (amount.IsEmpty()) return QVariant();
    // A server's decimal column hands a figure over as text with the column's scale ("12.50"),
    // where the local file's real column gives the number 12.5: both write the figure's own
    // digits, so a package is the same bytes whichever database wrote it.
    if (amount.IsFigure() && !IsNumberValue(stored)) return TextFigureField(amount);
    return stored;
}

namespace {

// The fields written as texts (numbers are written as digits), each with its column's words
// ("的“项目名称”列"), until test gives a fault.
QString FirstTextFault(const TableRules& rules, const QVariantList& fields,
                       const std::function<QString(const QString& text)>& test)
{
    for (qsizetype c = 0; c < fields.size() && c < qsizetype(rules.columns.size()); ++c) {
        const QVariant& value = fields[c];
        if (value.isNull() || IsNumberValue(value)) continue;
        if (const QString fault = test(value.toString()); !fault.isEmpty())
            return QStringLiteral("的“") + rules.columns[size_t(c)].caption + QStringLiteral("”列") + fault;
    }
    return QString();
}

}  // namespace

QString MemberRowCheck::Uncarried(const QVariantList& fields) const
{
    return FirstTextFault(*rules_, fields, [](const QString& text) {
        if (text == kNull) return QStringLiteral("是文字“null”，数据包中的“null”表示空值，不能写入数据包");
        static const char* const kReadAs[] = {"“|”", "换行", "回车"};  // 0x01 to 0x03
        for (const QChar c : text)
            if (c.unicode() >= 0x01 && c.unicode() <= 0x03)
                return QStringLiteral("含有控制字符U+000%1，数据包会把它读作%2，不能写入数据包")
                    .arg(c.unicode())
                    .arg(QString::fromUtf8(kReadAs[c.unicode() - 1]));
        return QString();
    });
}

QString MemberRowCheck::WithoutGbkForm(const QVariantList& fields) const
{
    return FirstTextFault(*rules_, fields, [](const QString& text) {
        return IsAnsiText(text) ? QString()
                                : QStringLiteral("“") + text + QStringLiteral("”含有GBK编码以外的字符，不能写入数据包");
    });
}

MemberRowPlace::MemberRowPlace(QHash<QString, QString> units, DetailLine line)
    : units_(std::move(units)), line_(std::move(line))
{}

namespace {

bool IsKind(const QString& kind) { return kind == QLatin1String("0") || kind == QLatin1String("1"); }

QString SheetName(const QString& kind, QString (*title)(int), const QString& table)
{
    return QStringLiteral("“") + (IsKind(kind) ? title(kind.toInt()) : table) + QStringLiteral("”");
}

}  // namespace

QString MemberRowPlace::Unit(const QString& code) const
{
    const QString name = units_.value(code);
    return QStringLiteral("单位") + code +
           (name.isEmpty() ? QString() : QStringLiteral("（") + name + QStringLiteral("）"));
}

QString MemberRowPlace::Declaration(const QVariantList& row) const
{
    const QString kind = row.value(1).toString(), pos = row.value(2).toString();
    const QString name =
        IsKind(kind) ? SBFixSheet::ItemName(kind.toInt(), SheetItemOfCode(kind.toInt(), pos)) : QString();
    return Unit(row.value(0).toString()) + SheetName(kind, SBFixSheet::Title, QStringLiteral("TBLASDE")) +
           QStringLiteral("第") + pos + QStringLiteral("项") +
           (name.isEmpty() ? QString() : QStringLiteral("（") + name + QStringLiteral("）"));
}

QString MemberRowPlace::Detail(const QVariantList& row) const
{
    const QString unit = row.value(1).toString(), kind = row.value(2).toString(), pjid = row.value(0).toString();
    return Unit(unit) + SheetName(kind, SBFloatSheet::ShortTitle, QStringLiteral("TBLDETAIL")) + QStringLiteral("第") +
           (line_ && IsKind(kind) ? line_(unit, kind, pjid) : pjid) + QStringLiteral("行");
}
