/*
 * Gives the tests a PostgreSQL server, an administrator's connection to it and, on request, a
 * pooler in front of it. The server is found or started at the first TestPgSocket, and its address
 * is kept in globals of this process that the other functions build on. Whether this process
 * started the server decides if it may be restarted or given a pooler. Failures to start or
 * connect are recorded as test failures here, while a lacking program is told through missing so
 * that the caller can skip.
 */
#include "PgTestServer.h"

#include "appcore/Globals.h"
#include "db/DBTable.h"
#include "platform/PgConnection.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <gtest/gtest.h>

namespace {

const char* const kSocketVariable = "QUORVEL_TEST_PGHOST";
const QString kAdminConnection = QStringLiteral("test-pg-admin");

// Set before the first attempt, whatever comes of it: a failed start is not repeated for each
// test.
bool gTried = false;
bool gOwn = false;  // the server is this process's own
QString gSocket, gMissing;
QString gPooler;
PgServerOptions gOptions;

}  // namespace

// An empty result has two meanings: with a text in missing the programs are lacking, with missing
// empty the start failed and the failure is already recorded.
QString TestPgSocket(QString* missing)
{
    if (!gTried) {
        gTried = true;
        gSocket = qEnvironmentVariable(kSocketVariable);
        if (gSocket.isEmpty()) {
            const QString programs = PgServerPrograms();
            QString failure;
            PgServerOptions options = gOptions;
            // Added to a copy, so gOptions stays as the suite gave it.
            options.passwordLogins << kTestPgPasswordUser;
            if (programs.isEmpty())
                gMissing =
                    QStringLiteral("no PostgreSQL server programs (initdb, postgres) on this machine: "
                                   "the suites on PostgreSQL are skipped; scripts/install-deps.sh installs them");
            else if (!(gSocket = StartPgServer(programs, options, &failure)).isEmpty()) {
                // The condition above has already assigned gSocket, which stays empty when the
                // start fails. With TCP port 5433 a folder /tmp/pg becomes /tmp/pg:5433.
                gOwn = true;
                // Its socket carries the TCP port's number, which its clients name with it.
                if (options.tcpPort > 0) gSocket += QLatin1Char(':') + QString::number(options.tcpPort);
                // Set after the port is added, so child processes get the full address. They find
                // the variable set, and their own gOwn stays false.
                qputenv(kSocketVariable, QFile::encodeName(gSocket));
            }
            else ADD_FAILURE() << failure.toStdString();
        }
    }
    if (missing) *missing = gMissing;
    return gSocket;
}

// Only stored: once TestPgSocket has made its attempt, a change here has no effect.
void SetTestPgServerOptions(const PgServerOptions& options) { gOptions = options; }

QSqlDatabase TestPgAdmin()
{
    // Made once and then reused by name; Qt opens it again here if it was closed.
    if (QSqlDatabase::contains(kAdminConnection)) return QSqlDatabase::database(kAdminConnection);
    const QString socket = TestPgSocket(nullptr);
    if (socket.isEmpty()) return QSqlDatabase();
    QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), kAdminConnection);
    const PgServer server = PgServerOf(socket);
    admin.setHostName(server.host);
    admin.setPort(server.port);
    admin.setDatabaseName(QStringLiteral("postgres"));
    admin.setUserName(kTestPgUser);
    if (!admin.open()) ADD_FAILURE() << "no connection to the test server: " << admin.lastError().text().toStdString();
    return admin;
}

// The caller picks a name not in use, as Qt replaces a connection of the same name, and removes
// the connection when done.
QSqlDatabase TestPgConnection(const QString& connectionName, const QString& user)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
    // A pooler's servername carries its port.
    const PgServer server = PgServerOf(gServerName);
    db.setHostName(server.host);
    db.setPort(server.port);
    db.setDatabaseName(gDBName);
    db.setUserName(user);
    if (!db.open()) ADD_FAILURE() << "no connection to " << gDBName.toStdString() << ": " << db.lastError().text().toStdString();
    return db;
}

