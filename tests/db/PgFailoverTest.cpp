#include "PgTestServer.h"
#include "ProgramFolderFixture.h"
#include "WaitFor.h"
#include "appcore/Globals.h"
#include "db/DBTable.h"
#include "platform/PgConnection.h"

#include <QFile>
#include <libpq-fe.h>

namespace {

// A primary and its standby, each a server of its own, the standby committed to synchronously, as a
// province that cannot lose a day runs them; main.ini lists both, the standby first.
class PgFailoverTest : public ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        const QString programs = PgServerPrograms();
        if (programs.isEmpty()) GTEST_SKIP() << "no PostgreSQL server programs on this machine";
        QString why;
        PgServerOptions primary;
        primary.waitingCommits = true;
        primary_ = StartPgServer(programs, primary, &why);
        ASSERT_FALSE(primary_.isEmpty()) << why.toStdString();
        PgServerOptions standby;
        standby.standbyOf = primary_;
        standby_ = StartPgServer(programs, standby, &why);
        ASSERT_FALSE(standby_.isEmpty()) << why.toStdString();
        ASSERT_EQ(Superuser(primary_, "alter system set synchronous_standby_names = '*'"), QString());
        ASSERT_EQ(Superuser(primary_, "select pg_reload_conf()"), QStringLiteral("t"));
        ASSERT_TRUE(WaitFor("the standby to be the primary's synchronous one", [&] {
            return Superuser(primary_, "select string_agg(sync_state, ',') from pg_stat_replication") ==
                   QLatin1String("sync");
        }));
        gDBType = kDBTypePostgreSql;
        gServerName = standby_ + QLatin1Char(',') + primary_;
        gDBName = QStringLiteral("postgres");
        gDBUser = kPgServerSuperuser;
        gDBPwd.clear();
        gConnectionTimeout = 30;
        gCommandTimeout = 10;
    }
    void TearDown() override
    {
        gDBTable.CloseDB();
        for (const QString& socket : {standby_, primary_})
            if (!socket.isEmpty()) StopPgServer(socket);
        ProgramFolderTest::TearDown();
    }
    // The first field of a statement run as the superuser on the server's own database, or the refusal.
    static QString Superuser(const QString& socket, const char* sql)
    {
        const QByteArray conninfo = "host=" + QFile::encodeName(socket) + " dbname=postgres user=" + kPgServerSuperuser.toUtf8();
        PGconn* conn = PQconnectdb(conninfo.constData());
        PGresult* r = PQexec(conn, sql);
        QString answer;
        if (PQresultStatus(r) == PGRES_TUPLES_OK) answer = PQntuples(r) > 0 ? QString::fromUtf8(PQgetvalue(r, 0, 0)) : QString();
        else if (PQresultStatus(r) != PGRES_COMMAND_OK) answer = QString::fromUtf8(PQerrorMessage(conn));
        PQclear(r);
        PQfinish(conn);
        return answer;
    }
    static bool Save(int n)
    {
        return RunInTransaction([n] { return gDBTable.ExecUpdate(QStringLiteral("insert into saved values (%1)").arg(n)); });
    }
    QString primary_, standby_;
};

// The program connects to the server that takes writes; when that one dies and its standby is
// promoted, the next save goes to the new primary, without a restart or a box, and every save told
// as saved is there.
TEST_F(PgFailoverTest, AfterAFailoverTheNextSaveGoesToTheNewPrimaryAndNothingSavedIsLost)
{
    ASSERT_TRUE(gDBTable.OpenDB()) << gDBTable.OpenProblem().toStdString();
    EXPECT_EQ(Rows(QStringLiteral("select pg_is_in_recovery()")), QStringList{"false"});
    ASSERT_TRUE(gDBTable.ExecUpdate(QStringLiteral("create table saved (n int)")));
    for (int n = 1; n <= 3; ++n) ASSERT_TRUE(Save(n)) << n;

    StopPgServer(primary_);
    primary_.clear();
    ASSERT_EQ(Superuser(standby_, "select pg_promote(true, 60)"), QStringLiteral("t"));
    // The connection the old primary ended is found gone before the next save, which runs.
    messages.Clear();
    ASSERT_TRUE(Save(4)) << gDBTable.LastUpdateError().toStdString();
    EXPECT_TRUE(messages.boxes.empty()) << messages.Texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(Rows(QStringLiteral("select n from saved order by n")), QStringList({"1", "2", "3", "4"}));
    EXPECT_EQ(Rows(QStringLiteral("select pg_is_in_recovery()")), QStringList{"false"});
}

// Of servers that take no writes (a standby not promoted) the program says so, naming them all.
TEST_F(PgFailoverTest, ServersThatTakeNoWritesAreToldSo)
{
    gServerName = standby_;
    ASSERT_TRUE(gDBTable.OpenDB()) << gDBTable.OpenProblem().toStdString();
    EXPECT_EQ(Rows(QStringLiteral("select pg_is_in_recovery()")), QStringList{"true"});
    gDBTable.CloseDB();
    gServerName = standby_ + QLatin1Char(',') + standby_;
    EXPECT_FALSE(gDBTable.OpenDB());
    EXPECT_EQ(gDBTable.OpenProblem(), QStringLiteral("无法连接%1：列出的服务器都只能读（未提升的备用服务器），没有一个接受修改。")
                                          .arg(PgDatabaseName(gServerName, gDBName)));
}

}  // namespace
