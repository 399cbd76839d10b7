#include "db/UnitWorkLock.h"

#include "db/DBTable.h"
#include "db/ServerRights.h"
#include "db/SqlText.h"
#include "platform/ProgressText.h"

#include <algorithm>
#include <map>
#include <vector>

namespace {

// PostgreSQL's advisory locks of the program take two keys: the first names the space, so that
// they meet no other program's on the same server ("QVL" the shares, "QVU" the units), the second
// the share (the hash of the unit's code modulo the number of shares) or the unit (its hash whole:
// two units meet there one time in 2^32).
// The server keeps every lock of a transaction in a table of its own size (max_locks_per_transaction,
// 64 by default, times its connections, all sessions together): a collection of a province's 50,000
// units, a lock each, ran out of it. So work on many units takes only their shares, each alone. Work on
// few units takes their shares together with others (shared) and then each unit alone, so that two
// clerks' different units in one share do not wait for each other; it meets work on many units in
// the share. Few is up to the number whose locks, two a unit, fit in a transaction's default room.
// Every work takes the shares in their order and then the units in the order of their keys, so no
// two clerks wait on each other in a ring.
const QString kShareClass = QStringLiteral("5330508");
const QString kUnitClass = QStringLiteral("5330517");
constexpr int kPgLockShares = 1024;
constexpr qsizetype kPgFewUnits = 32;

QString PgShareOf(const QString& unitText) { return QStringLiteral("(hashtext(%1) & %2)").arg(unitText, QString::number(kPgLockShares - 1)); }

QString PgUnitKeyOf(const QString& unitText) { return QStringLiteral("hashtext(%1)").arg(unitText); }

// The locks of one space, taken alone or together with others' (shared).
struct PgLocks {
    const QString& keyClass;
    bool shared;

    QString Take(const QString& key, bool wait) const
    {
        return QStringLiteral("pg_%1advisory_xact_lock%2(%3, %4)")
            .arg(wait ? QString() : QStringLiteral("try_"), shared ? QStringLiteral("_shared") : QString(), keyClass, key);
    }
};

// A session's holder of a unit in words, from a row of user, address and whether the port is
// known: "用户“clerk”（地址10.0.0.5）", or empty without a row. A clerk's role sees where another
// role's session comes from only with the right to read every session's statistics; without it
// the server gives no port, and the holder is named without a place.
QString HolderOf(const Recordset& rs)
{
    if (rs.Eof() || rs.Fields(0).Value().isNull()) return QString();
    const QString address = rs.Fields(1).Value().toString();
    const QString user = QStringLiteral("用户“") + rs.Fields(0).Value().toString() + QStringLiteral("”");
    if (rs.Fields(2).Value().toInt() == 1) return user;
    return user + QStringLiteral("（") + (address.isEmpty() ? QStringLiteral("本机") : QStringLiteral("地址") + address) +
           QStringLiteral("）");
}

// Who holds the unit on PostgreSQL, in another session, or empty when nobody does any more.
// Whoever has the unit itself, else whoever has its share (alone before together with others).
// The server keeps the second key as an unsigned number.
QString PgHolder(const QString& unitId)
{
    const QString unit = SqlQuote(unitId);
    RecordsetPtr rs;
    const QString sql =
        QStringLiteral("select a.usename, coalesce(host(a.client_addr), ''), case when a.client_port is null then 1 else 0 end "
                       "from pg_locks l join pg_stat_activity a on a.pid = l.pid where l.locktype = 'advisory' and "
                       "l.granted and l.objsubid = 2 and l.pid <> pg_backend_pid() and "
                       "((l.classid = %1 and l.objid::int8 = (%2::int8 & 4294967295)) or "
                       "(l.classid = %3 and l.objid::int8 = %4)) "
                       "order by l.classid = %1 desc, l.mode = 'ExclusiveLock' desc limit 1")
            .arg(kUnitClass, PgUnitKeyOf(unit), kShareClass, PgShareOf(unit));
    if (!gDBTable.ExecQuery(sql, rs, 3)) return QString();
    return HolderOf(*rs);
}

// Waits for the lock whose statement is given, for the unit's work, its holder named first; the
// empty text once held, else why not, naming the holder so that the clerk can be told.
QString WaitNaming(const QString& lock, const QString& unitId, const QString& holder)
{
    if (gDBTable.ExecUpdate(lock)) return QString();
    // The clerk stopped the wait: nothing more to say than the stop itself.
    if (gDBTable.LastUpdateStopped()) return gDBTable.LastUpdateProblem();
    if (holder.isEmpty()) return QStringLiteral("不能锁定单位") + unitId + QStringLiteral("：") + gDBTable.LastUpdateReason();
    // The server's own words after it: the clerk has been told what to do already.
    return QStringLiteral("单位") + unitId + QStringLiteral("正由") + holder +
           QStringLiteral("处理，没有等到处理结束，请稍后再试。（") + gDBTable.LastUpdateReason() + QStringLiteral("）");
}

QString PgWaitFor(const PgLocks& locks, int key, const QString& unitId)
{
    return WaitNaming(QStringLiteral("select ") + locks.Take(QString::number(key), true), unitId, PgHolder(unitId));
}

}  // namespace

