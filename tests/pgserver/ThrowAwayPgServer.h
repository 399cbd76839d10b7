#pragma once
#include <QString>
#include <QStringList>

// A throw-away PostgreSQL server, for the tests and the benchmarks alike: a cluster in a fresh
// temporary folder, run by an unprivileged user (nobody when this process is root, as the server
// refuses root), reached only through a unix socket in that folder (no TCP listener), without
// fsync. One per process. If the process dies before it stops the server, the server gets SIGQUIT
// with it (the parent-death signal) and the folder is removed by the next process that starts one.

// The folder of the server programs (initdb, postgres): the newest of the distribution's versioned
// folders, else where the search path finds initdb; empty when this machine has none.
QString PgServerPrograms();

// The superuser of the server, trusted on its socket.
inline const QString kPgServerSuperuser = QStringLiteral("quorvel");

// Starts the server from the programs' folder; the passwordLogins (which the caller creates) must
// give their password. The socket folder, or empty with why in *failure.
QString StartPgServer(const QString& programs, const QStringList& passwordLogins, QString* failure);

// Restarts the server this process started, as an administrator does: its sessions are ended,
// what they had committed is kept, and it serves again on the same socket. False, with why in
// *failure, when it does not come back.
bool RestartPgServer(QString* failure);

// Stops the server this process started, if any, at once (nothing of it need be kept), and
// removes its folder.
void StopPgServer();

// Stops the server when the scope ends, however it ends.
class PgServerScope {
public:
    PgServerScope() = default;
    ~PgServerScope() { StopPgServer(); }
    PgServerScope(const PgServerScope&) = delete;
    PgServerScope& operator=(const PgServerScope&) = delete;
};
