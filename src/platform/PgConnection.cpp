#include "platform/PgConnection.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <cerrno>
#include <libpq-fe.h>
#include <poll.h>

PgServer PgServerOf(const QString& serverName)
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

QString PgDatabaseName(const QString& serverName, const QString& database)
{
    const QString server = serverName.trimmed().isEmpty() ? QStringLiteral("本机") : serverName.trimmed();
    return QStringLiteral("服务器“%1”上的数据库“%2”").arg(server, database);
}

namespace {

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

PgConnectProblem TryPgConnection(const QString& serverName, const QString& database, const QString& user,
                                 const QString& password, int timeoutSeconds)
{
    const PgServer server = PgServerOf(serverName);
    const QByteArray host = server.host.toUtf8(),
                     port = server.port > 0 ? QByteArray::number(server.port) : QByteArray(),
                     dbname = database.toUtf8(), login = user.toUtf8(), secret = password.toUtf8();
    const char* keys[] = {"host", "port", "dbname", "user", "password", "client_encoding", nullptr};
    const char* values[] = {
        host.constData(), port.constData(), dbname.constData(), login.constData(), secret.constData(), "UTF8", nullptr};
    PGconn* conn = PQconnectStartParams(keys, values, 0);
    if (!conn) return {PgDatabaseName(serverName, database) + QStringLiteral("无法连接：内存不足。"), QString()};
    // Asked for before the first answer is read, so that a refusal carries the server's code.
    PQsetErrorVerbosity(conn, PQERRORS_VERBOSE);
    // The asynchronous start has no time limit of its own: the wait for each answer is bounded here.
    QElapsedTimer clock;
    clock.start();
    bool timedOut = false;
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
        pollfd socket{PQsocket(conn), short(state == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
        const int ready = ::poll(&socket, 1, wait);
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) {
            timedOut = true;
            break;
        }
        state = PQconnectPoll(conn);
    }
    const bool connected = !timedOut && PQstatus(conn) == CONNECTION_OK;
    const QString detail = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
    const bool needsPassword = PQconnectionNeedsPassword(conn);
    PQfinish(conn);
    if (connected) return {};
    const QString cause = CauseInWords(ServerCode(detail), needsPassword, timedOut, timeoutSeconds, detail);
    return {QStringLiteral("无法连接") + PgDatabaseName(serverName, database) + QStringLiteral("：") + cause +
                QStringLiteral("。"),
            timedOut && detail.isEmpty() ? cause : detail};
}
