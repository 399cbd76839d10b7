#pragma once
#include <QString>
#include <QList>
#include <QStringList>
#include <utility>
#include <functional>

// A throw-away PostgreSQL server, for the tests and the benchmarks alike: a cluster in a fresh
// temporary folder, run by an unprivileged user (nobody when this process is root, as the server
// refuses root), reached through a unix socket in that folder and, when asked, over TCP on
// 127.0.0.1 with or without TLS, without fsync. If the process dies before it stops the server,
// the server gets SIGQUIT with it (the parent-death signal) and the folder is removed by the next
// process that starts one.

// The folder of the server programs (initdb, postgres): the newest of the distribution's versioned
// folders, else where the search path finds initdb; empty when this machine has none.
QString PgServerPrograms();

// The superuser of the server, trusted on its socket.
inline const QString kPgServerSuperuser = QStringLiteral("quorvel");

// How a server is started.
struct PgServerOptions {
    // Logins that must give their password (the caller creates them); every other is trusted.
    QStringList passwordLogins;
    // When set, the server also listens on 127.0.0.1 at this port (FreeTcpPort), which its socket's
    // name then carries as well: a client of the socket names it ("<folder>:<port>").
    int tcpPort = 0;
    // With tcpPort: the server offers TLS with this certificate and its private key (PEM files,
    // which the server is given copies of).
    QString certificate, key;
    // With a certificate: the server takes logins over TCP on encrypted lines only.
    bool encryptedOnly = false;
    // The socket folder of a running server of this process (without a TCP port): the new server is
    // its standby, a copy that follows it (pg_basebackup), serving reads until it is promoted.
    QString standbyOf;
    // A commit waits until it is safe (and, with a synchronous standby, until the standby has it);
    // without, the server answers a commit at once, which a throw-away server may.
    bool waitingCommits = false;
    // Lines added to the server's postgresql.conf, as an administrator's conf.d file adds them.
    QString settings;
    // Lines of pg_hba.conf put before the tests' own (which trust every login on the socket and,
    // but for passwordLogins, on 127.0.0.1), as an administrator writes them.
    QString hbaRules;
    // The address space of each of the server's processes in bytes (as systemd's LimitAS gives
    // it); 0: as this process has it.
    qint64 addressSpace = 0;
};

// A port of 127.0.0.1 that nothing listens on at the moment.
int FreeTcpPort();

// Starts a server from the programs' folder. The socket folder, or empty with why in *failure.
QString StartPgServer(const QString& programs, const PgServerOptions& options, QString* failure);

// For a benchmark: a server with the default options from this machine's programs; empty, with
// why on standard error, when there are none or it does not start.
QString StartPgServerOrSayWhy();

// Stops every server this process started, at once (nothing of them need be kept), with the
// poolers in front of them, and removes their folders; given a socket folder, only that one's
// server (or pooler, given its servername).
void StopPgServer(const QString& socket = QString());

// Restarts the server of the socket folder, as an administrator does: its sessions are ended, what
// they had committed is kept, and it serves again on the same socket. False, with why in *failure,
// when it does not come back. whileDown, when given, runs while the server is stopped.
bool RestartPgServer(const QString& socket, QString* failure, const std::function<void()>& whileDown = {});

// The PgBouncer program of this machine (Debian's pgbouncer); empty when it has none.
QString PgPoolerProgram();

// How a pooler is set up in front of a server.
struct PgPoolerOptions {
    // The logins that may connect through it, each to a pool of its own as itself (the server
    // trusts them on its socket, so the pooler asks no password of them either).
    QStringList logins;
    // Server connections per pool of a login and a database, and of all pools of a database.
    int poolSize = 2;
    int maxDbConnections = 8;
    // Clients it takes at once.
    int maxClients = 100;
    // An administrator's pgbouncer.ini in place of the tests' own: @FOLDER@ stands for the pooler's
    // folder and @PORT@ for its port. The pooler's log and unix socket go into its folder.
    QString ini;
    // Files written into the pooler's folder with it (an auth_file, a certificate), by name.
    QList<std::pair<QString, QByteArray>> files;
    // The open files the pooler may hold (as systemd's LimitNOFILE gives it); 0: as this process.
    int openFiles = 0;
};

// Starts PgBouncer in transaction mode in front of the running server of this process whose
// socket folder is given: each transaction of a client goes to any server connection of its
// login's pool. It listens on a unix socket in a fresh folder of its own and on 127.0.0.1, at a
// free port; it serves every database of the server under its name, and its console database
// "pgbouncer" to the server's superuser. Gives the servername a client connects to it by
// ("<folder>:<port>"), or empty with why in *failure. It runs as the server does (nobody when this
// is root), ends with this process, and is stopped with its server (StopPgServer).
QString StartPgPooler(const QString& serverSocket, const PgPoolerOptions& options, QString* failure);

// Restarts the pooler of that servername as an administrator does: every client's connection is
// cut, and it serves again at the same place. False, with why in *failure, when it does not come
// back.
bool RestartPgPooler(const QString& pooler, QString* failure);

// Stops the server when the scope ends, however it ends.
class PgServerScope {
public:
    PgServerScope() = default;
    ~PgServerScope() { StopPgServer(); }
    PgServerScope(const PgServerScope&) = delete;
    PgServerScope& operator=(const PgServerScope&) = delete;
};
