#pragma once
#include "db/Dialect.h"

// What the kinds' dialects share, and the kinds themselves: each kind is a file of its own
// (DialectLocalFile.cpp, DialectSqlServer.cpp, DialectOracle.cpp, DialectPostgreSql.cpp) that
// starts from the defaults and states only where it differs. Only the dialects include this.

// Each member once, in the form most servers take, for the kind of the name that connects so.
Dialect DefaultDialect(const QString& displayName, Dialect::Connection connection,
                       std::optional<OdbcServer> odbcServer = std::nullopt);

// pageOfRows: the servers number the rows in their order and keep the page's numbers.
template <const char* unordered>
QString NumberedRows(const QString& rows, const QString& order, qint64 first, qint64 count)
{
    return QStringLiteral("SELECT * FROM (SELECT a.*,ROW_NUMBER() OVER (ORDER BY ") +
           (order.isEmpty() ? QString::fromLatin1(unordered) : order) + QStringLiteral(") AS rid FROM ") + rows +
           QStringLiteral(") b WHERE b.rid BETWEEN ") + QString::number(first) + QStringLiteral(" AND ") +
           QString::number(first + count - 1) + QStringLiteral(" ORDER BY b.rid");
}

// What numbers the rows in the order they come where the page names no order: SQL Server takes
// no constant there.
inline constexpr char kSqlServerUnordered[] = "(SELECT NULL)";

// pageOfRows: SQLite and PostgreSQL skip the rows before the page.
QString SkippedRows(const QString& rows, const QString& order, qint64 first, qint64 count);

Dialect LocalFileDialect();
Dialect SqlServerDialect();
Dialect OracleDialect();
Dialect PostgreSqlDialect();
