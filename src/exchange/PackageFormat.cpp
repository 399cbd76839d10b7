#include "exchange/PackageFormat.h"

#include "db/DBTable.h"
#include "exchange/ExchangePaths.h"
#include "db/RowAmount.h"
#include "platform/AmountReading.h"
#include "platform/AnsiText.h"
#include "platform/ProgressText.h"
#include "platform/UserSettings.h"
#include "sheets/DeclarationColumns.h"
#include "sheets/SheetLayout.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {

const QChar kBar = QLatin1Char('|');
const QChar kEscBar = QChar(0x01), kEscLf = QChar(0x02), kEscCr = QChar(0x03);
const QString kNull = QStringLiteral("null");

// The field of a figure held as text: its digits without trailing zeros after the point ("12.50"
// as "12.5"), as a number's shortest digits are written, so that a figure is the same bytes
// whichever road writes its row and whatever holds it.
QString TextFigureField(const AmountReading& amount) { return amount.Rounded(15); }

QString RestoreLineBreaks(QString line)
{
    line.replace(kEscLf, QLatin1Char('\n'));
    line.replace(kEscCr, QLatin1Char('\r'));
    return line;
}

}  // namespace

const QStringList& PackageMembers()
{
    static const QStringList members{kUnitMember, kFixMember, kFloatMember, kHeadMember};
    return members;
}

QString PackageExtension(PackageKind kind) { return kind == PackageKind::Upload ? QStringLiteral("KX") : QStringLiteral("VJ"); }

const QStringList& DeclarationMemberColumns()
{
    static const QStringList columns = DeclarationTableRules().Names();
    return columns;
}

const QStringList& DetailMemberColumns()
{
    static const QStringList columns = DetailTableRules().Names();
    return columns;
}

QString EscapeField(const QString& value)
{
    // Most values hold none of the three; they are handed on without a copy.
    const auto special = [](QChar c) { return c == kBar || c == QLatin1Char('\n') || c == QLatin1Char('\r'); };
    if (std::none_of(value.cbegin(), value.cend(), special)) return value;
    QString s = value;
    s.replace(kBar, kEscBar);
    s.replace(QLatin1Char('\n'), kEscLf);
    s.replace(QLatin1Char('\r'), kEscCr);
    return s;
}

QString FieldText(const QVariant& value)
{
    if (value.isNull()) return kNull;
    switch (NumberValueOf(value)) {
    case NumberValue::Real: return QString::number(value.toDouble(), 'f', QLocale::FloatingPointShortest);
    case NumberValue::Whole: return value.toString();
    case NumberValue::None: break;
    }
    return EscapeField(value.toString());
}

void AddMemberField(QString& line, const QVariant& value)
{
    line += FieldText(value);
    line += kBar;
}

void EndMemberLine(QString& line) { line += QStringLiteral("\r\n"); }

QString MemberLine(const QVariantList& values)
{
    QString line;
    for (const QVariant& v : values) AddMemberField(line, v);
    EndMemberLine(line);
    return line;
}

NumberText::NumberText(qint64 value) { size_ = std::to_chars(bytes_, bytes_ + sizeof bytes_, value).ptr - bytes_; }

NumberText::NumberText(double value)
{
    // The shortest digits that read back as the value, laid out without an exponent as
    // QString::number(value, 'f', QLocale::FloatingPointShortest) lays them: 1e20 is a 1 and
    // twenty zeros, and -0 is "0".
    if (value == 0) {
        bytes_[0] = '0';
        size_ = 1;
        return;
    }
    char scientific[32];
    const char* end =
        std::to_chars(scientific, scientific + sizeof scientific, value, std::chars_format::scientific).ptr;
    const char* p = scientific;
    char* out = bytes_;
    if (*p == '-') *out++ = *p++;
    char digits[20];
    int count = 0;
    for (; p < end && *p != 'e'; ++p)
        if (*p != '.') digits[count++] = *p;
    int exponent = 0;
    std::from_chars(p + (p[1] == '+' ? 2 : 1), end, exponent);
    const int before = exponent + 1;  // digits before the point
    if (before <= 0) {
        *out++ = '0';
        *out++ = '.';
        out = std::fill_n(out, -before, '0');
        out = std::copy_n(digits, count, out);
    } else if (before >= count) {
        out = std::copy_n(digits, count, out);
        out = std::fill_n(out, before - count, '0');
    } else {
        out = std::copy_n(digits, before, out);
        *out++ = '.';
        out = std::copy_n(digits + before, count - before, out);
    }
    size_ = out - bytes_;
}

QString NotAnsiLine(const QString& text)
{
    // Name the line that holds the character, so the user can find and mend it.
    for (const QString& line : text.split(QStringLiteral("\r\n"))) {
        if (!IsAnsiText(line)) {
            QString shown = line;
            shown.replace(kEscBar, kBar).replace(kEscLf, QLatin1Char(' ')).replace(kEscCr, QLatin1Char(' '));
            return QStringLiteral("以下数据含有GBK编码以外的字符，不能写入数据包：") + shown;
        }
    }
    return QStringLiteral("数据含有GBK编码以外的字符，不能写入数据包");
}

