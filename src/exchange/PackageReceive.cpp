#include "exchange/PackageReceive.h"

#include "appcore/Globals.h"
#include "db/DBTable.h"
#include "db/SqlText.h"
#include "exchange/BulkImport.h"
#include "exchange/ZipArchive.h"
#include "units/UnitTree.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace {

QString Member(const QString& scratch, const QString& name) { return scratch + QLatin1Char('/') + name; }

// Checks the rows of a data member: the right number of fields, a listed unit, an allowed kind.
QString CheckRows(const QString& file, const QString& name, int columns, int unitColumn, const QSet<QString>& units,
                  const QString& kindCode, int& count)
{
    std::vector<QVariantList> rows;
    if (QString e = ReadMemberRows(file, rows); !e.isEmpty()) return name + QStringLiteral("无法读取：") + e;
    for (size_t i = 0; i < rows.size(); ++i) {
        const QVariantList& row = rows[i];
        const QString where = name + QStringLiteral("第") + QString::number(i + 1) + QStringLiteral("行");
        if (row.size() != columns) return where + QStringLiteral("的字段数不对");
        if (!units.contains(row[unitColumn].toString().trimmed())) return where + QStringLiteral("不属于上报文件所列的单位");
        if (!kindCode.isEmpty() && row[unitColumn + 1].toString().trimmed() != kindCode)
            return where + QStringLiteral("不属于上报的套表类型");
    }
    count = int(rows.size());
    return QString();
}

bool Update(const QString& sql, QString& error)
{
    if (gDBTable.ExecUpdate(sql)) return true;
    error = gDBTable.LastUpdateError();
    if (error.isEmpty()) error = QStringLiteral("数据库拒绝了更新");
    return false;
}

QString ImportMember(const QString& file, const QString& table)
{
    const ImportResult r = ImportDataFromTxt(file, table);
    if (!r.error.isEmpty()) return r.error;
    if (!r.refused.isEmpty()) return r.refused.join(QStringLiteral("\r\n"));
    return QString();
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
    for (const QString& name : PackageMembers()) QFile::remove(Member(scratch, name));
}

QString ReadReceivedPackage(const QString& package, const QString& scratch, PackageKind kind, ReceivedPackage& out)
{
    out = ReceivedPackage{};
    out.kind = kind;
    if (!QDir().mkpath(scratch)) return QStringLiteral("无法建立临时文件夹") + scratch;
    ClearScratch(scratch);
    if (QString e = UnzipFile(package, scratch, QString()); !e.isEmpty()) return e;
    for (const QString& name : PackageMembers())
        if (!QFileInfo::exists(Member(scratch, name))) return QStringLiteral("文件缺失") + name;

    if (QString e = ReadPackageHeader(Member(scratch, kHeadMember), out.header); !e.isEmpty()) return e;
    const int headerLines = kind == PackageKind::Upload ? 3 : 2;
    if (out.header.lines.size() != headerLines || out.header.unitId.trimmed().isEmpty())
        return QStringLiteral("文件头不完整");
    if (kind == PackageKind::Upload && !KindCodeOf(out.header.kinds, out.kindCode))
        return QStringLiteral("套表类型不合法：") + out.header.kinds;

    if (QString e = ReadUnitMember(Member(scratch, kUnitMember), out.units); !e.isEmpty()) return e;
    if (out.units.empty()) return QStringLiteral("单位文件没有单位");
    QSet<QString> codes;
    for (const auto& [code, name] : out.units) {
        if (code.isEmpty()) return QStringLiteral("单位文件有空的单位编码");
        codes.insert(code);
    }
    if (QString e = CheckRows(Member(scratch, kFixMember), kFixMember, int(DeclarationColumns().size()), 0, codes,
                              out.kindCode, out.fixRows);
        !e.isEmpty())
        return e;
    return CheckRows(Member(scratch, kFloatMember), kFloatMember, int(DetailColumns().size()), 1, codes, out.kindCode,
                     out.floatRows);
}

bool MissingUnits(const ReceivedPackage& package, QStringList& names, QString& error)
{
    names.clear();
    for (const auto& [code, name] : package.units) {
        RecordsetPtr rs;
        if (!gDBTable.ExecQuery(QStringLiteral("select unitid from tblunit where unitid=") + SqlQuote(code), rs, 3)) {
            error = QStringLiteral("无法查询单位") + code + QStringLiteral("：") + gErrMsg;
            return false;
        }
        if (rs->Eof()) names << name;
    }
    return true;
}

bool CollectedBefore(const QString& code, bool& collected, QString& error)
{
    RecordsetPtr rs;
    if (!gDBTable.ExecQuery(QStringLiteral("select unitflag from tblunit where unitid=") + SqlQuote(code), rs, 3)) {
        error = QStringLiteral("无法查询单位") + code + QStringLiteral("：") + gErrMsg;
        return false;
    }
    collected = !rs->Eof() && rs->Fields(0).Value().toInt() == 1;
    return true;
}

QString LoadReceivedPackage(const ReceivedPackage& package, const QString& scratch, const QString& currentUnit,
                            const ProgressText& step)
{
    const bool upload = package.kind == PackageKind::Upload;
    const QString kindCondition = package.kindCode.isEmpty() ? QString() : QStringLiteral(" and rpttype=") + package.kindCode;
    QStringList flags;
    if (package.kindCode != QStringLiteral("1")) flags << QStringLiteral("XCheckFlag");
    if (package.kindCode != QStringLiteral("0")) flags << QStringLiteral("SCheckFlag");
    QString error;
    const bool ok = RunInTransaction([&] {
        for (const auto& [code, name] : package.units) {
            if (upload && code != currentUnit &&
                !Update(QStringLiteral("update tblunit set Unitflag=1 where unitid=") + SqlQuote(code), error))
                return false;
            for (const QString& table : {QStringLiteral("TBLASDE"), QStringLiteral("TBLDETAIL")})
                if (!Update(QStringLiteral("delete from ") + table + QStringLiteral(" where unitid=") + SqlQuote(code) + kindCondition,
                            error))
                    return false;
        }
        ShowProgress(step, QStringLiteral("导入固定表"));
        if (error = ImportMember(Member(scratch, kFixMember), QStringLiteral("tblasde")); !error.isEmpty()) return false;
        ShowProgress(step, QStringLiteral("导入浮动表"));
        if (error = ImportMember(Member(scratch, kFloatMember), QStringLiteral("tbldetail")); !error.isEmpty()) return false;
        if (!upload) return true;
        AncestorChain chain;
        searchFather(package.header.unitId.trimmed(), chain);
        for (const QString& code : chain.split(QLatin1Char(','), Qt::SkipEmptyParts))
            for (const QString& flag : flags)
                if (!Update(QStringLiteral("update TBLunit set ") + flag + QStringLiteral(" = 0 where UnitId = ") + SqlQuote(code),
                            error))
                    return false;
        return true;
    });
    if (ok) return QString();
    return error.isEmpty() ? QStringLiteral("数据库事务未能完成") : error;
}
