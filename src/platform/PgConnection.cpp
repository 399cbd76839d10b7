#include "platform/PgConnection.h"

#include "platform/FileProblem.h"
#include "platform/ProgressText.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <libintl.h>
#include <libpq-fe.h>
#include <poll.h>
#include <vector>

namespace {

PgServer OneServerOf(const QString& serverName)
{
    PgServer server;
    QString host = serverName.trimmed();
    static const QRegularExpression withPort(QStringLiteral("^(.*):(\\d{1,5})$"));
    const QRegularExpressionMatch m = withPort.match(host);
    // A bare IPv6 address has colons of its own: its last group is part of it, not a port.
    const bool bareV6 =
        m.hasMatch() && m.captured(1).contains(QLatin1Char(':')) && !m.captured(1).startsWith(QLatin1Char('['));
    if (m.hasMatch() && !bareV6 && m.captured(2).toInt() <= 65535) {
        host = m.captured(1);
        server.port = m.captured(2).toInt();
    }
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']'))) host = host.mid(1, host.size() - 2);
    server.host = host;
    return server;
}

// The servers a setting lists, in their order ("db1:5432,db2:5432").
QStringList ListedServers(const QString& serverName) { return serverName.split(QLatin1Char(','), Qt::SkipEmptyParts); }

}  // namespace

PgServer PgServerOf(const QString& serverName)
{
    const QStringList listed = ListedServers(serverName);
    if (listed.size() < 2) return OneServerOf(serverName);
    PgServer servers;
    servers.several = true;
    QStringList hosts, ports;
    bool anyPort = false;
    for (const QString& entry : listed) {
        const PgServer one = OneServerOf(entry);
        hosts << one.host;
        ports << (one.port > 0 ? QString::number(one.port) : QString());
        anyPort = anyPort || one.port > 0;
    }
    servers.host = hosts.join(QLatin1Char(','));
    if (anyPort) servers.ports = ports.join(QLatin1Char(','));
    return servers;
}

QList<std::pair<QByteArray, QByteArray>> PgServerKeywords(const PgServer& server)
{
    if (!server.several) return {};
    QList<std::pair<QByteArray, QByteArray>> keywords{{"target_session_attrs", "read-write"}};
    if (!server.ports.isEmpty()) keywords.append(std::pair<QByteArray, QByteArray>("port", server.ports.toUtf8()));
    return keywords;
}

QString PgDatabaseName(const QString& serverName, const QString& database)
{
    const QString server = serverName.trimmed().isEmpty() ? QStringLiteral("本机") : serverName.trimmed();
    return QStringLiteral("服务器“%1”上的数据库“%2”").arg(server, database);
}

