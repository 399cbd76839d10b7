// PostgreSQL's differences from the defaults.
#include "db/DialectKinds.h"

#include "db/SqlText.h"
#include "db/TakeInRoad.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

namespace {

// codeOrder: PostgreSQL orders by the database's collation unless told to go byte by byte.
QString ByteCollated(const QString& column) { return column + QStringLiteral(" collate \"C\""); }
QByteArray Bytes(QByteArrayView utf8) { return utf8.toByteArray(); }

// The set as a JSON array of objects keyed by the columns' names, each field the text its column
// reads as it reads a literal: the table's own row type gives every column its type.
QString JsonRowSet(const QString& table, const QStringList& columns)
{
    const QString names = columns.join(QLatin1Char(','));
    return QStringLiteral("insert into ") + table + QStringLiteral(" (") + names + QStringLiteral(") select ") + names +
           QStringLiteral(" from json_populate_recordset(null::") + table + QStringLiteral(", ?::json)");
}

// A walk up the tree in one statement, bounded against a loop of parent links (the walker finds
// the loop itself and asks again past the bound).
QString AncestorsUp(const QString& unit)
{
    return QStringLiteral("with recursive up(unitid, fatherid, n) as (select unitid, fatherid, 0 from TBLunit where unitid = ") +
           SqlQuote(unit) +
           QStringLiteral(" union all select t.unitid, t.fatherid, up.n + 1 from TBLunit t join up on t.unitid = up.fatherid "
                          "where up.n < 64) select unitid, fatherid from up");
}

// The set read once; its rows that differ update theirs, the others of it are inserted. A save
// that changed one figure then writes one row, not every row of the sheet twice, so that the
// server's log, pages and record of changes carry what changed.
QString JsonRowSetStore(const QString& table, const QStringList& columns, const QStringList& keys)
{
    QStringList same, set, values, stored;
    for (const QString& key : keys) same << QStringLiteral("t.") + key + QStringLiteral(" = s.") + key;
    for (const QString& column : columns) {
        if (keys.contains(column, Qt::CaseInsensitive)) continue;
        set << column + QStringLiteral(" = s.") + column;
        values << QStringLiteral("s.") + column;
        stored << QStringLiteral("t.") + column;
    }
    const QString names = columns.join(QLatin1Char(','));
    const QString match = same.join(QStringLiteral(" and "));
    return QStringLiteral("with s as (select * from json_populate_recordset(null::") + table +
           QStringLiteral(", ?::json)), u as (update ") + table + QStringLiteral(" t set ") + set.join(QStringLiteral(", ")) +
           QStringLiteral(" from s where ") + match + QStringLiteral(" and (") + stored.join(QLatin1Char(',')) +
           QStringLiteral(") is distinct from (") + values.join(QLatin1Char(',')) + QStringLiteral(") returning 1) insert into ") +
           table + QStringLiteral(" (") + names + QStringLiteral(") select ") + names +
           QStringLiteral(" from s where not exists (select 1 from ") + table + QStringLiteral(" t where ") + match +
           QLatin1Char(')');
}

// How long an owner's statement asks again for the tables it needs, and how long each ask may
// wait in the server's queue: every clerk's read and save of a table waits behind a statement that
// waits there for it, so it waits a moment at a time, and not at all between.
constexpr int kOwnersStatementBoundMs = 5000;
constexpr int kOwnersStatementTryMs = 100;

// The sessions that hold the statement's tables (the relations whose names it holds as words;
// without one, any relation of the database), named as the owner's functions name a unit's
// holder, with the tables.
QString HoldersOfTables(QSqlDatabase& db, const QString& sql)
{
    QStringList words;
    static const QRegularExpression word(QStringLiteral("[A-Za-z_][A-Za-z0-9_]*"));
    for (auto m = word.globalMatch(sql); m.hasNext();) words << SqlQuote(m.next().captured().toLower());
    const QString held = QStringLiteral(
        "from pg_locks l join pg_class c on c.oid = l.relation where l.locktype = 'relation' and l.granted "
        "and l.pid <> pg_backend_pid() and l.database = (select oid from pg_database where datname = current_database())");
    const QString mine = held + QStringLiteral(" and lower(c.relname) = any (array[") + words.join(QLatin1Char(',')) +
                         QStringLiteral("]::text[])");
    QSqlQuery q(db);
    const QString pids = QStringLiteral("array(select distinct l.pid %1), (select string_agg(distinct c.relname, '、') %1)");
    if (!q.exec(QStringLiteral("select to_regproc('quorvel_sessions_named') is not null, (select count(*) ") + mine +
                QLatin1Char(')')) ||
        !q.next())
        return QString();
    const bool named = q.value(0).toBool();
    const QString from = q.value(1).toLongLong() > 0 ? mine : held;
    const QString who = named ? QStringLiteral("quorvel_sessions_named(p.pids)")
                              : QStringLiteral("(select string_agg('进程' || x, '、') from unnest(p.pids) x)");
    if (!q.exec(QStringLiteral("select %1, p.tables from (select %2) p(pids, tables)").arg(who, pids.arg(from))) || !q.next())
        return QString();
    return QStringLiteral("数据表“%1”正由%2使用，").arg(q.value(1).toString(), q.value(0).toString());
}

// An owner's statement under a savepoint of its own, each try waiting at most a moment for a table
// another session holds, tried again until the bound; then given up, undone and named.
bool OwnersStatement(QSqlDatabase& db, const QString& sql, QString& error)
{
    QSqlQuery q(db);
    // Outside a transaction there is no savepoint: the statement runs as it is.
    if (!q.exec(QStringLiteral("savepoint quorvel_owners_statement"))) {
        if (q.exec(sql)) return true;
        error = q.lastError().text();
        return false;
    }
    QString waits = QStringLiteral("0");
    if (q.exec(QStringLiteral("show lock_timeout")) && q.next()) waits = q.value(0).toString();
    QElapsedTimer since;
    since.start();
    for (;;) {
        q.exec(QStringLiteral("set local lock_timeout = %1").arg(kOwnersStatementTryMs));
        if (q.exec(sql)) {
            q.exec(QStringLiteral("release savepoint quorvel_owners_statement"));
            return q.exec(QStringLiteral("select set_config('lock_timeout', %1, true)").arg(SqlQuote(waits)));
        }
        const QSqlError refusal = q.lastError();
        q.exec(QStringLiteral("rollback to savepoint quorvel_owners_statement"));
        if (refusal.nativeErrorCode() != QLatin1String("55P03")) {
            error = refusal.text();
            return false;
        }
        if (since.elapsed() >= kOwnersStatementBoundMs) {
            error = HoldersOfTables(db, sql) +
                    QStringLiteral("没有等到用完，这条语句没有执行：请在没有用户处理数据时再升级。数据库的所有者可用 "
                                   "select pg_terminate_backend(进程号) 结束空闲在事务中的会话（") +
                    refusal.text() + QStringLiteral("）");
            return false;
        }
        QThread::msleep(kOwnersStatementTryMs);
    }
}

}  // namespace

