#include "UpgradeFixture.h"
#include "WithoutFileOverride.h"
#include "upgradecore/UpgradeJournal.h"
#include "upgradecore/UpgradeScript.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <random>
#include <thread>

namespace {

const QString kOld = QStringLiteral("20261101");
const QString kNew = QStringLiteral("2026120101");
const QString kDecision = QStringLiteral("journal databases");
constexpr int kRows = 3000;

// What a child process did: the steps it reached, and whether it was killed at the last of them.
struct ChildRun {
    QStringList moments;
    bool killed = false;
    int exitCode = -1;
    QString errors;
};

class UpgradeInterruptionTest : public UpgradeRunTest {
protected:
    QString Db() const { return In(QStringLiteral("inst/db/Quorvel.db")); }
    QString SecondDb() const { return In(QStringLiteral("inst/db/Second.db")); }
    QString Inst() const { return In(QStringLiteral("inst")); }
    // The report script: a table and kRows rows, one statement each.
    void WriteLongScript()
    {
        QByteArray script = "create table tally (n int, label varchar(20));\n";
        for (int i = 1; i <= kRows; ++i) script += "insert into tally values (" + QByteArray::number(i) + ", 'row');\n";
        Write(QStringLiteral("pkg/sp/rpt/UpgradeSql.sql"), script);
    }
    // A report script that fails when a database takes it twice.
    void WriteShortScript()
    {
        Write(QStringLiteral("pkg/sp/rpt/UpgradeSql.sql"),
              "create table tally (n int);\ninsert into tally values (1);\n");
    }
    QStringList RunArgs() const
    {
        return {QStringLiteral("run"), In(QStringLiteral("pkg")), In(QStringLiteral("desktop")),
                In(QStringLiteral("menu")), QStringLiteral("all")};
    }
    static void Start(QProcess& child, const QStringList& args)
    {
        child.setProgram(QStringLiteral(UPGRADE_CHILD));
        child.setArguments(args);
        child.start();
    }
    static ChildRun Finished(QProcess& child)
    {
        ChildRun r;
        EXPECT_TRUE(child.waitForFinished(-1));
        for (const QString& line : QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String("moment "))) r.moments << line.mid(7);
        r.killed = child.exitStatus() == QProcess::CrashExit;
        r.exitCode = child.exitCode();
        r.errors = QString::fromUtf8(child.readAllStandardError());
        return r;
    }
    // Runs the child to its end or to the moment it stops itself.
    static ChildRun RunChild(QStringList args, int stop = 0)
    {
        if (stop > 0) args << QStringLiteral("stop") << QString::number(stop);
        QProcess child;
        Start(child, args);
        return Finished(child);
    }
    static void CopyTree(const QString& from, const QString& to)
    {
        QDir(to).removeRecursively();
        for (QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
            const QString file = it.next();
            const QString copy = to + file.mid(from.size());
            QDir().mkpath(QFileInfo(copy).absolutePath());
            ASSERT_TRUE(QFile::copy(file, copy)) << file.toStdString();
        }
    }
    // Whether the run had passed its decision when it was killed before its last moment.
    static bool Decided(const ChildRun& r) { return r.moments.mid(0, r.moments.size() - 1).contains(kDecision); }

