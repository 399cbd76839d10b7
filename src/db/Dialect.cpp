/*
 * Holds the defaults that a kind's dialect starts from and picks the dialect in use.
 * CurrentDialect takes the one set for the open connection, else the one of the kind in gDBType.
 * CodeKey and SameCode ask it at each call, so keys made under one dialect need not match those
 * made under another.
 */
#include "db/Dialect.h"

#include "appcore/Globals.h"
#include "db/DBTableInternal.h"
#include "db/DialectKinds.h"
#include "db/DialectLink.h"
#include "db/TakeInRoad.h"

namespace {

// Serves two members below: as codeKey it keeps "A1" and "a1" apart, and as the column of
// codeOrder it leaves the name unchanged.
QString AsWritten(const QString& code) { return code; }

}  // namespace

Dialect DefaultDialect(const QString& displayName, Dialect::Connection connection,
                       std::optional<OdbcServer> odbcServer)
{
    // The names must stand in the order in which Dialect declares its members, or this does not
    // compile. A function pointer left out would be null.
    return Dialect{
        .displayName = displayName,
        .link = DialectLink(connection, odbcServer),
        .refusesFormsItLacks = false,
        .readsForwardOnly = true,
        .readsInBlocks = false,
        .readsRunsAhead = false,
        .failureEndsTransaction = false,
        // Standard types and constraints only.
        .tableScript = QStringLiteral("Script/Rpt/CreateTableServerQV.sql"),
        .substringFunction = QStringLiteral("substr"),
        .codeKey = AsWritten,
        .codeOrder = {AsWritten, nullptr},
        .inListsOfAnyLength = false,
        .textColumnsTakeNumbers = true,
        .emptyTextIsNull = false,
        .assetTypeOfDigits = QStringLiteral("ASSETSTYPE<>'' and ASSETSTYPE not like '%[^0-9]%'"),
        .amountColumnsDecimal = true,
        .subtreeInOneQuery = nullptr,
        .ancestorsInOneQuery = nullptr,
        .pageOfRows = NumberedRows<kSqlServerUnordered>,
        .takeInRoad = StatementsRoad,
        .unitLock = Dialect::UnitLock::RowUpdate,
        .rowSetInsert = nullptr,
        .rowSetStore = nullptr,
        .rowSecurity = false,
        .takesLocalFileMove = false,
        .errorCodesAreStates = false,
        .waitCodes = {},
        .deniedCode = {},
        .ownersStatement = nullptr,
    };
}

DialectLink::Connection ConnectionOf(const DialectLink& link) { return link.connection_; }

std::optional<OdbcServer> OdbcServerOf(const DialectLink& link) { return link.odbcServer_; }

QString SkippedRows(const QString& rows, const QString& order, qint64 first, qint64 count)
{
    // `first` counts from 1 but OFFSET counts the rows to skip: first 41 with count 20 gives LIMIT
    // 20 OFFSET 40, rows 41 to 60.
    return QStringLiteral("SELECT * FROM ") + rows + (order.isEmpty() ? QString() : QStringLiteral(" ORDER BY ") + order) +
           QStringLiteral(" LIMIT ") + QString::number(count) + QStringLiteral(" OFFSET ") + QString::number(first - 1);
}

const Dialect& DialectOfKind(int kind)
{
    // Made at first use, so that no other file's start-up reads one unmade.
    static const Dialect localFile = LocalFileDialect(), sqlServer = SqlServerDialect(), oracle = OracleDialect(),
                         postgreSql = PostgreSqlDialect();
    switch (kind) {
    case 1: return sqlServer;
    case 2: return oracle;
    case kDBTypePostgreSql: return postgreSql;
    default: return localFile;
    }
}

namespace {
// Not owned: a dialect set here must live until it is replaced or cleared, as the statics of
// DialectOfKind do.
const Dialect* connectionDialect = nullptr;
}  // namespace

void SetConnectionDialect(const Dialect* dialect) { connectionDialect = dialect; }

// While a connection's dialect is set, a change of gDBType has no effect here.
const Dialect& CurrentDialect() { return connectionDialect ? *connectionDialect : DialectOfKind(gDBType); }

QString CodeKey(const QString& code) { return CurrentDialect().codeKey(code); }

bool SameCode(const QString& a, const QString& b)
{
    // Fetched once, so that both codes go through the same key function.
    const auto key = CurrentDialect().codeKey;
    return key(a) == key(b);
}
