#include "ThrowAwayPgServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <grp.h>
#include <libpq-fe.h>
#include <memory>
#include <pwd.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

const QString kFolderPrefix = QStringLiteral("quorvel-pg-");

struct Server {
    QString folder;  // holds the cluster (data/), the socket and the server's log
    std::unique_ptr<QProcess> process;
};
Server gServer;

// Folders left by processes that died with their server.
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

// Empty, with why in *failure.
QString Failed(QString* failure, const QString& why)
{
    if (failure) *failure = why;
    return QString();
}

// Waits until the started server answers; false, with why in *failure, when it ended or never did.
bool Serving(const QString& log, QString* failure)
{
    const QByteArray ping =
        "host=" + QFile::encodeName(gServer.folder) + " dbname=postgres user=" + kPgServerSuperuser.toUtf8();
    // A cluster starts in well under a second; the deadline only ends a wait that went wrong.
    const QDeadlineTimer deadline(60000);
    while (PQping(ping.constData()) != PQPING_OK) {
        if (gServer.process->state() == QProcess::NotRunning || deadline.hasExpired()) {
            Failed(failure, QStringLiteral("the PostgreSQL server did not come up:\n") + LogTail(log));
            return false;
        }
        QThread::msleep(5);
    }
    return true;
}

}  // namespace

QString PgServerPrograms()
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

QString StartPgServer(const QString& programs, const QStringList& passwordLogins, QString* failure)
{
    RunAs as;
    if (::geteuid() == 0) {
        const passwd* nobody = ::getpwnam("nobody");
        if (!nobody)
            return Failed(failure, QStringLiteral("this runs as root and the machine has no user nobody to run the "
                                                  "PostgreSQL server"));
        as = {true, nobody->pw_uid, nobody->pw_gid};
    }
    QDir temp(QDir::tempPath());
    // A socket's path holds at most 107 bytes.
    if (QFile::encodeName(temp.absolutePath()).size() > 60) temp = QDir(QStringLiteral("/tmp"));
    RemoveLeftovers(temp);
    QByteArray pattern =
        QFile::encodeName(temp.filePath(kFolderPrefix + QString::number(::getpid()) + QStringLiteral("-XXXXXX")));
    if (!::mkdtemp(pattern.data()))
        return Failed(failure, QStringLiteral("no folder for the PostgreSQL server in ") + temp.absolutePath());
    gServer.folder = QFile::decodeName(pattern);
    if (as.switchUser && ::chown(pattern.constData(), as.uid, as.gid) != 0)
        return Failed(failure,
                      QStringLiteral("cannot give ") + gServer.folder + QStringLiteral(" to the server's user"));
    const QString data = gServer.folder + QStringLiteral("/data"), log = gServer.folder + QStringLiteral("/server.log");
    const pid_t self = ::getpid();

    QProcess initdb;
    initdb.setWorkingDirectory(gServer.folder);
    initdb.setProcessChannelMode(QProcess::MergedChannels);
    initdb.setChildProcessModifier([as, self] { BecomeServerUser(as, false, self); });
    initdb.start(programs + QStringLiteral("/initdb"),
                 {QStringLiteral("-D"), data, QStringLiteral("-U"), kPgServerSuperuser, QStringLiteral("-A"),
                  QStringLiteral("trust"), QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--no-locale"),
                  QStringLiteral("--no-sync")});
    if (!initdb.waitForFinished(-1) || initdb.exitStatus() != QProcess::NormalExit || initdb.exitCode() != 0)
        return Failed(failure, QStringLiteral("initdb failed:\n") + QString::fromLocal8Bit(initdb.readAll()));
    // The password logins are asked for their password; every other login of this socket is trusted.
    QString rules;
    for (const QString& login : passwordLogins) rules += QStringLiteral("local all %1 scram-sha-256\n").arg(login);
    rules += QStringLiteral("local all all trust\n");
    QFile hba(data + QStringLiteral("/pg_hba.conf"));
    if (!hba.open(QIODevice::WriteOnly | QIODevice::Truncate) || hba.write(rules.toUtf8()) < 0)
        return Failed(failure, QStringLiteral("cannot write ") + hba.fileName());
    hba.close();
    if (as.switchUser && ::chown(QFile::encodeName(hba.fileName()).constData(), as.uid, as.gid) != 0)
        return Failed(failure, QStringLiteral("cannot give pg_hba.conf to the server's user"));

    gServer.process = std::make_unique<QProcess>();
    QProcess& server = *gServer.process;
    server.setWorkingDirectory(gServer.folder);
    server.setProcessChannelMode(QProcess::MergedChannels);
    server.setStandardOutputFile(log);
    server.setChildProcessModifier([as, self] { BecomeServerUser(as, true, self); });
    server.start(programs + QStringLiteral("/postgres"),
                 {QStringLiteral("-D"), data, QStringLiteral("-k"), gServer.folder, QStringLiteral("-c"),
                  QStringLiteral("listen_addresses="), QStringLiteral("-c"), QStringLiteral("fsync=off"),
                  QStringLiteral("-c"), QStringLiteral("full_page_writes=off"), QStringLiteral("-c"),
                  QStringLiteral("synchronous_commit=off")});
    if (!server.waitForStarted(-1))
        return Failed(failure, QStringLiteral("the PostgreSQL server did not start: ") + server.errorString());
    return Serving(log, failure) ? gServer.folder : QString();
}

void StopPgServer()
{
    if (gServer.process) {
        if (gServer.process->state() != QProcess::NotRunning) {
            // The immediate shutdown: the cluster is thrown away.
            ::kill(pid_t(gServer.process->processId()), SIGQUIT);
            gServer.process->waitForFinished(-1);
        }
        gServer.process.reset();
    }
    if (!gServer.folder.isEmpty()) QDir(gServer.folder).removeRecursively();
    gServer.folder.clear();
}

bool RestartPgServer(QString* failure)
{
    if (!gServer.process || gServer.process->state() == QProcess::NotRunning) {
        Failed(failure, QStringLiteral("no PostgreSQL server of this process runs"));
        return false;
    }
    QProcess& old = *gServer.process;
    // The server started again as it was: its program, arguments, user and log.
    auto server = std::make_unique<QProcess>();
    server->setProgram(old.program());
    server->setArguments(old.arguments());
    server->setWorkingDirectory(old.workingDirectory());
    server->setProcessChannelMode(QProcess::MergedChannels);
    const QString log = gServer.folder + QStringLiteral("/server.log");
    server->setStandardOutputFile(log, QIODevice::Append);
    server->setChildProcessModifier(old.childProcessModifier());
    // The fast shutdown, as an administrator's restart does it: every session is ended at once and
    // what was committed is kept.
    ::kill(pid_t(old.processId()), SIGINT);
    old.waitForFinished(-1);
    gServer.process = std::move(server);
    gServer.process->start();
    if (!gServer.process->waitForStarted(-1)) {
        Failed(failure, QStringLiteral("the PostgreSQL server did not start again: ") + gServer.process->errorString());
        return false;
    }
    return Serving(log, failure);
}
