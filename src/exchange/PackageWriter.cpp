#include "exchange/PackageWriter.h"

#include "db/DBTable.h"
#include "db/Dialect.h"
#include "db/Entity.h"
#include "db/ReadAhead.h"
#include "db/SqlText.h"
#include "exchange/PackageReceive.h"
#include "exchange/ZipArchive.h"
#include "platform/AnsiText.h"
#include "platform/FileProblem.h"
#include "platform/RuntimeError.h"
#include "platform/TempFiles.h"
#include "units/NewUnit.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <memory>
#include <optional>
#include <utility>

namespace {

const QStringList kUploadUnitColumns{QStringLiteral("UNITID"),   QStringLiteral("UNITNAME"),  QStringLiteral("UNITTYPE"),
                                     QStringLiteral("GRADE"),    QStringLiteral("FATHERID"),  QStringLiteral("UNITFLAG"),
                                     QStringLiteral("XCHECKFLAG"), QStringLiteral("SCHECKFLAG")};

QStringList BackupUnitColumns() { return kUploadUnitColumns.mid(0, 6); }

QVariant IntField(qint32 value) { return value == kUnsetInt32 ? QVariant() : QVariant(value); }

// Why the members cannot travel: what no reader takes is not written.
QString TooLargeToSend(const QString& what, const QString& bound)
{
    return what + QStringLiteral("超过") + bound + QStringLiteral("，接收时不能解压，文件没有写入");
}

// A member as its lines come: each line is turned into GBK once and the bytes go to the archive's
// deflating worker in large blocks, so a package of any size needs little memory. It stops at
// the bounds that the readers keep: the package's and the member's own.
class MemberOut {
public:
    MemberOut(ArchiveStream& archive, const QString& name, qint64 packageLimit)
        : archive_(archive), name_(name), bound_(BoundedMember(name).bound), packageLimit_(packageLimit)
    {
        archive.Begin(name);
        bytes_.reserve(kBlock + kLine);
    }
    // The empty text, else why the line cannot be written.
    QString Add(const QString& line) { return Append(line) ? Next() : NotAnsiLine(line); }
    // A line; false, with nothing added, when it has no GBK form. Next() follows.
    bool Append(const QString& line) { return encoder_.Append(line, bytes_); }
    // A line in UTF-8; false, with nothing added, when it has no GBK form. Next() follows.
    bool AddUtf8(QByteArrayView line) { return utf8Encoder_.Append(line, bytes_); }
    // Hands a full block on.
    QString Next() { return bytes_.size() >= kBlock ? Flush() : QString(); }
    QString Close() { return Flush(); }
    qint64 Size() const { return written_ + bytes_.size(); }

private:
    // A block and room for most lines past it. The blocks still waiting when the last line is
    // written are deflated while the package waits: a quarter of a megabyte each keeps that short.
    static constexpr qsizetype kBlock = 1 << 18, kLine = 1 << 16;
    QString Flush()
    {
        const qint64 most = qMin(packageLimit_, bound_.bytes);
        if ((written_ += bytes_.size()) > most) return TooLargeToSend(name_, ByteSizeText(most));
        if ((lines_ += bytes_.count('\n')) > bound_.lines && bound_.lines > 0)
            return TooLargeToSend(name_, QString::number(bound_.lines) + QStringLiteral("行"));
        QString e = archive_.Add(std::exchange(bytes_, QByteArray()));
        bytes_.reserve(kBlock + kLine);
        return e;
    }

