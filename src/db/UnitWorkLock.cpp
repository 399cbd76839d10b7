#include "db/UnitWorkLock.h"

#include "db/DBTable.h"
#include "db/SqlText.h"

#include <algorithm>

namespace {

// The first key of the program's advisory locks ("QVL"), so that they meet no other program's on
// the same server; the second is the hash of the unit's code.
const QString kLockClass = QStringLiteral("5330508");

QString PgUnitKey(const QString& unitId)
{
    return kLockClass + QStringLiteral(", hashtext(") + SqlQuote(unitId) + QLatin1Char(')');
}

// Who holds the unit's lock on PostgreSQL: "用户“clerk”（地址10.0.0.5）", or empty when nobody
// does any more. The server keeps the second key as an unsigned number. A clerk's role sees where
// another role's session comes from only with the right to read every session's statistics; without
// it the server gives no port, and the holder is named without a place.
QString PgHolder(const QString& unitId)
{
    RecordsetPtr rs;
    const QString sql = QStringLiteral(
                            "select a.usename, coalesce(host(a.client_addr), ''), case when a.client_port is null then 1 else 0 end "
                            "from pg_locks l join "
                            "pg_stat_activity a on a.pid = l.pid where l.locktype = 'advisory' and l.granted and "
                            "l.objsubid = 2 and l.classid = ") +
                        kLockClass + QStringLiteral(" and l.objid::int8 = (hashtext(") + SqlQuote(unitId) +
                        QStringLiteral(")::int8 & 4294967295)");
    if (!gDBTable.ExecQuery(sql, rs, 3) || rs->Eof()) return QString();
    const QString address = rs->Fields(1).Value().toString();
    const QString user = QStringLiteral("用户“") + rs->Fields(0).Value().toString() + QStringLiteral("”");
    if (rs->Fields(2).Value().toInt() == 1) return user;
    return user + QStringLiteral("（") + (address.isEmpty() ? QStringLiteral("本机") : QStringLiteral("地址") + address) +
           QStringLiteral("）");
}

QString LockOne(const Dialect& dialect, const QString& unitId)
{
    if (dialect.unitLock != Dialect::UnitLock::Advisory) {
        if (gDBTable.ExecUpdate(UnitWorkLockSql(dialect, unitId))) return QString();
        return QStringLiteral("不能锁定单位") + unitId + QStringLiteral("：") + gDBTable.LastUpdateReason();
    }
    // Tried first without waiting, so that a clerk who must wait can be told for whom.
    RecordsetPtr tried;
    if (!gDBTable.ExecQuery(QStringLiteral("select pg_try_advisory_xact_lock(") + PgUnitKey(unitId) + QLatin1Char(')'),
                            tried, 3))
        return QStringLiteral("不能锁定单位") + unitId + QStringLiteral("：") + gDBTable.LastQueryReason();
    if (!tried->Eof() && tried->Fields(0).Value().toBool()) return QString();
    const QString holder = PgHolder(unitId);
    if (gDBTable.ExecUpdate(UnitWorkLockSql(dialect, unitId))) return QString();
    if (holder.isEmpty()) return QStringLiteral("不能锁定单位") + unitId + QStringLiteral("：") + gDBTable.LastUpdateReason();
    // The server's own words after it: the clerk has been told what to do already.
    return QStringLiteral("单位") + unitId + QStringLiteral("正由") + holder +
           QStringLiteral("处理，没有等到处理结束，请稍后再试。（") + gDBTable.LastUpdateError() + QStringLiteral("）");
}

}  // namespace

QString UnitWorkLockSql(const Dialect& dialect, const QString& unitId)
{
    switch (dialect.unitLock) {
    case Dialect::UnitLock::None: return QString();
    case Dialect::UnitLock::Advisory:
        return QStringLiteral("select pg_advisory_xact_lock(") + PgUnitKey(unitId) + QLatin1Char(')');
    case Dialect::UnitLock::RowUpdate:
        return QStringLiteral("update TBLUNIT set UNITID = UNITID where UNITID = ") + SqlQuote(unitId);
    }
    return QString();
}

QString LockUnitWork(const QStringList& units)
{
    const Dialect& dialect = CurrentDialect();
    if (dialect.unitLock == Dialect::UnitLock::None) return QString();
    QStringList sorted = units;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    for (const QString& unit : sorted)
        if (QString why = LockOne(dialect, unit); !why.isEmpty()) return why;
    return QString();
}
