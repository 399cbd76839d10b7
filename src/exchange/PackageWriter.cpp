#include "exchange/PackageWriter.h"

#include "appcore/Globals.h"
#include "db/DBTable.h"
#include "db/Entity.h"
#include "db/SqlText.h"
#include "exchange/ZipArchive.h"
#include "platform/AnsiText.h"
#include "platform/FileProblem.h"
#include "platform/RuntimeError.h"
#include "platform/TempFiles.h"
#include "units/NewUnit.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <QFileInfo>
#include <QDir>

namespace {

const QStringList kUploadUnitColumns{QStringLiteral("UNITID"),   QStringLiteral("UNITNAME"),  QStringLiteral("UNITTYPE"),
                                     QStringLiteral("GRADE"),    QStringLiteral("FATHERID"),  QStringLiteral("UNITFLAG"),
                                     QStringLiteral("XCHECKFLAG"), QStringLiteral("SCHECKFLAG")};

QStringList BackupUnitColumns() { return kUploadUnitColumns.mid(0, 6); }

QVariant IntField(qint32 value) { return value == kUnsetInt32 ? QVariant() : QVariant(value); }

// Why the members cannot travel: what no reader takes is not written.
QString TooLargeToSend(const QString& what)
{
    return what + QStringLiteral("超过") + ByteSizeText(PackageByteLimit()) +
           QStringLiteral("，接收时不能解压，文件没有写入");
}

// A member file written as its lines come: each line is turned into GBK once and the bytes go to
// the file in large blocks, so a package of any size needs little memory. It stops at the bound
// that the readers keep.
class MemberFile {
public:
    explicit MemberFile(const QString& file) : file_(file) {}
    QString Open()
    {
        return file_.open(QIODevice::WriteOnly | QIODevice::Truncate) ? QString() : Failure();
    }
    // The empty text, else why the line cannot be written.
    QString Add(const QString& line)
    {
        if (!encoder_.Append(line, bytes_)) return NotAnsiLine(line);
        return bytes_.size() >= kBlock ? Flush() : QString();
    }
    QString Close()
    {
        if (QString e = Flush(); !e.isEmpty()) return e;
        return file_.flush() ? QString() : Failure();
    }

private:
    static constexpr qsizetype kBlock = 1 << 20;
    QString Flush()
    {
        if ((written_ += bytes_.size()) > PackageByteLimit())
            return TooLargeToSend(QFileInfo(file_.fileName()).fileName());
        if (file_.write(bytes_) != bytes_.size()) return Failure();
        bytes_.clear();
        return QString();
    }
    QString Failure() const { return file_.fileName() + QStringLiteral(": ") + file_.errorString(); }