namespace {

const char* const kTlsModes[] = {"disable", "require", "verify-ca", "verify-full"};

QString TlsMode(const PgTls& tls) { return tls.mode.trimmed().toLower(); }

// Whether libpq's message holds one of libpq's own messages, given as in its source (with its
// printf places), in English or as libpq translated it into the machine's language: a refusal of
// the client library carries no code.
bool LibpqSaid(const QString& detail, const char* source)
{
    static const QByteArray domain = "libpq5-" + QByteArray::number(PQlibVersion() / 10000);
    static const QRegularExpression place(QStringLiteral("%[sd]"));
    for (const char* text : {source, static_cast<const char*>(dgettext(domain.constData(), source))}) {
        qsizetype at = 0;
        bool found = true;
        for (const QString& piece : QString::fromUtf8(text).trimmed().split(place, Qt::SkipEmptyParts)) {
            at = detail.indexOf(piece, at);
            if (at < 0) {
                found = false;
                break;
            }
            at += piece.size();
        }
        if (found) return true;
    }
    return false;
}

// Why the TLS of the line failed, in words; empty when the failure was not the TLS's.
QString TlsCause(const QString& detail, const PgTls& tls, const QString& host)
{
    if (LibpqSaid(detail, "server does not support SSL, but SSL was required\n"))
        return QStringLiteral("服务器不提供加密连接（TLS），而设置要求加密（SSLMode=%1）").arg(TlsMode(tls));
    // OpenSSL's own words, which no translation changes.
    if (detail.contains(QLatin1String("certificate verify failed")))
        return QStringLiteral("服务器的证书没有通过验证：它不是由根证书%1签发的，或已过期")
            .arg(tls.rootCert.isEmpty() ? QStringLiteral("（libpq默认的~/.postgresql/root.crt）")
                                        : QStringLiteral("“") + tls.rootCert + QStringLiteral("”"));
    if (LibpqSaid(detail, "server certificate for \"%s\" does not match host name \"%s\"\n") ||
        LibpqSaid(detail, "server certificate for \"%s\" (and %d other name) does not match host name \"%s\"\n") ||
        LibpqSaid(detail, "server certificate for \"%s\" (and %d other names) does not match host name \"%s\"\n"))
        return QStringLiteral("服务器的证书不是签发给“%1”的（证书上的名称与服务器的名称不符）").arg(host);
    if (LibpqSaid(detail, "root certificate file \"%s\" does not exist\nEither provide the file or change sslmode to "
                          "disable server certificate verification.\n"))
        return QStringLiteral("没有根证书：SSLMode为%1时须用[db]节的SSLRootCert指明根证书文件").arg(TlsMode(tls));
    if (LibpqSaid(detail, "session is read-only\n"))
        return QStringLiteral("列出的服务器都只能读（未提升的备用服务器），没有一个接受修改");
    if (LibpqSaid(detail, "SSL error: %s\n") || LibpqSaid(detail, "could not establish SSL connection: %s\n"))
        return QStringLiteral("加密连接（TLS）没有建立：") + detail;
    return QString();
}

// The server's error code in a message written with every field (PQERRORS_VERBOSE puts it after
// the severity: "FATAL:  3D000: ..."); empty when the server never answered.
QString ServerCode(const QString& message)
{
    static const QRegularExpression code(QStringLiteral(":  ([0-9A-Z]{5}): "));
    return code.match(message).captured(1);
}

QString CauseInWords(const QString& code, bool needsPassword, bool timedOut, int timeoutSeconds, const QString& detail)
{
    if (timedOut)
        return QStringLiteral("服务器在%1秒内没有应答（服务器没有启动、地址不对或网络不通）").arg(timeoutSeconds);
    if (code == QLatin1String("28P01") || needsPassword) return QStringLiteral("用户名或密码不对");
    if (code == QLatin1String("3D000")) return QStringLiteral("服务器上没有这个数据库");
    if (code == QLatin1String("28000")) return QStringLiteral("服务器上没有这个用户，或不允许这个用户从这里登录");
    if (code == QLatin1String("57P03")) return QStringLiteral("服务器正在启动或关闭，请稍后再试");
    if (code == QLatin1String("53300")) return QStringLiteral("服务器的连接数已满，请稍后再试");
    if (code.isEmpty()) return QStringLiteral("服务器没有应答（服务器没有启动、地址不对或网络不通）");
    return QStringLiteral("服务器拒绝连接：") + detail;
}

}  // namespace

QString PgTlsProblem(const PgTls& tls)
{
    const QString mode = TlsMode(tls);
    if (!mode.isEmpty() && std::none_of(std::begin(kTlsModes), std::end(kTlsModes),
                                        [&](const char* known) { return mode == QLatin1String(known); }))
        return QStringLiteral("设置文件中[db]节的SSLMode项“%1”不是disable、require、verify-ca、verify-full之一。")
            .arg(tls.mode);
    if (!tls.rootCert.isEmpty())
        if (const QString why = WhyNotReadable(tls.rootCert); !why.isEmpty())
            return QStringLiteral("[db]节的SSLRootCert项所指的根证书文件“%1”不能读取：%2。").arg(tls.rootCert, why);
    return QString();
}

QList<std::pair<QByteArray, QByteArray>> PgTlsKeywords(const PgTls& tls)
{
    QList<std::pair<QByteArray, QByteArray>> keywords;
    if (!TlsMode(tls).isEmpty()) keywords.append({"sslmode", TlsMode(tls).toUtf8()});
    if (!tls.rootCert.isEmpty()) keywords.append({"sslrootcert", tls.rootCert.toUtf8()});
    return keywords;
}

QList<std::pair<QByteArray, QByteArray>> PgLineKeywords()
{
    return {{"keepalives", "1"},
            {"keepalives_idle", "20"},
            {"keepalives_interval", "10"},
            {"keepalives_count", "3"},
            {"tcp_user_timeout", "50000"}};
}

