#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <utility>

// Where a PostgreSQL server is reached, from the servername setting: a host name, an address or a
// unix-socket folder (starting with "/"), with an optional ":port" after it. An IPv6 address that
// takes a port is written in brackets ("[::1]:5433"); a bare one is all host. Several servers, a
// primary and its standbys, are listed with commas ("db1.example:5432,db2.example:5432"): the program
// connects to the one of them that takes writes.
struct PgServer {
    QString host;   // empty: libpq's default (the local socket); several: libpq's list of them
    int port = -1;  // -1: the server's default, or several servers
    // Several servers: libpq's list of their ports (an empty entry the default), empty when none
    // gives one; and the connection asks for the one that takes writes.
    QString ports;
    bool several = false;
};
PgServer PgServerOf(const QString& serverName);
// The connection keywords of a servername beyond host and port: several servers ask for the one
// that takes writes, and give their ports as a list.
QList<std::pair<QByteArray, QByteArray>> PgServerKeywords(const PgServer& server);

// Why a connection with these settings cannot be had, found by trying one within timeoutSeconds
// (0: as long as the system waits). text names server, database and cause in words for the
// clerk; detail is the client library's own message, for the log. Both empty when it connects.
// The cause is read from the server's error code, not from its words, which follow the server's
// language.
struct PgConnectProblem {
    QString text;
    QString detail;
    // The line's TLS refused the connection: the settings' SSLMode or root certificate are at fault.
    bool tls = false;
    // The clerk stopped the try (the wait for it shows the control that stops waits).
    bool stopped = false;
};
// The TLS of the line to the server (the [db] keys SSLMode and SSLRootCert), handed to libpq.
struct PgTls {
    QString mode;      // disable, require, verify-ca or verify-full; empty: libpq's own default
    QString rootCert;  // the root certificate's file (absolute); empty: libpq's own default
};
// Why these TLS settings cannot be used, in words, before any connection is tried: a mode libpq
// would not take, or a root certificate's file that cannot be read. Empty when they can.
QString PgTlsProblem(const PgTls& tls);
// The settings as libpq's connection keywords with their values (none for an empty setting).
QList<std::pair<QByteArray, QByteArray>> PgTlsKeywords(const PgTls& tls);
// The keywords that find a dead line within a minute, idle or not: the system asks an idle line
// after 20 s whether the other end is there, three times 10 s apart, and gives up data that has
// waited 50 s for the other end to take it. Every connection to a server carries them.
QList<std::pair<QByteArray, QByteArray>> PgLineKeywords();

// The try runs beside the windows, which repaint meanwhile, and the clerk may stop it.
// An empty password leaves it to libpq: its password file (~/.pgpass or PGPASSFILE) or a service
// file's entry (PGSERVICE). A TLS refusal says which: a server that offers no TLS where the mode
// requires it, a certificate that does not verify against the root certificate, one issued to
// another name.
PgConnectProblem TryPgConnection(const QString& serverName, const QString& database, const QString& user,
                                 const QString& password, int timeoutSeconds, const PgTls& tls = {});

struct pg_conn;
// A connection with the same settings as TryPgConnection's, left open for the caller (PQfinish); null
// when none can be had (TryPgConnection tells why). It carries no setting of the session: a pooler
// in front of the server may hand each transaction to another of its connections, so settings go
// with each transaction (PgTransactionBegin).
pg_conn* OpenPgConnection(const QString& serverName, const QString& database, const QString& user,
                          const QString& password, int timeoutSeconds, const PgTls& tls);

// "服务器“host”上的数据库“db”", as every message about a connection names it (the local socket
// when the setting is empty).
QString PgDatabaseName(const QString& serverName, const QString& database);

// The form in which the server stores the role's password (SCRAM-SHA-256), made here, so that a
// statement that sets a password carries only this form and never the password itself, which
// the server's statement log would keep. Empty when the client library cannot make it.
QByteArray PgStoredPasswordForm(pg_conn* pg, const QString& role, const QString& password);
