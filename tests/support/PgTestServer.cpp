#include "PgTestServer.h"

#include "appcore/Globals.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QThread>
#include <cerrno>
#include <csignal>
#include <grp.h>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <memory>
#include <pwd.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

const char* const kSocketVariable = "QUORVEL_TEST_PGHOST";
const QString kFolderPrefix = QStringLiteral("quorvel-pg-");
const QString kAdminConnection = QStringLiteral("test-pg-admin");

struct Server {
    QString folder;  // holds the cluster (data/), the socket and the server's log
    std::unique_ptr<QProcess> process;
};
Server gServer;
bool gTried = false;
QString gSocket, gMissing;

// The folder of the server programs: the newest of the distribution's versioned folders, else
// where the search path finds initdb.
QString ServerBinaries()
{
    const QDir versions(QStringLiteral("/usr/lib/postgresql"));
    QStringList found = versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    std::sort(found.begin(), found.end(), [](const QString& a, const QString& b) { return a.toInt() > b.toInt(); });
    for (const QString& v : found) {
        const QString bin = versions.filePath(v + QStringLiteral("/bin"));
        if (QFile::exists(bin + QStringLiteral("/initdb")) && QFile::exists(bin + QStringLiteral("/postgres")))
            return bin;
    }
    const QString initdb = QStandardPaths::findExecutable(QStringLiteral("initdb"));
    if (initdb.isEmpty()) return QString();
    const QString bin = QFileInfo(QFileInfo(initdb).canonicalFilePath()).absolutePath();
    return QFile::exists(bin + QStringLiteral("/postgres")) ? bin : QString();
}

// Folders left by test processes that died with their server.
void RemoveLeftovers(const QDir& temp)
{
    for (const QString& name : temp.entryList({kFolderPrefix + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot)) {
        const pid_t owner = name.mid(kFolderPrefix.size()).section(QLatin1Char('-'), 0, 0).toInt();
        if (owner > 0 && ::kill(owner, 0) != 0 && errno == ESRCH) QDir(temp.filePath(name)).removeRecursively();
    }
}

// Who runs the server: this user, or nobody when this is root.
struct RunAs {
    bool switchUser = false;
    uid_t uid = 0;
    gid_t gid = 0;
};

// Runs in the child between fork and exec: only system calls.
void BecomeServerUser(const RunAs& as, bool dieWithParent, pid_t parent)
{
    if (as.switchUser && (::setgroups(0, nullptr) != 0 || ::setgid(as.gid) != 0 || ::setuid(as.uid) != 0)) ::_exit(126);
    // Set after the user changed, which clears it.
    if (dieWithParent && (::prctl(PR_SET_PDEATHSIG, SIGQUIT) != 0 || ::getppid() != parent)) ::_exit(126);
}

QString LogTail(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return QString();
    return QString::fromLocal8Bit(f.readAll().right(4000));
}

// Starts the server; its socket folder, or empty after recording the failure.
QString StartServer(const QString& bin)
{
    RunAs as;
    if (::geteuid() == 0) {
        const passwd* nobody = ::getpwnam("nobody");
        if (!nobody) {
            ADD_FAILURE() << "the tests run as root and this machine has no user nobody to run the PostgreSQL server";
            return QString();
        }
        as = {true, nobody->pw_uid, nobody->pw_gid};
    }
    QDir temp(QDir::tempPath());
    // A socket's path holds at most 107 bytes.
    if (QFile::encodeName(temp.absolutePath()).size() > 60) temp = QDir(QStringLiteral("/tmp"));
    RemoveLeftovers(temp);
    QByteArray pattern =
        QFile::encodeName(temp.filePath(kFolderPrefix + QString::number(::getpid()) + QStringLiteral("-XXXXXX")));
    if (!::mkdtemp(pattern.data())) {
        ADD_FAILURE() << "no folder for the PostgreSQL server in " << temp.absolutePath().toStdString();
        return QString();
    }
    gServer.folder = QFile::decodeName(pattern);
    if (as.switchUser && ::chown(pattern.constData(), as.uid, as.gid) != 0) {
        ADD_FAILURE() << "cannot give " << pattern.constData() << " to the server's user";
        return QString();
    }
    const QString data = gServer.folder + QStringLiteral("/data"), log = gServer.folder + QStringLiteral("/server.log");
    const pid_t self = ::getpid();

    QProcess initdb;
    initdb.setWorkingDirectory(gServer.folder);
    initdb.setProcessChannelMode(QProcess::MergedChannels);
    initdb.setChildProcessModifier([as, self] { BecomeServerUser(as, false, self); });
    initdb.start(bin + QStringLiteral("/initdb"),
                 {QStringLiteral("-D"), data, QStringLiteral("-U"), kTestPgUser, QStringLiteral("-A"),
                  QStringLiteral("trust"), QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--no-locale"),
                  QStringLiteral("--no-sync")});
    if (!initdb.waitForFinished(-1) || initdb.exitStatus() != QProcess::NormalExit || initdb.exitCode() != 0) {
        ADD_FAILURE() << "initdb failed:\n" << initdb.readAll().toStdString();
        return QString();
    }
    // The password login is asked for its password; every other login of this socket is trusted.
    QFile hba(data + QStringLiteral("/pg_hba.conf"));
    if (!hba.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        hba.write(
            QStringLiteral("local all %1 scram-sha-256\nlocal all all trust\n").arg(kTestPgPasswordUser).toUtf8()) <
            0) {
        ADD_FAILURE() << "cannot write " << hba.fileName().toStdString();
        return QString();
    }
    hba.close();
    if (as.switchUser && ::chown(QFile::encodeName(hba.fileName()).constData(), as.uid, as.gid) != 0) {
        ADD_FAILURE() << "cannot give pg_hba.conf to the server's user";
        return QString();
    }

    gServer.process = std::make_unique<QProcess>();
    QProcess& server = *gServer.process;
    server.setWorkingDirectory(gServer.folder);
    server.setProcessChannelMode(QProcess::MergedChannels);
    server.setStandardOutputFile(log);
    server.setChildProcessModifier([as, self] { BecomeServerUser(as, true, self); });
    server.start(bin + QStringLiteral("/postgres"),
                 {QStringLiteral("-D"), data, QStringLiteral("-k"), gServer.folder, QStringLiteral("-c"),
                  QStringLiteral("listen_addresses="), QStringLiteral("-c"), QStringLiteral("fsync=off"),
                  QStringLiteral("-c"), QStringLiteral("full_page_writes=off"), QStringLiteral("-c"),
                  QStringLiteral("synchronous_commit=off")});
    if (!server.waitForStarted(-1)) {
        ADD_FAILURE() << "the PostgreSQL server did not start: " << server.errorString().toStdString();
        return QString();
    }
    const QByteArray ping =
        "host=" + QFile::encodeName(gServer.folder) + " dbname=postgres user=" + kTestPgUser.toUtf8();
    // A cluster starts in well under a second; the deadline only ends a wait that went wrong.
    const QDeadlineTimer deadline(60000);
    while (PQping(ping.constData()) != PQPING_OK) {
        if (server.state() == QProcess::NotRunning || deadline.hasExpired()) {
            ADD_FAILURE() << "the PostgreSQL server did not come up:\n" << LogTail(log).toStdString();
            return QString();
        }
        QThread::msleep(5);
    }
    return gServer.folder;
}

}  // namespace

