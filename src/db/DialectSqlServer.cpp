// SQL Server's differences from the defaults.
#include "db/DialectKinds.h"

namespace {

// codeKey: SQL Server folds case and ignores trailing blanks.
QString FoldedWithoutTrailingBlanks(const QString& code)
{
    QString key = code.toCaseFolded();
    while (key.endsWith(QLatin1Char(' '))) key.chop(1);
    return key;
}

}  // namespace

Dialect SqlServerDialect()
{
    Dialect d = DefaultDialect(QStringLiteral("SQLServer"), Dialect::Connection::Odbc, OdbcServer::SqlServer);
    d.substringFunction = QStringLiteral("substring");
    d.readsRunsAhead = false;  // no query is asked ahead through ODBC
    d.codeKey = FoldedWithoutTrailingBlanks;
    // Its TRUNCATE TABLE wants a right beyond a clerk's writes: the rows go by units.
    // Lock request time out, deadlock victim.
    d.waitCodes = {.timeLimit = {}, .lock = {QStringLiteral("1222")}, .deadlock = {QStringLiteral("1205")}};
    return d;
}
