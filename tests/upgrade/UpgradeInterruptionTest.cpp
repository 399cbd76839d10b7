#include "UpgradeFixture.h"
#include "upgrade/UpgradeJournal.h"
#include "upgrade/UpgradeScript.h"

#include <QElapsedTimer>
#include <QProcess>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

namespace {

const QString kOld = QStringLiteral("20261101");
const QString kNew = QStringLiteral("2026120101");
constexpr int kRows = 3000;

class UpgradeInterruptionTest : public UpgradeRunTest {
protected:
    QString Db() const { return In(QStringLiteral("inst/db/Quorvel.db")); }
    // The report script: a table and kRows rows, one statement each.
    void WriteLongScript()
    {
        QByteArray script = "create table tally (n int, label varchar(20));\n";
        for (int i = 1; i <= kRows; ++i) script += "insert into tally values (" + QByteArray::number(i) + ", 'row');\n";
        Write(QStringLiteral("pkg/sp/rpt/UpgradeSql.sql"), script);
    }
    // Starts the upgrade as a child process; true once its run has begun.
    bool StartChild(QProcess& child)
    {
        child.setProgram(QStringLiteral(UPGRADE_CHILD));
        child.setArguments({In(QStringLiteral("pkg")), In(QStringLiteral("desktop")), In(QStringLiteral("menu"))});
        child.start();
        return child.waitForStarted(-1) && child.waitForReadyRead(-1);
    }
    // The installation's files and recorded version are wholly of one version, with nothing left
    // of a run in progress.
    void ExpectFilesOf(bool isNew)
    {
        EXPECT_EQ(Read(QStringLiteral("inst/Quorvel")), isNew ? "new program" : "old program");
        EXPECT_EQ(Read(QStringLiteral("inst/ReportCell/1.cll")), isNew ? "new template" : "old template");
        EXPECT_EQ(QFile::exists(In(QStringLiteral("inst/main_access.ini"))), !isNew);
        EXPECT_EQ(GetUserSetting(QStringLiteral("UpgradeVersion")).toString(), isNew ? kNew : kOld);
        EXPECT_EQ(Leftovers(), QStringList());
    }
};

TEST_F(UpgradeInterruptionTest, AKilledRunLeavesTheOldOrTheNewInstallationAndRunsAgain)
{
    WriteLongScript();
    // How long a whole run takes here, so that the kills fall across it.
    QElapsedTimer clock;
    {
        QProcess child;
        ASSERT_TRUE(StartChild(child));
        clock.start();
        ASSERT_TRUE(child.waitForFinished(-1));
        ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
        ASSERT_EQ(Count(Db(), QStringLiteral("select count(*) from tally")), kRows);
    }
    const qint64 runMicroseconds = clock.nsecsElapsed() / 1000;
    // The kill moments come from a seed that a failure names; QUORVEL_TEST_SEED replays them.
    bool fixed = false;
    const unsigned seed = qEnvironmentVariable("QUORVEL_TEST_SEED").toUInt(&fixed);
    const unsigned used = fixed ? seed : std::random_device{}();
    std::printf("kill moments from seed %u (QUORVEL_TEST_SEED=%u replays them)\n", used, used);
    std::mt19937 random(used);
    std::uniform_int_distribution<qint64> moment(0, runMicroseconds);

    int endedNew = 0;
    for (int attempt = 0; attempt < 10; ++attempt) {
        MakeInstallation();
        const qint64 delay = moment(random);
        SCOPED_TRACE(testing::Message() << "killed " << delay << " us into a run of " << runMicroseconds << " us; seed "
                                        << used << ", QUORVEL_TEST_SEED=" << used << " replays it");
        QProcess child;
        ASSERT_TRUE(StartChild(child));
        std::this_thread::sleep_for(std::chrono::microseconds(delay));
        child.kill();
        ASSERT_TRUE(child.waitForFinished(-1));

        EXPECT_EQ(Value(Db(), QStringLiteral("pragma integrity_check")).toString(), QStringLiteral("ok"));
        const int rows = Count(Db(), QStringLiteral("select count(*) from tally"));
        const bool isNew = rows == kRows;
        EXPECT_TRUE(rows == -1 || isNew) << rows << " rows of the script";
        // The script's record is committed with its last statement.
        EXPECT_EQ(Count(Db(), QStringLiteral("select count(*) from UpgradeProgress")) == 1, isNew);
        endedNew += isNew;

        // As the next start finds it.
        QString error;
        ASSERT_TRUE(SettleInterruptedUpgrade(In(QStringLiteral("inst")), error)) << error.toStdString();
        ExpectFilesOf(isNew);

        messages.Clear();
        EXPECT_TRUE(Run()) << messages.Texts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(Count(Db(), QStringLiteral("select count(*) from tally")), kRows);
        ExpectFilesOf(true);
    }
    std::printf("%d of 10 runs killed within %lld us had committed\n", endedNew,
                static_cast<long long>(runMicroseconds));
}

TEST_F(UpgradeInterruptionTest, SettlingFinishesACommittedRunAndUndoesAnyOther)
{
    using Phase = UpgradeJournal::Phase;
    struct Case {
        const char* name;
        Phase phase;
        bool databaseCommitted;
        bool programMovedAside;  // killed between the two renames of the program file
        bool isNew;
    };
    const Case cases[] = {
        {"killed while staging", Phase::Staging, false, false, false},
        {"killed with the script in its transaction", Phase::Databases, false, false, false},
        {"killed after the database committed", Phase::Databases, true, false, true},
        {"killed while the files were put in place", Phase::Committed, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeInstallation();
        const QString program = In(QStringLiteral("inst/Quorvel"));
        const QString cll = In(QStringLiteral("inst/ReportCell/1.cll"));
        UpgradeJournal journal(In(QStringLiteral("inst")));
        journal.Begin(kNew);
        journal.AddFile(program);
        journal.AddFile(cll);
        journal.AddRemoval(In(QStringLiteral("inst/main_access.ini")));
        journal.AddLocalScript({Db(), QStringLiteral("k"), 1});
        Write(QStringLiteral("inst/Quorvel.upgrade-new"), "new program");
        Write(QStringLiteral("inst/ReportCell/1.cll.upgrade-new"), "new template");
        if (c.databaseCommitted) {
            OwnConnection conn(QStringLiteral("QSQLITE"));
            conn.Db().setDatabaseName(Db());
            ASSERT_TRUE(conn.Db().open() && conn.Db().transaction());
            const UpgradeScript script{
                QString(), kNew, QStringLiteral("k"), {QStringLiteral("create table tally (n int)")}};
            QString error;
            ASSERT_TRUE(RunSqlScript(conn.Db(), script, true, error)) << error.toStdString();
            ASSERT_TRUE(conn.Db().commit());
        }
        if (c.programMovedAside) {
            ASSERT_TRUE(QFile::rename(program, UpgradeJournal::ReplacedName(program)));
        }
        QString error;
        ASSERT_TRUE(journal.Save(c.phase, error)) << error.toStdString();

        ASSERT_TRUE(SettleInterruptedUpgrade(In(QStringLiteral("inst")), error)) << error.toStdString();
        ExpectFilesOf(c.isNew);
    }
}

TEST_F(UpgradeInterruptionTest, TheNextPackageFinishesACommittedRunBeforeCheckingTheOrder)
{
    UpgradeJournal journal(In(QStringLiteral("inst")));
    journal.Begin(kNew);
    journal.AddFile(In(QStringLiteral("inst/Quorvel")));
    Write(QStringLiteral("inst/Quorvel.upgrade-new"), "new program");
    QString error;
    ASSERT_TRUE(journal.Save(UpgradeJournal::Phase::Committed, error)) << error.toStdString();
    Write(QStringLiteral("pkg/Version.ini"), "[V]\nVersion=2026120201\n[PreviousV]\nVersion=2026120101\n");
    Write(QStringLiteral("pkg/sp/rpt/Quorvel"), "newer program");

    EXPECT_TRUE(Run()) << messages.Texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(GetUserSetting(QStringLiteral("UpgradeVersion")).toString(), QStringLiteral("2026120201"));
    EXPECT_EQ(Read(QStringLiteral("inst/Quorvel")), "newer program");
    EXPECT_EQ(Leftovers(), QStringList());
}

TEST_F(UpgradeInterruptionTest, OnAServerASecondRunContinuesAfterTheLastStatementThatSucceeded)
{
    RegisterOdbcTestDriver();
    const QString server = In(QStringLiteral("server.db"));
    MakeDatabase(server, {QStringLiteral("create table existing (n int)")});
    MakeDatabaseIn(QStringLiteral("inst/db/sys.db"), {QStringLiteral("insert into sysset values (1, 1, 0, 'srv', '") +
                                                      server + QStringLiteral("', 'sa', 'pw')")});
    Write(QStringLiteral("pkg/sp/card/UpgradeSql.sql"),
          "create table a (n int);\ninsert into a values (1);\ninsert into b values (2);\ncreate table c (n int);\n");

    messages.answers = {kAnswerYes, kAnswerYes};
    EXPECT_FALSE(Run());
    EXPECT_EQ(messages.Last().text, QStringLiteral("补丁升级失败！"));
    EXPECT_EQ(Count(server, QStringLiteral("select count(*) from a")), 1);
    EXPECT_EQ(Count(server, QStringLiteral("select Done from UpgradeProgress")), 2);
    EXPECT_EQ(Read(QStringLiteral("inst/Quorvel")), "old program");

    // The cause of the failure mended, the same package again: "create table a" is not repeated.
    MakeDatabase(server, {QStringLiteral("create table b (n int)")});
    messages.Clear();
    messages.answers = {kAnswerYes, kAnswerYes};
    EXPECT_TRUE(Run()) << messages.Texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(Count(server, QStringLiteral("select count(*) from a")), 1);
    EXPECT_EQ(Count(server, QStringLiteral("select count(*) from b")), 1);
    EXPECT_EQ(Count(server, QStringLiteral("select count(*) from c")), 0);
    EXPECT_EQ(Count(server, QStringLiteral("select Done from UpgradeProgress")), 4);
    EXPECT_EQ(GetUserSetting(QStringLiteral("UpgradeVersion")).toString(), kNew);
}

}  // namespace
