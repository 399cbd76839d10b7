#include "DeadLineReconnect.h"
#include "LineProxy.h"
#include "PgTestServer.h"
#include "ProgramFolderFixture.h"
#include "TestCertificates.h"
#include "appcore/Globals.h"
#include "appcore/Settings.h"
#include "db/DBTable.h"
#include "platform/PgConnection.h"
#include "platform/ProgressText.h"

#include <QDir>
#include <QEventLoop>
#include <QTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QSqlDriver>
#include <libpq-fe.h>
#include <memory>

namespace {

// Two servers of their own on 127.0.0.1 beside the tests' socket server: one taking encrypted lines
// only, with a certificate issued to 127.0.0.1 by a root the test made, one without TLS.
struct LineServers : TlsTestServer {
    QString plainSocket;
    int plainPort = 0;
};
std::unique_ptr<LineServers> gLines;

// The line to the server: TLS as main.ini asks for it, and the password left to libpq's own files.
class PgLineTest : public ProgramFolderTest {
protected:
    static void SetUpTestSuite()
    {
        gLines = std::make_unique<LineServers>();
        QString why;
        ASSERT_TRUE(StartTlsTestServer(*gLines, &why)) << why.toStdString();
        if (!gLines->missing.isEmpty()) return;
        PgServerOptions plain;
        plain.tcpPort = gLines->plainPort = FreeTcpPort();
        gLines->plainSocket = StartPgServer(PgServerPrograms(), plain, &why);
        ASSERT_FALSE(gLines->plainSocket.isEmpty()) << why.toStdString();
    }
    static void TearDownTestSuite()
    {
        if (gLines) {
            for (const QString& socket : {gLines->socket, gLines->plainSocket})
                if (!socket.isEmpty()) StopPgServer(socket);
        }
        gLines.reset();
    }
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        ASSERT_TRUE(gLines);
        if (!gLines->missing.isEmpty()) GTEST_SKIP() << gLines->missing.toStdString();
        ASSERT_TRUE(!gLines->socket.isEmpty() && !gLines->plainSocket.isEmpty());
    }
    // The settings of a connection to the server on that port, its own database "postgres".
    static void Settings(const QString& host, int port, const QString& mode, const QString& rootCert)
    {
        gDBType = kDBTypePostgreSql;
        gServerName = host + QLatin1Char(':') + QString::number(port);
        gDBName = QStringLiteral("postgres");
        gDBUser = kTestPgUser;
        gDBPwd.clear();
        gConnectionTimeout = 30;
        gSSLMode = mode;
        gSSLRootCert = rootCert;
    }
    // Whether the program's connection is encrypted, as the server sees it.
    static QString Encrypted()
    {
        QSqlQuery q(DBTable::Connection());
        if (!q.exec(QStringLiteral("select ssl from pg_stat_ssl where pid = pg_backend_pid()")) || !q.next())
            return QStringLiteral("no answer: ") + q.lastError().text();
        return q.value(0).toBool() ? QStringLiteral("TLS") : QStringLiteral("plain");
    }
    // The program connected through the line, a statement's time limit one second.
    static void OpenThroughLine(const LineProxy& line)
    {
        ASSERT_GT(line.Port(), 0);
        Settings(QStringLiteral("127.0.0.1"), line.Port(), QString(), QString());
        gCommandTimeout = 1;
        ASSERT_TRUE(gDBTable.OpenDB()) << gDBTable.OpenProblem().toStdString();
    }
    // The start of what a statement is told when the line cut the connection.
    static QString LostText()
    {
        return QStringLiteral("与") + PgDatabaseName(gServerName, gDBName) + QStringLiteral("的连接已断开");
    }
    static QString Refused(const QString& host, int port, const QString& cause)
    {
        return QStringLiteral("无法连接服务器“%1:%2”上的数据库“postgres”：%3。").arg(host).arg(port).arg(cause);
    }
};