// The role goes into the statement unquoted, so it must be a plain identifier, and PostgreSQL
// folds it to lower case.
void EnsurePgLogin(const QString& role)
{
    QSqlQuery q(TestPgAdmin());
    // Another test program on the same server may make it at the same moment.
    EXPECT_TRUE(q.exec(QStringLiteral("DO $$ BEGIN CREATE ROLE %1 LOGIN; EXCEPTION WHEN duplicate_object OR "
                                      "unique_violation THEN NULL; END $$")
                           .arg(role)))
        << q.lastError().text().toStdString();
}

bool RestartTestPgServer()
{
    if (!gOwn) return false;
    QString failure;
    // The first section drops the port: /tmp/pg:5433 gives /tmp/pg, and an address without a colon
    // stays whole.
    if (!RestartPgServer(gSocket.section(QLatin1Char(':'), 0, 0), &failure)) ADD_FAILURE() << failure.toStdString();
    if (!QSqlDatabase::contains(kAdminConnection)) return true;
    // The false keeps Qt from opening the connection on lookup; the old session ended with the
    // restart, so it is closed and opened anew.
    QSqlDatabase admin = QSqlDatabase::database(kAdminConnection, false);
    admin.close();
    if (!admin.open()) ADD_FAILURE() << "no connection to the restarted server: " << admin.lastError().text().toStdString();
    return true;
}

QString TestPgPooler(const QStringList& logins, QString* missing)
{
    // Later calls get the same pooler, whatever logins they name.
    if (!gPooler.isEmpty()) return gPooler;
    const QString socket = TestPgSocket(missing);
    if (socket.isEmpty()) return QString();
    if (!gOwn) {
        if (missing) *missing = QStringLiteral("the test server was not started by this process (QUORVEL_TEST_PGHOST): "
                                               "no pooler is put in front of it");
        return QString();
    }
    if (PgPoolerProgram().isEmpty()) {
        if (missing)
            *missing = QStringLiteral("no pooler (pgbouncer) on this machine: the roads through it are skipped; "
                                      "scripts/install-deps.sh installs it");
        return QString();
    }
    QString failure;
    PgPoolerOptions options;
    options.logins = logins;
    gPooler = StartPgPooler(socket.section(QLatin1Char(':'), 0, 0), options, &failure);
    if (gPooler.isEmpty()) ADD_FAILURE() << failure.toStdString();
    return gPooler;
}

void RestartTestPgPooler()
{
    QString failure;
    // Needs an earlier TestPgPooler that succeeded, since gPooler names the one to restart.
    if (!RestartPgPooler(gPooler, &failure)) ADD_FAILURE() << failure.toStdString();
}

void StopTestPgServer()
{
    gPooler.clear();
    if (QSqlDatabase::contains(kAdminConnection)) {
        // The handle is a temporary that is gone by the next line, as Qt wants no copy in use when
        // a connection is removed.
        QSqlDatabase::database(kAdminConnection, false).close();
        QSqlDatabase::removeDatabase(kAdminConnection);
    }
    StopPgServer();
}

// The result goes through missing because ASSERT_TRUE can only return from a void function;
// missing must not be null. The caller sets gDBName and the other settings first, as only
// gServerName is set here.
void ConnectProgramOnRoad(bool pooled, QString* missing)
{
    const QString server = pooled ? TestPgPooler({kTestPgUser}, missing) : TestPgSocket(missing);
    if (server.isEmpty()) {
        // A start that failed leaves no reason, so one is given here and the caller can test
        // missing alone.
        if (missing->isEmpty()) *missing = QStringLiteral("no test server");
        return;
    }
    gServerName = server;
    gDBTable.CloseDB();
    ASSERT_TRUE(gDBTable.OpenDB()) << gDBTable.OpenProblem().toStdString();
}