    // Every file of the installation is there, old or new, and the version is recorded only over
    // databases that all have the script.
    void ExpectEveryTargetPresent()
    {
        const QByteArray program = Read(QStringLiteral("inst/Quorvel")),
                         cll = Read(QStringLiteral("inst/ReportCell/1.cll"));
        EXPECT_TRUE(program == "old program" || program == "new program") << program.constData();
        EXPECT_TRUE(cll == "old template" || cll == "new template") << cll.constData();
        if (GetUserSetting(QStringLiteral("UpgradeVersion")).toString() == kNew) {
            EXPECT_EQ(Count(Db(), QStringLiteral("select count(*) from tally")), 1);
            EXPECT_EQ(Count(SecondDb(), QStringLiteral("select count(*) from tally")), 1);
        }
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
    // Files, version and both databases of one version (the short script).
    void ExpectWhole(bool isNew)
    {
        ExpectFilesOf(isNew);
        EXPECT_EQ(Count(Db(), QStringLiteral("select count(*) from tally")), isNew ? 1 : -1);
        EXPECT_EQ(Count(SecondDb(), QStringLiteral("select count(*) from tally")), isNew ? 1 : -1);
    }
    // What the main program does at its start.
    bool StartMainProgram(const UpgradeSteps& steps = {})
    {
        QString refusal;
        const bool ok = SettleUpgradeAtStart(Inst(), refusal, steps);
        EXPECT_TRUE(ok) << refusal.toStdString();
        return ok;
    }
    bool RunAgain()
    {
        messages.Clear();
        messages.answers = {kAnswerYes, kAnswerNo};  // every database
        const bool ok = Run();
        EXPECT_TRUE(ok) << messages.Texts().join(QLatin1Char('|')).toStdString();
        return ok;
    }
    // A fresh installation on which a run of kNew was cut short: the journal names the program and
    // the template, main_access.ini to remove and the database's script; both files are staged, and
    // the database committed the script when asked.
    void CutShortRun(UpgradeJournal& journal, bool databaseCommitted)
    {
        MakeInstallation();
        journal.Begin(kNew);
        QString error;
        ASSERT_TRUE(journal.AddFile(In(QStringLiteral("inst/Quorvel")), error) &&
                    journal.AddFile(In(QStringLiteral("inst/ReportCell/1.cll")), error));
        journal.AddRemoval(In(QStringLiteral("inst/main_access.ini")));
        journal.AddLocalScript({Db(), kTallyScript});
        Write(QStringLiteral("inst/Quorvel.upgrade-new"), "new program");
        Write(QStringLiteral("inst/ReportCell/1.cll.upgrade-new"), "new template");
        if (!databaseCommitted) return;
        OwnConnection conn(QStringLiteral("QSQLITE"));
        conn.Db().setDatabaseName(Db());
        ASSERT_TRUE(conn.Db().open() && conn.Db().transaction());
        ASSERT_TRUE(RunSqlScript(conn.Db(), kTallyScript, true, error)) << error.toStdString();
        ASSERT_TRUE(conn.Db().commit());
    }
    const UpgradeScript kTallyScript{
        QString(), kNew, QStringLiteral("k"), {QStringLiteral("create table tally (n int)")}};
    // The moments of a whole run on a fresh installation.
    QStringList MomentsOfAWholeRun()
    {
        MakeInstallation();
        const ChildRun whole = RunChild(RunArgs());
        EXPECT_EQ(whole.exitCode, 0) << whole.errors.toStdString();
        MakeInstallation();
        return whole.moments;
    }
};

TEST_F(UpgradeInterruptionTest, AKillAtEveryStepLeavesEveryFilePresentAndTheNextStartSettlesIt)
{
    WriteShortScript();
    const QStringList moments = MomentsOfAWholeRun();
    ASSERT_TRUE(moments.contains(kDecision)) << moments.join(QLatin1Char('|')).toStdString();
    for (const bool mainProgramFirst : {true, false}) {
        for (int stop = 1; stop <= moments.size(); ++stop) {
            SCOPED_TRACE(testing::Message() << "killed before " << moments[stop - 1].toStdString()
                                            << (mainProgramFirst ? ", then the main program started" : ""));
            MakeInstallation();
            const ChildRun killed = RunChild(RunArgs(), stop);
            ASSERT_TRUE(killed.killed);
            ExpectEveryTargetPresent();
            if (mainProgramFirst) {
                ASSERT_TRUE(StartMainProgram());
                ExpectWhole(Decided(killed));
            }
            ASSERT_TRUE(RunAgain());
            ExpectWhole(true);
        }
    }
}

TEST_F(UpgradeInterruptionTest, AKillDuringTheRepairOfAnInterruptedFinishLeavesEveryFilePresent)
{
    WriteShortScript();
    const QStringList moments = MomentsOfAWholeRun();
    const qsizetype decision = moments.indexOf(kDecision);
    ASSERT_GE(decision, 0);
    // Stop numbers count from 1: past the decision, up to the last step of the finish.
    for (int first = static_cast<int>(decision) + 2; first <= moments.size(); ++first) {
        MakeInstallation();
        ASSERT_TRUE(RunChild(RunArgs(), first).killed);
        const QString interrupted = In(QStringLiteral("interrupted"));
        const QString version = GetUserSetting(QStringLiteral("UpgradeVersion")).toString();
        CopyTree(Inst(), interrupted);
        for (int second = 1;; ++second) {
            SCOPED_TRACE(testing::Message() << "killed before " << moments[first - 1].toStdString()
                                            << ", repair killed at its step " << second);
            QDir(Inst()).removeRecursively();
            CopyTree(interrupted, Inst());
            SaveUserSetting(QStringLiteral("UpgradeVersion"), version);
            const ChildRun repair = RunChild({QStringLiteral("settle"), Inst()}, second);
            if (!repair.killed) {
                EXPECT_EQ(repair.exitCode, 0) << repair.errors.toStdString();
                ExpectWhole(true);
                break;
            }
            SCOPED_TRACE(repair.moments.last().toStdString());
            ExpectEveryTargetPresent();
            ASSERT_TRUE(StartMainProgram());
            ExpectWhole(true);
        }
    }
}

// A program file linked to a file outside the installation: wherever a run is killed, the file
// outside keeps the old program, the previous version stays to be read (the link, or the link kept
// beside it) until the run drops it, and the next start leaves the link as it was or the new
// program in its place.
TEST_F(UpgradeInterruptionTest, AKilledRunOverALinkedProgramFileNeverWritesTheFileItLeadsTo)
{
    WriteShortScript();
    const QString program = In(QStringLiteral("inst/Quorvel")), kept = UpgradeJournal::ReplacedName(program);
    const QString outside = In(QStringLiteral("outside/Quorvel"));
    const auto linkedInstallation = [&] {
        MakeInstallation();
        Write(QStringLiteral("outside/Quorvel"), "old program");
        return QFile::remove(program) && QFile::link(QStringLiteral("../outside/Quorvel"), program);
    };
    const auto oldThroughLink = [&](const QString& link) {
        return QFileInfo(link).isSymLink() && QFile::symLinkTarget(link) == outside &&
               Read(QDir(In(QString())).relativeFilePath(link)) == "old program";
    };
    ASSERT_TRUE(linkedInstallation());
    const ChildRun whole = RunChild(RunArgs());
    ASSERT_EQ(whole.exitCode, 0) << whole.errors.toStdString();
    ASSERT_TRUE(whole.moments.contains(QStringLiteral("drop ") + kept));
    for (int stop = 1; stop <= whole.moments.size(); ++stop) {
        SCOPED_TRACE(testing::Message() << "killed before " << whole.moments[stop - 1].toStdString());
        ASSERT_TRUE(linkedInstallation());
        const ChildRun killed = RunChild(RunArgs(), stop);
        ASSERT_TRUE(killed.killed);
        EXPECT_EQ(Read(QStringLiteral("outside/Quorvel")), "old program");
        if (!killed.moments.mid(0, killed.moments.size() - 1).contains(QStringLiteral("drop ") + kept)) {
            EXPECT_TRUE(oldThroughLink(QFileInfo(kept).isSymLink() ? kept : program));
        }
        ASSERT_TRUE(StartMainProgram());
        EXPECT_EQ(Read(QStringLiteral("outside/Quorvel")), "old program");
        if (Decided(killed)) {
            EXPECT_FALSE(QFileInfo(program).isSymLink());
            EXPECT_EQ(Read(QStringLiteral("inst/Quorvel")), "new program");
        } else {
            EXPECT_TRUE(oldThroughLink(program));
        }
        EXPECT_EQ(Leftovers(), QStringList());
    }
}

TEST_F(UpgradeInterruptionTest, TwoLocalDatabasesKilledBetweenTheirCommitsBothEndNewBeforeTheVersionIsRecorded)
{
    WriteShortScript();
    const QStringList moments = MomentsOfAWholeRun();
    const qsizetype between = moments.indexOf(QStringLiteral("commit ") + SecondDb());
    ASSERT_GT(between, moments.indexOf(QStringLiteral("commit ") + Db()));
    ASSERT_TRUE(RunChild(RunArgs(), static_cast<int>(between) + 1).killed);
    EXPECT_EQ(Count(Db(), QStringLiteral("select count(*) from tally")), 1);
    EXPECT_EQ(Count(SecondDb(), QStringLiteral("select count(*) from tally")), -1);
    EXPECT_EQ(GetUserSetting(QStringLiteral("UpgradeVersion")).toString(), kOld);
    EXPECT_EQ(Read(QStringLiteral("inst/Quorvel")), "old program");

    // The next start gives the second database its script before the files and the version.
    int secondAtTheVersion = -2;
    const bool started = StartMainProgram([&](const QString& step) {
        if (step == QLatin1String("version"))
            secondAtTheVersion = Count(SecondDb(), QStringLiteral("select count(*) from tally"));
    });
    ASSERT_TRUE(started);
    EXPECT_EQ(secondAtTheVersion, 1);
    ExpectWhole(true);
}

TEST_F(UpgradeInterruptionTest, NeitherTheMainProgramNorASecondUpgradeStartsWhileTheUpgradeProgramWorks)
{
    WriteShortScript();
    const QStringList moments = MomentsOfAWholeRun();
    for (const QString& at : {kDecision, QStringLiteral("replace ") + In(QStringLiteral("inst/Quorvel"))}) {
        SCOPED_TRACE(at.toStdString());
        MakeInstallation();
        QProcess child;
        Start(child, RunArgs() << QStringLiteral("hold") << QString::number(moments.indexOf(at) + 1));
        // Held at the step: the main program leaves the run alone and names the upgrade program.
        QByteArray out;
        while (!out.contains(("moment " + at + QLatin1Char('\n')).toUtf8())) {
            ASSERT_TRUE(child.waitForReadyRead(-1));
            out += child.readAllStandardOutput();
        }
        QString refusal;
        EXPECT_FALSE(SettleUpgradeAtStart(Inst(), refusal));
        EXPECT_EQ(refusal, QStringLiteral("升级程序quorvel-upgrade正在升级本系统，请等升级结束后再启动！"));
        EXPECT_TRUE(UpgradeJournal(Inst()).Pending());
        // Nor does a second upgrade.
        messages.Clear();
        EXPECT_FALSE(Run());
        EXPECT_EQ(messages.Last().text, QStringLiteral("升级程序已经在运行中！"));
        child.write("go\n");
        const ChildRun run = Finished(child);
        EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
        ExpectWhole(true);
    }
}

TEST_F(UpgradeInterruptionTest, AKilledRunLeavesTheOldOrTheNewInstallationAndRunsAgain)
{
    WriteLongScript();
    // How long a whole run takes here, so that the kills fall across it.
    QElapsedTimer clock;
    {
        clock.start();
        const ChildRun whole = RunChild({QStringLiteral("run"), In(QStringLiteral("pkg")),
                                         In(QStringLiteral("desktop")), In(QStringLiteral("menu"))});
        ASSERT_EQ(whole.exitCode, 0) << whole.errors.toStdString();
        ASSERT_EQ(Count(Db(), QStringLiteral("select count(*) from tally")), kRows);
    }
    const qint64 runMicroseconds = clock.nsecsElapsed() / 1000;
    // The kill moments come from a seed that a failure names; QUORVEL_TEST_SEED replays them.
    bool fixed = false;
    const unsigned given = qEnvironmentVariable("QUORVEL_TEST_SEED").toUInt(&fixed);
    const unsigned seed = fixed ? given : std::random_device{}();
    std::printf("kill moments from seed %u (QUORVEL_TEST_SEED=%u replays them)\n", seed, seed);
    std::mt19937 random(seed);
    std::uniform_int_distribution<qint64> moment(0, runMicroseconds);

    int endedNew = 0;
    for (int attempt = 0; attempt < 10; ++attempt) {
        MakeInstallation();
        const qint64 delay = moment(random);
        SCOPED_TRACE(testing::Message() << "QUORVEL_TEST_SEED=" << seed << ": killed " << delay << " us into a run of "
                                        << runMicroseconds << " us");
        QProcess child;
        Start(child, {QStringLiteral("run"), In(QStringLiteral("pkg")), In(QStringLiteral("desktop")),
                      In(QStringLiteral("menu"))});
        while (!child.canReadLine()) ASSERT_TRUE(child.waitForReadyRead(-1));  // "run": the run has begun
        std::this_thread::sleep_for(std::chrono::microseconds(delay));
        child.kill();
        Finished(child);

        EXPECT_EQ(Value(Db(), QStringLiteral("pragma integrity_check")).toString(), QStringLiteral("ok"));
        const int rows = Count(Db(), QStringLiteral("select count(*) from tally"));
        EXPECT_TRUE(rows == -1 || rows == kRows) << rows << " rows of the script";
        // The script's record is committed with its last statement.
        EXPECT_EQ(Count(Db(), QStringLiteral("select count(*) from UpgradeProgress")) == 1, rows == kRows);

        // As the next start finds it.
        QString error;
        ASSERT_EQ(SettleInterruptedUpgrade(Inst(), error), Settled::Done) << error.toStdString();
        const bool isNew = Count(Db(), QStringLiteral("select count(*) from tally")) == kRows;
        ExpectFilesOf(isNew);
        endedNew += isNew;

        messages.Clear();
        EXPECT_TRUE(Run()) << messages.Texts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(Count(Db(), QStringLiteral("select count(*) from tally")), kRows);
        ExpectFilesOf(true);
    }
    std::printf("QUORVEL_TEST_SEED=%u: %d of 10 runs killed within %lld us had committed\n", seed, endedNew,
                static_cast<long long>(runMicroseconds));
}

TEST_F(UpgradeInterruptionTest, SettlingCompletesADecidedRunAndUndoesAnyOther)
{
    using Phase = UpgradeJournal::Phase;
    struct Case {
        const char* name;
        Phase phase;
        bool databaseCommitted;
        bool programMovedAside;  // as an earlier finish left it: moved aside, not yet replaced
        bool isNew;
    };
    const Case cases[] = {
        {"killed while staging or running the script", Phase::Staging, false, false, false},
        {"killed after the decision, before the database committed", Phase::Databases, false, false, true},
        {"killed after the database committed", Phase::Databases, true, false, true},
        {"killed while the files were put in place", Phase::Committed, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UpgradeJournal journal(Inst());
        CutShortRun(journal, c.databaseCommitted);
        const QString program = In(QStringLiteral("inst/Quorvel"));
        if (c.programMovedAside) {
            ASSERT_TRUE(QFile::rename(program, UpgradeJournal::ReplacedName(program)));
        }
        QString error;
        ASSERT_TRUE(journal.Save(c.phase, error)) << error.toStdString();

        ASSERT_EQ(SettleInterruptedUpgrade(Inst(), error), Settled::Done) << error.toStdString();
        ExpectFilesOf(c.isNew);
        EXPECT_EQ(Count(Db(), QStringLiteral("select count(*) from tally")), c.isNew ? 0 : -1);
    }
}

// A journal that cannot be read is settled from the files and the databases: a run that changed
// nothing is undone and one whose files are all in place is completed, so the program starts; any
// other is named once, and the same package run again completes it.
TEST_F(UpgradeInterruptionTest, ADamagedJournalIsSettledFromWhatIsOnDisk)
{
    enum class Stage { Staged, DatabaseCommitted, FilesInPlace };
    const struct {
        const char* name;
        std::function<QByteArray(const QByteArray&)> damage;
        Stage stage;
    } cases[] = {
        {"empty, staged files only", [](const QByteArray&) { return QByteArray(); }, Stage::Staged},
        {"cut in half, staged files only", [](const QByteArray& j) { return j.left(j.size() / 2); }, Stage::Staged},
        {"zeroed, staged files only", [](const QByteArray& j) { return QByteArray(j.size(), '\0'); }, Stage::Staged},
        {"cut in half, the database committed", [](const QByteArray& j) { return j.left(j.size() / 2); },
         Stage::DatabaseCommitted},
        {"zeroed, every file in place", [](const QByteArray& j) { return QByteArray(j.size(), '\0'); },
         Stage::FilesInPlace},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UpgradeJournal journal(Inst());
        CutShortRun(journal, c.stage != Stage::Staged);
        QString error;
        ASSERT_TRUE(journal.Save(
            c.stage == Stage::Staged ? UpgradeJournal::Phase::Staging : UpgradeJournal::Phase::Committed, error));
        if (c.stage == Stage::FilesInPlace) {
            for (const QString& target :
                 {In(QStringLiteral("inst/Quorvel")), In(QStringLiteral("inst/ReportCell/1.cll"))}) {
                ASSERT_TRUE(QFile::link(target, UpgradeJournal::ReplacedName(target)));
                ASSERT_TRUE(QFile::remove(target) && QFile::rename(UpgradeJournal::StagedName(target), target));
            }
            QFile::remove(In(QStringLiteral("inst/main_access.ini")));
        }
        Write(QStringLiteral("inst/UpgradeJournal.json"), c.damage(Read(QStringLiteral("inst/UpgradeJournal.json"))));

        QString refusal;
        if (c.stage == Stage::DatabaseCommitted) {
            EXPECT_FALSE(SettleUpgradeAtStart(Inst(), refusal));
            EXPECT_EQ(refusal, "上次升级没有完成，系统不能启动：升级记录“" + Inst() +
                                   "/UpgradeJournal.json”已损坏，而升级已经改动了程序文件或数据库\r\n"
                                   "请用上次的升级包再次运行升级程序quorvel-upgrade完成升级！");
        } else {
            EXPECT_TRUE(SettleUpgradeAtStart(Inst(), refusal)) << refusal.toStdString();
            ExpectFilesOf(c.stage == Stage::FilesInPlace);
        }
        EXPECT_TRUE(RunAgain());
        ExpectFilesOf(true);
        EXPECT_TRUE(StartMainProgram());
    }
}

// A decided run whose completion keeps failing: both programs name the file, why and what to do,
// once, and neither sends the clerk to the other; mended, the next start completes the run.
TEST_F(UpgradeInterruptionTest, ACompletionThatKeepsFailingNamesItsCauseAndEndsOnceItIsMended)
{
    const QString cll = In(QStringLiteral("inst/ReportCell/1.cll"));
    const QString copy = In(QStringLiteral("Quorvel.db.copy"));
    const struct {
        const char* name;
        UpgradeJournal::Phase phase;
        std::function<void()> breakIt, mend;
        QString cause;  // the refusal's words, up to what the database itself said
        QString remedy;
    } cases[] = {
        {"a local database it lists is missing", UpgradeJournal::Phase::Databases,
         [&] { ASSERT_TRUE(QFile::rename(Db(), copy)); }, [&] { ASSERT_TRUE(QFile::rename(copy, Db())); },
         "本地数据库“" + Db() + "”不存在", QStringLiteral("，请把它放回原处")},
        {"a local database that is no database", UpgradeJournal::Phase::Databases,
         [&] {
             ASSERT_TRUE(QFile::rename(Db(), copy));
             Write(QStringLiteral("inst/db/Quorvel.db"), QByteArray(4096, 'x'));
         },
         [&] { ASSERT_TRUE(QFile::remove(Db()) && QFile::rename(copy, Db())); },
         "本地数据库“" + Db() + "”已损坏或不是数据库", QStringLiteral("，请用它的备份替换它")},
        {"a folder where a file goes in place", UpgradeJournal::Phase::Committed,
         [&] {
             ASSERT_TRUE(QFile::remove(cll));
             Write(QStringLiteral("inst/ReportCell/1.cll/mine.txt"), "mine");
         },
         [&] { ASSERT_TRUE(QDir(cll).removeRecursively()); },
         "文件“" + cll + "”这是一个文件夹，不是文件", QStringLiteral("，请把这个文件夹移走或改名")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UpgradeJournal journal(Inst());
        CutShortRun(journal, c.phase == UpgradeJournal::Phase::Committed);
        QString error;
        ASSERT_TRUE(journal.Save(c.phase, error)) << error.toStdString();
        c.breakIt();

        for (int start = 0; start < 2; ++start) {
            QString refusal;
            EXPECT_FALSE(SettleUpgradeAtStart(Inst(), refusal));
            EXPECT_TRUE(refusal.startsWith("上次升级没有完成，系统不能启动：" + c.cause)) << refusal.toStdString();
            EXPECT_TRUE(refusal.endsWith(c.remedy + "，然后重新启动本系统，升级会随之完成。")) << refusal.toStdString();
        }
        messages.Clear();
        messages.answers = {kAnswerYes};
        EXPECT_FALSE(Run());
        ASSERT_EQ(messages.boxes.size(), 2u) << messages.Texts().join(QLatin1Char('|')).toStdString();
        const QString told = messages.Last().text;
        EXPECT_TRUE(told.startsWith("升级没有完成：" + c.cause)) << told.toStdString();
        EXPECT_TRUE(told.endsWith(c.remedy + "，然后再次运行升级程序完成升级。")) << told.toStdString();
        EXPECT_TRUE(UpgradeJournal(Inst()).Pending());

        c.mend();
        ASSERT_TRUE(StartMainProgram());
        ExpectFilesOf(true);
        EXPECT_EQ(Count(Db(), QStringLiteral("select count(*) from tally")), 0);
    }
}

// A step of a run's finish or of its undo that fails (the version written to the user's settings,
// a kept file dropped, the journal removed, a staged file removed, a replaced file put back) keeps
// the journal and names what is left and what to do; the run is never told as applied. Once the
// cause is mended, the next start settles the run.
TEST_F(UpgradeInterruptionTest, AFailedStepOfTheFinishOrTheUndoKeepsTheJournalAndNamesWhatIsLeft)
{
    const QString program = In(QStringLiteral("inst/Quorvel")), cll = In(QStringLiteral("inst/ReportCell/1.cll"));
    const QString settings = QSettings(QStringLiteral("TAVO"), QStringLiteral("TAVO")).fileName();
    const auto quoted = [](const QString& path) { return "“" + path + "”"; };
    const auto failingScript = [this] {
        Write(QStringLiteral("pkg/sp/rpt/UpgradeSql.sql"),
              "create table tally (n int);\ninsert into missing values (1);\n");
    };
    // An undecided run whose program file was moved aside, as an earlier release left it.
    const auto movedAside = [&] {
        UpgradeJournal journal(Inst());
        journal.Begin(kNew);
        QString error;
        ASSERT_TRUE(journal.AddFile(program, error) && journal.Save(UpgradeJournal::Phase::Staging, error))
            << error.toStdString();
        ASSERT_TRUE(QFile::rename(program, UpgradeJournal::ReplacedName(program)));
    };
    const struct {
        const char* name;
        std::function<void()> arrange;
        QString moment;         // the step before which the folder turns read-only; empty: before the start
        QString folder, names;  // how the message names what is left
        bool run;               // the upgrade run, else the main program's start
        bool isNew;
    } cases[] = {
        {"the version written to the settings", [this] { WriteShortScript(); }, QStringLiteral("version"),
         QFileInfo(settings).absolutePath(), "不能写入" + settings + "：", true, true},
        {"a kept file dropped", [this] { WriteShortScript(); }, "drop " + UpgradeJournal::ReplacedName(cll),
         In(QStringLiteral("inst/ReportCell")), quoted(UpgradeJournal::ReplacedName(cll)), true, true},
        {"the journal removed", [this] { WriteShortScript(); }, QStringLiteral("journal done"), Inst(),
         quoted(In(QStringLiteral("inst/UpgradeJournal.json"))), true, true},
        {"a staged file removed after a failing script", failingScript, "undo " + cll,
         In(QStringLiteral("inst/ReportCell")), quoted(UpgradeJournal::StagedName(cll)), true, false},
        {"a replaced file put back", movedAside, QString(), Inst(), quoted(program), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MakeInstallation();
        c.arrange();
        const QFile::Permissions permissions = QFile::permissions(c.folder);
        std::optional<WithoutFileOverride> asUser;
        const auto readOnly = [&] {
            ASSERT_TRUE(QFile::setPermissions(c.folder, QFile::ReadOwner | QFile::ExeOwner));
            asUser.emplace();
        };
        if (c.moment.isEmpty()) readOnly();
        const auto steps = [&](const QString& step) {
            if (step == c.moment && !asUser) readOnly();
        };
        QString told;
        if (c.run) {
            messages.Clear();
            messages.answers = {kAnswerYes, kAnswerNo};
            EXPECT_FALSE(Run(steps));
            told = messages.Texts().join(QLatin1Char('|'));
            EXPECT_FALSE(told.contains(QStringLiteral("补丁升级成功"))) << told.toStdString();
        } else {
            EXPECT_FALSE(SettleUpgradeAtStart(Inst(), told, steps));
            EXPECT_TRUE(told.endsWith(QStringLiteral("，然后重新启动本系统，未完成的升级会随之撤销。")))
                << told.toStdString();
        }
        ASSERT_TRUE(asUser.has_value());
        asUser.reset();
        ASSERT_TRUE(QFile::setPermissions(c.folder, permissions));
        EXPECT_TRUE(told.contains(c.names)) << told.toStdString();
        EXPECT_TRUE(UpgradeJournal(Inst()).Pending());

        ASSERT_TRUE(StartMainProgram());
        ExpectWhole(c.isNew);
    }
}

// A run over a damaged journal whose run had replaced some files: wherever it is killed, and when it
// fails before its own decision, what is left is wholly new or still named as a run to complete,
// never partly new without a journal.
TEST_F(UpgradeInterruptionTest, ARunOverADamagedJournalNeverLeavesThePartlyNewInstallationUnnamed)
{
    WriteShortScript();
    const QString program = In(QStringLiteral("inst/Quorvel"));
    const QString cll = In(QStringLiteral("inst/ReportCell/1.cll"));
    // Killed while putting its files in place: the program is new, the template staged, the journal
    // zeroed; the databases took the script.
    auto damagedRun = [&] {
        MakeInstallation();
        ASSERT_TRUE(RunChild(RunArgs(), static_cast<int>(MomentsOfAWholeRun().indexOf("replace " + cll)) + 1).killed);
        ASSERT_EQ(Read(QStringLiteral("inst/Quorvel")), "new program");
        ASSERT_TRUE(QFile::exists(UpgradeJournal::ReplacedName(program)));
        ASSERT_TRUE(QFile::exists(UpgradeJournal::StagedName(cll)));
        const qsizetype size = Read(QStringLiteral("inst/UpgradeJournal.json")).size();
        Write(QStringLiteral("inst/UpgradeJournal.json"), QByteArray(size, '\0'));
    };
    auto expectNamedOrNew = [&](const std::string& how) {
        SCOPED_TRACE(how);
        ExpectEveryTargetPresent();
        if (!UpgradeJournal(Inst()).Pending()) {
            ExpectWhole(true);
            return;
        }
        QString refusal;
        if (SettleUpgradeAtStart(Inst(), refusal))
            ExpectWhole(true);
        else
            EXPECT_TRUE(refusal.contains(QStringLiteral("请用上次的升级包再次运行升级程序"))) << refusal.toStdString();
    };

    damagedRun();
    const QString interrupted = In(QStringLiteral("interrupted"));
    CopyTree(Inst(), interrupted);
    const ChildRun whole = RunChild(RunArgs());
    ASSERT_EQ(whole.exitCode, 0) << whole.errors.toStdString();
    ExpectWhole(true);
    for (int stop = 1; stop <= whole.moments.size(); ++stop) {
        QDir(Inst()).removeRecursively();
        CopyTree(interrupted, Inst());
        SaveUserSetting(QStringLiteral("UpgradeVersion"), kOld);
        ASSERT_TRUE(RunChild(RunArgs(), stop).killed);
        expectNamedOrNew("killed before " + whole.moments[stop - 1].toStdString());
        ASSERT_TRUE(RunAgain());
        ExpectWhole(true);
    }

    // Refused before its decision: a template marked read-only.
    QDir(Inst()).removeRecursively();
    CopyTree(interrupted, Inst());
    SaveUserSetting(QStringLiteral("UpgradeVersion"), kOld);
    ASSERT_TRUE(QFile::setPermissions(cll, QFile::ReadOwner));
    messages.Clear();
    messages.answers = {kAnswerYes, kAnswerNo};
    EXPECT_FALSE(Run());
    expectNamedOrNew("refused for a read-only template");
    ASSERT_TRUE(QFile::setPermissions(cll, QFile::ReadOwner | QFile::WriteOwner));
    ASSERT_TRUE(RunAgain());
    ExpectWhole(true);
}

// A run killed while it copies a file durably leaves the copy's temporary name, the name it was to
// take with six letters after it, beside a staged or replaced file or the journal. The next run of
// the upgrade program removes them, whether the killed run's journal is left or not, and leaves
// every name that merely looks alike and what lies in a folder the upgrade never writes into.
TEST_F(UpgradeInterruptionTest, WhatAKilledCopyLeftGoesAtTheNextRun)
{
    const QStringList killed = {"inst/Quorvel.upgrade-new.AbCdEf", "inst/ReportCell/1.cll.upgrade-new.xYz789",
                                "inst/Quorvel.upgrade-old.QqRrSs", "inst/UpgradeJournal.json.kJdaZQ"};
    const QStringList alike = {"inst/Quorvel.upgrade-new.AbCdE",    "inst/Quorvel.upgrade-new.AbCdEfG",
                               "inst/Quorvel.upgrade-new.Ab-dEf",   "inst/Quorvel.upgrade-new.txt",
                               "inst/.upgrade-new.AbCdEf",          "inst/ReportCell/UpgradeJournal.json.kJdaZQ",
                               "inst/Quorvel.upgrade-newer.AbCdEf", "inst/log/Quorvel.upgrade-new.AbCdEf"};
    for (const bool journalLeft : {true, false}) {
        SCOPED_TRACE(journalLeft ? "with the killed run's journal" : "without a journal");
        MakeInstallation();
        for (const QString& name : killed + alike) Write(name, "left");
        if (journalLeft) {
            UpgradeJournal journal(Inst());
            journal.Begin(kNew);
            QString error;
            ASSERT_TRUE(journal.AddFile(In(QStringLiteral("inst/Quorvel")), error)) << error.toStdString();
            ASSERT_TRUE(journal.Save(UpgradeJournal::Phase::Staging, error)) << error.toStdString();
        }
        messages.Clear();
        messages.answers = {kAnswerYes};
        EXPECT_TRUE(Run()) << messages.Texts().join(QLatin1Char('|')).toStdString();
        for (const QString& name : killed) EXPECT_FALSE(QFileInfo::exists(In(name))) << name.toStdString();
        for (const QString& name : alike) EXPECT_EQ(Read(name), "left") << name.toStdString();
        EXPECT_EQ(Read(QStringLiteral("inst/Quorvel")), "new program");
    }
}

TEST_F(UpgradeInterruptionTest, TheNextPackageFinishesACommittedRunBeforeCheckingTheOrder)
{
    UpgradeJournal journal(In(QStringLiteral("inst")));
    journal.Begin(kNew);
    QString error;
    ASSERT_TRUE(journal.AddFile(In(QStringLiteral("inst/Quorvel")), error));
    Write(QStringLiteral("inst/Quorvel.upgrade-new"), "new program");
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