QString TestPgSocket(QString* missing)
{
    if (!gTried) {
        gTried = true;
        gSocket = qEnvironmentVariable(kSocketVariable);
        if (gSocket.isEmpty()) {
            const QString bin = ServerBinaries();
            if (bin.isEmpty())
                gMissing =
                    QStringLiteral("no PostgreSQL server programs (initdb, postgres) on this machine: "
                                   "the suites on PostgreSQL are skipped; scripts/install-deps.sh installs them");
            else if (!(gSocket = StartServer(bin)).isEmpty()) qputenv(kSocketVariable, QFile::encodeName(gSocket));
        }
    }
    if (missing) *missing = gMissing;
    return gSocket;
}

QSqlDatabase TestPgAdmin()
{
    if (QSqlDatabase::contains(kAdminConnection)) return QSqlDatabase::database(kAdminConnection);
    const QString socket = TestPgSocket(nullptr);
    if (socket.isEmpty()) return QSqlDatabase();
    QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), kAdminConnection);
    admin.setHostName(socket);
    admin.setDatabaseName(QStringLiteral("postgres"));
    admin.setUserName(kTestPgUser);
    if (!admin.open()) ADD_FAILURE() << "no connection to the test server: " << admin.lastError().text().toStdString();
    return admin;
}

QSqlDatabase TestPgConnection(const QString& connectionName)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
    db.setHostName(gServerName);
    db.setDatabaseName(gDBName);
    db.setUserName(kTestPgUser);
    if (!db.open()) ADD_FAILURE() << "no connection to " << gDBName.toStdString() << ": " << db.lastError().text().toStdString();
    return db;
}

void StopTestPgServer()
{
    if (QSqlDatabase::contains(kAdminConnection)) {
        QSqlDatabase::database(kAdminConnection, false).close();
        QSqlDatabase::removeDatabase(kAdminConnection);
    }
    if (gServer.process) {
        // The immediate shutdown: the cluster is thrown away, nothing of it need be kept.
        ::kill(pid_t(gServer.process->processId()), SIGQUIT);
        gServer.process->waitForFinished(-1);
        gServer.process.reset();
    }
    if (!gServer.folder.isEmpty()) QDir(gServer.folder).removeRecursively();
    gServer.folder.clear();
}

QString ForPostgreSql(const QString& statement)
{
    static const QRegularExpression nocase(QStringLiteral("\\s+COLLATE\\s+NOCASE\\b"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression number(QStringLiteral("\\bNUMBER\\b"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression dbl(QStringLiteral("\\bDOUBLE\\b(?!\\s+PRECISION)"),
                                        QRegularExpression::CaseInsensitiveOption);
    QString s = statement;
    s.replace(nocase, QString());
    s.replace(number, QStringLiteral("NUMERIC"));
    s.replace(dbl, QStringLiteral("DOUBLE PRECISION"));
    return s;
}
