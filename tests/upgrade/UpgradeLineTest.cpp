#include "PgTestServer.h"
#include "TestCertificates.h"
#include "UpgradeFixture.h"
#include "platform/PgConnection.h"

#include <libpq-fe.h>
#include <memory>

namespace {

std::unique_ptr<TlsTestServer> gTls;

// An upgrade reaches the installation's server over the line main.ini asks for.
class UpgradeLineTest : public UpgradeRunTest {
protected:
    static void SetUpTestSuite()
    {
        gTls = std::make_unique<TlsTestServer>();
        QString why;
        ASSERT_TRUE(StartTlsTestServer(*gTls, &why)) << why.toStdString();
    }
    static void TearDownTestSuite()
    {
        if (gTls && !gTls->socket.isEmpty()) StopPgServer(gTls->socket);
        gTls.reset();
    }
    void SetUp() override
    {
        UpgradeRunTest::SetUp();
        ASSERT_TRUE(gTls);
        if (!gTls->missing.isEmpty()) GTEST_SKIP() << gTls->missing.toStdString();
        ASSERT_FALSE(gTls->socket.isEmpty());
    }
    // The installation on that server, its report database the server's own "postgres", the
    // password left to libpq's files; the root certificate as main.ini names it.
    void InstallOnTheServer(const QString& servers, const QString& rootCert)
    {
        WriteDbSection(QStringLiteral("DBType=postgresql\nservername=%1\nUser=%2\nPwd=\nSSLMode=verify-full\nSSLRootCert=%3\n")
                           .arg(servers, kTestPgUser, rootCert));
        ListDatabases({QStringLiteral("(0, 1, 3, 'srv', 'postgres', '', null)")});
        Write(QStringLiteral("pkg/sp/rpt/UpgradeSql.sql"),
              "create table upgrade_line as select ssl from pg_stat_ssl where pid = pg_backend_pid();\n");
    }
    // Whether the script's connection was encrypted, as the server saw it.
    static QString LineOfTheScript()
    {
        PGconn* conn = OpenPgConnection(QStringLiteral("127.0.0.1:%1").arg(gTls->port), QStringLiteral("postgres"),
                                        kTestPgUser, QString(), 30, {QStringLiteral("require"), QString()});
        if (!conn) return QStringLiteral("no connection");
        PGresult* r = PQexec(conn, "select ssl from upgrade_line");
        const bool made = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1;
        const QString line = made ? QString::fromUtf8(PQgetvalue(r, 0, 0)) : QString::fromUtf8(PQerrorMessage(conn));
        PQclear(r);
        if (made) PQclear(PQexec(conn, "drop table upgrade_line"));
        PQfinish(conn);
        return line;
    }
};

// The first of the listed servers does not answer: the second takes the script, verified against
// the root certificate that lies in the installation's folder.
TEST_F(UpgradeLineTest, AVerifiedLineTakesTheScript)
{
    QDir().mkpath(In(QStringLiteral("inst/certs")));
    ASSERT_TRUE(QFile::copy(gTls->good.root, In(QStringLiteral("inst/certs/root.crt"))));
    InstallOnTheServer(QStringLiteral("127.0.0.1:%1,127.0.0.1:%2").arg(FreeTcpPort()).arg(gTls->port),
                       QStringLiteral("certs/root.crt"));
    messages.answers = {kAnswerYes, kAnswerYes};
    ASSERT_TRUE(Run()) << messages.Texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(LineOfTheScript(), QStringLiteral("t"));
}

// A server whose certificate another root issued is refused before the script, the cause named.
TEST_F(UpgradeLineTest, AServerTheRootCertificateDidNotIssueIsRefused)
{
    InstallOnTheServer(QStringLiteral("127.0.0.1:%1").arg(gTls->port), gTls->wrong.root);
    messages.answers = {kAnswerYes, kAnswerYes};
    EXPECT_FALSE(Run());
    EXPECT_TRUE(messages.Last().text.contains(
        QStringLiteral("服务器的证书没有通过验证：它不是由根证书“%1”签发的，或已过期").arg(gTls->wrong.root)))
        << messages.Texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(GetUserSetting(QStringLiteral("UpgradeVersion")).toString(), QStringLiteral("20261101"));
    // The script never ran: its table is not there.
    EXPECT_TRUE(LineOfTheScript().contains(QLatin1String("upgrade_line")));
}

}  // namespace
