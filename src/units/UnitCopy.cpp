/*
 * Writes a template unit's rows under other codes with insert-select statements, so the rows
 * themselves never pass through the program. CopyUnit takes each target code from the caller's
 * function and runs the list from CopyStatements for it, all inside one transaction. The other
 * functions only read or compute: they build a code, list reporting units and count what one copy
 * would write.
 */
#include "units/UnitCopy.h"

#include "appcore/ErrorTrap.h"
#include "db/DBTable.h"
#include "db/SqlText.h"
#include "units/NewUnit.h"

#include <cstdlib>

namespace {

// count(*) of a query; -1 when the gateway refused it (and said so).
qint64 Count(const QString& sql)
{
    RecordsetPtr rs;
    if (!gDBTable.ExecQuery(sql, rs, 3) || rs->Eof()) return -1;
    return rs->Fields(0).Value().toLongLong();
}

// The statements that copy the template unit, in the order they run: its unit row (only with
// withUnitRow), its declaration rows and its detail rows, into the target.
QStringList CopyStatements(const QString& templateCode, const QString& target, bool withUnitRow)
{
    const QString from = SqlQuote(templateCode), to = SqlQuote(target);
    QStringList sql;
    // The new code goes in twice, as the unit's code and as its name. None of these inserts names
    // its target columns, so each select must keep to its table's column order.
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

}  // namespace

QString CopiedUnitCode(qint64 s, const QString& templateCode)
{
    // The number is padded but not cut: 42 with template 1234567890123 gives 0000425678901230,
    // while 1234567 keeps its seven digits and lengthens the code. The sign goes on after the
    // padding, so -42 starts with -000042.
    const QString digits = QString::number(std::llabs(s)).rightJustified(6, QLatin1Char('0'));
    return (s < 0 ? QStringLiteral("-") : QString()) + digits + templateCode.right(9) + QLatin1Char('0');
}

bool ReportingUnitsBut(const QString& templateCode, QStringList& units)
{
    RecordsetPtr rs;
    if (!gDBTable.ExecQuery(QStringLiteral("select unitid from tblunit where unittype='0' and unitid<>") + SqlQuote(templateCode),
                            rs, 3))
        return false;
    for (; !rs->Eof(); rs->MoveNext()) units << gDBTable.GetFieldValue(rs->Fields(0), QStringLiteral("Y")).toString();
    return true;
}

qint64 UnitCopyRows(const QString& templateCode, bool withUnitRow)
{
    const QString from = SqlQuote(templateCode);
    const qint64 unitRow = withUnitRow ? Count(QStringLiteral("select count(*) from tblunit where unitid=") + from) : 0;
    const qint64 asde = Count(QStringLiteral("select count(*) from tblasde where unitid=") + from);
    const qint64 detail = Count(QStringLiteral("select count(*) from tbldetail where unitid=") + from);
    // Tested one by one, since a -1 added into the sum would pass for a slightly smaller count.
    if (unitRow < 0 || asde < 0 || detail < 0) return -1;
    return unitRow + asde + detail;
}

bool CopyUnit(const QString& templateCode, qint64 copies, const std::function<QString(qint64)>& target,
              bool withUnitRow, const QString& tag, QString& why)
{
    // The copy below calls target again for the same indexes, so it must give the same code each
    // time.
    if (withUnitRow)
        for (qint64 i = 0; i < copies; ++i) {
            why = NewUnitCodeFault(target(i));
            if (!why.isEmpty()) return false;
        }
    QString failure;
    const auto copy = [&] {
        for (qint64 i = 0; i < copies; ++i)
            for (const QString& sql : CopyStatements(templateCode, target(i), withUnitRow))
                if (!ExecLogged(tag, sql)) {
                    failure = gDBTable.LastUpdateReason();
                    return false;
                }
        return true;
    };
    if (RunInTransaction(copy, &why)) return true;
    // The refused statement's own reason wins; when it is empty, why keeps what RunInTransaction
    // put there.
    if (!failure.isEmpty()) why = failure;
    return false;
}
