#pragma once
#include "db/StoredField.h"
#include "exchange/ZipArchive.h"
#include "platform/ProgressMeter.h"
#include "platform/ProgressText.h"
#include "sheets/DeclarationColumns.h"

#include <QDate>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

class DBCursor;

// The exchange package: a zip archive of four members in GBK text, each line ended by CR LF.
// Upload packages (".KX") go to the supervising unit, backup packages (".VJ") back to the unit.
enum class PackageKind { Upload, Backup };

inline const QString kUnitMember = QStringLiteral("TBLUNIT.txt");
inline const QString kFixMember = QStringLiteral("TBLASDE.txt");
inline const QString kFloatMember = QStringLiteral("TBLDETAIL.txt");
inline const QString kHeadMember = QStringLiteral("TAVO.inf");
// The members in the order the archive holds them.
const QStringList& PackageMembers();

// Where a package's writing or taking in shows what it does: the step in a status line, and the
// part of the bar that its work fills.
struct ExchangeProgress {
    ProgressText step;
    MeterSpan bar;
};

// The extension of a kind, without the dot: "KX" or "VJ".
QString PackageExtension(PackageKind kind);

// The columns of the two declaration members, in the order of the lines.
const QStringList& DeclarationMemberColumns();  // TBLASDE
const QStringList& DetailMemberColumns();       // TBLDETAIL

// Field escape: "|" becomes 0x01, then LF 0x02, then CR 0x03.
QString EscapeField(const QString& value);
// The text of a stored value in a member: "null" for NULL; numbers in plain decimal notation with
// "." whatever the locale; texts as stored, escaped.
QString FieldText(const QVariant& value);
// One member line of the values: each value's text followed by "|", the line by CR LF. A writer of
// many lines builds each in one reused text with the two steps.
QString MemberLine(const QVariantList& values);
void AddMemberField(QString& line, const QVariant& value);
void EndMemberLine(QString& line);

// The text FieldText gives a number, made with std::to_chars rather than through a QString: a whole
// number in decimal, a finite real number as its shortest digits in plain decimal notation.
class NumberText {
public:
    NumberText() = default;
    explicit NumberText(qint64 value);
    explicit NumberText(double value);  // finite only: "inf" and "nan" are no number a reader takes
    QByteArrayView View() const { return {bytes_, size_}; }

private:
    char bytes_[352];  // the longest, 5e-324, has 327 characters
    qsizetype size_ = 0;
};

// Why member text cannot be written: it names the first line holding a character without a GBK form.
QString NotAnsiLine(const QString& text);

// What a real package holds at the most, with room to spare. The largest sender, a province, has
// some 50,000 units and 5 million detail lines; a unit declares at most 86 items of both kinds;
// a line takes a few hundred bytes, and the widest the column rules let through (every text at
// its width, every number at its longest text) stays under 4 KB; the header is three short
// lines. A member beyond these is no package of ours but one made to hold its reader (a few
// megabytes that expand to gigabytes of blank lines): the readers refuse it at its first sign, by
// the size it declares or while it is inflated, before the rest of it is.
inline constexpr qint64 kMaxPackageUnits = 200'000;
inline constexpr qint64 kMaxDeclarationLines = kMaxPackageUnits * 100;
inline constexpr qint64 kMaxDetailLines = 20'000'000;
// A line of a member longer than this is refused, before it is held.
inline constexpr qint64 kMaxMemberLine = 4096;
// What a member's lines take on average, which bounds its expanded size with its lines.
inline constexpr qint64 kMaxLineAverage = 512;
inline constexpr qint64 kMaxHeaderBytes = 4096;
// A member of the package with the bound its readers keep.
WantedMember BoundedMember(const QString& member);

// Reads a member file line by line, so memory stays bounded whatever its size: LF ends a line and
// a CR before it is dropped; each line's bytes are decoded strictly from GBK before anything is
// split. take(number, line) sees every line (numbered from 1) and gives the empty text to go on,
// else the reason, which ends the reading. The empty text when every line was taken; else the
// reason, after the member's name and the line ("TBLUNIT.txt第2行" + reason) when it concerns a
// line. through, when given, holds while take runs the bytes of the file up to the end of its line.
QString ForEachMemberLine(const QString& file, const std::function<QString(int number, const QString& line)>& take,
                          qint64* through = nullptr);