    ArchiveStream& archive_;
    QString name_;
    MemberBound bound_;
    qint64 packageLimit_;
    qint64 written_ = 0, lines_ = 0;
    AnsiEncoder encoder_;
    Utf8AnsiEncoder utf8Encoder_;
    QByteArray bytes_;
};

// How the lines of a member are judged before they are written: a row's line made on its bytes
// when it comes straight from the local database (typed), else the line of the row's fields,
// judged on the fields and on the line's text as the readers read it (check: the empty text,
// else the refusal); notAnsi names the field of a line that has no GBK form, where the clerk
// finds it; fields gives a data member's stored values as they are written (an empty amount as
// NULL).
struct LineGuard {
    const TypedMemberLine* typed = nullptr;
    std::function<QString(const QString& line, const QVariantList& fields)> check;
    std::function<QString(const QVariantList& fields)> notAnsi;
    const MemberRowCheck* fields = nullptr;
};

// Checks the line of the fields, then appends it.
QString AddChecked(MemberOut& out, const LineGuard& guard, const QString& line, const QVariantList& fields)
{
    if (guard.check)
        if (QString e = guard.check(line, fields); !e.isEmpty()) return e;
    if (out.Append(line)) return out.Next();
    // Rare: the fields are looked at only now.
    const QString named = guard.notAnsi ? guard.notAnsi(fields) : QString();
    return named.isEmpty() ? NotAnsiLine(line) : named;
}

// Units whose rows one query reads at most: one quoted list of them.
constexpr qsizetype kUnitsPerQuery = kSqlInListMost;

// The spec's units from first on whose rows one query gives in their order: where the program
// knows the database's order of codes, as many as ascend in it, up to kUnitsPerQuery; elsewhere
// one. A statement per unit costs more than the unit's rows once there are tens of thousands of
// units.
int RunOfUnits(const PackageSpec& spec, int first, std::vector<QByteArray>& keys)
{
    keys.clear();
    const auto keyOf = CurrentDialect().codeOrder.keyOf;
    const int most = keyOf ? int(std::min<qsizetype>(kUnitsPerQuery, qsizetype(spec.units.size()) - first)) : 1;
    for (int i = first; i < first + most; ++i) {
        QByteArray key = keyOf ? keyOf(spec.units[size_t(i)][0].toUtf8()) : QByteArray();
        if (!keys.empty() && !(keys.back() < key)) break;
        keys.push_back(std::move(key));
    }
    return int(keys.size());
}

// Appends the head line, when there are fields for it, then one line per row of the query for
// each unit of the spec, in the order of the units, the bar's part filled as the units' rows come.
// select gives the query's text after its columns for a quoted list of units; its rows come in
// the order of UNITID, then of the columns of order.
QString WriteRows(const PackageSpec& spec, MemberOut& out, const ExchangeProgress& progress, const QString& step,
                  const QVariantList& head, const QStringList& columns,
                  const std::function<QString(const QString&)>& select, const QString& order, const LineGuard& guard)
{
    ShowProgress(progress.step, step);
    const int total = int(spec.units.size());
    if (!head.isEmpty())
        if (QString e = AddChecked(out, guard, MemberLine(head), head); !e.isEmpty()) return e;
    const int unitColumn = int(
        std::find_if(columns.begin(), columns.end(),
                     [](const QString& c) { return c.compare(QLatin1String("UNITID"), Qt::CaseInsensitive) == 0; }) -
        columns.begin());
    QString line;
    QVariantList fields(columns.size());
    QByteArray typedLine, lastUnit;
    const auto runSql = [&](int first, int count) {
        QStringList codes;
        for (int i = first; i < first + count; ++i) codes << spec.units[size_t(i)][0];
        return QStringLiteral("select ") + columns.join(QLatin1Char(',')) + select(SqlQuotedLists(codes).front()) +
               QStringLiteral(" order by ") + CurrentDialect().codeOrder.column(QStringLiteral("unitid")) + order;
    };
    // Over several runs the next run's rows are read on a connection of their own while this
    // run's are written, where the dialect says that is worth it.
    const std::unique_ptr<ReadAhead> ahead =
        CurrentDialect().readsRunsAhead && total > kUnitsPerQuery && !gDBTable.InTransaction() ? ReadAhead::Open(1) : nullptr;
    std::vector<QByteArray> keys, nextKeys;
    for (int first = 0, count = total > 0 ? RunOfUnits(spec, 0, keys) : 0; first < total;) {
        const int next = first + count < total ? RunOfUnits(spec, first + count, nextKeys) : 0;
        if (ahead && next > 0) ahead->Ask(runSql(first + count, next));
        DBCursor rows;
        if (!gDBTable.ExecQueryRowsAsked(runSql(first, count), rows, ahead.get(), false))
            return step + QStringLiteral("失败：") + gDBTable.LastQueryReason();
        size_t at = 0;  // the unit of the run whose rows come
        lastUnit.clear();
        try {
            while (rows.Next()) {
                RepaintWhenDue();
                // The rows come unit after unit, in the order of the run.
                if (count > 1 && rows.Utf8(unitColumn) != lastUnit) {
                    lastUnit = rows.Utf8(unitColumn).toByteArray();
                    const QByteArray key = CurrentDialect().codeOrder.keyOf(lastUnit);
                    while (at < keys.size() && keys[at] != key) ++at;
                    if (at == keys.size())
                        return step + QStringLiteral("失败：单位") + QString::fromUtf8(lastUnit) +
                               QStringLiteral("的行不在所查单位的次序中");
                    progress.bar.Done(first + qint64(at), total);  // the units before it are written
                }
                if (guard.typed && rows.Typed() && guard.typed->Make(rows, typedLine) && out.AddUtf8(typedLine)) {
                    if (QString e = out.Next(); !e.isEmpty()) return e;
                    continue;
                }
                // The server kinds' rows, and a row whose bytes alone could not clear it.
                line.resize(0);  // keeps its capacity for the next line
                for (int c = 0; c < columns.size(); ++c) {
                    fields[c] = guard.fields ? guard.fields->Field(c, rows.Value(c)) : rows.Value(c);
                    AddMemberField(line, fields[c]);
                }
                EndMemberLine(line);
                if (QString e = AddChecked(out, guard, line, fields); !e.isEmpty()) return e;
            }
        } catch (const RuntimeError& e) {
            return step + QStringLiteral("失败：") + (e.UserText().isEmpty() ? e.Description() : e.UserText());
        }
        progress.bar.Done(first + count, total);
        first += count;
        count = next;
        std::swap(keys, nextKeys);
    }
    return out.Close();
}

QString UnitCondition(const QString& list) { return QStringLiteral(" where unitid in (") + list + QLatin1Char(')'); }

QString KindCondition(const PackageSpec& spec)
{
    return spec.kind == PackageKind::Upload && !spec.rptType.isEmpty() ? QStringLiteral(" and RPTTYPE= ") + spec.rptType
                                                                        : QString();
}

// The line a detail row shows in 数据录入: the rank of its PJID among the unit's lines of its kind.
QString LineOnSheet(const QString& unit, const QString& kind, const QString& pjid)
{
    bool whole = false;
    const qint64 id = pjid.toLongLong(&whole);
    RecordsetPtr rs;
    if (!whole ||
        !gDBTable.ExecQuery(QStringLiteral("select count(*) from TBLDETAIL where unitid=") + SqlQuote(unit) +
                                QStringLiteral(" and rpttype=") + kind + QStringLiteral(" and pjid<=") +
                                QString::number(id),
                            rs, 3) ||
        rs->Eof())
        return pjid;
    return rs->Fields(0).Value().toString();
}

// Gives the package the permissions a new file of the user gets, or those of the file it replaces.
void TakePermissions(const QString& built, const QString& path)
{
    if (QFileInfo::exists(path)) {
        QFile::setPermissions(built, QFile::permissions(path));
        return;
    }
    QFile::setPermissions(built, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                     QFileDevice::ReadOther);
}

}  // namespace

