#include "db/UnitWorkLock.h"

#include "appcore/Globals.h"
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

QString LockOne(const QString& unitId)
{
    if (gDBType != kDBTypePostgreSql) {
        if (gDBTable.ExecUpdate(UnitWorkLockSql(gDBType, unitId))) return QString();
        return QStringLiteral("不能锁定单位") + unitId + QStringLiteral("：") + gDBTable.LastUpdateReason();
    }
    // Tried first without waiting, so that a clerk who must wait can be told for whom.
    RecordsetPtr tried;
    if (!gDBTable.ExecQuery(QStringLiteral("select pg_try_advisory_xact_lock(") + PgUnitKey(unitId) + QLatin1Char(')'),
                            tried, 3))
        return QStringLiteral("不能锁定单位") + unitId + QStringLiteral("：") + gDBTable.LastQueryReason();
    if (!tried->Eof() && tried->Fields(0).Value().toBool()) return QString();
    const QString holder = PgHolder(unitId);
    if (gDBTable.ExecUpdate(UnitWorkLockSql(gDBType, unitId))) return QString();
    if (holder.isEmpty()) return QStringLiteral("不能锁定单位") + unitId + QStringLiteral("：") + gDBTable.LastUpdateReason();
    // The server's own words after it: the clerk has been told what to do already.
    return QStringLiteral("单位") + unitId + QStringLiteral("正由") + holder +
           QStringLiteral("处理，没有等到处理结束，请稍后再试。（") + gDBTable.LastUpdateError() + QStringLiteral("）");
}

}  // namespace

QString UnitWorkLockSql(int kind, const QString& unitId)
{
    switch (kind) {
    case 0: return QString();
    case kDBTypePostgreSql: return QStringLiteral("select pg_advisory_xact_lock(") + PgUnitKey(unitId) + QLatin1Char(')');
    default: return QStringLiteral("update TBLUNIT set UNITID = UNITID where UNITID = ") + SqlQuote(unitId);
    }
}

namespace {

// Units whose locks PostgreSQL is asked for with one statement.
constexpr qsizetype kPgLocksAtOnce = 1000;

// On PostgreSQL: tries the locks of units[from...] in their order without waiting, a statement for
// many units, and stops at the first one another session holds; its place, or units.size() when
// every lock is held. The units after a refused one are not tried: a clerk holding them while it
// waits for that one could wait in a ring with another. -1, with why, when a statement failed.
qsizetype PgTryLocksInOrder(const QStringList& units, qsizetype from, QString& why)
{
    while (from < units.size()) {
        const QStringList part = units.mid(from, kPgLocksAtOnce);
        // The recursion takes the next lock only while every one before it was had.
        const QString sql = QStringLiteral("with recursive t(n, got) as (select 0, true union all select n + 1, "
                                           "pg_try_advisory_xact_lock(") +
                            kLockClass + QStringLiteral(", hashtext((array[") + SqlQuotedLists(part).join(QLatin1Char(',')) +
                            QStringLiteral("]::text[])[n + 1])) from t where got and n < %1) select count(*) - 1 from t where got")
                                .arg(part.size());
        RecordsetPtr rs;
        if (!gDBTable.ExecQuery(sql, rs, 3) || rs->Eof()) {
            why = QStringLiteral("不能锁定单位") + part.first() + QStringLiteral("：") + gDBTable.LastQueryReason();
            return -1;
        }
        const qsizetype held = rs->Fields(0).Value().toLongLong();
        from += held;
        if (held < part.size()) return from;
    }
    return from;
}

}  // namespace

QString LockUnitWork(const QStringList& units)
{
    if (gDBType == 0) return QString();
    QStringList sorted = units;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    if (gDBType != kDBTypePostgreSql) {
        for (const QString& unit : sorted)
            if (QString why = LockOne(unit); !why.isEmpty()) return why;
        return QString();
    }
    // Many units at a time as long as nobody else holds one; a unit held elsewhere is waited for
    // (and its holder named) alone, then the rest go on.
    for (qsizetype next = 0;;) {
        QString why;
        next = PgTryLocksInOrder(sorted, next, why);
        if (next < 0) return why;
        if (next == sorted.size()) return QString();
        if (why = LockOne(sorted[next]); !why.isEmpty()) return why;
        ++next;
    }
}
