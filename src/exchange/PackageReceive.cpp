// Opening a received package (its header and unit list) and the checks of its units against
// TBLUNIT; the load of its rows is PackageLoad.cpp.
#include "exchange/PackageReceive.h"

#include "db/DBTable.h"
#include "db/Dialect.h"
#include "db/SqlText.h"
#include "exchange/ZipArchive.h"
#include "platform/ProgressText.h"
#include "units/UnitTree.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <memory>

namespace {

QString Member(const QString& scratch, const QString& name) { return scratch + QLatin1Char('/') + name; }

bool IsDataMember(const QString& name) { return name == kFixMember || name == kFloatMember; }

// Whether the unit lies below ancestor in TBLUNIT (codes compared as the database does).
bool LiesBelow(const UnitParents& parents, const QString& code, const QString& ancestor)
{
    const QStringList codes = parents.Chain(code).split(QLatin1Char(','), Qt::SkipEmptyParts);
    return std::any_of(codes.begin(), codes.end(), [&](const QString& c) { return SameCode(c, ancestor); });
}

QString UnitText(const QString& code, const QString& name) { return code + QStringLiteral("（") + name + QStringLiteral("）"); }

// TBLUNIT read once for the checks of a package's units; false, with the reason, when it cannot be.
bool ReadParents(UnitParents& parents, QString& error)
{
    if (parents.Read(error)) return true;
    error = QStringLiteral("无法查询单位：") + error;
    return false;
}

// The SHA-256 of the file in hex, read off the windows' thread; empty when it cannot be read.
QString FileChecksum(const QString& path)
{
    QByteArray digest;
    RunWhileRepainting([&] {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return;
        QCryptographicHash hash(QCryptographicHash::Sha256);
        if (hash.addData(&file)) digest = hash.result();
    });
    return QString::fromLatin1(digest.toHex());
}

}  // namespace

bool KindCodeOf(const QString& kinds, QString& code)
{
    if (kinds == QStringLiteral("行政,事业")) code.clear();
    else if (kinds == QStringLiteral("行政")) code = QStringLiteral("0");
    else if (kinds == QStringLiteral("事业")) code = QStringLiteral("1");
    else return false;
    return true;
}

void ClearScratch(const QString& scratch)
{
    if (scratch.isEmpty()) return;  // QDir would take the working folder
    // Whatever a package brought: links are removed, never followed. A province's members are a
    // gigabyte or more, whose removal the disk takes a while over: files only, off the windows' thread.
    RunWhileRepainting([&] {
        for (const QFileInfo& entry :
             QDir(scratch).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
            if (entry.isDir() && !entry.isSymLink()) QDir(entry.filePath()).removeRecursively();
            else QFile::remove(entry.filePath());
        }
    });
}

