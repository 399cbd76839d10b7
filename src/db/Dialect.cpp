#include "db/Dialect.h"

#include "appcore/Globals.h"
#include "db/DBTableInternal.h"
#include "db/SqlText.h"
#include "db/TakeInRoad.h"

namespace {

QString AsWritten(const QString& code) { return code; }

// codeKey: the local file folds ASCII letters only (COLLATE NOCASE).
QString AsciiFolded(const QString& code)
{
    QString key = code;
    for (QChar& c : key)
        if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + 32);
    return key;
}

// codeKey: SQL Server folds case and ignores trailing blanks.
QString FoldedWithoutTrailingBlanks(const QString& code)
{
    QString key = code.toCaseFolded();
    while (key.endsWith(QLatin1Char(' '))) key.chop(1);
    return key;
}

// codeOrder: the local file's key folds ASCII letters, then goes byte by byte.
QByteArray AsciiFoldedBytes(QByteArrayView utf8)
{
    QByteArray key(utf8.data(), utf8.size());
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    return key;
}

// codeOrder: PostgreSQL orders by the database's collation unless told to go byte by byte.
QString ByteCollated(const QString& column) { return column + QStringLiteral(" collate \"C\""); }
QByteArray Bytes(QByteArrayView utf8) { return utf8.toByteArray(); }

// subtreeInOneQuery: Oracle walks the tree by the parent links.
QString ConnectByPrior(const QString& root)
{
    if (root.isEmpty()) return QStringLiteral(" START WITH a.FatherID IS NULL CONNECT BY PRIOR a.UnitID=a.FatherID");
    return QStringLiteral(" START WITH a.UnitID=") + SqlQuote(root) +
           QStringLiteral(" CONNECT BY PRIOR a.UnitID=a.FatherID");
}

// pageOfRows: the servers number the rows in their order and keep the page's numbers.
template <const char* unordered>
QString NumberedRows(const QString& rows, const QString& order, qint64 first, qint64 count)
{
    return QStringLiteral("SELECT * FROM (SELECT a.*,ROW_NUMBER() OVER (ORDER BY ") +
           (order.isEmpty() ? QString::fromLatin1(unordered) : order) + QStringLiteral(") AS rid FROM ") + rows +
           QStringLiteral(") b WHERE b.rid BETWEEN ") + QString::number(first) + QStringLiteral(" AND ") +
           QString::number(first + count - 1) + QStringLiteral(" ORDER BY b.rid");
}

// What numbers the rows in the order they come: SQL Server takes no constant there, Oracle no
// query without a table.
constexpr char kSqlServerUnordered[] = "(SELECT NULL)";
constexpr char kOracleUnordered[] = "NULL";

// pageOfRows: SQLite and PostgreSQL skip the rows before the page.
QString SkippedRows(const QString& rows, const QString& order, qint64 first, qint64 count)
{
    return QStringLiteral("SELECT * FROM ") + rows + (order.isEmpty() ? QString() : QStringLiteral(" ORDER BY ") + order) +
           QStringLiteral(" LIMIT ") + QString::number(count) + QStringLiteral(" OFFSET ") + QString::number(first - 1);
}

// Each member once, in the form most servers take, for the kind of the name that connects so.
Dialect DefaultDialect(const QString& displayName, Dialect::Connection connection,
                       std::optional<OdbcServer> odbcServer = std::nullopt)
{
    return Dialect{
        .displayName = displayName,
        .connection = connection,
        .odbcServer = odbcServer,
        .refusesOracleOnlySyntax = false,
        .readsForwardOnly = true,
        .readsInBlocks = false,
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
        .pageOfRows = NumberedRows<kSqlServerUnordered>,
        .takeInRoad = StatementsRoad,
        .unitLock = Dialect::UnitLock::RowUpdate,
        .ownWorkTables = false,
        .rowSecurity = false,
        .takesLocalFileMove = false,
        .errorCodesAreStates = false,
        .waitCodes = {},
        .deniedCode = {},
    };
}

Dialect LocalFile()
{
    Dialect d = DefaultDialect(QStringLiteral("Access"), Dialect::Connection::File);
    d.refusesOracleOnlySyntax = true;
    d.tableScript = QStringLiteral("Script/Rpt/CreateTableLocalQV.sql");
    d.codeKey = AsciiFolded;
    d.codeOrder.keyOf = AsciiFoldedBytes;
    d.inListsOfAnyLength = true;
    d.assetTypeOfDigits = QStringLiteral("ASSETSTYPE<>'' and ASSETSTYPE not glob '*[^0-9]*'");
    d.amountColumnsDecimal = false;
    d.pageOfRows = SkippedRows;
    d.takeInRoad = InPlaceRoad;
    d.unitLock = Dialect::UnitLock::None;
    return d;
}

Dialect SqlServer()
{
    Dialect d = DefaultDialect(QStringLiteral("SQLServer"), Dialect::Connection::Odbc, OdbcServer::SqlServer);
    d.substringFunction = QStringLiteral("substring");
    d.codeKey = FoldedWithoutTrailingBlanks;
    // Its TRUNCATE TABLE wants a right beyond a clerk's writes: the rows go by units.
    // Lock request time out, deadlock victim.
    d.waitCodes = {.timeLimit = {}, .lock = {QStringLiteral("1222")}, .deadlock = {QStringLiteral("1205")}};
    return d;
}

Dialect Oracle()
{
    Dialect d = DefaultDialect(QStringLiteral("Oracle"), Dialect::Connection::Odbc, OdbcServer::Oracle);
    d.tableScript = QStringLiteral("Script/Rpt/CreateTableOraQV.sql");
    d.emptyTextIsNull = true;
    d.assetTypeOfDigits =
        QStringLiteral("assetstype is not null and translate(assetstype,'x0123456789','x') is null");
    d.subtreeInOneQuery = ConnectByPrior;
    d.pageOfRows = NumberedRows<kOracleUnordered>;
    // Its truncate commits the transaction: the loader's road deletes the rows by units.
    d.takeInRoad = LoaderRoad;
    // Resource busy (NOWAIT, and WAIT with its time out), deadlock detected.
    d.waitCodes = {.timeLimit = {}, .lock = {QStringLiteral("54"), QStringLiteral("30006")}, .deadlock = {QStringLiteral("60")}};
    return d;
}

Dialect PostgreSql()
{
    Dialect d = DefaultDialect(QStringLiteral("PostgreSQL"), Dialect::Connection::Libpq);
    d.readsForwardOnly = false;
    d.readsInBlocks = true;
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

}  // namespace

const Dialect& DialectOfKind(int kind)
{
    // Made at first use, so that no other file's start-up reads one unmade.
    static const Dialect localFile = LocalFile(), sqlServer = SqlServer(), oracle = Oracle(),
                         postgreSql = PostgreSql();
    switch (kind) {
    case 1: return sqlServer;
    case 2: return oracle;
    case kDBTypePostgreSql: return postgreSql;
    default: return localFile;
    }
}

namespace {
const Dialect* connectionDialect = nullptr;
}  // namespace

void SetConnectionDialect(const Dialect* dialect) { connectionDialect = dialect; }

const Dialect& CurrentDialect() { return connectionDialect ? *connectionDialect : DialectOfKind(gDBType); }

QString CodeKey(const QString& code) { return CurrentDialect().codeKey(code); }

bool SameCode(const QString& a, const QString& b)
{
    const auto key = CurrentDialect().codeKey;
    return key(a) == key(b);
}