// How a refusal names a line of a member file: "TBLUNIT.txt第2行".
QString MemberLinePlace(const QString& file, int number);

// What a reader takes from the members; each gives the empty text when it worked, else the reason.
struct PackageHeader {
    QString unitId, unitName, kinds;  // the values after the first ":" of lines 1 to 3, the code trimmed
    QStringList lines;                // the first three lines as they stand, labels included
    int lineCount = 0;                // the lines of the whole header
};
QString ReadPackageHeader(const QString& file, PackageHeader& header);
// The unit a line of the unit member lists, code (trimmed) and name, as ReadUnitMember reads it:
// none for a blank line. The empty text, else why the line lists no unit.
QString UnitOfMemberLine(const QString& line, std::optional<std::pair<QString, QString>>& unit);
// The unit code (trimmed) and name of each line of the unit member. A line of fewer than two
// fields cannot give its unit, and a list longer than maxUnits is refused.
QString ReadUnitMember(const QString& file, std::vector<std::pair<QString, QString>>& units,
                       size_t maxUnits = std::numeric_limits<size_t>::max());
// The rows of a declaration member one at a time: per line the fields with "|", LF and CR
// restored; a field that is exactly "null", or empty, is a NULL value: the empty text is stored as
// no value, as NULL is. Empty lines bring no row. take and through work as for ForEachMemberLine.
QString ForEachMemberRow(const QString& file, const std::function<QString(int number, const QVariantList& row)>& take,
                         qint64* through = nullptr);
// The fields of one line of a declaration member (without its CR LF) as ForEachMemberRow gives them;
// false, with none, for an empty line.
bool ReadMemberRow(const QString& line, QVariantList& row);
// The same fields as views into the line, for readers of many lines: no variant or text per
// field; an empty view is NULL. False for an empty line and for a line holding an escape
// character, which only ReadMemberRow restores.
bool ReadMemberFields(QStringView line, std::vector<QStringView>& fields);

// What a row of a data member must be, judged on the fields as ForEachMemberRow reads them: the
// readers check every line before it is loaded and the writers every row before a package is
// written, with this one check, so that what is written is taken in. A row holds one field per
// column of the table, each a value its column holds (ColumnFault), the code of a listed unit
// exactly as the unit member lists it, when kindCode is not empty that kind and, for a declaration
// row, the code of an item of its kind's sheet exactly as the sheet's save writes it ("2", never
// "2 " or "02"): a row for no item would be shown as another or not at all.
class MemberRowCheck {
public:
    // Whose a refused row is: the file's, when the row cannot be placed on a sheet (its fields,
    // its unit, kind or item or line number), or its sender's, when a value the clerk enters on
    // a sheet is one its column cannot hold: the file is whole, the sender corrects the value.
    enum class Fault { None, Line, Value };

    MemberRowCheck(const TableRules& rules, QSet<QString> units, QString kindCode);
    // The empty text, else what is wrong, worded to follow the row's place ("的“项目名称”列超过…").
    // The row's place is checked before its values, so a value refused lies on a sheet.
    QString operator()(const QVariantList& row, Fault* fault = nullptr) const;
    // Whether operator() surely gives the empty text for the row of these fields
    // (ReadMemberFields), judged on the fields as they stand; false leaves the row to operator(),
    // which decides and words the refusal.
    bool SurelyTakes(const std::vector<QStringView>& fields) const;
    // The field a writer gives a stored value of the column: an empty amount (the empty text
    // among them) as NULL, a figure held as text as its digits without trailing zeros after the
    // point, any other value as it stands.
    QVariant Field(int column, const QVariant& stored) const;
    // What keeps the member from carrying the fields of a row as they stand, worded as operator()
    // words a fault: a text "null", which the readers read as NULL, or one holding 0x01 to 0x03,
    // which they read as "|", LF and CR. The empty text when the readers read every field as it
    // stands.
    QString Uncarried(const QVariantList& fields) const;
    // The first text of the fields with a character that has no GBK form, worded likewise; empty
    // when there is none.
    QString WithoutGbkForm(const QVariantList& fields) const;

private:
    const TableRules* rules_;
    QSet<QString> units_;  // as the database compares codes (CodeKey)
    QString kindCode_;
    int unitColumn_, kindColumn_, itemColumn_;  // itemColumn_: -1 for a table of lines
    std::vector<size_t> places_, values_;  // the columns that place the row, and those that hold a value
    // A member holds a unit's rows one after another: whether the last unit code is listed.
    mutable QString lastUnit_;
    mutable bool lastListed_ = false;
};