namespace {

// A connection with these settings, tried within timeoutSeconds (0: as long as the system waits);
// never null but when out of memory. timedOut tells a server that did not answer in time.
PGconn* ConnectOne(const QString& serverName, const QString& database, const QString& user, const QString& password,
                   int timeoutSeconds, const PgTls& tls, bool writable, bool& timedOut);

// Several servers are tried in their order, each within the time limit, as libpq's own blocking
// start tries them: a primary that does not answer at all leaves the time for its standby. The
// first that takes writes is the connection; else the last one's failure.
PGconn* Connect(const QString& serverName, const QString& database, const QString& user, const QString& password,
                int timeoutSeconds, const PgTls& tls, bool& timedOut)
{
    const QStringList listed = ListedServers(serverName);
    if (listed.size() < 2)
        return ConnectOne(serverName, database, user, password, timeoutSeconds, tls, false, timedOut);
    PGconn* conn = nullptr;
    for (const QString& one : listed) {
        if (conn) PQfinish(conn);
        conn = ConnectOne(one, database, user, password, timeoutSeconds, tls, true, timedOut);
        if (conn && !timedOut && PQstatus(conn) == CONNECTION_OK) break;
    }
    return conn;
}

PGconn* ConnectOne(const QString& serverName, const QString& database, const QString& user, const QString& password,
                   int timeoutSeconds, const PgTls& tls, bool writable, bool& timedOut)
{
    const PgServer server = PgServerOf(serverName);
    const QByteArray host = server.host.toUtf8(),
                     port = server.port > 0 ? QByteArray::number(server.port) : QByteArray(),
                     dbname = database.toUtf8(), login = user.toUtf8(), secret = password.toUtf8();
    QList<std::pair<QByteArray, QByteArray>> tlsKeywords = PgTlsKeywords(tls) + PgLineKeywords();
    if (writable) tlsKeywords.append(std::pair<QByteArray, QByteArray>("target_session_attrs", "read-write"));
    // An empty value counts as none: libpq then looks for the password in its own files. No
    // setting of the session goes with the start ("options"): a pooler refuses it, and settings
    // go with each transaction instead.
    std::vector<const char*> keys{"host", "port", "dbname", "user", "password", "client_encoding"};
    std::vector<const char*> values{host.constData(),  port.constData(),   dbname.constData(),
                                    login.constData(), secret.constData(), "UTF8"};
    for (const auto& [key, value] : tlsKeywords) {
        keys.push_back(key.constData());
        values.push_back(value.constData());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    timedOut = false;
    PGconn* conn = PQconnectStartParams(keys.data(), values.data(), 0);
    if (!conn) return nullptr;
    // Asked for before the first answer is read, so that a refusal carries the server's code.
    PQsetErrorVerbosity(conn, PQERRORS_VERBOSE);
    // The asynchronous start has no time limit of its own: the wait for each answer is bounded here.
    QElapsedTimer clock;
    clock.start();
    PostgresPollingStatusType state = PGRES_POLLING_WRITING;
    while (PQstatus(conn) != CONNECTION_BAD && state != PGRES_POLLING_OK && state != PGRES_POLLING_FAILED) {
        int wait = -1;
        if (timeoutSeconds > 0) {
            wait = int(qint64(timeoutSeconds) * 1000 - clock.elapsed());
            if (wait <= 0) {
                timedOut = true;
                break;
            }
        }
        // The windows repaint while a server that does not answer is waited for.
        pollfd socket{PQsocket(conn), short(state == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
        const qint64 due = std::max<qint64>(MsBeforeWaitRepaints(clock), 1);
        const int ready = ::poll(&socket, 1, int(wait < 0 ? due : std::min<qint64>(wait, due)));
        if (MsBeforeWaitRepaints(clock) == 0) RepaintDuringWork();
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) continue;
        state = PQconnectPoll(conn);
    }
    return conn;
}

// Connect() on a thread of its own while the calling thread waits, repainting, for its end or
// for the clerk's stop: a line that is down holds a connection up to its time limit, and a name
// lookup longer still, neither of which a poll of the socket can cut short. A connection the
// clerk stopped is closed by that thread once its try ends. Null with stopped set when stopped.
PGconn* ConnectStoppably(const QString& serverName, const QString& database, const QString& user,
                         const QString& password, int timeoutSeconds, const PgTls& tls, bool& timedOut, bool& stopped)
{
    struct Try {
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false, abandoned = false, timedOut = false;
        PGconn* conn = nullptr;
    };
    // Off the windows' thread nobody can stop it, nor is there anything to repaint.
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return Connect(serverName, database, user, password, timeoutSeconds, tls, timedOut);
    auto attempt = std::make_shared<Try>();
    StoppableWait stop;
    std::thread([=] {
        bool late = false;
        PGconn* conn = Connect(serverName, database, user, password, timeoutSeconds, tls, late);
        const std::lock_guard lock(attempt->mutex);
        if (attempt->abandoned) {
            if (conn) PQfinish(conn);
            return;
        }
        attempt->conn = conn;
        attempt->timedOut = late;
        attempt->done = true;
        attempt->ended.notify_all();
    }).detach();
    std::unique_lock lock(attempt->mutex);
    WaitRepainting(lock, attempt->ended, [&] { return attempt->done || stop.StopRequested(); });
    stopped = !attempt->done;
    attempt->abandoned = stopped;
    timedOut = attempt->timedOut;
    return attempt->conn;
}

}  // namespace

PgConnectProblem TryPgConnection(const QString& serverName, const QString& database, const QString& user,
                                 const QString& password, int timeoutSeconds, const PgTls& tls)
{
    if (const QString problem = PgTlsProblem(tls); !problem.isEmpty())
        return {QStringLiteral("无法连接") + PgDatabaseName(serverName, database) + QStringLiteral("：") + problem,
                problem, true};
    bool timedOut = false, stopped = false;
    PGconn* conn = ConnectStoppably(serverName, database, user, password, timeoutSeconds, tls, timedOut, stopped);
    if (stopped) {
        const QString text = QStringLiteral("按您的要求停止了连接") + PgDatabaseName(serverName, database) + QStringLiteral("。");
        return {text, text, false, true};
    }
    if (!conn) return {PgDatabaseName(serverName, database) + QStringLiteral("无法连接：内存不足。"), QString()};
    const bool connected = !timedOut && PQstatus(conn) == CONNECTION_OK;
    const QString detail = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
    const bool needsPassword = PQconnectionNeedsPassword(conn);
    PQfinish(conn);
    if (connected) return {};
    QString tlsCause = timedOut ? QString() : TlsCause(detail, tls, PgServerOf(serverName).host);
    // A login refused on a line the settings leave unencrypted may be refused for that alone: tried
    // encrypted, the server's answer tells, in any language it speaks.
    if (tlsCause.isEmpty() && !timedOut && ServerCode(detail) == QLatin1String("28000") &&
        TlsMode(tls) == QLatin1String("disable")) {
        PgTls encrypted = tls;
        encrypted.mode = QStringLiteral("require");
        bool again = false;
        PGconn* retry = Connect(serverName, database, user, password, timeoutSeconds, encrypted, again);
        if (retry && !again &&
            (PQstatus(retry) == CONNECTION_OK || ServerCode(QString::fromUtf8(PQerrorMessage(retry))) != QLatin1String("28000")))
            tlsCause = QStringLiteral("服务器只接受加密的连接：请在main.ini中设SSLMode");
        if (retry) PQfinish(retry);
    }
    const QString cause = !tlsCause.isEmpty()
                              ? tlsCause
                              : CauseInWords(ServerCode(detail), needsPassword, timedOut, timeoutSeconds, detail);
    return {QStringLiteral("无法连接") + PgDatabaseName(serverName, database) + QStringLiteral("：") + cause +
                QStringLiteral("。"),
            timedOut && detail.isEmpty() ? cause : detail, !tlsCause.isEmpty()};
}

pg_conn* OpenPgConnection(const QString& serverName, const QString& database, const QString& user,
                          const QString& password, int timeoutSeconds, const PgTls& tls)
{
    if (!PgTlsProblem(tls).isEmpty()) return nullptr;
    bool timedOut = false;
    PGconn* conn = Connect(serverName, database, user, password, timeoutSeconds, tls, timedOut);
    if (conn && !timedOut && PQstatus(conn) == CONNECTION_OK) return conn;
    if (conn) PQfinish(conn);
    return nullptr;
}

QByteArray PgStoredPasswordForm(pg_conn* pg, const QString& role, const QString& password)
{
    if (!pg) return {};
    // The algorithm is named: left to the server, the client library would ask it with a statement
    // of its own, which a pooler may send to another connection.
    char* made = PQencryptPasswordConn(pg, password.toUtf8().constData(), role.toUtf8().constData(), "scram-sha-256");
    if (!made) return {};
    const QByteArray form(made);
    PQfreemem(made);
    return form;
}