QString UnitWorkLockSql(const Dialect& dialect, const QString& unitId)
{
    switch (dialect.unitLock) {
    case Dialect::UnitLock::None: return QString();
    case Dialect::UnitLock::Advisory:
        // The target list is taken in its order: the share before the unit.
        return QStringLiteral("select ") + PgLocks{kShareClass, true}.Take(PgShareOf(SqlQuote(unitId)), true) +
               QStringLiteral(", ") + PgLocks{kUnitClass, false}.Take(PgUnitKeyOf(SqlQuote(unitId)), true);
    case Dialect::UnitLock::RowUpdate:
        return QStringLiteral("update TBLUNIT set UNITID = UNITID where UNITID = ") + SqlQuote(unitId);
    }
    return QString();
}

namespace {

// Units or locks that PostgreSQL is asked about with one statement.
constexpr qsizetype kPgUnitsAtOnce = 1000;

// The keys of a lock space in their order, each with the first of the units it stands for.
using PgKeys = std::map<int, QString>;

// The units as one array value of PostgreSQL's: the server reads its text at once, where an array
// of as many literals is parsed one literal at a time (a province's 50,000 units: a fifth of a second).
QString PgTextArray(const QStringList& units)
{
    // Quoted as SQL unit by unit: quoting the whole text of a province's units again at the end
    // would be a long step of its own.
    QString text = QStringLiteral("'{");
    text.reserve(units.size() * 16);
    for (const QString& unit : units) {
        if (text.size() > 2) text += QLatin1Char(',');
        text += QLatin1Char('"');
        if (unit.contains(QLatin1Char('\\')) || unit.contains(QLatin1Char('"')) || unit.contains(QLatin1Char('\'')))
            text += SqlEscape(QString(unit)
                                  .replace(QLatin1Char('\\'), QLatin1String("\\\\"))
                                  .replace(QLatin1Char('"'), QLatin1String("\\\"")));
        else text += unit;
        text += QLatin1Char('"');
        RepaintWhenDue();
    }
    return text + QStringLiteral("}'::text[]");
}

// On PostgreSQL, in one statement: the keys of the units' shares, each with one of its units, and
// where the units are few (they are locked each alone too) the keys of the units; false, with
// why, when the server could not say.
bool PgKeysOf(const QStringList& units, bool few, PgKeys& shares, PgKeys& unitKeys, QString& why)
{
    const QString u = QStringLiteral("u");
    const QString from = QStringLiteral(" from unnest(") + PgTextArray(units) + QStringLiteral(") as t(u)");
    const QString sql = few ? QStringLiteral("select u, ") + PgShareOf(u) + QStringLiteral(", ") + PgUnitKeyOf(u) + from
                            : QStringLiteral("select min(u), ") + PgShareOf(u) + from + QStringLiteral(" group by 2");
    RecordsetPtr rs;
    if (!gDBTable.ExecQuery(sql, rs, 3)) {
        why = QStringLiteral("不能锁定单位") + units.value(0) + QStringLiteral("：") + gDBTable.LastQueryReason();
        return false;
    }
    for (; !rs->Eof(); rs->MoveNext()) {
        const QString unit = rs->Fields(0).Value().toString();
        shares.emplace(rs->Fields(1).Value().toInt(), unit);
        if (few) unitKeys.emplace(rs->Fields(2).Value().toInt(), unit);
        RepaintWhenDue();
    }
    return true;
}

// Tries the locks of keys[from...] in their order without waiting, a statement for many, and
// stops at the first one another session holds; its place, or keys.size() when every lock is
// held. The keys after a refused one are not tried: a clerk holding them while it waits for that
// one could wait in a ring with another. -1, with why, when a statement failed.
qsizetype PgTryLocksInOrder(const PgLocks& locks, const std::vector<int>& keys, qsizetype from, QString& why)
{
    while (from < qsizetype(keys.size())) {
        const qsizetype count = std::min<qsizetype>(kPgUnitsAtOnce, qsizetype(keys.size()) - from);
        QStringList listed;
        for (qsizetype i = from; i < from + count; ++i) listed << QString::number(keys[size_t(i)]);
        // The recursion takes the next lock only while every one before it was had.
        const QString sql = QStringLiteral("with recursive t(n, got) as (select 0, true union all select n + 1, %1 "
                                           "from t where got and n < %2) select count(*) - 1 from t where got")
                                .arg(locks.Take(QStringLiteral("(array[") + listed.join(QLatin1Char(',')) +
                                                    QStringLiteral("])[n + 1]"),
                                                false))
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

// Takes the locks of the keys in their order: many at a time as long as nobody else holds one; a
// lock held elsewhere is waited for (and its holder named, by the first of its units) alone, then
// the rest go on. The empty text when all are held, else why not.
QString PgLockInOrder(const PgLocks& locks, const PgKeys& unitOf)
{
    std::vector<int> keys;
    for (const auto& [key, unit] : unitOf) keys.push_back(key);
    QString why;
    for (qsizetype next = 0;;) {
        next = PgTryLocksInOrder(locks, keys, next, why);
        if (next < 0) return why;
        if (next == qsizetype(keys.size())) return QString();
        const int key = keys[size_t(next)];
        if (why = PgWaitFor(locks, key, unitOf.at(key)); !why.isEmpty()) return why;
        ++next;
    }
}

// Where the server guards the units: the owner's function locks the units' rows of its table of
// locks, which it lets a role take for its own units only. Tried without waiting first, so that
// the unit another session holds, and who that is, are known before the wait.
QString GuardedLock(const QStringList& sorted)
{
    const QString units = PgTextArray(sorted);
    RecordsetPtr rs;
    if (!gDBTable.ExecQuery(QStringLiteral("select holder, address, case when port_known then 0 else 1 end, unit_code "
                                           "from quorvel_lock_units(") +
                                units + QStringLiteral(", false)"),
                            rs, 3))
        return QStringLiteral("不能锁定单位") + sorted.value(0) + QStringLiteral("：") + gDBTable.LastQueryReason();
    if (rs->Eof()) return QString();
    const QString unit = rs->Fields(3).Value().isNull() ? sorted.value(0) : rs->Fields(3).Value().toString();
    return WaitNaming(QStringLiteral("select count(*) from quorvel_lock_units(") + units + QStringLiteral(", true)"), unit,
                      HolderOf(*rs));
}

}  // namespace

QString LockUnitWork(const QStringList& units)
{
    const Dialect& dialect = CurrentDialect();
    if (dialect.unitLock == Dialect::UnitLock::None) return QString();
    QStringList sorted = units;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    if (dialect.unitLock == Dialect::UnitLock::Advisory && CurrentServerGuard().installed) return GuardedLock(sorted);
    if (dialect.unitLock != Dialect::UnitLock::Advisory) {
        for (const QString& unit : sorted)
            if (!gDBTable.ExecUpdate(UnitWorkLockSql(dialect, unit)))
                return QStringLiteral("不能锁定单位") + unit + QStringLiteral("：") + gDBTable.LastUpdateReason();
        return QString();
    }
    const bool few = sorted.size() <= kPgFewUnits;
    // One unit, as a save locks it: its share and then the unit tried in one statement, a round
    // trip where the general way takes three; only when another session holds one does it go on.
    if (sorted.size() == 1) {
        const QString unit = SqlQuote(sorted[0]);
        RecordsetPtr rs;
        if (!gDBTable.ExecQuery(QStringLiteral("select case when ") +
                                    PgLocks{kShareClass, true}.Take(PgShareOf(unit), false) + QStringLiteral(" then ") +
                                    PgLocks{kUnitClass, false}.Take(PgUnitKeyOf(unit), false) +
                                    QStringLiteral(" else false end"),
                                rs, 3) ||
            rs->Eof())
            return QStringLiteral("不能锁定单位") + sorted[0] + QStringLiteral("：") + gDBTable.LastQueryReason();
        if (rs->Fields(0).Value().toBool()) return QString();
    }
    PgKeys shares, unitKeys;
    QString why;
    if (!PgKeysOf(sorted, few, shares, unitKeys, why)) return why;
    if (why = PgLockInOrder(PgLocks{kShareClass, few}, shares); !why.isEmpty() || !few) return why;
    return PgLockInOrder(PgLocks{kUnitClass, false}, unitKeys);
}