WantedMember BoundedMember(const QString& member)
{
    const auto lines = [&](qint64 most) {
        return WantedMember{member, {most * kMaxLineAverage, most, kMaxMemberLine}};
    };
    if (member == kUnitMember) return lines(kMaxPackageUnits);
    if (member == kFixMember) return lines(kMaxDeclarationLines);
    if (member == kFloatMember) return lines(kMaxDetailLines);
    return {member, {kMaxHeaderBytes, 0, kMaxMemberLine}};
}

QString ForEachMemberLine(const QString& file, const std::function<QString(int number, const QString& line)>& take,
                          qint64* through)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return file + QStringLiteral(": ") + f.errorString();
    AnsiDecoder decoder;
    QString line;
    // Read a block at a time and cut at the line ends in place: most lines are taken from the
    // block itself, only one that spans two blocks is copied.
    QByteArray block(1 << 20, Qt::Uninitialized);
    QByteArray spanning;  // kept for every line: it grows only to the longest
    int number = 1;
    qint64 blockStart = 0;  // the bytes of the file before the block
    // Worded only for a refusal: a member of a million lines is mostly sound.
    const auto where = [&] { return MemberLinePlace(file, number); };
    const auto deliver = [&](QByteArrayView bytes) {
        if (bytes.endsWith('\r')) bytes.chop(1);
        if (bytes.size() > kMaxMemberLine) return where() + QStringLiteral("过长");
        // A GBK trail byte may be "|": decoded first, split after.
        if (!decoder.Decode(bytes, line)) return where() + QStringLiteral("含有GBK编码以外的字节");
        if (QString reason = take(number, line); !reason.isEmpty()) return where() + reason;
        ++number;
        RepaintWhenDue();  // a member of a million lines takes seconds
        return QString();
    };
    for (;;) {
        const qint64 read = f.read(block.data(), block.size());
        if (read < 0) return file + QStringLiteral(": ") + f.errorString();
        if (read == 0) {
            if (through) *through = blockStart;
            return spanning.isEmpty() ? QString() : deliver(spanning);
        }
        const char* p = block.constData();
        const char* const end = p + read;
        while (const char* nl = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)))) {
            if (through) *through = blockStart + (nl + 1 - block.constData());
            QString reason;
            if (spanning.isEmpty()) {
                reason = deliver(QByteArrayView(p, nl - p));
            } else {
                spanning.append(p, nl - p);
                reason = deliver(spanning);
                spanning.truncate(0);
            }
            if (!reason.isEmpty()) return reason;
            p = nl + 1;
        }
        spanning.append(p, end - p);
        blockStart += read;
        if (spanning.size() > kMaxMemberLine + 2) return where() + QStringLiteral("过长");
    }
}

QString MemberLinePlace(const QString& file, int number)
{
    return QFileInfo(file).fileName() + QStringLiteral("第") + QString::number(number) + QStringLiteral("行");
}

QString ReadPackageHeader(const QString& file, PackageHeader& header)
{
    PackageHeader read;
    const QString e = ForEachMemberLine(file, [&](int number, const QString& line) {
        if (number <= 3) read.lines << line;
        read.lineCount = number;
        return QString();
    });
    if (!e.isEmpty()) return e;
    auto value = [&](int i) {
        if (i >= read.lines.size()) return QString();
        const int colon = read.lines[i].indexOf(QLatin1Char(':'));
        return colon < 0 ? read.lines[i] : read.lines[i].mid(colon + 1);
    };
    read.unitId = value(0);
    read.unitName = value(1);
    read.kinds = value(2);
    header = read;
    return QString();
}

QString UnitOfMemberLine(const QString& raw, std::optional<std::pair<QString, QString>>& unit)
{
    unit.reset();
    const QString line = RestoreLineBreaks(raw.trimmed());
    if (line.isEmpty()) return QString();
    const QStringList fields = line.split(kBar);
    if (fields.size() < 2) return QStringLiteral("少于两个字段，没有单位名称");
    unit.emplace(fields[0].trimmed(), fields[1]);
    return QString();
}

QString ReadUnitMember(const QString& file, std::vector<std::pair<QString, QString>>& units, size_t maxUnits)
{
    std::vector<std::pair<QString, QString>> read;
    std::optional<std::pair<QString, QString>> unit;
    const QString e = ForEachMemberLine(file, [&](int, const QString& raw) {
        if (QString why = UnitOfMemberLine(raw, unit); !why.isEmpty() || !unit) return why;
        if (read.size() >= maxUnits) return QStringLiteral("所列的单位多于本系统的单位");
        read.push_back(std::move(*unit));
        return QString();
    });
    if (!e.isEmpty()) return e;
    units = std::move(read);
    return QString();
}

