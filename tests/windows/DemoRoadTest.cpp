#include "DemoRoadFixture.h"
#include "../support/PgTestServer.h"
#include "appcore/Globals.h"
#include "db/DBTable.h"
#include "db/ServerMove.h"

#include <QSqlError>
#include <QSqlQuery>
#include <functional>

TEST_F(DemoRoadTest, TheDemosDeclaredUnitsPassTheAudit)
{
    for (const DemoUnit& u : kDemoUnits) {
        EXPECT_EQ(Audit(u.code), QStringList{kPassed}) << u.code.toStdString();
        EXPECT_EQ(Flags(u.code), "1|1") << u.code.toStdString();
    }
    // The figures carry the audit: one cash amount off and the sums no longer agree.
    Exec(QStringLiteral("update TBLASDE set BOOKVALUE=BOOKVALUE+1 where UNITID='110160' and PJPOS='2'"));
    EXPECT_EQ(Audit(QStringLiteral("110160")), QStringList{"审核不成功"});
    EXPECT_EQ(Flags(QStringLiteral("110160")), "0|1");
}

// The road the README walks: enter, audit, upload, collect at the summary unit, query.
TEST_F(DemoRoadTest, TheReadmeRoadRunsOnTheDeclaredUnits)
{
    Day day;
    RunTheDay(QStringLiteral("upload"), day);

    // Query: the summary unit sees the declared lines of both units.
    DataQuery query(sheet, gCurUnit.Ref(), DataQuery::Hooks{});
    query.Open();
    QStringList names;
    for (const int tab : {1, 3}) {
        query.SelectTab(tab);
        query.Query();
        for (int r = SBFloatSheet::kQueryFirstLineRow; r < sheet.GetRows(0); ++r)
            names << sheet.GetCellString(SBFloatSheet::kNameCol + 1, r, 0);
    }
    EXPECT_TRUE(names.contains(QStringLiteral("盘亏激光打印机"))) << names.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(names.contains(QStringLiteral("接受捐赠立式钢琴"))) << names.join(QLatin1Char('|')).toStdString();
}

// The same day on the local file and on a database of the test server stores the same rows, finds
// the same in the audit and writes the same package members, byte for byte.
TEST_F(DemoRoadTest, TheDayEndsTheSameOnTheLocalFileAndOnTheServer)
{
    Day local, server;
    RunTheDay(QStringLiteral("local"), local);
    if (!MoveToTheTestServer()) return;
    RunTheDay(QStringLiteral("server"), server);

    EXPECT_EQ(server.declared, local.declared);
    EXPECT_EQ(server.details, local.details);
    EXPECT_EQ(server.flags, local.flags);
    EXPECT_EQ(server.findings, local.findings);
    QStringList localMembers, serverMembers, differing;
    for (const auto& [name, bytes] : local.members) localMembers << name;
    for (const auto& [name, bytes] : server.members) serverMembers << name;
    EXPECT_EQ(serverMembers, localMembers);
    for (const auto& [name, bytes] : local.members) {
        const auto other = server.members.find(name);
        if (other != server.members.end() && other->second != bytes) differing << name;
    }
    EXPECT_EQ(differing, QStringList());
}

