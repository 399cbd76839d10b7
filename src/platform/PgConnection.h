#pragma once
#include <QString>

// Where a PostgreSQL server is reached, from the servername setting: a host name, an address or a
// unix-socket folder (starting with "/"), with an optional ":port" after it. An IPv6 address that
// takes a port is written in brackets ("[::1]:5433"); a bare one is all host.
struct PgServer {
    QString host;   // empty: libpq's default (the local socket)
    int port = -1;  // -1: the server's default
};
PgServer PgServerOf(const QString& serverName);

// Why a connection with these settings cannot be had, found by trying one within timeoutSeconds
// (0: as long as the system waits). text names server, database and cause in words for the
// clerk; detail is the client library's own message, for the log. Both empty when it connects.
// The cause is read from the server's error code, not from its words, which follow the server's
// language.
struct PgConnectProblem {
    QString text;
    QString detail;
};
PgConnectProblem TryPgConnection(const QString& serverName, const QString& database, const QString& user,
                                 const QString& password, int timeoutSeconds);

// "服务器“host”上的数据库“db”", as every message about a connection names it (the local socket
// when the setting is empty).
QString PgDatabaseName(const QString& serverName, const QString& database);
