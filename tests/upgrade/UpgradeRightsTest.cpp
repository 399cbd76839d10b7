#include "PgTestServer.h"
#include "ServerRightsSupport.h"
#include "UpgradeFixture.h"
#include "appcore/Globals.h"

#include <QSqlQuery>

namespace {

// An upgrade's scripts change tables: on a shared server only the database's owner runs them; a
// clerk's role in the installation's main.ini fails the run, which names the database, and changes nothing.
TEST_F(UpgradeRunTest, OnASharedServerOnlyTheOwnerRunsTheScripts)
{
    pgOwner = kPgOwner;
    CreateDatabase(QStringLiteral("Quorvel"), {QStringLiteral("create table t (a int)")}, kDBTypePostgreSql);
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_EQ(PgExec(kPgOwner, QStringLiteral("create table tblunit (unitid varchar(30) primary key, fatherid varchar(30))")), QString());
    // The first run makes the clerks' group.
    QSqlQuery grant(TestPgAdmin());
    ASSERT_TRUE(grant.exec(QStringLiteral("ALTER ROLE %1 CREATEROLE").arg(kPgOwner)));
    ASSERT_EQ(RunRightsScript(), QString());
    Write(QStringLiteral("pkg/sp/rpt/UpgradeSql.sql"), "alter table t add b int;\ninsert into t values (1, 1);\n");
    const auto installedFor = [this](const QString& user) {
        WriteDbSection(QStringLiteral("DBType=postgresql\nservername=%1\nUser=%2\n").arg(gServerName, user));
        ListDatabases({QStringLiteral("(0, 0, 3, 'srv', '%1', '', null)").arg(gDBName)});
    };
    EnsurePgLogin(kClerkNorth);
    ASSERT_EQ(PgExec(kPgOwner, QStringLiteral("select quorvel_make_clerk('%1')").arg(kClerkNorth)), QString());
    installedFor(kClerkNorth);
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
    installedFor(kPgOwner);
    messages.answers = {kAnswerYes, kAnswerNo};
    EXPECT_TRUE(Run()) << messages.Texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(PgRows(kPgOwner, QStringLiteral("select * from t")), QStringList{"1|1"});
    CloseRightsSessions();
}

}  // namespace
