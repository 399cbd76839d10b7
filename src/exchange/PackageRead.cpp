#include "exchange/PackageFormat.h"
#include "exchange/PackageFormatInternal.h"

#include "exchange/ExchangePaths.h"
#include "platform/AnsiText.h"
#include "platform/ProgressText.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstring>

// The reading of a package's members: their lines within the bounds, the header, the units and
// the rows with their escapes restored.

using namespace packageformat;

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
    // Peers pad the code; every check of the sender's unit takes it without the blanks.
    read.unitId = value(0).trimmed();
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
