/*
 * Turns stored values into the lines of a package's members and builds the names and paths
 * packages are saved under. FieldText decides how a value is written; AddMemberField adds the bar,
 * and EndMemberLine closes the line. NumberText makes a number's digits in its own buffer and must
 * keep giving the same text as FieldText, so a change of notation belongs in both. The file name
 * builders clean their parts with FileNamePart and leave the length to FittedFileName.
 */
#include "exchange/PackageFormat.h"
#include "exchange/PackageFormatInternal.h"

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

// The package format's lines (their members, columns, escapes and numbers) and the names and
// folders of packages; the reading is in PackageRead.cpp, the row checks in PackageRowCheck.cpp.

using namespace packageformat;

const QStringList& PackageMembers()
{
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid.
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

// Each special character is replaced by exactly one other, so the text keeps its length.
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
    // NULL is tested first, because converting it to text would give an empty field instead of
    // "null".
    if (value.isNull()) return kNull;
    switch (NumberValueOf(value)) {
    case NumberValue::Real: return QString::number(value.toDouble(), 'f', QLocale::FloatingPointShortest);
    case NumberValue::Whole: return value.toString();
    case NumberValue::None: break;
    }
    return EscapeField(value.toString());
}

// The last field gets its bar too, so a line of n values holds n bars.
void AddMemberField(QString& line, const QVariant& value)
{
    line += FieldText(value);
    line += kBar;
}

void EndMemberLine(QString& line) { line += QStringLiteral("\r\n"); }

QString MemberLine(const QVariantList& values)
{
    // The values 7, NULL and "a|b" give "7|null|a", 0x01, "b|" and CR LF.
    QString line;
    for (const QVariant& v : values) AddMemberField(line, v);
    EndMemberLine(line);
    return line;
}

// std::to_chars writes no terminating zero; the length comes from the end pointer it returns.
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
    // Shortest scientific form needs at most 24 characters: a sign, 17 digits, a point and an
    // exponent such as "e-308". The 20 places for digits below suffice likewise.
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
    // p stands on the "e". std::from_chars accepts a minus but no plus, so a plus is stepped over.
    std::from_chars(p + (p[1] == '+' ? 2 : 1), end, exponent);
    const int before = exponent + 1;  // digits before the point
    if (before <= 0) {
        *out++ = '0';
        *out++ = '.';
        // 0.00125 is 1.25e-03: digits "125" and before = -2, so two zeros follow "0." ahead of the
        // digits.
        out = std::fill_n(out, -before, '0');
        out = std::copy_n(digits, count, out);
    } else if (before >= count) {
        // 1500 is 1.5e+03: digits "15" and before = 4, so two zeros are appended and no point is
        // written.
        out = std::copy_n(digits, count, out);
        out = std::fill_n(out, before - count, '0');
    } else {
        // 12.5 is 1.25e+01: digits "125" and before = 2, so the point goes between "12" and "5".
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
            // Shows the line as the user knows the data: bars return, while escaped breaks become
            // blanks so that the message stays on one line.
            shown.replace(kEscBar, kBar).replace(kEscLf, QLatin1Char(' ')).replace(kEscCr, QLatin1Char(' '));
            return QStringLiteral("以下数据含有GBK编码以外的字符，不能写入数据包：") + shown;
        }
    }
    // Reached when no line fails the test by itself; the refusal then names none.
    return QStringLiteral("数据含有GBK编码以外的字符，不能写入数据包");
}

QString GetPath(const QString& path)
{
    QString p = path;
    // Both separators count, and the result uses "/" only. Unlike FolderPart it drops the last
    // separator, so "/a.KX" gives the empty text.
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
    // The replacement is repeated because one pass over "////" still leaves "//".
    QString p = folder + QLatin1Char('/') + name;
    while (p.contains(QStringLiteral("//"))) p.replace(QStringLiteral("//"), QStringLiteral("/"));
    return p;
}

QString RememberedPackageFolder()
{
    const QString folder = GetUserSetting(QStringLiteral("UPLOAD")).toString();
    return folder.isEmpty() ? QDir::homePath() : folder;
}

QString RememberPackageFolder(const QString& folder)
{
    // The settings file is flushed to the disk, which takes a while after a package of a province.
    QString unsaved;
    // The lambda writes to unsaved by reference, so the work must have ended before the return
    // below reads it.
    RunWhileRepainting([&] { unsaved = SaveUserSetting(QStringLiteral("UPLOAD"), folder); });
    return unsaved;
}

QString UploadFileName(const QString& unitName, const QString& unitCode, const QString& xz, const QString& sy)
{
    // Only the unit name may be cut; the suffix with its extension stays whole. The code is
    // cleaned as well, since it becomes part of the name when the cut is made.
    return FittedFileName(QString(), FileNamePart(unitName), QStringLiteral("上报数据") + xz + sy + QStringLiteral(".KX"),
                          FileNamePart(unitCode.trimmed()));
}

QString BackupFileName(const QString& unitName, const QString& unitCode, const QDate& date)
{
    // The date stands before the part that may be cut, so a shortened name still begins with all
    // ten of its characters.
    return FittedFileName(date.toString(QStringLiteral("yyyy-MM-dd")), FileNamePart(unitName), QStringLiteral(".VJ"),
                          FileNamePart(unitCode.trimmed()));
}
