// PostgreSQL's differences from the defaults.
#include "db/DialectKinds.h"

#include "db/SqlText.h"
#include "db/TakeInRoad.h"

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
    return d;
}