Dialect PostgreSqlDialect()
{
    Dialect d = DefaultDialect(QStringLiteral("PostgreSQL"), Dialect::Connection::Libpq);
    d.readsForwardOnly = false;
    d.readsInBlocks = true;
    d.readsRunsAhead = true;
    d.failureEndsTransaction = true;
    d.codeOrder = {ByteCollated, Bytes};
    d.textColumnsTakeNumbers = false;
    // Its like has no character classes and its translate gives the empty text, not NULL:
    // only a regular expression tells a code of digits.
    d.assetTypeOfDigits = QStringLiteral("ASSETSTYPE<>'' and ASSETSTYPE !~ '[^0-9]'");
    d.pageOfRows = SkippedRows;
    d.takeInRoad = CopyRoad;
    d.unitLock = Dialect::UnitLock::Advisory;
    d.ancestorsInOneQuery = AncestorsUp;
    d.rowSetInsert = JsonRowSet;
    d.rowSetStore = JsonRowSetStore;
    d.rowSecurity = true;
    d.takesLocalFileMove = true;
    d.errorCodesAreStates = true;
    // query_canceled, lock_not_available, deadlock_detected.
    d.waitCodes = {.timeLimit = {QStringLiteral("57014")}, .lock = {QStringLiteral("55P03")},
                   .deadlock = {QStringLiteral("40P01")}};
    // insufficient_privilege.
    d.deniedCode = QStringLiteral("42501");
    d.ownersStatement = OwnersStatement;
    return d;
}
