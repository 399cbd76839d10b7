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
#include <cstdio>
#include <grp.h>
#include <libpq-fe.h>
#include <memory>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

const QString kFolderPrefix = QStringLiteral("quorvel-pg-");

struct Server {
    QString folder;  // holds the cluster (data/), the socket and the server's log
    std::unique_ptr<QProcess> process;
    int tcpPort = 0;
    // A pooler's: the socket folder of the server it stands in front of, and the signal that ends
    // it at once (a server's is SIGQUIT, which the pooler does not know).
    QString poolerOf;
    int stopSignal = SIGQUIT;
};
std::vector<Server> gServers;

// Stops the server at once and removes its folder.
void Stop(Server& server)
{
    if (server.process) {
        if (server.process->state() != QProcess::NotRunning) {
            // The immediate shutdown: the cluster is thrown away.
            ::kill(pid_t(server.process->processId()), server.stopSignal);
            server.process->waitForFinished(-1);
        }
        server.process.reset();
    }
    if (!server.folder.isEmpty()) QDir(server.folder).removeRecursively();
    server.folder.clear();
}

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
    // The limits an administrator's service gives it; 0: as this process has them.
    rlim_t addressSpace = 0, openFiles = 0;
};

// Runs in the child between fork and exec: only system calls. With dieWithParent, the child gets
// that signal when this process dies.
void BecomeServerUser(const RunAs& as, int dieWithParent, pid_t parent)
{
    for (const auto& [resource, limit] : {std::pair{RLIMIT_AS, as.addressSpace}, std::pair{RLIMIT_NOFILE, as.openFiles}}) {
        if (!limit) continue;
        const rlimit both{limit, limit};
        if (::setrlimit(resource, &both) != 0) ::_exit(126);
    }
    if (as.switchUser && (::setgroups(0, nullptr) != 0 || ::setgid(as.gid) != 0 || ::setuid(as.uid) != 0)) ::_exit(126);
    // Set after the user changed, which clears it.
    if (dieWithParent && (::prctl(PR_SET_PDEATHSIG, dieWithParent) != 0 || ::getppid() != parent)) ::_exit(126);
}

// Who runs the servers: this user, or nobody when this is root (as the server and the pooler
// refuse root); empty, with why, when there is nobody.
bool ServerUser(RunAs& as, QString& why)
{
    if (::geteuid() != 0) return true;
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody) {
        why = QStringLiteral("this runs as root and the machine has no user nobody to run the PostgreSQL server");
        return false;
    }
    as = {true, nobody->pw_uid, nobody->pw_gid};
    return true;
}

// A fresh folder for a server or a pooler of this process, given to its user; empty when none.
QString NewFolder(const RunAs& as)
{
    QDir temp(QDir::tempPath());
    // A socket's path holds at most 107 bytes.
    if (QFile::encodeName(temp.absolutePath()).size() > 60) temp = QDir(QStringLiteral("/tmp"));
    RemoveLeftovers(temp);
    QByteArray pattern =
        QFile::encodeName(temp.filePath(kFolderPrefix + QString::number(::getpid()) + QStringLiteral("-XXXXXX")));
    if (!::mkdtemp(pattern.data())) return QString();
    if (as.switchUser && ::chown(pattern.constData(), as.uid, as.gid) != 0) {
        QDir(QFile::decodeName(pattern)).removeRecursively();
        return QString();
    }
    return QFile::decodeName(pattern);
}

QString LogTail(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return QString();
    return QString::fromLocal8Bit(f.readAll().right(4000));
}

// Copies a file into the server's folder as the server's user's own, readable by it alone (as the
// server wants its key).
bool GiveFile(const QString& from, const QString& to, const RunAs& as)
{
    QFile::remove(to);
    if (!QFile::copy(from, to) || !QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner)) return false;
    return !as.switchUser || ::chown(QFile::encodeName(to).constData(), as.uid, as.gid) == 0;
}

