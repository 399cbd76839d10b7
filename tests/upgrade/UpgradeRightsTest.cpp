#include "PgTestServer.h"
#include "ServerRightsSupport.h"
#include "UpgradeFixture.h"
#include "appcore/Globals.h"

#include <QSqlQuery>

namespace {

// On a database of the test server owned by the shared server's owner, with a table t, Quorvel's
// unit table and the rights script run; the owner may make clerks.
class UpgradeOnSharedServerTest : public UpgradeRunTest {
protected:
    void SetUp() override
    {
        UpgradeRunTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        pgOwner = kPgOwner;
        CreateDatabase(QStringLiteral("Quorvel"), {QStringLiteral("create table t (a int)")}, kDBTypePostgreSql);
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_EQ(PgExec(kPgOwner, QStringLiteral("create table tblunit (unitid varchar(30) primary key, fatherid varchar(30))")),
                  QString());
        // The first run makes the clerks' group.
        QSqlQuery grant(TestPgAdmin());
        ASSERT_TRUE(grant.exec(QStringLiteral("ALTER ROLE %1 CREATEROLE").arg(kPgOwner)));
        ASSERT_EQ(RunRightsScript(), QString());
    }
    // The installation's main.ini and its list of databases: the test's database on the server, as the user.
    void InstalledFor(const QString& user)
    {
        WriteDbSection(QStringLiteral("DBType=postgresql\nservername=%1\nUser=%2\n").arg(gServerName, user));
        ListDatabases({QStringLiteral("(0, 0, 3, 'srv', '%1', '', null)").arg(gDBName)});
    }
};

// An upgrade's scripts change tables: on a shared server only the database's owner runs them; a
// clerk's role in the installation's main.ini fails the run, which names the database, and changes nothing.
TEST_F(UpgradeOnSharedServerTest, OnASharedServerOnlyTheOwnerRunsTheScripts)
{
    Write(QStringLiteral("pkg/sp/rpt/UpgradeSql.sql"), "alter table t add b int;\ninsert into t values (1, 1);\n");
    EnsurePgLogin(kClerkNorth);
    ASSERT_EQ(PgExec(kPgOwner, QStringLiteral("select quorvel_make_clerk('%1')").arg(kClerkNorth)), QString());
    InstalledFor(kClerkNorth);
    messages.answers = {kAnswerYes, kAnswerNo};
    EXPECT_FALSE(Run());
    // The box of the failed script names the database and the server's refusal in its report.
    ASSERT_GE(messages.boxes.size(), 2u);
    const QString report = messages.boxes[messages.boxes.size() - 2].title;
    EXPECT_TRUE(report.contains(gDBName) && report.contains(QLatin1String("permission denied")))
        << report.toStdString();
    EXPECT_EQ(
        PgRows(kPgOwner, QStringLiteral("select count(*) from information_schema.columns where table_name = 't'")),
        QStringList{"1"});

    MakeInstallation();
    InstalledFor(kPgOwner);
    messages.answers = {kAnswerYes, kAnswerNo};
    EXPECT_TRUE(Run()) << messages.Texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(PgRows(kPgOwner, QStringLiteral("select * from t")), QStringList{"1|1"});
    CloseRightsSessions();
}

// An upgrade's statement that needs a table a clerk's open work holds asks for it a moment at a
// time instead of queueing for it, where every clerk's read and save of the table would queue
// behind it; past its bound it gives up, naming the clerk's session, and changes nothing. Once his
// work has ended, the next run goes through.
TEST_F(UpgradeOnSharedServerTest, AnUpgradesStatementQueuesBehindNoClerk)
{
    EnsurePgLogin(kClerkNorth);
    ASSERT_EQ(PgExec(kPgOwner, QStringLiteral("select quorvel_make_clerk('%1')").arg(kClerkNorth)), QString());
    ASSERT_EQ(PgExec(kClerkNorth, QStringLiteral("begin; set local idle_in_transaction_session_timeout = 0; "
                                                 "select count(*) from t")),
              QString());
    const QString pid = PgRows(kClerkNorth, QStringLiteral("select pg_backend_pid()")).value(0);
    Write(QStringLiteral("pkg/sp/rpt/UpgradeSql.sql"), "alter table t add b int;\n");
    InstalledFor(kPgOwner);
    messages.answers = {kAnswerYes, kAnswerNo};
    EXPECT_FALSE(Run());
    ASSERT_GE(messages.boxes.size(), 2u);
    const QString report = messages.boxes[messages.boxes.size() - 2].title;
    EXPECT_TRUE(report.contains(QStringLiteral("数据表“t”正由用户“clerk_north”（进程%1）使用，没有等到用完").arg(pid)))
        << report.toStdString();
    const QString columns = QStringLiteral("select count(*) from information_schema.columns where table_name = 't'");
    EXPECT_EQ(PgRows(kPgOwner, columns), QStringList{"1"});

    ASSERT_EQ(PgExec(kClerkNorth, QStringLiteral("rollback")), QString());
    MakeInstallation();
    InstalledFor(kPgOwner);
    messages.answers = {kAnswerYes, kAnswerNo};
    EXPECT_TRUE(Run()) << messages.Texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(PgRows(kPgOwner, columns), QStringList{"2"});
    CloseRightsSessions();
}

}  // namespace