TEST_F(PgLineTest, TheModeAndTheRootCertificateDecideTheLine)
{
    const QString root = gLines->good.root;
    const int tls = gLines->port, plain = gLines->plainPort;
    struct Case {
        int port;
        QString mode;
        QString encrypted;
    } cases[] = {
        {tls, QStringLiteral("verify-full"), QStringLiteral("TLS")},
        {tls, QStringLiteral("Verify-CA"), QStringLiteral("TLS")},
        {tls, QStringLiteral("require"), QStringLiteral("TLS")},
        // Without the key libpq's own default holds: TLS where the server offers it, else none.
        {tls, QString(), QStringLiteral("TLS")},
        {plain, QString(), QStringLiteral("plain")},
        {plain, QStringLiteral("disable"), QStringLiteral("plain")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((QString::number(c.port) + QLatin1Char(' ') + c.mode).toStdString());
        Settings(QStringLiteral("127.0.0.1"), c.port, c.mode, c.mode.isEmpty() ? QString() : root);
        ASSERT_TRUE(gDBTable.OpenDB()) << gDBTable.OpenProblem().toStdString();
        EXPECT_EQ(Encrypted(), c.encrypted);
        gDBTable.CloseDB();
    }
}

// A line that dies while idle or while data waits on it is found by the system within a minute,
// on the program's connection and on the companions that read ahead for it.
TEST_F(PgLineTest, EveryConnectionFindsADeadLineWithinAMinute)
{
    Settings(QStringLiteral("127.0.0.1"), gLines->plainPort, QString(), QString());
    ASSERT_TRUE(gDBTable.OpenDB()) << gDBTable.OpenProblem().toStdString();
    const QVariant handle = DBTable::Connection().driver()->handle();
    PGconn* main = *static_cast<PGconn* const*>(handle.constData());
    PGconn* companion = OpenPgConnection(gServerName, gDBName, gDBUser, gDBPwd, gConnectionTimeout, {});
    ASSERT_TRUE(companion);
    for (PGconn* conn : {main, companion}) {
        QStringList set;
        PQconninfoOption* options = PQconninfo(conn);
        for (PQconninfoOption* o = options; o && o->keyword; ++o)
            if (o->val && (qstrncmp(o->keyword, "keepalives", 10) == 0 || qstrcmp(o->keyword, "tcp_user_timeout") == 0))
                set << QStringLiteral("%1=%2").arg(QString::fromLatin1(o->keyword), QString::fromUtf8(o->val));
        PQconninfoFree(options);
        set.sort();
        EXPECT_EQ(set, QStringList({"keepalives=1", "keepalives_count=3", "keepalives_idle=20", "keepalives_interval=10",
                                    "tcp_user_timeout=50000"}));
    }
    PQfinish(companion);
    gDBTable.CloseDB();
}

// A line that stalls ends the statement's wait at its bound, told as a cut connection, and nothing
// of the transaction is kept; a line that breaks is found by the next statement; each time the
// action after connects again and goes through.
TEST_F(PgLineTest, AStalledOrBrokenLineEndsTheWaitAndTheNextActionConnectsAgain)
{
    LineProxy line(gLines->plainPort);
    ASSERT_NO_FATAL_FAILURE(OpenThroughLine(line));
    ASSERT_TRUE(gDBTable.ExecUpdate(QStringLiteral("drop table if exists line_saved")));
    ASSERT_TRUE(gDBTable.ExecUpdate(QStringLiteral("create table line_saved (n int)")));
    const QString lost = LostText();
    const auto save = [](int n) {
        return RunInTransaction([n] { return gDBTable.ExecUpdate(QStringLiteral("insert into line_saved values (%1)").arg(n)); },
                                nullptr);
    };

    // The line stalls as the commit goes: its wait ends at its bound, and since the commit may reach
    // the server later (here it does, once the line carries again), the clerk is not told that
    // nothing was kept.
    ASSERT_TRUE(gDBTable.BeginTrans());
    ASSERT_TRUE(gDBTable.ExecUpdate(QStringLiteral("insert into line_saved values (1)")));
    line.Stall();
    EXPECT_FALSE(gDBTable.CommitTrans(TrapReport::LogOnly));
    EXPECT_EQ(gDBTable.LastUpdateProblem(),
              lost.chopped(3) + QStringLiteral("在提交修改时断开，不能确定修改是否已经保存，请再做一次（程序会重新连接）。"));
    // A save that stalls before its commit keeps nothing.
    line.Resume();
    ASSERT_TRUE(gDBTable.BeginTrans());
    line.Stall();
    EXPECT_FALSE(gDBTable.ExecUpdate(QStringLiteral("insert into line_saved values (5)")));
    EXPECT_TRUE(gDBTable.LastUpdateProblem().startsWith(lost)) << gDBTable.LastUpdateProblem().toStdString();
    EXPECT_TRUE(gDBTable.RollbackTrans(TrapReport::LogOnly));
    EXPECT_FALSE(gDBTable.InTransaction());
    line.Resume();
    EXPECT_TRUE(save(2));

    // A line that breaks between two actions is found before the next one, which runs.
    line.Cut();
    messages.Clear();
    EXPECT_TRUE(save(3));
    EXPECT_TRUE(save(4));
    EXPECT_TRUE(messages.boxes.empty()) << messages.Texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(Rows(QStringLiteral("select n from line_saved order by n")), QStringList({"1", "2", "3", "4"}));
    ASSERT_TRUE(gDBTable.ExecUpdate(QStringLiteral("drop table line_saved")));
    gDBTable.CloseDB();
}

// The line dead when an action would connect again: the clerk stops the wait for the connection
// as any other, the action is told so in his words, and the first action once the line carries
// again connects and runs.
TEST_F(PgLineTest, TheClerkStopsAReconnectOnADeadLine)
{
    LineProxy line(gLines->plainPort);
    ASSERT_NO_FATAL_FAILURE(OpenThroughLine(line));
    gConnectionTimeout = 600;
    StopTheReconnectOnADeadLine(line, messages, [] { return Rows(QStringLiteral("select 2")); }, {QStringLiteral("2")});
    gDBTable.CloseDB();
}

// A loss while the program is idle (the server restarted, the line cut) is found before the next
// action uses the connection: the action, a save or a read, runs on a new connection, told nothing.
TEST_F(PgLineTest, AfterALossWhileIdleTheFirstActionRuns)
{
    LineProxy line(gLines->plainPort);
    ASSERT_NO_FATAL_FAILURE(OpenThroughLine(line));
    ASSERT_TRUE(gDBTable.ExecUpdate(QStringLiteral("drop table if exists idle_saved")));
    ASSERT_TRUE(gDBTable.ExecUpdate(QStringLiteral("create table idle_saved (n int)")));
    int saved = 0;
    for (const bool restart : {true, false})
        for (const bool read : {false, true}) {
            SCOPED_TRACE(std::string(restart ? "restart" : "cut") + (read ? ", read" : ", save"));
            if (restart) {
                QString why;
                ASSERT_TRUE(RestartPgServer(gLines->plainSocket, &why)) << why.toStdString();
            } else {
                line.Cut();
            }
            messages.Clear();
            if (read)
                EXPECT_EQ(Rows(QStringLiteral("select count(*) from idle_saved")), QStringList{QString::number(saved)});
            else
                EXPECT_TRUE(RunInTransaction(
                    [n = ++saved] { return gDBTable.ExecUpdate(QStringLiteral("insert into idle_saved values (%1)").arg(n)); },
                    nullptr));
            EXPECT_TRUE(messages.boxes.empty()) << messages.Texts().join(QLatin1Char('|')).toStdString();
        }
    EXPECT_EQ(Rows(QStringLiteral("select n from idle_saved order by n")), QStringList({"1", "2"}));
    ASSERT_TRUE(gDBTable.ExecUpdate(QStringLiteral("drop table idle_saved")));
    gDBTable.CloseDB();
}

// The server down when the program would connect again: the action is told once, in words naming
// the server, its later statements add no box; each new action tries again, and the first one after
// the server is back runs. Nothing needs a restart of the program.
TEST_F(PgLineTest, AServerDownAtTheReconnectIsToldOnceAndTheActionAfterItsReturnRuns)
{
    Settings(QStringLiteral("127.0.0.1"), gLines->plainPort, QString(), QString());
    gCommandTimeout = 10;
    ASSERT_TRUE(gDBTable.OpenDB()) << gDBTable.OpenProblem().toStdString();
    ASSERT_TRUE(gDBTable.ExecUpdate(QStringLiteral("drop table if exists down_saved")));
    ASSERT_TRUE(gDBTable.ExecUpdate(QStringLiteral("create table down_saved (n int)")));
    const auto save = [](int n) {
        return RunInTransaction([n] { return gDBTable.ExecUpdate(QStringLiteral("insert into down_saved values (%1)").arg(n)); },
                                nullptr);
    };
    // What the clerk does next comes after the event loop has waited for him.
    const auto nextAction = [] {
        QEventLoop idle;
        QTimer::singleShot(0, &idle, &QEventLoop::quit);
        idle.exec();
    };
    const QString refused = QStringLiteral("无法连接") + PgDatabaseName(gServerName, gDBName) + QStringLiteral("：");
    QString why;
    ASSERT_TRUE(RestartPgServer(gLines->plainSocket, &why, [&] {
        for (int action = 1; action <= 2; ++action) {
            SCOPED_TRACE(action);
            nextAction();
            messages.Clear();
            EXPECT_FALSE(save(1));
            RecordsetPtr rs;
            EXPECT_FALSE(gDBTable.ExecQuery(QStringLiteral("select count(*) from down_saved"), rs));
            ASSERT_EQ(messages.boxes.size(), 1u) << messages.Texts().join(QLatin1Char('|')).toStdString();
            EXPECT_TRUE(messages.Last().text.startsWith(refused)) << messages.Last().text.toStdString();
        }
    })) << why.toStdString();
    nextAction();
    messages.Clear();
    EXPECT_TRUE(save(2));
    EXPECT_EQ(Rows(QStringLiteral("select n from down_saved")), QStringList{"2"});
    EXPECT_TRUE(messages.boxes.empty()) << messages.Texts().join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(gDBTable.ExecUpdate(QStringLiteral("drop table down_saved")));
    gDBTable.CloseDB();
}

// Of servers listed, one that does not answer at all (its line stalled) is given its time limit and
// then left for the next.
TEST_F(PgLineTest, AServerListedFirstThatDoesNotAnswerLeavesTheNext)
{
    LineProxy dead(gLines->plainPort);
    ASSERT_GT(dead.Port(), 0);
    dead.Stall();
    Settings(QStringLiteral("127.0.0.1"), dead.Port(), QString(), QString());
    gServerName += QStringLiteral(",127.0.0.1:") + QString::number(gLines->plainPort);
    gConnectionTimeout = 1;
    ASSERT_TRUE(gDBTable.OpenDB()) << gDBTable.OpenProblem().toStdString();
    EXPECT_EQ(Rows(QStringLiteral("select inet_server_port()")), QStringList{QString::number(gLines->plainPort)});
    gDBTable.CloseDB();
}

TEST_F(PgLineTest, EachRefusalOfTheLineIsNamed)
{
    const int tls = gLines->port, plain = gLines->plainPort;
    const QString wrong = gLines->wrong.root, missing = PathIn(QStringLiteral("nosuch.crt"));
    struct Case {
        QString host;
        int port;
        QString mode, rootCert, cause;
    } cases[] = {
        {QStringLiteral("127.0.0.1"), tls, QStringLiteral("verify-full"), wrong,
         QStringLiteral("服务器的证书没有通过验证：它不是由根证书“%1”签发的，或已过期").arg(wrong)},
        {QStringLiteral("127.0.0.1"), tls, QStringLiteral("verify-ca"), wrong,
         QStringLiteral("服务器的证书没有通过验证：它不是由根证书“%1”签发的，或已过期").arg(wrong)},
        {QStringLiteral("127.0.0.1"), plain, QStringLiteral("require"), QString(),
         QStringLiteral("服务器不提供加密连接（TLS），而设置要求加密（SSLMode=require）")},
        {QStringLiteral("127.0.0.1"), plain, QStringLiteral("verify-full"), gLines->good.root,
         QStringLiteral("服务器不提供加密连接（TLS），而设置要求加密（SSLMode=verify-full）")},
        // The certificate is issued to 127.0.0.1 only.
        {QStringLiteral("localhost"), tls, QStringLiteral("verify-full"), gLines->good.root,
         QStringLiteral("服务器的证书不是签发给“localhost”的（证书上的名称与服务器的名称不符）")},
        // The home folder of the tests holds no ~/.postgresql/root.crt.
        {QStringLiteral("127.0.0.1"), tls, QStringLiteral("verify-full"), QString(),
         QStringLiteral("没有根证书：SSLMode为verify-full时须用[db]节的SSLRootCert指明根证书文件")},
        {QStringLiteral("127.0.0.1"), tls, QStringLiteral("verify-full"), missing,
         QStringLiteral("[db]节的SSLRootCert项所指的根证书文件“%1”不能读取：文件不存在。").arg(missing)},
        {QStringLiteral("127.0.0.1"), tls, QStringLiteral("disable"), QString(),
         QStringLiteral("服务器只接受加密的连接：请在main.ini中设SSLMode")},
        {QStringLiteral("127.0.0.1"), tls, QStringLiteral("strict"), QString(),
         QStringLiteral("设置文件中[db]节的SSLMode项“strict”不是disable、require、verify-ca、verify-full之一。")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.host + QLatin1Char(' ') + c.mode + QLatin1Char(' ') + c.rootCert).toStdString());
        Settings(c.host, c.port, c.mode, c.rootCert);
        EXPECT_FALSE(gDBTable.OpenDB());
        QString expected = Refused(c.host, c.port, c.cause);
        // A cause of its own ends with its own full stop.
        expected.replace(QStringLiteral("。。"), QStringLiteral("。"));
        EXPECT_EQ(gDBTable.OpenProblem(), expected) << ErrorLogText().toStdString();
    }
}

