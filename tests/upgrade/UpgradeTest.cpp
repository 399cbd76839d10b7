#include "NamedControl.h"
#include "FileSystemCalls.h"
#include "UpgradeFixture.h"
#include "appcore/Globals.h"
#include "platform/ErrorLogNote.h"
#include "platform/TempFiles.h"
#include "upgrade/UpgradeDatabases.h"
#include "upgradecore/UpgradeScript.h"
#include "upgrade/UpgradeWindow.h"
#include "upgradecore/UpgradeJournal.h"

#include <QLabel>
#include <QProgressBar>
#include <cerrno>
#include <optional>

namespace {

TEST(UpgradeScriptTest, ConnectionTextsBraceOnlyValuesThatNeedIt)
{
    SyssetRow r{0, QStringLiteral("srv"), QStringLiteral("rpt"), QStringLiteral("sa"), QStringLiteral("p;w}d")};
    const QString text = UpgradeConnectionText(r);
    EXPECT_TRUE(text.contains(QStringLiteral("SERVER=srv;"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("PWD={p;w}}d};"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("DATABASE=rpt;"))) << text.toStdString();
    r.connType = 1;
    EXPECT_TRUE(UpgradeConnectionText(r).contains(QStringLiteral("DBQ=rpt;")));
}

// ------------------------------------------------------------------ the run

TEST_F(UpgradeRunTest, AppliesTheWholePackage)
{
    Write(QStringLiteral("pkg/sp/rpt/UpgradeSql.sql"), "insert into t values (1);\ninsert into t\nvalues (2);\n");
    messages.Answer(kAnswerYes);  // start
    messages.Answer(kAnswerNo);   // every report database, not only the current one
    ASSERT_TRUE(Run()) << messages.Texts().join(QLatin1Char('|')).toStdString();

    EXPECT_EQ(view.caption, QStringLiteral("补丁  2026120101"));
    EXPECT_EQ(messages.boxes.front().text,
              QStringLiteral("升级之前请确认本机安装Lumbrix系统，\r\n是否开始升级Quorvel补丁[2026120101]？"));
    EXPECT_EQ(messages.boxes[1].text, QStringLiteral("是否只升级当前“Lumbrix报表”库？"));
    EXPECT_EQ(messages.Last().text, QStringLiteral("补丁升级成功！"));
    EXPECT_EQ(Read(QStringLiteral("inst/Quorvel")), "new program");
    EXPECT_EQ(Read(QStringLiteral("inst/ReportCell/1.cll")), "new template");
    EXPECT_EQ(Read(QStringLiteral("inst/keep.txt")), "kept");
    EXPECT_FALSE(QFile::exists(In(QStringLiteral("inst/main_access.ini"))));
    EXPECT_EQ(Count(In(QStringLiteral("inst/db/Quorvel.db")), QStringLiteral("select count(*) from t")), 2);
    EXPECT_EQ(Count(In(QStringLiteral("inst/db/Second.db")), QStringLiteral("select count(*) from t")), 2);
    EXPECT_EQ(GetUserSetting(QStringLiteral("UpgradeVersion")).toString(), QStringLiteral("2026120101"));
    EXPECT_TRUE(Read(QStringLiteral("desktop/Quorvel.desktop")).contains("Exec=\"" + In(QStringLiteral("inst/Quorvel")).toUtf8()));
    EXPECT_EQ(Read(QStringLiteral("menu/Quorvel.desktop")), Read(QStringLiteral("desktop/Quorvel.desktop")));
    ASSERT_FALSE(view.steps.empty());
    EXPECT_EQ(view.steps.front().first, 8);
    EXPECT_EQ(view.steps.back(), std::make_pair(17, QStringLiteral("补丁升级成功!")));
    EXPECT_EQ(Leftovers(), QStringList());

    // The same package again: the databases that took its script are not given it twice.
    messages.answers = {kAnswerYes, kAnswerNo};
    EXPECT_TRUE(Run()) << messages.Texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(Count(In(QStringLiteral("inst/db/Quorvel.db")), QStringLiteral("select count(*) from t")), 2);
    EXPECT_EQ(Count(In(QStringLiteral("inst/db/Second.db")), QStringLiteral("select count(*) from t")), 2);
}

TEST_F(UpgradeRunTest, AFailingStatementLeavesTheWholeInstallationOld)
{
    Write(QStringLiteral("pkg/sp/rpt/UpgradeSql.sql"), "insert into t values (1);\ninsert into missing values (2);\ninsert into t values (3);\n");
    messages.Answer(kAnswerYes);
    messages.Answer(kAnswerYes);  // the current database only
    EXPECT_FALSE(Run());
    EXPECT_EQ(messages.Last().text, QStringLiteral("补丁升级失败！"));
    const MessageRecord& scriptBox = messages.boxes[messages.boxes.size() - 2];
    EXPECT_EQ(scriptBox.text, QStringLiteral("正在升级Quorvel--数据库...补丁升级出现非法错误，请联系开发单位！\n\r\n"));
    EXPECT_TRUE(scriptBox.title.contains(QStringLiteral("数据库：Quorvel"))) << scriptBox.title.toStdString();
    EXPECT_TRUE(scriptBox.title.contains(QStringLiteral("missing"))) << scriptBox.title.toStdString();
    EXPECT_EQ(Count(In(QStringLiteral("inst/db/Quorvel.db")), QStringLiteral("select count(*) from t")), 0);
    EXPECT_EQ(Count(In(QStringLiteral("inst/db/Second.db")), QStringLiteral("select count(*) from t")), 0);
    EXPECT_EQ(GetUserSetting(QStringLiteral("UpgradeVersion")).toString(), QStringLiteral("20261101"));
    EXPECT_EQ(Read(QStringLiteral("inst/Quorvel")), "old program");
    EXPECT_EQ(Read(QStringLiteral("inst/ReportCell/1.cll")), "old template");
    EXPECT_TRUE(QFile::exists(In(QStringLiteral("inst/main_access.ini"))));
    EXPECT_EQ(Leftovers(), QStringList());
}

// A script whose "/*" comment never ends is refused before anything is written: no statement runs,
// not even those before the comment, and the journal is never begun.
TEST_F(UpgradeRunTest, AScriptWithACommentThatNeverEndsIsRefusedBeforeAnythingIsWritten)
{
    Write(QStringLiteral("pkg/sp/rpt/UpgradeSql.sql"), "insert into t values (1);\n/* the rest\ninsert into t values (2);\n");
    messages.Answer(kAnswerYes);
    QStringList written;
    EXPECT_FALSE(Run([&](const QString& step) { written << step; }));
    EXPECT_EQ(written, QStringList());
    EXPECT_TRUE(messages.Last().text.contains(QStringLiteral("第2行的注释“/*”没有结束"))) << messages.Last().text.toStdString();
    EXPECT_EQ(Count(In(QStringLiteral("inst/db/Quorvel.db")), QStringLiteral("select count(*) from t")), 0);
    EXPECT_EQ(Read(QStringLiteral("inst/Quorvel")), "old program");
    EXPECT_EQ(GetUserSetting(QStringLiteral("UpgradeVersion")).toString(), QStringLiteral("20261101"));
    EXPECT_EQ(Leftovers(), QStringList());
}

TEST_F(UpgradeRunTest, RefusalsChangeNothing)
{
    std::optional<NoFileLocks> noLocks;
    struct Case {
        const char* name;
        std::function<void()> arrange;
        QString message;
    };
    const Case cases[] = {
        {"answer No", [this] { messages.answers = {kAnswerNo}; }, QString()},
        {"installed version before the required one",
         [] { SaveUserSetting(QStringLiteral("UpgradeVersion"), QStringLiteral("20261001")); },
         QStringLiteral("请按升级包版本顺序依次升级！")},
        {"installed version after the package",
         [] { SaveUserSetting(QStringLiteral("UpgradeVersion"), QStringLiteral("20261202")); },
         QStringLiteral("请按升级包版本顺序依次升级！")},
        {"installed a later patch of the package's day",
         [] { SaveUserSetting(QStringLiteral("UpgradeVersion"), QStringLiteral("2026120102")); },
         QStringLiteral("请按升级包版本顺序依次升级！")},
        {"the installation's folder takes no file locks", [&] { noLocks.emplace(); },
         "文件夹“" + In(QStringLiteral("inst")) +
             "”所在的磁盘不支持文件锁定（常见于网络共享文件夹），请把系统安装到本机磁盘上后再升级！"},
        {"an installed version that is not a number",
         [] { SaveUserSetting(QStringLiteral("UpgradeVersion"), QStringLiteral("abc")); },
         QStringLiteral("补丁升级出现非法错误，请联系开发单位！\n\r\n版本号不是数字：abc")},
        {"nothing installed and a required version",
         [] { SaveUserSetting(QStringLiteral("UpgradeVersion"), QString()); },
         QStringLiteral("请按升级包版本顺序依次升级！")},
        {"no installation folder known", [] { SaveUserSetting(QStringLiteral("AppPath"), QString()); },
         QStringLiteral("您还未运行过Lumbrix -Quorvel主程序，请先运行一次主程序！")},
        {"the main program runs", [this] { ASSERT_TRUE(AcquireSingleInstance(In(QStringLiteral("inst")))); },
         QStringLiteral("Lumbrix -Quorvel 主程序正在运行中，请先关闭主程序！")},
        {"package without its program folder", [this] { QDir(In(QStringLiteral("pkg/sp"))).removeRecursively(); },
         QStringLiteral("升级包中没有程序文件夹sp\\rpt，不能升级！")},
    };
    for (const Case& c : cases) {
        messages.Clear();
        messages.answers = {kAnswerYes, kAnswerNo};
        c.arrange();
        EXPECT_FALSE(Run()) << c.name;
        if (!c.message.isEmpty()) {
            ASSERT_FALSE(messages.boxes.empty()) << c.name;
            EXPECT_EQ(messages.Last().text, c.message) << c.name;
        }
        EXPECT_EQ(Read(QStringLiteral("inst/Quorvel")), "old program") << c.name;
        EXPECT_TRUE(QFile::exists(In(QStringLiteral("inst/main_access.ini")))) << c.name;
        EXPECT_FALSE(QFile::exists(In(QStringLiteral("desktop/Quorvel.desktop")))) << c.name;
        EXPECT_EQ(Leftovers(), QStringList()) << c.name;
        noLocks.reset();
        ReleaseSingleInstance();
        SaveUserSetting(QStringLiteral("AppPath"), In(QStringLiteral("inst")));
        SaveUserSetting(QStringLiteral("UpgradeVersion"), QStringLiteral("20261101"));
    }
}

// The required version is a day, whatever patch of it is installed; the package may be the
// installed version itself (run again to mend), never older.
TEST_F(UpgradeRunTest, VersionOrderBoundsAreInclusive)
{
    for (const QString& installed : {QStringLiteral("20261101"), QStringLiteral("2026110199"),
                                     QStringLiteral("20261201"), QStringLiteral("2026120101")}) {
        SaveUserSetting(QStringLiteral("UpgradeVersion"), installed);
        messages.answers = {kAnswerYes};
        EXPECT_TRUE(Run()) << installed.toStdString();
    }
}

// Versions are in one order, whatever their patches: for any two exactly one of before, same and
// after holds, each the mirror of the other way round, and before is transitive. The table lists
// them in that order; the versions of one line are the same version.
TEST(UpgradeVersionOrder, IsOneOrderOverEveryKindOfPatch)
{
    const std::vector<std::vector<QString>> ranks = {
        {QStringLiteral("20240531ZZ")},
        {QStringLiteral("20240601"), QStringLiteral("2024060100"), QStringLiteral("202406010")},
        {QStringLiteral("202406011"), QStringLiteral("2024060100000000000000000000001")},
        {QStringLiteral("202406019"), QStringLiteral("2024060109")},
        {QStringLiteral("2024060110")},
        {QStringLiteral("20240601123456789012345678901234567890")},
        {QStringLiteral("20240601 1")},
        {QStringLiteral("2024060109a")},
        {QStringLiteral("202406011a")},
        {QStringLiteral("20240601AB")},
        {QStringLiteral("20240601ZZ")},
        {QStringLiteral("20240601a")},
        {QStringLiteral("20240602")},
        {QStringLiteral("20250101AB")},
    };
    struct Version {
        QString text;
        std::size_t rank;
        UpgradeVersionKey key;
    };
    std::vector<Version> versions;
    for (std::size_t r = 0; r < ranks.size(); ++r)
        for (const QString& text : ranks[r]) {
            versions.push_back({text, r, {}});
            ASSERT_TRUE(ReadUpgradeVersion(text, versions.back().key)) << text.toStdString();
        }
    for (const Version& a : versions)
        for (const Version& b : versions) {
            SCOPED_TRACE((a.text + QStringLiteral(" : ") + b.text).toStdString());
            const auto sign = [](auto order) { return order < 0 ? -1 : order > 0 ? 1 : 0; };
            EXPECT_EQ(sign(a.key <=> b.key), sign(a.rank <=> b.rank));
            EXPECT_EQ(sign(a.key <=> b.key), -sign(b.key <=> a.key));
            if (!(a.key < b.key)) continue;
            for (const Version& c : versions)
                EXPECT_TRUE(!(b.key < c.key) || a.key < c.key) << c.text.toStdString();
        }
}

// The day of a version is a number; the patch after it orders the versions of one day, and is
// never refused for what it is.
TEST_F(UpgradeRunTest, VersionOrderComparesThePatchesOfOneDay)
{
    const QString refused = QStringLiteral("请按升级包版本顺序依次升级！");
    const struct {
        QString package, installed, told;  // told: empty when the package is applied
    } cases[] = {
        {QStringLiteral("20240601ZZ"), QStringLiteral("20240601AB"), QString()},
        {QStringLiteral("2024060110"), QStringLiteral("2024060109"), QString()},
        {QStringLiteral("2024060110"), QStringLiteral("202406019"), QString()},  // 10 after 9, not "10" before "9"
        {QStringLiteral("20240601AB"), QStringLiteral("2024060199"), QString()},
        {QStringLiteral("20240601AB"), QStringLiteral("20240601AB"), QString()},  // applied again
        {QStringLiteral("20240601AB"), QStringLiteral("20240601ZZ"), refused},
        {QStringLiteral("2024060101"), QStringLiteral("2024060102"), refused},
        {QStringLiteral("202406019"), QStringLiteral("2024060110"), refused},
        {QStringLiteral("2024O601AB"), QStringLiteral("20240601"),
         QStringLiteral("补丁升级出现非法错误，请联系开发单位！\n\r\n版本号不是数字：2024O601AB")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.package + QStringLiteral(" over ") + c.installed).toStdString());
        Write(QStringLiteral("pkg/Version.ini"),
              "[V]\nVersion=" + c.package.toUtf8() + "\n[PreviousV]\nVersion=" + c.installed.left(8).toUtf8() + "\n");
        SaveUserSetting(QStringLiteral("UpgradeVersion"), c.installed);
        messages.Clear();
        messages.answers = {kAnswerYes};
        EXPECT_EQ(Run(), c.told.isEmpty()) << messages.Texts().join(QLatin1Char('|')).toStdString();
        if (!c.told.isEmpty()) {
            EXPECT_EQ(messages.Last().text, c.told);
            EXPECT_EQ(GetUserSetting(QStringLiteral("UpgradeVersion")).toString(), c.installed);
        } else {
            EXPECT_EQ(GetUserSetting(QStringLiteral("UpgradeVersion")).toString(), c.package);
        }
    }
}

// The run's files, its journal, the copies it keeps of the files it replaces (where the file
// system has no hard links), the shortcut and its menu copy reach the disk before they take their
// names and the folder's entry after, as every file written whole; a folder that cannot be flushed
// once they are named goes to the error log and the run is complete.
TEST_F(UpgradeRunTest, FilesAndJournalAreFlushedBeforeAndAfterTheirNames)
{
    const QString inst = In(QStringLiteral("inst"));
    const QString journal = inst + QStringLiteral("/UpgradeJournal.json");
    const QString program = inst + QStringLiteral("/Quorvel");
    ASSERT_TRUE(QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeOwner));
    QStringList steps;
    QFile::Permissions keptPermissions;
    messages.answers = {kAnswerYes};
    bool applied = false;
    {
        const NoHardLinks noLinks;
        const FileSteps watched;
        applied = Run([&](const QString& step) {
            if (step == QStringLiteral("replace ") + program)
                keptPermissions = QFile::permissions(UpgradeJournal::ReplacedName(program));
        });
        steps = watched.Steps();
    }
    ASSERT_TRUE(applied) << messages.Texts().join(QLatin1Char('|')).toStdString();
    // The kept copy can be put back as the program it was.
    EXPECT_EQ(keptPermissions, QFile::permissions(program));
    // What is flushed before each name: the staged file, or a file of the folder not named yet.
    const std::pair<QString, QString> named[] = {
        {program, UpgradeJournal::StagedName(program)},
        {inst + QStringLiteral("/ReportCell/1.cll"),
         UpgradeJournal::StagedName(inst + QStringLiteral("/ReportCell/1.cll"))},
        {UpgradeJournal::ReplacedName(program), inst + QLatin1Char('/')},
        {journal, inst + QLatin1Char('/')},
        {In(QStringLiteral("desktop/Quorvel.desktop")), In(QStringLiteral("desktop/"))},
        {In(QStringLiteral("menu/Quorvel.desktop")), In(QStringLiteral("menu/"))},
    };
    for (const auto& [target, flushed] : named) {
        SCOPED_TRACE(target.toStdString());
        const qsizetype at = steps.indexOf(QStringLiteral("name ") + target);
        ASSERT_GT(at, 0) << steps.join(QLatin1Char(';')).toStdString();
        ASSERT_LT(at + 1, steps.size());
        EXPECT_TRUE(steps[at - 1].startsWith(QStringLiteral("sync ") + flushed)) << steps[at - 1].toStdString();
        EXPECT_EQ(steps[at + 1], QStringLiteral("sync ") + QFileInfo(target).absolutePath());
    }
    // Every save of the journal: staging (twice), the decision and the commit.
    EXPECT_EQ(steps.count(QStringLiteral("name ") + journal), 4) << steps.join(QLatin1Char(';')).toStdString();

    MakeInstallation();
    QStringList notes;
    SetErrorLogNoteSink([&](const QString& text) { notes << text; });
    messages.Clear();
    messages.answers = {kAnswerYes};
    bool appliedUnflushed = false;
    {
        const FolderFlushFails unflushed(EIO);
        appliedUnflushed = Run();
    }
    SetErrorLogNoteSink({});
    EXPECT_TRUE(appliedUnflushed) << messages.Texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(messages.Last().text, QStringLiteral("补丁升级成功！"));
    EXPECT_EQ(Read(QStringLiteral("inst/Quorvel")), "new program");
    EXPECT_EQ(Read(QStringLiteral("inst/ReportCell/1.cll")), "new template");
    EXPECT_EQ(GetUserSetting(QStringLiteral("UpgradeVersion")).toString(), QStringLiteral("2026120101"));
    EXPECT_EQ(Leftovers(), QStringList());
    EXPECT_FALSE(notes.isEmpty());
}

// A program file that is a link to a file outside the installation is replaced by the new file:
// the file outside never changes, and until the run drops it the kept previous version is a link
// of the same text, reading the old program, with hard links or without. A program folder that
// links outside the installation is refused, naming it, and nothing there is written.
TEST_F(UpgradeRunTest, LinksInTheInstallationAreReplacedNeverWrittenThrough)
{
    const QString program = In(QStringLiteral("inst/Quorvel")), kept = UpgradeJournal::ReplacedName(program);
    const QString link = QStringLiteral("../outside/Quorvel");
    for (const bool hardLinks : {true, false}) {
        SCOPED_TRACE(hardLinks ? "hard links" : "no hard links");
        MakeInstallation();
        Write(QStringLiteral("outside/Quorvel"), "old program");
        ASSERT_TRUE(QFile::remove(program) && QFile::link(link, program));
        QStringList wrong;
        bool dropped = false;
        const auto look = [&](const QString& step) {
            if (Read(QStringLiteral("outside/Quorvel")) != "old program") wrong << step + QStringLiteral(": outside");
            if (dropped) return;
            dropped = step == QStringLiteral("drop ") + kept;
            const bool isKept = QFileInfo(kept).isSymLink();
            QFile previous(isKept ? kept : program);
            if (!previous.open(QIODevice::ReadOnly) || previous.readAll() != "old program" ||
                (isKept && QFile::symLinkTarget(kept) != In(QStringLiteral("outside/Quorvel"))))
                wrong << step;
        };
        messages.Clear();
        messages.answers = {kAnswerYes};
        std::optional<NoHardLinks> noLinks;
        if (!hardLinks) noLinks.emplace();
        const bool applied = Run(look);
        noLinks.reset();
        ASSERT_TRUE(applied) << messages.Texts().join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(dropped);
        EXPECT_EQ(wrong, QStringList());
        EXPECT_FALSE(QFileInfo(program).isSymLink());
        EXPECT_EQ(Read(QStringLiteral("inst/Quorvel")), "new program");
        EXPECT_EQ(Read(QStringLiteral("outside/Quorvel")), "old program");
        EXPECT_EQ(Leftovers(), QStringList());
    }

    MakeInstallation();
    const QString folder = In(QStringLiteral("inst/ReportCell"));
    ASSERT_TRUE(QFile::rename(folder, In(QStringLiteral("outside/ReportCell"))) &&
                QFile::link(In(QStringLiteral("outside/ReportCell")), folder));
    messages.Clear();
    messages.answers = {kAnswerYes};
    EXPECT_FALSE(Run());
    EXPECT_TRUE(messages.Last().text.contains(QStringLiteral("文件夹") + folder + QStringLiteral("链接到安装文件夹以外")))
        << messages.Last().text.toStdString();
    EXPECT_EQ(QDir(In(QStringLiteral("outside/ReportCell"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("1.cll")});
    EXPECT_EQ(Read(QStringLiteral("outside/ReportCell/1.cll")), "old template");
    EXPECT_EQ(Read(QStringLiteral("inst/Quorvel")), "old program");
    EXPECT_EQ(Leftovers(), QStringList());
}

// Whatever holds a staged name before the run stages there (a link to a file outside the
// installation, a link to a name not yet there, a folder, a file) is replaced, never written
// through: nothing outside the installation changes, and the new file goes in place.
TEST_F(UpgradeRunTest, WhateverHoldsAStagedNameIsReplacedNeverWrittenThrough)
{
    const QString staged = UpgradeJournal::StagedName(In(QStringLiteral("inst/Quorvel")));
    const struct {
        const char* name;
        std::function<bool()> leave;
    } cases[] = {
        {"a link to a file outside", [&] { return QFile::link(In(QStringLiteral("outside/victim")), staged); }},
        {"a link to a name outside", [&] { return QFile::link(QStringLiteral("../outside/created"), staged); }},
        {"a folder holding a folder and a link",
         [&] {
             return QDir().mkpath(staged + QStringLiteral("/sub")) &&
                    QFile::link(In(QStringLiteral("outside")), staged + QStringLiteral("/out"));
         }},
        {"a file",
         [&] {
             Write(QStringLiteral("inst/Quorvel.upgrade-new"), "half a program");
             return true;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MakeInstallation();
        QDir(In(QStringLiteral("outside"))).removeRecursively();
        Write(QStringLiteral("outside/victim"), "precious");
        ASSERT_TRUE(c.leave());
        messages.Clear();
        messages.answers = {kAnswerYes};
        EXPECT_TRUE(Run()) << messages.Texts().join(QLatin1Char('|')).toStdString();
        EXPECT_FALSE(QFileInfo(In(QStringLiteral("inst/Quorvel"))).isSymLink());
        EXPECT_EQ(Read(QStringLiteral("inst/Quorvel")), "new program");
        EXPECT_EQ(QDir(In(QStringLiteral("outside"))).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("victim")});
        EXPECT_EQ(Read(QStringLiteral("outside/victim")), "precious");
        EXPECT_FALSE(QFileInfo(staged).exists() || QFileInfo(staged).isSymLink());
        EXPECT_EQ(Leftovers(), QStringList());
    }
}

// A link in the package is never followed: the run refuses the package naming the link before it
// writes anything, whatever the link leads to and wherever it lies among the folders copied.
TEST_F(UpgradeRunTest, ALinkInThePackageIsRefusedBeforeAnythingIsWritten)
{
    Write(QStringLiteral("outside/secret"), "secret");
    Write(QStringLiteral("outside/cells/a.cll"), "foreign");
    Write(QStringLiteral("outside/Rpt/a.sql"), "foreign");
    const struct {
        const char* name;
        QString link, to;
    } cases[] = {
        {"a file linked outside the package", In(QStringLiteral("pkg/sp/rpt/ReportCell/2.cll")),
         In(QStringLiteral("outside/secret"))},
        {"a link to a name that is not there", In(QStringLiteral("pkg/sp/rpt/gone")), QStringLiteral("../../nowhere")},
        {"a copied folder that is a link", In(QStringLiteral("pkg/sp/rpt/Cell")), In(QStringLiteral("outside/cells"))},
        {"a folder on the way that is a link", In(QStringLiteral("pkg/sp/rpt/script")), In(QStringLiteral("outside"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(QFile::link(c.to, c.link));
        QStringList written;
        messages.Clear();
        messages.answers = {kAnswerYes};
        EXPECT_FALSE(Run([&](const QString& step) { written << step; }));
        ASSERT_TRUE(QFile::remove(c.link));
        EXPECT_EQ(written, QStringList());
        EXPECT_EQ(messages.Last().text, QStringLiteral("升级包中的“") + c.link +
                                            QStringLiteral("”是一个链接，升级程序不复制链接，请使用完整的升级包！"));
        EXPECT_EQ(Read(QStringLiteral("inst/Quorvel")), "old program");
        EXPECT_FALSE(QFile::exists(In(QStringLiteral("inst/ReportCell/2.cll"))));
        EXPECT_EQ(GetUserSetting(QStringLiteral("UpgradeVersion")).toString(), QStringLiteral("20261101"));
        EXPECT_EQ(Leftovers(), QStringList());
    }
}

// A package file is copied in blocks: a file of a gigabyte (sparse, so that making it costs
// neither disk nor memory) leaves the run's peak memory far below the file's size.
TEST_F(UpgradeRunTest, APackageFileIsCopiedInBoundedMemory)
{
    constexpr qint64 kSize = qint64(1) << 30;
    {
        QFile big(In(QStringLiteral("pkg/sp/rpt/Big.dat")));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly) && big.resize(kSize));
    }
    const auto peak = [] {
        QFile status(QStringLiteral("/proc/self/status"));
        EXPECT_TRUE(status.open(QIODevice::ReadOnly));
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').front().toLongLong() * 1024;
        return qint64(-1);
    };
    {
        // Writing 5 starts the peak afresh from what the process holds now.
        QFile reset(QStringLiteral("/proc/self/clear_refs"));
        ASSERT_TRUE(reset.open(QIODevice::WriteOnly) && reset.write("5") == 1);
    }
    const qint64 before = peak();
    ASSERT_GT(before, 0);
    messages.answers = {kAnswerYes};
    ASSERT_TRUE(Run()) << messages.Texts().join(QLatin1Char('|')).toStdString();
    EXPECT_LT(peak() - before, kSize / 16);
    EXPECT_EQ(QFileInfo(In(QStringLiteral("inst/Big.dat"))).size(), kSize);
}

TEST_F(UpgradeRunTest, AReadOnlyProgramFileEndsTheRunAskingForAWritableFolder)
{
    QFile::setPermissions(In(QStringLiteral("inst/Quorvel")), QFile::ReadOwner);
    messages.answers = {kAnswerYes};
    EXPECT_FALSE(Run());
    EXPECT_TRUE(messages.Last().text.startsWith(QStringLiteral("正在升级Quorvel--主文件...补丁升级出现非法错误，请联系开发单位！")));
    EXPECT_TRUE(messages.Last().text.endsWith(QStringLiteral("请保证Lumbrix报表系统的安装文件夹属性不是只读的，以确保升级程序拥有向文件夹内复制文件的权限.")));
    EXPECT_EQ(GetUserSetting(QStringLiteral("UpgradeVersion")).toString(), QStringLiteral("20261101"));
    EXPECT_FALSE(QFile::exists(In(QStringLiteral("desktop/Quorvel.desktop"))));
    EXPECT_EQ(Leftovers(), QStringList());
}

TEST_F(UpgradeRunTest, AMissingTargetFolderOrSystemDatabaseTakesTheFailurePath)
{
    QDir(In(QStringLiteral("inst/ReportCell"))).removeRecursively();
    messages.answers = {kAnswerYes};
    EXPECT_FALSE(Run());
    EXPECT_TRUE(messages.Last().text.startsWith(QStringLiteral("正在升级Quorvel--表样格式文件...补丁升级出现非法错误")));
    EXPECT_EQ(GetUserSetting(QStringLiteral("UpgradeVersion")).toString(), QStringLiteral("20261101"));
    // The program file staged before the failing step is not put in place.
    EXPECT_EQ(Read(QStringLiteral("inst/Quorvel")), "old program");
    EXPECT_EQ(Leftovers(), QStringList());

    QDir().mkpath(In(QStringLiteral("inst/ReportCell")));
    QFile::remove(In(QStringLiteral("inst/db/sys.db")));
    Write(QStringLiteral("pkg/sp/rpt/UpgradeSql.sql"), "insert into t values (1);\n");
    messages.answers = {kAnswerYes, kAnswerYes};
    EXPECT_FALSE(Run());
    EXPECT_TRUE(messages.Last().text.contains(QStringLiteral("sys.db"))) << messages.Last().text.toStdString();
}

// An installation on a PostgreSQL server lists its databases by name: each takes the script on the
// server main.ini names, as the program reaches it; one the server does not have fails the run,
// which names it.
TEST_F(UpgradeRunTest, APostgreSqlInstallationsDatabasesTakeTheScript)
{
    CreateDatabase(QStringLiteral("Quorvel"), {QStringLiteral("create table t (a int)")}, kDBTypePostgreSql);
    if (IsSkipped() || HasFatalFailure()) return;
    WriteDbSection(QStringLiteral("DBType=PostgreSQL\nservername=%1\nUser=%2\n").arg(gServerName, gDBUser));
    const auto listed = [](const QString& database) {
        return QStringLiteral("(0, 0, 3, 'local', '%1', '', null)").arg(database);
    };
    Write(QStringLiteral("pkg/sp/rpt/UpgradeSql.sql"), "insert into t values (1);\ninsert into t values (2);\n");
    ListDatabases({listed(gDBName)});
    messages.answers = {kAnswerYes, kAnswerNo};
    ASSERT_TRUE(Run()) << messages.Texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(Rows(QStringLiteral("select count(*) from t")), QStringList{"2"});
    EXPECT_EQ(Count(In(QStringLiteral("inst/db/Quorvel.db")), QStringLiteral("select count(*) from t")), 0);

    MakeInstallation();
    WriteDbSection(QStringLiteral("DBType=PostgreSQL\nservername=%1\nUser=%2\n").arg(gServerName, gDBUser));
    ListDatabases({listed(QStringLiteral("nosuch"))});
    messages.answers = {kAnswerYes, kAnswerNo};
    EXPECT_FALSE(Run());
    EXPECT_TRUE(messages.Last().text.contains(QStringLiteral("服务器上没有这个数据库")))
        << messages.Texts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(messages.Last().text.contains(QStringLiteral("nosuch")));
    EXPECT_EQ(Rows(QStringLiteral("select count(*) from t")), QStringList{"2"});
}

TEST_F(UpgradeRunTest, AnExistingDesktopShortcutLeavesTheMenuAlone)
{
    Write(QStringLiteral("desktop/Quorvel.desktop"), "mine");
    messages.answers = {kAnswerYes};
    EXPECT_TRUE(Run());
    EXPECT_EQ(Read(QStringLiteral("desktop/Quorvel.desktop")), "mine");
    EXPECT_FALSE(QFile::exists(In(QStringLiteral("menu/Quorvel.desktop"))));
}

TEST_F(UpgradeRunTest, TheWindowShowsTheStepsOfTheRun)
{
    messages.answers = {kAnswerYes};
    UpgradeWindow w(In(QStringLiteral("pkg")));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("补丁"));
    EXPECT_EQ(w.findChild<QLabel*>(QStringLiteral("Label1"))->text(), QStringLiteral("正在打补丁...."));
    EXPECT_EQ(Named<QProgressBar>(w, "ProgressBar1")->maximum(), 17);
}

}  // namespace
