/*
 * Starts the program on a folder whose upgrade was interrupted and checks whether the start
 * finishes the work, refuses, or only clears leftovers. SetUp lays out the old settings, their
 * staged replacement and an empty database; CutShort then saves a journal naming them, and Start
 * runs InitSystem on that folder. The journal objects share nothing but the folder, so a new one
 * built on Home() tells whether work is still pending.
 */
#include "ProgramFolderFixture.h"
#include "ProgramGlobals.h"
#include "UserSettingsStore.h"
#include "app/StartupWindow.h"
#include "appcore/Globals.h"
#include "platform/OwnedLock.h"
#include "platform/SingleInstance.h"
#include "platform/UserSettings.h"
#include "upgradecore/UpgradeJournal.h"

#include <QFile>
#include <QFileInfo>

namespace {

// A program folder on which an upgrade run was cut short after its decision: main.ini and the
// database are to be replaced and given a script.
class UpgradeAtStartTest : public ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        ResetGlobals();
        QFile script(QStringLiteral(QUORVEL_SOURCE_DIR "/programdir/Script/Rpt/CreateTableLocalQV.sql"));
        ASSERT_TRUE(script.open(QIODevice::ReadOnly));
        WriteFile(QStringLiteral("Script/Rpt/CreateTableLocalQV.sql"), script.readAll());
        // The file has to exist even though it is empty: a journal naming a database that is not
        // there makes the start refuse, as the last test shows.
        WriteFile(QStringLiteral("db/Quorvel.db"), QByteArray());
        // The settings before the upgrade cannot serve a start.
        WriteIni(QStringLiteral("[db]\r\nDBType=access\r\nDBName=Quorvel\r\n"));
        WriteFile(QStringLiteral("main.ini.upgrade-new"),
                  StandardIni(QStringLiteral("DBType=access\r\nDBName=Quorvel")).toUtf8());
    }
    void TearDown() override
    {
        // The first test leaves 2026120101 here, while ExpectNothingDone wants the setting empty,
        // so a value left behind would fail a later test.
        RemoveUserSetting(QStringLiteral("UpgradeVersion"));
        ReleaseSingleInstance();
        ProgramFolderTest::TearDown();
    }
    void CutShort(const QString& database)
    {
        UpgradeJournal journal(Home());
        journal.Begin(QStringLiteral("2026120101"));
        QString error;
        ASSERT_TRUE(journal.AddFile(PathIn(QStringLiteral("main.ini")), error)) << error.toStdString();
        journal.AddLocalScript({PathIn(database), {QString(), QStringLiteral("2026120101"), QStringLiteral("k"),
                                                   {QStringLiteral("create table upgraded (n int)")}}});
        ASSERT_TRUE(journal.Save(UpgradeJournal::Phase::Databases, error)) << error.toStdString();
    }
    bool Start()
    {
        StartupWindow w;
        return w.InitSystem();
    }
    void ExpectNothingDone()
    {
        EXPECT_TRUE(UpgradeJournal(Home()).Pending());
        // WindowInfo tells the two settings files apart: the main.ini written by SetUp lacks it,
        // the staged main.ini.upgrade-new brings it.
        EXPECT_FALSE(ReadFile(QStringLiteral("main.ini")).contains("WindowInfo"));
        EXPECT_EQ(GetUserSetting(QStringLiteral("UpgradeVersion")).toString(), QString());
    }
};

TEST_F(UpgradeAtStartTest, AnUpgradeCutShortIsCompletedBeforeTheSettingsAreRead)
{
    CutShort(QStringLiteral("db/Quorvel.db"));
    EXPECT_TRUE(Start()) << messages.Texts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(messages.boxes.empty());
    EXPECT_TRUE(ReadFile(QStringLiteral("main.ini")).contains("WindowInfo"));
    EXPECT_FALSE(UpgradeJournal(Home()).Pending());
    EXPECT_EQ(GetUserSetting(QStringLiteral("UpgradeVersion")).toString(), QStringLiteral("2026120101"));
    // The single row "0" proves that the script ran: it creates the table and inserts nothing, and
    // without the table the query would give no count.
    EXPECT_EQ(Rows(QStringLiteral("select count(*) from upgraded")), QStringList{QStringLiteral("0")});
}

// What the durable copy of a killed upgrade run left, a name it was to take with six letters
// after it, goes at the next start of the program; names that merely look alike stay.
TEST_F(UpgradeAtStartTest, WhatAKilledUpgradeCopyLeftGoesAtTheStart)
{
    const QStringList killed = {"Quorvel.upgrade-new.AbCdEf", "ReportCell/1.cll.upgrade-new.xYz789",
                                "main.ini.upgrade-old.QqRrSs"};
    const QStringList alike = {"Quorvel.upgrade-new.AbCdE", "Quorvel.upgrade-new.Ab-dEf",
                               "Quorvel.upgrade-newer.AbCdEf"};
    // No journal is saved in this test, so nothing would replace the unusable settings from SetUp;
    // the start needs good ones of its own.
    WriteIni(StandardIni(QStringLiteral("DBType=access\r\nDBName=Quorvel")));
    for (const QString& name : killed + alike) WriteFile(name, "left");
    EXPECT_TRUE(Start()) << messages.Texts().join(QLatin1Char('|')).toStdString();
    for (const QString& name : killed) EXPECT_FALSE(QFileInfo::exists(PathIn(name))) << name.toStdString();
    for (const QString& name : alike) EXPECT_EQ(ReadFile(name), "left") << name.toStdString();
}

TEST_F(UpgradeAtStartTest, AnUpgradeAtWorkOrOneThatCannotBeCompletedKeepsTheProgramFromStarting)
{
    {
        SCOPED_TRACE("the upgrade program at work");
        CutShort(QStringLiteral("db/Quorvel.db"));
        // Held in a variable so that the lock lasts through Start and the checks, and is gone
        // before the second case, which must get past it to reach the missing database.
        const auto upgrade = TakeOwnedLock(UpgradeLockPath(Home()));
        ASSERT_NE(upgrade, nullptr);
        EXPECT_FALSE(Start());
        ASSERT_EQ(messages.boxes.size(), 1u);
        EXPECT_EQ(messages.Last().text, QStringLiteral("升级程序quorvel-upgrade正在升级本系统，请等升级结束后再启动！"));
        EXPECT_EQ(messages.Last().style, kMsgCritical);
        ExpectNothingDone();
    }
    // Both cases run in one fixture: the first start's instance claim and its message box must go,
    // or the second start and its count of one box would be disturbed.
    ReleaseSingleInstance();
    messages.Clear();
    {
        SCOPED_TRACE("a database of the run is gone");
        CutShort(QStringLiteral("db/Gone.db"));
        EXPECT_FALSE(Start());
        ASSERT_EQ(messages.boxes.size(), 1u);
        const QString text = messages.Last().text;
        // The cause and what to do, not the upgrade program, which would refuse for the same cause.
        EXPECT_EQ(text, QStringLiteral("上次升级没有完成，系统不能启动：本地数据库“") + PathIn(QStringLiteral("db/Gone.db")) +
                            QStringLiteral("”不存在，请把它放回原处，然后重新启动本系统，升级会随之完成。"));
        // main.ini must still be the old one here, so the missing database has to stop the run
        // before any file is replaced.
        ExpectNothingDone();
    }
}

}  // namespace