namespace {

// Puts the member's text of a field into the value with its escapes restored. The value's own
// text is reused when it holds one, so a reader of many lines allocates no text per field.
void SetMemberField(QVariant& value, QStringView field)
{
    if (value.typeId() != QMetaType::QString) value = QVariant(QString());
    QString& text = *static_cast<QString*>(value.data());
    text.resize(field.size());
    QChar* out = text.data();  // never null: an empty field is an empty text, not NULL
    for (const QChar c : field) {
        switch (c.unicode()) {
        case 0x01: *out++ = kBar; break;
        case 0x02: *out++ = QLatin1Char('\n'); break;
        case 0x03: *out++ = QLatin1Char('\r'); break;
        default: *out++ = c;
        }
    }
}

}  // namespace

bool ReadMemberRow(const QString& raw, QVariantList& row)
{
    const QStringView line = QStringView(raw).trimmed();
    if (line.isEmpty()) {
        row.clear();
        return false;
    }
    // The fields are what stands before each "|"; what follows the last one is none.
    qsizetype fields = 0;
    for (const QChar *from = line.begin(), *bar; (bar = std::find(from, line.end(), kBar)) != line.end();
         from = bar + 1) {
        const QStringView part(from, bar);
        if (fields == row.size()) row.emplaceBack();
        if (part.isEmpty() || part == kNull) row[fields] = QVariant();
        else SetMemberField(row[fields], part);
        ++fields;
    }
    row.resize(fields);
    return true;
}

bool ReadMemberFields(QStringView raw, std::vector<QStringView>& fields)
{
    const QStringView line = raw.trimmed();
    fields.clear();
    if (line.isEmpty() || std::any_of(line.begin(), line.end(), [](QChar c) { return c.unicode() <= 0x03; }))
        return false;
    for (const QChar *from = line.begin(), *bar; (bar = std::find(from, line.end(), kBar)) != line.end();
         from = bar + 1) {
        const QStringView part(from, bar);
        fields.push_back(part == kNull ? QStringView() : part);
    }
    return true;
}

QString ForEachMemberRow(const QString& file, const std::function<QString(int number, const QVariantList& row)>& take,
                         qint64* through)
{
    QVariantList row;  // one for every line: a member of a million lines allocates no list per line
    return ForEachMemberLine(
        file, [&](int number, const QString& raw) { return ReadMemberRow(raw, row) ? take(number, row) : QString(); },
        through);
}

MemberRowCheck::MemberRowCheck(const TableRules& rules, QSet<QString> units, QString kindCode)
    : rules_(&rules), units_(std::move(units)), kindCode_(std::move(kindCode)),
      unitColumn_(rules.Column(QStringLiteral("UNITID"))), kindColumn_(rules.Column(QStringLiteral("RPTTYPE"))),
      itemColumn_(rules.Column(QStringLiteral("PJPOS")))
{
    static const QStringList placing{QStringLiteral("UNITID"), QStringLiteral("RPTTYPE"), QStringLiteral("PJPOS"),
                                     QStringLiteral("PJID")};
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
    if (const QString unit = row[unitColumn_].toString(); !units_.contains(unit))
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
        lastListed_ = units_.contains(lastUnit_);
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
    for (size_t c = 0; c < columns.size(); ++c) {
        if (!AddField(row.Stored(int(c)), columns[c], c == 0, line)) return false;
        line += '|';
    }
    const StoredField unit = row.Stored(unitColumn_);
    if (unit.kind != StoredField::Kind::Text ||
        !units_.contains(QByteArray::fromRawData(unit.bytes.data(), unit.bytes.size())))
        return false;
    const StoredField kind = row.Stored(kindColumn_);
    if (kind_ && (kind.kind != StoredField::Kind::Integer || kind.integer != *kind_)) return false;
    if (itemColumn_ >= 0) {
        const StoredField item = row.Stored(itemColumn_);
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

QString GetPath(const QString& path)
{
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const int cut = p.lastIndexOf(QLatin1Char('/'));
    return cut < 0 ? QString() : p.left(cut);
}

QString FileNamePart(const QString& name)
{
    QString s = name;
    for (QChar c : QStringLiteral("/\\:*?\"<>|")) s.replace(c, QLatin1Char('_'));
    return s;
}

QString JoinPath(const QString& folder, const QString& name)
{
    QString p = folder + QLatin1Char('/') + name;
    while (p.contains(QStringLiteral("//"))) p.replace(QStringLiteral("//"), QStringLiteral("/"));
    return p;
}

QString RememberedPackageFolder()
{
    const QString folder = GetUserSetting(QStringLiteral("UPLOAD")).toString();
    return folder.isEmpty() ? QDir::homePath() : folder;
}

QString RememberPackageFolder(const QString& folder) { return SaveUserSetting(QStringLiteral("UPLOAD"), folder); }

QString UploadFileName(const QString& unitName, const QString& unitCode, const QString& xz, const QString& sy)
{
    return FittedFileName(QString(), FileNamePart(unitName), QStringLiteral("上报数据") + xz + sy + QStringLiteral(".KX"),
                          FileNamePart(unitCode.trimmed()));
}

QString BackupFileName(const QString& unitName, const QString& unitCode, const QDate& date)
{
    return FittedFileName(date.toString(QStringLiteral("yyyy-MM-dd")), FileNamePart(unitName), QStringLiteral(".VJ"),
                          FileNamePart(unitCode.trimmed()));
}