QString ReadReceivedPackage(const QString& package, const QString& scratch, PackageKind kind, ReceivedPackage& out,
                            ReadFault* fault, qint64 byteLimit)
{
    out = ReceivedPackage{};
    out.kind = kind;
    const auto refuse = [&](ReadFault f, const QString& reason) {
        if (fault) *fault = f;
        return reason;
    };
    if (fault) *fault = ReadFault::None;
    if (!QDir().mkpath(scratch) || !QFileInfo(scratch).isWritable())
        return refuse(ReadFault::Local, QStringLiteral("临时文件夹") + scratch + QStringLiteral("不能建立或写入"));
    ClearScratch(scratch);
    // Only the known members: nothing else of the archive reaches the disk. The data members come
    // after the checks, extracted while the caller goes on.
    UnzipFault unzip = UnzipFault::None;
    std::vector<WantedMember> members, data;
    for (const QString& name : PackageMembers()) {
        members.push_back(BoundedMember(name));
        if (IsDataMember(name)) data.push_back(members.back());
        members.back().later = IsDataMember(name);
    }
    if (QString e = UnzipFiles(package, scratch, members, &unzip, byteLimit); !e.isEmpty())
        return refuse(unzip == UnzipFault::Local ? ReadFault::Local : ReadFault::Package, e);
    QStringList names;
    QList<qint64> sizes;
    if (QString e = ArchiveMembers(package, names, &sizes); !e.isEmpty()) return refuse(ReadFault::Package, e);
    for (qsizetype i = 0; i < names.size(); ++i) out.memberBytes.insert(names[i], sizes[i]);
    for (const QString& name : {kHeadMember, kUnitMember, kFixMember, kFloatMember})
        if (IsDataMember(name) ? !names.contains(name) : !QFileInfo::exists(Member(scratch, name)))
            return refuse(ReadFault::MissingMember, QStringLiteral("文件缺失") + name);

    if (QString e = ReadPackageHeader(Member(scratch, kHeadMember), out.header); !e.isEmpty())
        return refuse(ReadFault::Package, e);
    const int headerLines = kind == PackageKind::Upload ? 3 : 2;
    if (out.header.lineCount != headerLines || out.header.unitId.isEmpty())
        return refuse(ReadFault::Package, QStringLiteral("文件头不完整"));
    if (kind == PackageKind::Upload && !KindCodeOf(out.header.kinds, out.kindCode))
        return refuse(ReadFault::Package, QStringLiteral("套表类型不合法：") + out.header.kinds);

    // TBLUNIT once for every check of the units. A package cannot list more units than this
    // database knows, whatever the member's size.
    if (QString e; !ReadParents(out.parents, e)) return refuse(ReadFault::Local, e);
    if (QString e = ReadUnitMember(Member(scratch, kUnitMember), out.units, size_t(out.parents.Rows()));
        !e.isEmpty())
        return refuse(ReadFault::Package, e);
    if (out.units.empty()) return refuse(ReadFault::Package, QStringLiteral("单位文件没有单位"));
    for (const auto& unit : out.units)
        if (unit.first.isEmpty()) return refuse(ReadFault::Package, QStringLiteral("单位文件有空的单位编码"));
    out.dataMembers = std::make_shared<MemberExtraction>(package, scratch, std::move(data), byteLimit);
    out.file = QFileInfo(package).fileName();
    out.checksum = FileChecksum(package);
    if (out.checksum.isEmpty())
        return refuse(ReadFault::Local, QStringLiteral("文件") + package + QStringLiteral("不能读取"));
    return QString();
}

QStringList MissingUnits(const ReceivedPackage& package)
{
    QStringList names;
    for (const auto& [code, name] : package.units)
        if (!package.parents.Has(code)) names << name;
    return names;
}

QString CheckPackageOwner(const ReceivedPackage& package, const QString& currentUnit)
{
    const UnitParents& parents = package.parents;
    if (package.kind == PackageKind::Backup) {
        for (const auto& [code, name] : package.units) {
            RepaintWhenDue();
            if (!parents.Has(code))
                return QStringLiteral("单位") + UnitText(code, name) + QStringLiteral("在Quorvel系统中不存在");
            if (!SameCode(code, currentUnit) && !LiesBelow(parents, code, currentUnit))
                return QStringLiteral("单位") + UnitText(code, name) + QStringLiteral("不是当前单位") + currentUnit +
                       QStringLiteral("或其下级单位");
        }
        return QString();
    }
    const QString sender = package.header.unitId;
    const QString sent = QStringLiteral("上报单位") + UnitText(sender, package.header.unitName);
    if (std::none_of(package.units.begin(), package.units.end(), [&](const auto& u) { return SameCode(u.first, sender); }))
        return sent + QStringLiteral("不在文件所列的单位中");
    if (!LiesBelow(parents, sender, currentUnit))
        return sent + QStringLiteral("不是当前单位") + currentUnit + QStringLiteral("的下级单位");
    for (const auto& [code, name] : package.units) {
        RepaintWhenDue();  // a province's tens of thousands of units
        if (!SameCode(code, sender) && !LiesBelow(parents, code, sender))
            return QStringLiteral("单位") + UnitText(code, name) + QStringLiteral("不是上报单位") + sender +
                   QStringLiteral("或其下级单位");
    }
    return QString();
}
