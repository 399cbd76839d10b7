// Oracle's differences from the defaults.
#include "db/DialectKinds.h"

#include "db/SqlText.h"
#include "db/TakeInRoad.h"

namespace {

// subtreeInOneQuery: Oracle walks the tree by the parent links.
QString ConnectByPrior(const QString& root)
{
    if (root.isEmpty()) return QStringLiteral(" START WITH a.FatherID IS NULL CONNECT BY PRIOR a.UnitID=a.FatherID");
    return QStringLiteral(" START WITH a.UnitID=") + SqlQuote(root) +
           QStringLiteral(" CONNECT BY PRIOR a.UnitID=a.FatherID");
}

// Oracle takes no query without a table where the page names no order.
constexpr char kOracleUnordered[] = "NULL";

}  // namespace

Dialect OracleDialect()
{
    Dialect d = DefaultDialect(QStringLiteral("Oracle"), Dialect::Connection::Odbc, OdbcServer::Oracle);
    d.tableScript = QStringLiteral("Script/Rpt/CreateTableOraQV.sql");
    d.readsRunsAhead = false;  // no query is asked ahead through ODBC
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
