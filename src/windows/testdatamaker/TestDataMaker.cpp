#include "windows/testdatamaker/TestDataMaker.h"

#include "appcore/Messages.h"
#include "appui/FormHelpers.h"
#include "db/DBTable.h"
#include "db/SqlText.h"
#include "platform/MessageBox.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>

namespace {

const QString kBadInput = QStringLiteral("条件有错");

// A box's text as the whole number it stands for: numeric, a half to the even neighbour, within
// 32 bits; none otherwise.
std::optional<qint64> WholeNumber(const QString& text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    const double r = std::nearbyint(v);
    if (r < std::numeric_limits<qint32>::min() || r > std::numeric_limits<qint32>::max()) return std::nullopt;
    return qint64(r);
}

// count(*) of a query; -1 when the gateway refused it (and said so).
qint64 Count(const QString& sql)
{
    RecordsetPtr rs;
    if (!gDBTable.ExecQuery(sql, rs, 3) || rs->Eof()) return -1;
    return rs->Fields(0).Value().toLongLong();
}

}  // namespace

QString TestDataMaker::NewUnitCode(qint64 s, const QString& templateCode)
{
    const QString digits = QString::number(std::llabs(s)).rightJustified(6, QLatin1Char('0'));
    return (s < 0 ? QStringLiteral("-") : QString()) + digits + templateCode.right(9) + QLatin1Char('0');
}

QStringList TestDataMaker::CopyStatements(const QString& templateCode, const QString& target, bool withUnitRow)
{
    const QString from = SqlQuote(templateCode), to = SqlQuote(target);
    QStringList sql;
    if (withUnitRow)
        sql << QStringLiteral("insert into tblunit select ") + to + QLatin1Char(',') + to +
                   QStringLiteral(",UnitType,Grade,FatherID,UNITFLAG,XCHECKFLAG,SCHECKFLAG from tblunit where unitid=") + from;
    sql << QStringLiteral("insert into tblasde select ") + to +
               QStringLiteral(",RPTTYPE,PJPOS,BOOKVALUE,CHKINCREASE,CHKREDUCE,UNITARDDPL,UNITWAITDPL,DEPTARDDPL,DEPTWAITDPL,"
                              "REQDPL,VERDPL from tblasde where unitid=") +
               from;
    sql << QStringLiteral("insert into tbldetail  select PJID ,") + to +
               QStringLiteral(",RPTTYPE,PJNAME,DPMONEY,PALTYPE,ASSETSTYPE,ASSETSTYPENAME,EVIDENCEID,EVIDENCECNT,PMEMO,DPLTYPE "
                              "from tbldetail where unitid=") +
               from;
    return sql;
}

void TestDataMaker::PickUnit()
{
    if (hooks_.pickUnit) templateUnit = hooks_.pickUnit();
}

// The reporting units other than the template; false when the gateway refused the query.
bool TestDataMaker::Targets(const QString& templateCode, QStringList& targets)
{
    RecordsetPtr rs;
    if (!gDBTable.ExecQuery(QStringLiteral("select unitid from tblunit where unittype='0' and unitid<>") + SqlQuote(templateCode),
                            rs, 3))
        return false;
    for (; !rs->Eof(); rs->MoveNext()) targets << gDBTable.GetFieldValue(rs->Fields(0), QStringLiteral("Y")).toString();
    return true;
}

void TestDataMaker::Run()
{
    const auto refuse = [this](Box box) {
        ShowMsg(kBadInput, kMsgKindError);
        if (hooks_.focus) hooks_.focus(box);
    };
    const QString code = templateUnit.trimmed();
    if (code.isEmpty()) return refuse(Box::TemplateUnit);
    // The new units are numbered first..last; the copies go to them or to the listed units.
    qint64 firstNumber = 0, units = 0;
    QStringList targets;
    if (createUnits) {
        const std::optional<qint64> start = WholeNumber(first);
        if (!start) return refuse(Box::First);
        const std::optional<qint64> howMany = WholeNumber(count);
        if (!howMany) return refuse(Box::Count);
        if (*start + *howMany - 1 > std::numeric_limits<qint32>::max()) return refuse(Box::Count);
        firstNumber = *start;
        units = std::max<qint64>(0, *howMany);
    } else if (Targets(code, targets)) {
        units = targets.size();
    } else {
        return;
    }
    const auto target = [&](qint64 i) { return createUnits ? NewUnitCode(firstNumber + i, code) : targets[i]; };

    BusyPointer busy;
    const QString from = SqlQuote(code);
    const qint64 unitRow = createUnits ? Count(QStringLiteral("select count(*) from tblunit where unitid=") + from) : 0;
    const qint64 asde = Count(QStringLiteral("select count(*) from tblasde where unitid=") + from);
    const qint64 detail = Count(QStringLiteral("select count(*) from tbldetail where unitid=") + from);
    if (unitRow < 0 || asde < 0 || detail < 0) return;
    const qint64 rows = (unitRow + asde + detail) * units;
    if (rows > 0 && ShowMsg(QStringLiteral("将为") + QString::number(units) + QStringLiteral("个单位写入") +
                                QString::number(rows) + QStringLiteral("行测试数据，是否继续？"),
                            kMsgKindYesNo) != kAnswerYes)
        return;

    QString failure, why;
    const auto copy = [&] {
        for (qint64 i = 0; i < units; ++i)
            for (const QString& sql : CopyStatements(code, target(i), createUnits))
                if (!ExecLogged(QStringLiteral("[生成测试数据]:"), sql)) {
                    failure = gDBTable.LastUpdateReason();
                    return false;
                }
        return true;
    };
    const bool written = rows == 0 || RunInTransaction(copy, &why);
    if (failure.isEmpty()) failure = why;
    if (written)
        ShowMsg(QStringLiteral("插入完成，共写入") + QString::number(rows) + QStringLiteral("行"), kMsgKindInfo);
    else
        ShowMsg(QStringLiteral("插入失败，没有写入任何数据：") + failure, kMsgKindError);
}