// What the start-up reads from main.ini: a root certificate named relative to the program folder.
TEST_F(PgLineTest, MainIniAsksForAVerifiedLine)
{
    QDir().mkpath(PathIn(QStringLiteral("certs")));
    ASSERT_TRUE(QFile::copy(gLines->good.root, PathIn(QStringLiteral("certs/root.crt"))));
    WriteIni(StandardIni(QStringLiteral("DBType=postgresql\nservername=127.0.0.1:%1\nDBName=postgres\nUser=%2\n"
                                        "SSLMode=verify-full\nSSLRootCert=certs/root.crt\n")
                             .arg(gLines->port)
                             .arg(kTestPgUser)));
    InitParam();
    EXPECT_EQ(gSSLMode, QStringLiteral("verify-full"));
    ASSERT_TRUE(gDBTable.OpenDB()) << gDBTable.OpenProblem().toStdString();
    EXPECT_EQ(Encrypted(), QStringLiteral("TLS"));
    gDBTable.CloseDB();

    WriteIni(StandardIni(QStringLiteral("DBType=postgresql\nservername=127.0.0.1:%1\nDBName=postgres\nUser=%2\n"
                                        "SSLMode=require\n")
                             .arg(gLines->plainPort)
                             .arg(kTestPgUser)));
    InitParam();
    EXPECT_FALSE(gDBTable.OpenDB());
    EXPECT_EQ(gDBTable.OpenProblem(),
              Refused(QStringLiteral("127.0.0.1"), gLines->plainPort,
                      QStringLiteral("服务器不提供加密连接（TLS），而设置要求加密（SSLMode=require）")));
}