QString HandlingList(bool unitHandles, bool departmentHandles)
{
    if (unitHandles && departmentHandles) return QString();
    if (unitHandles) return QStringLiteral("0,2");
    if (departmentHandles) return QStringLiteral("1,2");
    return QStringLiteral("2");
}

QString KindsText(const QString& rptType)
{
    if (rptType == QLatin1String("0")) return QStringLiteral("行政");
    if (rptType == QLatin1String("1")) return QStringLiteral("事业");
    return QStringLiteral("行政,事业");
}

namespace {

// The unit member; units gets the code and name of each unit it lists, as the readers read them.
QString ExportUnit(const PackageSpec& spec, MemberOut& out, const ExchangeProgress& progress,
                   QHash<QString, QString>& units)
{
    const bool upload = spec.kind == PackageKind::Upload;
    QVariantList head;
    if (upload && spec.unit->UnitType().toString() == QLatin1String("1")) {
        const CNewUnit& u = *spec.unit;
        head = {u.UnitID(), u.UnitName(), u.UnitType(), IntField(u.Grade()), u.FatherID(),
                IntField(u.UnitFlag()), IntField(u.XCheckFlag()), IntField(u.SCheckFlag())};
    }
    LineGuard listed;
    listed.check = [&](const QString& line, const QVariantList&) {
        std::optional<std::pair<QString, QString>> unit;
        if (QString e = UnitOfMemberLine(line, unit); !e.isEmpty()) return kUnitMember + e;
        if (unit) units.insert(unit->first, unit->second);
        return QString();
    };
    // The unit's own texts: the rest of its line is numbers and codes of other units.
    listed.notAnsi = [](const QVariantList& fields) {
        const QString code = fields.value(0).toString();
        for (const auto& [field, caption] :
             {std::pair{0, QStringLiteral("单位代码")}, std::pair{1, QStringLiteral("单位名称")}})
            if (const QString text = fields.value(field).toString(); !IsAnsiText(text))
                return QStringLiteral("单位") + code + QStringLiteral("的“") + caption + QStringLiteral("”“") + text +
                       QStringLiteral("”含有GBK编码以外的字符，不能写入数据包");
        return QString();
    };
    return WriteRows(
        spec, out, progress, QStringLiteral("导出单位表"), head, upload ? kUploadUnitColumns : BackupUnitColumns(),
        [](const QString& list) { return QStringLiteral(" from tblunit") + UnitCondition(list); },
        QString(), listed);
}

QString ExportFix(const PackageSpec& spec, MemberOut& out, const ExchangeProgress& progress, const LineGuard& guard)
{
    return WriteRows(
        spec, out, progress, QStringLiteral("导出固定表"), {}, DeclarationMemberColumns(),
        [&](const QString& list) {
            return QStringLiteral(" from TBLASDE") + UnitCondition(list) + KindCondition(spec);
        },
        QStringLiteral(", rpttype, pjpos"), guard);
}

QString ExportFloat(const PackageSpec& spec, MemberOut& out, const ExchangeProgress& progress, const LineGuard& guard)
{
    const QString handling = spec.kind == PackageKind::Upload && !spec.handlingList.isEmpty()
                                 ? QStringLiteral(" and dpltype in (") + spec.handlingList + QLatin1Char(')')
                                 : QString();
    return WriteRows(
        spec, out, progress, QStringLiteral("导出浮动表"), {}, DetailMemberColumns(),
        [&](const QString& list) {
            return QStringLiteral(" from TBLDETAIL") + UnitCondition(list) + KindCondition(spec) + handling;
        },
        QStringLiteral(", rpttype, pjid"), guard);
}

QString GenUploadFileHeader(const PackageSpec& spec, MemberOut& out)
{
    QString text = QStringLiteral("单位编码:") + spec.unit->UnitID().toString().trimmed() + QStringLiteral("\r\n") +
                   QStringLiteral("单位名称:") + spec.unit->UnitName().toString().trimmed() + QStringLiteral("\r\n");
    if (spec.kind == PackageKind::Upload) text += QStringLiteral("上报套表类型:") + KindsText(spec.rptType) + QStringLiteral("\r\n");
    if (QString e = out.Add(text); !e.isEmpty()) return e;
    return out.Close();
}

// A data member's guard: every row checked as the collection and the restore will check it and
// its fields as they would read them, a row at fault named for the clerk where the row stands.
struct DataGuard {
    MemberRowCheck check;
    TypedMemberLine typed;
    LineGuard Guard(const std::function<QString(const QVariantList& row)>& place, const QString& advice) const
    {
        const auto named = [place, advice](const QString& fault, const QVariantList& fields) {
            return fault.isEmpty() ? fault : place(fields) + fault + advice;
        };
        return {&typed,
                [this, named, read = QVariantList()](const QString& line, const QVariantList& fields) mutable {
                    ReadMemberRow(line, read);
                    QString fault = check(read);
                    if (fault.isEmpty()) fault = check.Uncarried(fields);
                    return named(fault, fields);
                },
                [this, named](const QVariantList& fields) { return named(check.WithoutGbkForm(fields), fields); },
                &check};
    }
};

}  // namespace

