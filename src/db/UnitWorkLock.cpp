#include "db/UnitWorkLock.h"

#include "db/DBTable.h"
#include "db/SqlText.h"

#include <algorithm>
#include <map>
#include <vector>

namespace {

// The first key of the program's advisory locks ("QVL"), so that they meet no other program's on
// the same server; the second is the unit's share: the hash of its code, taken modulo the number
// of shares. The server keeps every lock of a transaction in a table of its own size
// (max_locks_per_transaction, 64 by default, times its connections, all sessions together): a
// collection of a province's 50,000 units, a lock each, ran out of it and was refused. With the
// shares a transaction holds at most that many, and two clerks' units meet in one only seldom.
const QString kLockClass = QStringLiteral("5330508");
constexpr int kPgLockShares = 1024;

QString PgShareOf(const QString& unitText) { return QStringLiteral("(hashtext(%1) & %2)").arg(unitText).arg(kPgLockShares - 1); }

QString PgUnitKey(const QString& unitId) { return kLockClass + QStringLiteral(", ") + PgShareOf(SqlQuote(unitId)); }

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
                        kLockClass + QStringLiteral(" and l.objid::int8 = ") + PgShareOf(SqlQuote(unitId)) +
                        QStringLiteral("::int8");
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

namespace {

// Units whose shares PostgreSQL is asked for with one statement.
constexpr qsizetype kPgUnitsAtOnce = 1000;

// On PostgreSQL: the shares of the units' locks in their order, each with the first of the units
// that fall into it; false, with why, when the server could not say.
bool PgSharesOf(const QStringList& units, std::map<int, QString>& shares, QString& why)
{
    for (qsizetype from = 0; from < units.size(); from += kPgUnitsAtOnce) {
        const QStringList part = units.mid(from, kPgUnitsAtOnce);
        RecordsetPtr rs;
        if (!gDBTable.ExecQuery(QStringLiteral("select u, ") + PgShareOf(QStringLiteral("u")) +
                                    QStringLiteral(" from unnest(array[") + SqlQuotedLists(part).join(QLatin1Char(',')) +
                                    QStringLiteral("]::text[]) with ordinality as t(u, n) order by n"),
                                rs, 3)) {
            why = QStringLiteral("不能锁定单位") + part.first() + QStringLiteral("：") + gDBTable.LastQueryReason();
            return false;
        }
        for (; !rs->Eof(); rs->MoveNext()) shares.emplace(rs->Fields(1).Value().toInt(), rs->Fields(0).Value().toString());
    }
    return true;
}

// Tries the locks of shares[from...] in their order without waiting, a statement for many, and
// stops at the first one another session holds; its place, or shares.size() when every lock is
// held. The shares after a refused one are not tried: a clerk holding them while it waits for that
// one could wait in a ring with another. -1, with why, when a statement failed.
qsizetype PgTryLocksInOrder(const std::vector<int>& shares, qsizetype from, QString& why)
{
    while (from < qsizetype(shares.size())) {
        const qsizetype count = std::min<qsizetype>(kPgUnitsAtOnce, qsizetype(shares.size()) - from);
        QStringList keys;
        for (qsizetype i = from; i < from + count; ++i) keys << QString::number(shares[size_t(i)]);
        // The recursion takes the next lock only while every one before it was had.
        const QString sql = QStringLiteral("with recursive t(n, got) as (select 0, true union all select n + 1, "
                                           "pg_try_advisory_xact_lock(") +
                            kLockClass + QStringLiteral(", (array[") + keys.join(QLatin1Char(',')) +
                            QStringLiteral("])[n + 1]) from t where got and n < %1) select count(*) - 1 from t where got")
                                .arg(count);
        RecordsetPtr rs;
        if (!gDBTable.ExecQuery(sql, rs, 3) || rs->Eof()) {
            why = QStringLiteral("不能锁定单位：") + gDBTable.LastQueryReason();
            return -1;
        }
        const qsizetype held = rs->Fields(0).Value().toLongLong();
        from += held;
        if (held < count) return from;
    }
    return from;
}

}  // namespace

QString LockUnitWork(const QStringList& units)
{
    const Dialect& dialect = CurrentDialect();
    if (dialect.unitLock == Dialect::UnitLock::None) return QString();
    QStringList sorted = units;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    if (dialect.unitLock != Dialect::UnitLock::Advisory) {
        for (const QString& unit : sorted)
            if (QString why = LockOne(dialect, unit); !why.isEmpty()) return why;
        return QString();
    }
    // Many shares at a time as long as nobody else holds one; a share held elsewhere is waited for
    // (and its holder named, by the first of the units in it) alone, then the rest go on.
    std::map<int, QString> unitOf;
    QString why;
    if (!PgSharesOf(sorted, unitOf, why)) return why;
    std::vector<int> shares;
    for (const auto& [share, unit] : unitOf) shares.push_back(share);
    for (qsizetype next = 0;;) {
        next = PgTryLocksInOrder(shares, next, why);
        if (next < 0) return why;
        if (next == qsizetype(shares.size())) return QString();
        if (why = LockOne(dialect, unitOf[shares[size_t(next)]]); !why.isEmpty()) return why;
        ++next;
    }
}