// Waits until the started server (or pooler) answers; false, with why in *failure, when it ended or
// never did.
bool Serving(const Server& server, const QString& log, QString* failure)
{
    QByteArray ping = "host=" + QFile::encodeName(server.folder) + " dbname=postgres user=" + kPgServerSuperuser.toUtf8();
    if (server.tcpPort > 0) ping += " port=" + QByteArray::number(server.tcpPort);
    // A cluster starts in well under a second; the deadline only ends a wait that went wrong.
    const QDeadlineTimer deadline(60000);
    while (PQping(ping.constData()) != PQPING_OK) {
        if (server.process->state() == QProcess::NotRunning || deadline.hasExpired()) {
            if (failure)
                *failure = (server.poolerOf.isEmpty() ? QStringLiteral("the PostgreSQL server did not come up:\n")
                                                      : QStringLiteral("the pooler did not come up:\n")) +
                           LogTail(log);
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

int FreeTcpPort()
{
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    ::close(s);
    return port;
}

QString StartPgServer(const QString& programs, const PgServerOptions& options, QString* failure)
{
    Server& started = gServers.emplace_back();
    // Empty, with why in *failure; what was made of the server goes.
    const auto Failed = [&](QString* failure, const QString& why) {
        if (failure) *failure = why;
        Stop(started);
        gServers.pop_back();
        return QString();
    };
    RunAs as;
    if (QString why; !ServerUser(as, why)) return Failed(failure, why);
    as.addressSpace = rlim_t(options.addressSpace);
    started.folder = NewFolder(as);
    if (started.folder.isEmpty())
        return Failed(failure, QStringLiteral("no folder of the server's user for the PostgreSQL server"));
    const QString data = started.folder + QStringLiteral("/data"), log = started.folder + QStringLiteral("/server.log");
    const pid_t self = ::getpid();

    QProcess initdb;
    initdb.setWorkingDirectory(started.folder);
    initdb.setProcessChannelMode(QProcess::MergedChannels);
    initdb.setChildProcessModifier([as, self] { BecomeServerUser(as, 0, self); });
    if (!options.standbyOf.isEmpty())
        // A standby's cluster is the primary's, copied with what it needs to follow it.
        initdb.start(programs + QStringLiteral("/pg_basebackup"),
                     {QStringLiteral("-D"), data, QStringLiteral("-h"), options.standbyOf, QStringLiteral("-U"),
                      kPgServerSuperuser, QStringLiteral("-R"), QStringLiteral("-X"), QStringLiteral("stream"),
                      QStringLiteral("--no-sync")});
    else
        initdb.start(programs + QStringLiteral("/initdb"),
                     {QStringLiteral("-D"), data, QStringLiteral("-U"), kPgServerSuperuser, QStringLiteral("-A"),
                      QStringLiteral("trust"), QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--no-locale"),
                      QStringLiteral("--no-sync")});
    if (!initdb.waitForFinished(-1) || initdb.exitStatus() != QProcess::NormalExit || initdb.exitCode() != 0)
        return Failed(failure, QStringLiteral("initdb failed:\n") + QString::fromLocal8Bit(initdb.readAll()));
    // The password logins are asked for their password; every other login is trusted.
    QString rules = options.hbaRules;
    if (!rules.isEmpty() && !rules.endsWith(QLatin1Char('\n'))) rules += QLatin1Char('\n');
    for (const QString& login : options.passwordLogins)
        rules += QStringLiteral("local all %1 scram-sha-256\nhost all %1 127.0.0.1/32 scram-sha-256\n").arg(login);
    rules += QStringLiteral("local all all trust\nlocal replication all trust\n%1 all all 127.0.0.1/32 trust\n")
                 .arg(options.encryptedOnly ? QStringLiteral("hostssl") : QStringLiteral("host"));
    QFile hba(data + QStringLiteral("/pg_hba.conf"));
    if (!hba.open(QIODevice::WriteOnly | QIODevice::Truncate) || hba.write(rules.toUtf8()) < 0)
        return Failed(failure, QStringLiteral("cannot write ") + hba.fileName());
    hba.close();
    if (as.switchUser && ::chown(QFile::encodeName(hba.fileName()).constData(), as.uid, as.gid) != 0)
        return Failed(failure, QStringLiteral("cannot give pg_hba.conf to the server's user"));
    if (!options.settings.isEmpty()) {
        QFile conf(data + QStringLiteral("/postgresql.conf"));
        if (!conf.open(QIODevice::Append) || conf.write('\n' + options.settings.toUtf8() + '\n') < 0)
            return Failed(failure, QStringLiteral("cannot write ") + conf.fileName());
    }

    QStringList arguments{QStringLiteral("-D"),
                          data,
                          QStringLiteral("-k"),
                          started.folder,
                          QStringLiteral("-c"),
                          QStringLiteral("listen_addresses=") +
                              (options.tcpPort > 0 ? QStringLiteral("127.0.0.1") : QString()),
                          QStringLiteral("-c"),
                          QStringLiteral("fsync=off"),
                          QStringLiteral("-c"),
                          QStringLiteral("full_page_writes=off"),
                          QStringLiteral("-c"),
                          QStringLiteral("synchronous_commit=") +
                              (options.waitingCommits ? QStringLiteral("on") : QStringLiteral("off"))};
    if (options.tcpPort > 0) arguments << QStringLiteral("-p") << QString::number(options.tcpPort);
    if (options.tcpPort > 0 && !options.certificate.isEmpty()) {
        const QString certificate = started.folder + QStringLiteral("/server.crt"),
                      key = started.folder + QStringLiteral("/server.key");
        if (!GiveFile(options.certificate, certificate, as) || !GiveFile(options.key, key, as))
            return Failed(failure, QStringLiteral("cannot give the certificate and key to the server's user"));
        arguments << QStringLiteral("-c") << QStringLiteral("ssl=on") << QStringLiteral("-c")
                  << QStringLiteral("ssl_cert_file=") + certificate << QStringLiteral("-c")
                  << QStringLiteral("ssl_key_file=") + key;
    }
    started.process = std::make_unique<QProcess>();
    QProcess& server = *started.process;
    server.setWorkingDirectory(started.folder);
    server.setProcessChannelMode(QProcess::MergedChannels);
    server.setStandardOutputFile(log);
    server.setChildProcessModifier([as, self] { BecomeServerUser(as, SIGQUIT, self); });
    server.start(programs + QStringLiteral("/postgres"), arguments);
    if (!server.waitForStarted(-1))
        return Failed(failure, QStringLiteral("the PostgreSQL server did not start: ") + server.errorString());
    started.tcpPort = options.tcpPort;
    return Serving(started, log, failure) ? started.folder : QString();
}

void StopPgServer(const QString& socket)
{
    const QString folder = socket.section(QLatin1Char(':'), 0, 0);
    // The poolers first, so that none is left without its server.
    for (Server& server : gServers)
        if (!server.poolerOf.isEmpty() && (socket.isEmpty() || server.folder == folder || server.poolerOf == folder))
            Stop(server);
    for (Server& server : gServers)
        if (socket.isEmpty() || server.folder == folder) Stop(server);
    gServers.erase(std::remove_if(gServers.begin(), gServers.end(), [](const Server& s) { return s.folder.isEmpty(); }),
                   gServers.end());
}

namespace {

// Restarts the server or pooler of the folder: ended with `signal`, started again as it was;
// whileDown, when given, runs while it is stopped.
bool Restart(const QString& folder, int signal, QString* failure, const std::function<void()>& whileDown = {})
{
    const auto found = std::find_if(gServers.begin(), gServers.end(), [&](const Server& s) { return s.folder == folder; });
    if (found == gServers.end() || !found->process || found->process->state() == QProcess::NotRunning) {
        if (failure) *failure = QStringLiteral("no PostgreSQL server or pooler of this process runs on ") + folder;
        return false;
    }
    Server& restarted = *found;
    QProcess& old = *restarted.process;
    // Started again as it was: its program, arguments, user and log.
    auto server = std::make_unique<QProcess>();
    server->setProgram(old.program());
    server->setArguments(old.arguments());
    server->setWorkingDirectory(old.workingDirectory());
    server->setProcessChannelMode(QProcess::MergedChannels);
    const QString log = restarted.folder + QStringLiteral("/server.log");
    server->setStandardOutputFile(log, QIODevice::Append);
    server->setChildProcessModifier(old.childProcessModifier());
    ::kill(pid_t(old.processId()), signal);
    old.waitForFinished(-1);
    if (whileDown) whileDown();
    restarted.process = std::move(server);
    restarted.process->start();
    if (!restarted.process->waitForStarted(-1)) {
        if (failure)
            *failure = QStringLiteral("the PostgreSQL server did not start again: ") + restarted.process->errorString();
        return false;
    }
    return Serving(restarted, log, failure);
}

}  // namespace

bool RestartPgServer(const QString& socket, QString* failure, const std::function<void()>& whileDown)
{
    // The fast shutdown, as an administrator's restart does it: every session is ended at once and
    // what was committed is kept.
    return Restart(socket, SIGINT, failure, whileDown);
}

QString PgPoolerProgram()
{
    for (const QString& program : {QStringLiteral("/usr/sbin/pgbouncer"), QStringLiteral("/usr/bin/pgbouncer")})
        if (QFileInfo(program).isExecutable()) return program;
    return QStandardPaths::findExecutable(QStringLiteral("pgbouncer"));
}

QString StartPgPooler(const QString& serverSocket, const PgPoolerOptions& options, QString* failure)
{
    const auto server = std::find_if(gServers.begin(), gServers.end(), [&](const Server& s) {
        return s.folder == serverSocket && s.poolerOf.isEmpty();
    });
    if (server == gServers.end()) {
        if (failure) *failure = QStringLiteral("no PostgreSQL server of this process runs on ") + serverSocket;
        return QString();
    }
    const int serverPort = server->tcpPort;
    const QString program = PgPoolerProgram();
    if (program.isEmpty()) {
        if (failure) *failure = QStringLiteral("no pooler on this machine (package pgbouncer)");
        return QString();
    }
    Server& started = gServers.emplace_back();
    const auto Failed = [&](const QString& why) {
        if (failure) *failure = why;
        Stop(started);
        gServers.pop_back();
        return QString();
    };
    RunAs as;
    if (QString why; !ServerUser(as, why)) return Failed(why);
    as.openFiles = rlim_t(options.openFiles);
    started.folder = NewFolder(as);
    if (started.folder.isEmpty()) return Failed(QStringLiteral("no folder of the server's user for the pooler"));
    started.poolerOf = serverSocket;
    // Thrown away at once, as its server is.
    started.stopSignal = SIGTERM;
    started.tcpPort = FreeTcpPort();
    // Every login to a pool of its own, trusted as the server trusts it on its socket.
    QString users;
    for (const QString& login : options.logins) users += QStringLiteral("\"%1\" \"\"\n").arg(login);
    QString ini =
        QStringLiteral("[databases]\n"
                       "* = host=%1%2\n"
                       "[pgbouncer]\n"
                       "listen_addr = 127.0.0.1\n"
                       "listen_port = %3\n"
                       "unix_socket_dir = %4\n"
                       "logfile = %4/pooler.log\n"
                       "auth_type = trust\n"
                       "auth_file = %4/users.txt\n"
                       "admin_users = %5\n"
                       "pool_mode = transaction\n"
                       "server_reset_query =\n"
                       "default_pool_size = %6\n"
                       "max_db_connections = %7\n"
                       "max_client_conn = %8\n"
                       "server_idle_timeout = 60\n")
            .arg(serverSocket, serverPort > 0 ? QStringLiteral(" port=%1").arg(serverPort) : QString())
            .arg(started.tcpPort)
            .arg(started.folder, kPgServerSuperuser)
            .arg(options.poolSize)
            .arg(options.maxDbConnections)
            .arg(options.maxClients);
    QList<std::pair<QString, QByteArray>> files{{QStringLiteral("users.txt"), users.toUtf8()}};
    if (!options.ini.isEmpty()) {
        // The administrator's file as it is, its own section last: where the pooler logs and its
        // socket lie are the tests' own.
        ini = QString(options.ini)
                  .replace(QStringLiteral("@FOLDER@"), started.folder)
                  .replace(QStringLiteral("@PORT@"), QString::number(started.tcpPort)) +
              QStringLiteral("\nunix_socket_dir = %1\nlogfile = %1/pooler.log\n").arg(started.folder);
        files = options.files;
    }
    files << std::pair{QStringLiteral("pgbouncer.ini"), ini.toUtf8()};
    for (const auto& [name, text] : files) {
        QFile f(started.folder + QLatin1Char('/') + name);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text) < 0)
            return Failed(QStringLiteral("cannot write ") + f.fileName());
        f.close();
        if (as.switchUser && ::chown(QFile::encodeName(f.fileName()).constData(), as.uid, as.gid) != 0)
            return Failed(QStringLiteral("cannot give ") + f.fileName() + QStringLiteral(" to the pooler's user"));
    }
    started.process = std::make_unique<QProcess>();
    QProcess& pooler = *started.process;
    pooler.setWorkingDirectory(started.folder);
    pooler.setProcessChannelMode(QProcess::MergedChannels);
    const QString log = started.folder + QStringLiteral("/server.log");
    pooler.setStandardOutputFile(log);
    const pid_t self = ::getpid();
    pooler.setChildProcessModifier([as, self] { BecomeServerUser(as, SIGTERM, self); });
    pooler.start(program, {started.folder + QStringLiteral("/pgbouncer.ini")});
    if (!pooler.waitForStarted(-1)) return Failed(QStringLiteral("the pooler did not start: ") + pooler.errorString());
    if (!Serving(started, log, failure)) {
        const QString why = failure ? *failure : QString();
        return Failed(why + LogTail(started.folder + QStringLiteral("/pooler.log")));
    }
    return started.folder + QLatin1Char(':') + QString::number(started.tcpPort);
}

bool RestartPgPooler(const QString& pooler, QString* failure)
{
    // The safe shutdown, as the system's service stops it: idle clients are cut at once.
    return Restart(pooler.section(QLatin1Char(':'), 0, 0), SIGINT, failure);
}

QString StartPgServerOrSayWhy()
{
    const QString programs = PgServerPrograms();
    if (programs.isEmpty()) {
        std::fprintf(stderr, "no PostgreSQL server programs on this machine (package postgresql)\n");
        return QString();
    }
    QString failure;
    const QString socket = StartPgServer(programs, PgServerOptions{}, &failure);
    if (socket.isEmpty()) std::fprintf(stderr, "%s\n", qPrintable(failure));
    return socket;
}
