// PostgreSQL's differences from the defaults.
#include "db/DialectKinds.h"

#include "db/TakeInRoad.h"

namespace {

// codeOrder: PostgreSQL orders by the database's collation unless told to go byte by byte.
QString ByteCollated(const QString& column) { return column + QStringLiteral(" collate \"C\""); }
QByteArray Bytes(QByteArrayView utf8) { return utf8.toByteArray(); }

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
    d.ownWorkTables = true;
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
