#pragma once
#include "ThrowAwayPgServer.h"

#include <QSqlDatabase>
#include <QString>

// The PostgreSQL server of the tests. A test process that asks for it first starts its own
// throw-away one (ThrowAwayPgServer) and stops and removes it when its tests end (StopTestPgServer
// from main). Being the test program's own, it needs no run-wide set-up step and is there however a
// suite is started (ctest, a filter, a debugger). QUORVEL_TEST_PGHOST names the socket folder: set,
// it names a server already running, which is used instead; a started server sets it for child
// processes.

// The superuser the tests connect as, trusted without password, and a login that must give its
// password (tests create it with the password they need).
inline const QString kTestPgUser = kPgServerSuperuser;
inline const QString kTestPgPasswordUser = QStringLiteral("clerk");

// The socket folder of the server (with ":<port>" when it also listens on TCP); empty when this machine has no PostgreSQL server programs
// (why in *missing: the test is then skipped) or the server did not start (a test failure is
// recorded with its log).
QString TestPgSocket(QString* missing);

// How the server this process starts is set up, given before the first TestPgSocket: a suite that
// runs an administrator's set-up has its server started with it. The password login is added.
void SetTestPgServerOptions(const PgServerOptions& options);

// A connection of the superuser to the server's own database "postgres", for making and dropping
// the tests' databases; invalid when there is no server.
QSqlDatabase TestPgAdmin();

// A connection of the given name to the test database the program's settings name (gServerName,
// gDBName), as the user (the superuser unless named): another client beside the program's own. The
// test fails when it does not open.
QSqlDatabase TestPgConnection(const QString& connectionName, const QString& user = kTestPgUser);

// Makes a login of that name on the test server, trusted on its socket, when there is none yet.
void EnsurePgLogin(const QString& role);

// Restarts the server this process started (RestartPgServer); the admin connection is opened
// again, every other client's connection is cut. False when the server is not this process's own
// (QUORVEL_TEST_PGHOST named it): the caller skips. The test fails when it does not come back.
bool RestartTestPgServer();

// The servername of a PgBouncer in transaction mode in front of the server this process started
// (StartPgPooler), started at the first call for the logins given then, each with a pool of its own;
// empty, with why in *missing, when the machine has no pooler or the server is not this process's
// own (the test is then skipped). The test fails when it does not start. Stopped with the server.
QString TestPgPooler(const QStringList& logins, QString* missing);

// Connects the program (gDBTable, as kTestPgUser) to the test server, straight or through that
// pooler; the test fails where it does not open. Where the road cannot be had (no pooler on this
// machine) *missing says why and nothing is connected: the caller skips.
void ConnectProgramOnRoad(bool pooled, QString* missing);

// Restarts that pooler (RestartPgPooler), cutting its clients' connections; the test fails when it
// does not come back.
void RestartTestPgPooler();

// Stops the server this process started and removes its folder.
void StopTestPgServer();