// The member line of a row read straight from the local database (DBCursor::Typed), made on the
// row's bytes: its fields in the rules' order, in UTF-8 with the member's escapes, ended by CR LF,
// each judged as it is made by the rules MemberRowCheck holds it to, for the same units and kind.
// A row is left to MemberRowCheck on the line's text, which decides, when a field cannot be
// cleared on its bytes alone: a value beyond its column's bounds or a text near its width, a NULL
// where one is required, a number that is no figure, a text the readers would read otherwise than
// it stands ("null", the escape characters themselves, blanks before the line's first field), or
// an item code that is not exactly one of its sheet's.
class TypedMemberLine {
public:
    TypedMemberLine(const TableRules& rules, const QSet<QString>& units, const QString& kindCode);
    // False, line undefined, when the row is for MemberRowCheck.
    bool Make(const DBCursor& row, QByteArray& line) const;

private:
    const TableRules* rules_;
    QSet<QByteArray> units_;  // UTF-8
    std::optional<qint64> kind_;
    int unitColumn_, kindColumn_, itemColumn_;
};

// Where a row of a data member lies as its sender's clerk finds it in 数据录入, for a refusal that
// names it, at the upload and the backup as at the collection and the restore: the unit (code
// and name as the unit member lists it), the sheet's title and the item or line,
// "单位110100（江北省教育厅机关）“行政单位申报处理明细表”第3行".
class MemberRowPlace {
public:
    // The line a detail row shows on its sheet, from its unit, kind ("0" or "1", nothing else is
    // asked) and PJID: the sheet numbers a unit's lines of a kind from 1 in the order of their
    // PJID. The PJID itself when unknown.
    using DetailLine = std::function<QString(const QString& unit, const QString& kind, const QString& pjid)>;

    MemberRowPlace(QHash<QString, QString> units, DetailLine line);
    QString Declaration(const QVariantList& row) const;  // "…第4项（…）"
    QString Detail(const QVariantList& row) const;       // "…第3行"

private:
    QString Unit(const QString& code) const;

    QHash<QString, QString> units_;
    DetailLine line_;
};

// The parent folder of a path without a trailing separator ("/data/a.KX" gives "/data"); a bare
// file name gives the empty text.
QString GetPath(const QString& path);
// A unit name as part of a file name: / \ : * ? " < > | become "_".
QString FileNamePart(const QString& name);
// folder + "/" + name, with doubled separators reduced to one.
QString JoinPath(const QString& folder, const QString& name);

// The remembered package folder (per-user "UPLOAD"); the user's home folder when none is kept.
QString RememberedPackageFolder();
// Keeps the folder as the remembered one; the empty text, else why not (SaveUserSetting).
QString RememberPackageFolder(const QString& folder);

// The default file names: unit name + "上报数据" + the kind words + ".KX"; the date as yyyy-MM-dd
// + unit name + ".VJ". A unit name too long for a file name is cut to fit and followed by the
// unit's code (FittedFileName), so that units whose names begin alike keep names of their own.
QString UploadFileName(const QString& unitName, const QString& unitCode, const QString& xz, const QString& sy);
QString BackupFileName(const QString& unitName, const QString& unitCode, const QDate& date);