// An empty Pwd leaves the password to libpq: its password file, or a service file's entry.
TEST_F(PgLineTest, AnEmptyPasswordIsLeftToLibpqsOwnFiles)
{
    CreateDatabase(QStringLiteral("Quorvel"), {}, kDBTypePostgreSql);
    if (IsSkipped() || HasFatalFailure()) return;
    gDBTable.CloseDB();
    QSqlQuery admin(TestPgAdmin());
    ASSERT_TRUE(
        admin.exec(QStringLiteral("DO $$ BEGIN CREATE ROLE %1 LOGIN; EXCEPTION WHEN duplicate_object THEN NULL; END $$")
                       .arg(kTestPgPasswordUser)));
    ASSERT_TRUE(admin.exec(QStringLiteral("ALTER ROLE %1 PASSWORD 'from-the-file'").arg(kTestPgPasswordUser)));
    WriteFile(QStringLiteral("pgpass"), QStringLiteral("*:*:*:%1:from-the-file\n").arg(kTestPgPasswordUser).toUtf8());
    ASSERT_TRUE(QFile::setPermissions(PathIn(QStringLiteral("pgpass")), QFile::ReadOwner | QFile::WriteOwner));
    WriteFile(QStringLiteral("services"), QStringLiteral("[quorvel]\npassword=from-the-file\n").toUtf8());
    gDBUser = kTestPgPasswordUser;
    gDBPwd.clear();
    struct Case {
        const char* name;
        QList<std::pair<const char*, QString>> environment;
        bool connects;
    } cases[] = {
        {"nothing holds it", {}, false},
        {"the password file", {{"PGPASSFILE", PathIn(QStringLiteral("pgpass"))}}, true},
        {"a service file",
         {{"PGSERVICEFILE", PathIn(QStringLiteral("services"))}, {"PGSERVICE", QStringLiteral("quorvel")}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [name, value] : c.environment) qputenv(name, QFile::encodeName(value));
        EXPECT_EQ(gDBTable.OpenDB(), c.connects) << gDBTable.OpenProblem().toStdString();
        if (!c.connects) {
            EXPECT_EQ(gDBTable.OpenProblem(), QStringLiteral("无法连接") + PgDatabaseName(gServerName, gDBName) +
                                                  QStringLiteral("：用户名或密码不对。"));
        }
        gDBTable.CloseDB();
        for (const auto& [name, value] : c.environment) qunsetenv(name);
    }
}

// A prepared statement and a copy wait on a stalled line no longer than a statement does, a copy
// too when the line takes no more of its rows; the copy's rows are not kept.
TEST_F(PgLineTest, AStalledLineEndsAPreparedStatementAndACopyAtTheirBound)
{
    LineProxy line(gLines->plainPort);
    ASSERT_NO_FATAL_FAILURE(OpenThroughLine(line));
    ASSERT_TRUE(gDBTable.ExecUpdate(QStringLiteral("drop table if exists line_rows")));
    ASSERT_TRUE(gDBTable.ExecUpdate(QStringLiteral("create table line_rows (n int, t text)")));
    const QString lost = LostText();

    ASSERT_TRUE(gDBTable.BeginTrans());
    {
        DBStatement insert;
        ASSERT_TRUE(insert.Prepare(QStringLiteral("insert into line_rows values (?, ?)")));
        insert.Bind(0, 1);
        insert.Bind(1, QStringLiteral("a"));
        ASSERT_TRUE(insert.Exec()) << insert.LastError().toStdString();
        line.Stall();
        insert.Bind(0, 2);
        EXPECT_FALSE(insert.Exec());
        EXPECT_TRUE(insert.Reason().startsWith(lost)) << insert.Reason().toStdString();
    }
    EXPECT_TRUE(gDBTable.RollbackTrans(TrapReport::LogOnly));
    line.Resume();

    ASSERT_TRUE(gDBTable.BeginTrans());
    {
        DBCopy copy;
        ASSERT_TRUE(copy.Begin(QStringLiteral("line_rows"), {QStringLiteral("n"), QStringLiteral("t")}))
            << copy.LastError().toStdString();
        line.Stall();
        // More than the system's buffers on both sides of the line hold.
        const QString text(4000, QLatin1Char('x'));
        bool refused = false;
        for (int n = 0; n < 100000 && !refused; ++n) refused = !copy.Put(QVariantList{n, text});
        EXPECT_TRUE(refused || !copy.End());
        EXPECT_TRUE(copy.Reason().startsWith(lost)) << copy.Reason().toStdString();
    }
    EXPECT_TRUE(gDBTable.RollbackTrans(TrapReport::LogOnly));
    line.Resume();

    // The next action connects again and finds nothing of either.
    EXPECT_EQ(Rows(QStringLiteral("select count(*) from line_rows")), QStringList{"0"});
    ASSERT_TRUE(gDBTable.ExecUpdate(QStringLiteral("drop table line_rows")));
    gDBTable.CloseDB();
    messages.Clear();
}

}  // namespace