    QFile file_;
    qint64 written_ = 0;
    AnsiEncoder encoder_;
    QByteArray bytes_;
};

// What the rows of a data member must be, and how a row at fault is named to the clerk.
struct RowGuard {
    MemberRowCheck check;
    std::function<QString(const QVariantList& row)> place;
    QString advice;
};

// Appends one line per row of the query for each unit of the spec, stepping the bar per unit.
// With a guard each line is read back as a reader reads it and checked as a reader checks it.
QString WriteRows(const PackageSpec& spec, const QString& file, const ExchangeProgress& progress, const QString& step,
                  const QString& head, const QStringList& columns, const std::function<QString(const QString&)>& select,
                  const RowGuard* guard = nullptr)
{
    ShowProgress(progress.step, step);
    const int total = int(spec.units.size());
    auto bar = [&](int value) {
        if (progress.bar) progress.bar(value, total);
    };
    bar(0);
    MemberFile out(file);
    if (QString e = out.Open(); !e.isEmpty()) return e;
    if (!head.isEmpty())
        if (QString e = out.Add(head); !e.isEmpty()) return e;
    QString line;
    QVariantList read;
    for (int i = 0; i < total; ++i) {
        DBCursor rows;
        const QString sql = QStringLiteral("select ") + columns.join(QLatin1Char(',')) + select(spec.units[size_t(i)][0]);
        if (!gDBTable.ExecQueryRows(sql, rows)) return step + QStringLiteral("失败：") + gErrMsg;
        try {
            while (rows.Next()) {
                line.resize(0);  // keeps its capacity for the next line
                for (int c = 0; c < columns.size(); ++c)
                    AddMemberField(line, guard ? guard->check.Field(c, rows.Value(c)) : rows.Value(c));
                EndMemberLine(line);
                if (QString e = out.Add(line); !e.isEmpty()) return e;
                if (!guard) continue;
                ReadMemberRow(line, read);
                if (QString fault = guard->check(read); !fault.isEmpty())
                    return guard->place(read) + fault + guard->advice;
            }
        } catch (const RuntimeError& e) {
            return step + QStringLiteral("失败：") + e.Description();
        }
        bar(i + 1);
    }
    bar(0);
    return out.Close();
}

QString WriteMember(const QString& file, const QString& text)
{
    MemberFile out(file);
    if (QString e = out.Open(); !e.isEmpty()) return e;
    if (QString e = out.Add(text); !e.isEmpty()) return e;
    return out.Close();
}

QString UnitCondition(const QString& code) { return QStringLiteral(" where unitid= ") + SqlQuote(code); }

QString KindCondition(const PackageSpec& spec)
{
    return spec.kind == PackageKind::Upload && !spec.rptType.isEmpty() ? QStringLiteral(" and RPTTYPE= ") + spec.rptType
                                                                        : QString();
}

// The units the unit member lists, read back as a reader reads them: code and name.
QString ListedUnits(const QString& file, QHash<QString, QString>& units)
{
    std::vector<std::pair<QString, QString>> listed;
    if (QString e = ReadUnitMember(file, listed); !e.isEmpty()) return e;
    for (const auto& [code, name] : listed) units.insert(code, name);
    return QString();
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

QString ExportUnit(const PackageSpec& spec, const QString& file, const ExchangeProgress& progress)
{
    const bool upload = spec.kind == PackageKind::Upload;
    QString head;
    if (upload && spec.unit->UnitType().toString() == QLatin1String("1")) {
        const CNewUnit& u = *spec.unit;
        head = MemberLine({u.UnitID(), u.UnitName(), u.UnitType(), IntField(u.Grade()), u.FatherID(),
                           IntField(u.UnitFlag()), IntField(u.XCheckFlag()), IntField(u.SCheckFlag())});
    }
    return WriteRows(spec, file, progress, QStringLiteral("导出单位表"), head,
                     upload ? kUploadUnitColumns : BackupUnitColumns(),
                     [](const QString& code) { return QStringLiteral(" from tblunit") + UnitCondition(code); });
}

namespace {

QString ExportFix(const PackageSpec& spec, const QString& file, const ExchangeProgress& progress, const RowGuard* guard)
{
    return WriteRows(
        spec, file, progress, QStringLiteral("导出固定表"), QString(), DeclarationMemberColumns(),
        [&](const QString& code) { return QStringLiteral(" from TBLASDE") + UnitCondition(code) + KindCondition(spec); },
        guard);
}

QString ExportFloat(const PackageSpec& spec, const QString& file, const ExchangeProgress& progress,
                    const RowGuard* guard)
{
    const QString handling = spec.kind == PackageKind::Upload && !spec.handlingList.isEmpty()
                                 ? QStringLiteral(" and dpltype in (") + spec.handlingList + QLatin1Char(')')
                                 : QString();
    return WriteRows(
        spec, file, progress, QStringLiteral("导出浮动表"), QString(), DetailMemberColumns(),
        [&](const QString& code) {
            return QStringLiteral(" from TBLDETAIL") + UnitCondition(code) + KindCondition(spec) + handling;
        },
        guard);
}

}  // namespace

QString GenUploadFileHeader(const PackageSpec& spec, const QString& file)
{
    QString text = QStringLiteral("单位编码:") + spec.unit->UnitID().toString().trimmed() + QStringLiteral("\r\n") +
                   QStringLiteral("单位名称:") + spec.unit->UnitName().toString().trimmed() + QStringLiteral("\r\n");
    if (spec.kind == PackageKind::Upload) text += QStringLiteral("上报套表类型:") + KindsText(spec.rptType) + QStringLiteral("\r\n");
    return WriteMember(file, text);
}

QString WritePackage(const PackageSpec& spec, const QString& path, const ExchangeProgress& progress)
{
    if (QString e = WhyNameTooLong(path); !e.isEmpty()) return e;
    QString error;
    const QString run = ScratchFolder(&error);
    if (run.isEmpty()) return error;
    const TempClaim scratch(run);
    if (!scratch.IsValid()) return scratch.ErrorString();
    if (!QDir().mkdir(scratch.Path(QString())))
        return QStringLiteral("不能建立临时文件夹“") + scratch.Path(QString()) + QStringLiteral("”");
    QStringList members;
    for (const QString& name : PackageMembers()) members << scratch.Path(QLatin1Char('/') + name);

    if (QString e = ExportUnit(spec, members[0], progress); !e.isEmpty()) return e;
    // Every row is checked as the collection and the restore will check it: a package is written
    // only when they take it in, and a row an earlier version stored that breaks a rule is named
    // for the clerk to mend.
    QHash<QString, QString> units;
    if (QString e = ListedUnits(members[0], units); !e.isEmpty()) return e;
    const bool upload = spec.kind == PackageKind::Upload;
    if (units.isEmpty())
        return QStringLiteral("单位") + spec.unit->UnitName().toString().trimmed() +
               QStringLiteral("及其下级没有填报单位，没有可以") + (upload ? QStringLiteral("上报") : QStringLiteral("备份")) +
               QStringLiteral("的数据");
    const QSet<QString> codes(units.keyBegin(), units.keyEnd());
    const QString kindCode = upload ? spec.rptType : QString();
    const QString advice = QStringLiteral("，请在数据录入中改正后再") + (upload ? QStringLiteral("上报") : QStringLiteral("备份"));
    const MemberRowPlace place(units, LineOnSheet);
    const RowGuard fix{MemberRowCheck(DeclarationTableRules(), codes, kindCode),
                       [&](const QVariantList& row) { return place.Declaration(row); }, advice};
    const RowGuard detail{MemberRowCheck(DetailTableRules(), codes, kindCode),
                          [&](const QVariantList& row) { return place.Detail(row); }, advice};
    if (QString e = ExportFix(spec, members[1], progress, &fix); !e.isEmpty()) return e;
    if (QString e = ExportFloat(spec, members[2], progress, &detail); !e.isEmpty()) return e;
    ShowProgress(progress.step, upload ? QStringLiteral("创建上报数据头文件") : QStringLiteral("创建备份数据头文件"));
    if (QString e = GenUploadFileHeader(spec, members[3]); !e.isEmpty()) return e;
    qint64 total = 0;
    for (const QString& member : members) total += QFileInfo(member).size();
    if (total > PackageByteLimit()) return TooLargeToSend(QStringLiteral("数据合计"));

    ShowProgress(progress.step, QStringLiteral("压缩数据库文件"));
    // Beside the package under a short name of its own, whatever the length of the package's name.
    const TempClaim beside(QFileInfo(path).absolutePath());
    if (!beside.IsValid()) return path + QStringLiteral(": ") + beside.ErrorString();
    const QString built = beside.Path(QStringLiteral(".part"));
    if (QString e = ArchiveFiles(members, built, true); !e.isEmpty()) return e;
    QStringList stored;
    if (QString e = ArchiveMembers(built, stored); !e.isEmpty()) return e;
    if (stored != PackageMembers()) return path + QStringLiteral(": 压缩包内容不完整");
    TakePermissions(built, path);
    return PutInPlace(built, path);
}
