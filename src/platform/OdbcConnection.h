#pragma once
#include <QString>

// The two server kinds, reached through ODBC.
enum class OdbcServer { SqlServer, Oracle };

// The ODBC driver a server kind connects through, as the ODBC configuration names it: per-user
// settings "SqlServerDriver" and "OracleDriver", "FreeTDS" and "Oracle" when absent or empty, so a
// site with another driver for its server can connect.
QString OdbcDriverName(OdbcServer server);

// The connection text: SQL Server takes the server and the database, Oracle the service name in
// `database`. Values are braced only when they hold ';', a brace or an edge blank, since some
// drivers keep braces as part of a value. Never log it: it holds the password.
QString OdbcConnectionText(OdbcServer server, const QString& serverName, const QString& database, const QString& user,
                           const QString& password);