// A statement that another client's work keeps waiting past CommandTimeout is cancelled by the
// server; whichever road ran it, the clerk is told the time limit and what to do, never that the
// figures are at fault, and nothing of the work is kept.
TEST_F(DemoRoadTest, AStatementPastTheTimeLimitIsToldAsSuchOnEveryRoad)
{
    if (!MoveToTheTestServer()) return;
    const QString unit = kDemoUnits[0].code;
    ASSERT_EQ(Audit(unit), QStringList{kPassed});
    QDir().mkpath(PathIn(QStringLiteral("out")));
    for (const PackageKind kind : {PackageKind::Upload, PackageKind::Backup}) {
        PackageExport write(kind, gCurUnit.Ref(), PackageExport::Hooks{});
        write.SetFilePath(PathIn(QStringLiteral("out/p") + (kind == PackageKind::Upload ? ".KX" : ".VJ")));
        ASSERT_TRUE(write.Run()) << messages.Texts().join(QLatin1Char('|')).toStdString();
    }
    const QString rows = QStringLiteral("select * from TBLDETAIL where UNITID='%1' for update").arg(unit);
    const QString table = QStringLiteral("lock table TBLDETAIL in access exclusive mode");
    const struct Case {
        const char* road;
        QString hold;  // what the other client holds while the road runs
        std::function<void()> run;
    } cases[] = {
        {"save of the detail sheet", rows,
         [&] {
             OpenDataEntry(unit).ChangeTab(1);
             // A changed line: a save writes only the rows that change.
             sheet.SetCellString(SBFloatSheet::kNameCol, SBFloatSheet::RowOfLine(1), 0, QStringLiteral("改过的名称"));
             messages.Clear();
             EXPECT_FALSE(entry->Save());
             entry.reset();
         }},
        {"audit", QStringLiteral("select * from TBLUNIT where UNITID='%1' for update").arg(unit), [&] { Audit(unit); }},
        {"collection", rows,
         [&] {
             MakeCurrent(QStringLiteral("1101"));
             PackageImport collect(PackageKind::Upload);
             collect.SetFolder(PathIn(QStringLiteral("out")));
             EXPECT_EQ(collect.Run({QStringLiteral("p.KX")}, QStringLiteral("1101")), 0);
         }},
        {"restore", rows,
         [&] {
             MakeCurrent(unit);
             PackageImport restore(PackageKind::Backup);
             restore.SetFolder(PathIn(QStringLiteral("out")));
             EXPECT_EQ(restore.Run({QStringLiteral("p.VJ")}, unit), 0);
         }},
        {"upload", table,
         [&] {
             MakeCurrent(unit);
             PackageExport upload(PackageKind::Upload, gCurUnit.Ref(), PackageExport::Hooks{});
             upload.SetFilePath(PathIn(QStringLiteral("out/again.KX")));
             EXPECT_FALSE(upload.Run());
         }},
        {"query", table,
         [&] {
             MakeCurrent(QStringLiteral("1101"));
             DataQuery query(sheet, gCurUnit.Ref(), DataQuery::Hooks{});
             query.Open();
             query.SelectTab(1);
             query.Query();
         }},
    };
    const auto stored = [] {
        return Rows(QStringLiteral("select * from TBLDETAIL order by UNITID, RPTTYPE, PJID")) +
               Rows(QStringLiteral("select * from TBLASDE order by UNITID, RPTTYPE, PJPOS")) +
               Rows(QStringLiteral("select UNITID, UNITFLAG, XCHECKFLAG, SCHECKFLAG from TBLUNIT order by UNITID"));
    };
    gCommandTimeout = 1;
    gDBTable.CloseDB();
    ASSERT_TRUE(gDBTable.OpenDB());
    {
        QSqlDatabase other = TestPgConnection(QStringLiteral("other"));
        QSqlQuery hold(other);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.road);
            const QStringList before = stored();
            ASSERT_TRUE(hold.exec(QStringLiteral("begin")));
            ASSERT_TRUE(hold.exec(c.hold)) << hold.lastError().text().toStdString();
            messages.Clear();
            c.run();
            ASSERT_TRUE(hold.exec(QStringLiteral("rollback")));
            const QString said = messages.Texts().join(QLatin1Char('|'));
            EXPECT_TRUE(said.contains(QStringLiteral("超过了时间限制（main.ini中[db]的CommandTimeout，1秒）"))) << said.toStdString();
            EXPECT_FALSE(said.contains(QStringLiteral("请检查"))) << said.toStdString();
            EXPECT_EQ(stored(), before);
        }
        hold.finish();
        other.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("other"));
}

// A county's local file moved onto an empty database of the server after a day's work: the program
// there shows the same sheets, finds the same in the audit and writes the same packages.
TEST_F(DemoRoadTest, ALocalFileMovedOntoTheServerShowsTheSameSheetsFindingsAndPackages)
{
    Day day, local, server;
    RunTheDay(QStringLiteral("day"), day);
    ASSERT_NO_FATAL_FAILURE(Shown(QStringLiteral("local"), local));
    const QString file = DBTable::LocalDatabaseFile();
    ResetUnitGlobals();
    gDBTable.CloseDB();
    if (UsePgDatabase().isEmpty()) return;
    ASSERT_TRUE(gDBTable.OpenDB()) << gErrMsg.toStdString();
    ASSERT_NO_FATAL_FAILURE(CopyShipped(QStringLiteral("Script/Rpt/CreateTableServerQV.sql")));
    const ServerMove move = MoveToServer(file);
    ASSERT_EQ(move.refusal, QString());
    ASSERT_NO_FATAL_FAILURE(Shown(QStringLiteral("server"), server));
    EXPECT_EQ(server.sheets, local.sheets);
    EXPECT_EQ(server.findings, local.findings);
    EXPECT_EQ(server.findings, (QStringList{kPassed, kPassed}));
    QStringList differing;
    for (const auto& [name, bytes] : local.members)
        if (server.members[name] != bytes) differing << name;
    EXPECT_EQ(differing, QStringList());
}