QString WritePackage(const PackageSpec& spec, const QString& path, const ExchangeProgress& progress)
{
    if (QString e = WhyNameTooLong(path); !e.isEmpty()) return e;
    QString error;
    // The archive is made beside the package under a short name of its own, whatever the length of
    // the package's name, and put in place when whole.
    const QString where = WhereWritten(path);
    const TempClaim beside(QFileInfo(where.isEmpty() ? path : where).absolutePath());
    if (!beside.IsValid()) return path + QStringLiteral(": ") + beside.ErrorString();
    const QString built = beside.Path(QStringLiteral(".part"));
    ArchiveStream archive(built);
    MemberOut unitOut(archive, kUnitMember, spec.byteLimit);
    // Every row is checked as the collection and the restore will check it: a package is written
    // only when they take it in, and a row an earlier version stored that breaks a rule is named
    // for the clerk to mend.
    QHash<QString, QString> units;
    // A quarter of the bar for each member a unit at a time, the last for the archive.
    const auto quarter = [&](int i) { return ExchangeProgress{progress.step, progress.bar.Part(i, i + 1, 4)}; };
    if (QString e = ExportUnit(spec, unitOut, quarter(0), units); !e.isEmpty()) return e;
    const bool upload = spec.kind == PackageKind::Upload;
    if (units.isEmpty())
        return QStringLiteral("单位") + spec.unit->UnitName().toString().trimmed() +
               QStringLiteral("及其下级没有填报单位，没有可以") + (upload ? QStringLiteral("上报") : QStringLiteral("备份")) +
               QStringLiteral("的数据");
    const QString kindCode = upload ? spec.rptType : QString();
    const QString advice = QStringLiteral("，请在数据录入中改正后再") + (upload ? QStringLiteral("上报") : QStringLiteral("备份"));
    // A province's guards hold its tens of thousands of unit codes in several sets, a tenth of a
    // second to make and as long to free: both off the windows' thread.
    struct Guards {
        std::unique_ptr<const MemberRowPlace> place;
        std::unique_ptr<const DataGuard> fix, detail;
    } guards;
    RunWhileRepainting([&] {
        const QSet<QString> codes(units.keyBegin(), units.keyEnd());
        guards.place = std::make_unique<const MemberRowPlace>(units, LineOnSheet);
        guards.fix = std::make_unique<const DataGuard>(DataGuard{MemberRowCheck(DeclarationTableRules(), codes, kindCode),
                                                                 TypedMemberLine(DeclarationTableRules(), codes, kindCode)});
        guards.detail = std::make_unique<const DataGuard>(DataGuard{MemberRowCheck(DetailTableRules(), codes, kindCode),
                                                                    TypedMemberLine(DetailTableRules(), codes, kindCode)});
    });
    const MemberRowPlace& place = *guards.place;
    MemberOut fixOut(archive, kFixMember, spec.byteLimit);
    if (QString e = ExportFix(spec, fixOut, quarter(1),
                              guards.fix->Guard([&](const QVariantList& row) { return place.Declaration(row); }, advice));
        !e.isEmpty())
        return e;
    MemberOut detailOut(archive, kFloatMember, spec.byteLimit);
    if (QString e = ExportFloat(spec, detailOut, quarter(2),
                                guards.detail->Guard([&](const QVariantList& row) { return place.Detail(row); }, advice));
        !e.isEmpty())
        return e;
    RunWhileRepainting([&] {
        guards = Guards{};
        units.clear();
    });
    ShowProgress(progress.step, upload ? QStringLiteral("创建上报数据头文件") : QStringLiteral("创建备份数据头文件"));
    MemberOut headOut(archive, kHeadMember, spec.byteLimit);
    if (QString e = GenUploadFileHeader(spec, headOut); !e.isEmpty()) return e;
    if (unitOut.Size() + fixOut.Size() + detailOut.Size() + headOut.Size() > spec.byteLimit)
        return TooLargeToSend(QStringLiteral("数据合计"), ByteSizeText(spec.byteLimit));

    ShowProgress(progress.step, QStringLiteral("压缩数据库文件"));
    // The last blocks still deflating and the flush of the package to the disk take a good part of
    // a second each for a province: files only, off the windows' thread.
    RunWhileRepainting([&] { error = archive.Write(built); });
    if (!error.isEmpty()) return error;
    QStringList stored;
    if (QString e = ArchiveMembers(built, stored); !e.isEmpty()) return e;
    if (stored != PackageMembers()) return path + QStringLiteral(": 压缩包内容不完整");
    TakePermissions(built, path);
    RunWhileRepainting([&] { error = PutInPlace(built, path); });
    if (!error.isEmpty()) return error;
    progress.bar.Fill();
    return QString();
}
