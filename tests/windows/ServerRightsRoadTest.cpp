#include "DemoRoadFixture.h"
#include "PgTestServer.h"
#include "ServerRightsSupport.h"
#include "windows/query/ReportingProgress.h"

#include "windows/exchange/ExcelExport.h"
#include "windows/query/BatchPrint.h"
#include "platform/PgConnection.h"
#include "platform/ProgressText.h"

#include <QCryptographicHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>

namespace {

// The rows of north's county only (its unit code first or, in a detail line, second): what its
// clerk's role sees of a table.
QStringList North(const QStringList& rows)
{
    QStringList north;
    for (const QString& row : rows)
        if (row.section(QLatin1Char('|'), 0, 0).startsWith(kNorth) ||
            row.section(QLatin1Char('|'), 1, 1).startsWith(kNorth))
            north << row;
    return north;
}

}  // namespace

// The demo day on a server shared by two counties' clerks, each on a role of his own that the
// server keeps to his county: north's has 1101, the demo; south's 1201. The clerk's program goes
// straight to the server, or through a pooler in transaction mode.
class ServerRightsRoadTest : public OnSharedServerRoads<DemoRoadTest> {
protected:
    // The same shared database made afresh, the program connected as its owner.
    void MakeTheServerAgain()
    {
        entry.reset();
        ResetUnitGlobals();
        CreateDatabase(QStringLiteral("Quorvel"), {}, kDBTypePostgreSql);
        ASSERT_FALSE(HasFatalFailure());
        LoadDemoDatabase();
        FillUnitsFromInventory();
        DeclareDemoUnits();
        AddSouthCounty();
        SetUpServerRights();
    }
    // What the audit, the query, the batch print, the workbooks and the upload of the unit show.
    QStringList TopUnitsRoads(const QString& code)
    {
        QStringList seen;
        MakeCurrent(code);
        messages.Clear();
        RecordingMeter meter;
        AuditSession::Hooks auditHooks;
        auditHooks.showFindings = [&](CellBook& result, int count) {
            seen << QStringLiteral("findings %1").arg(count);
            for (int r = 1; r < result.GetRows(0); ++r) seen << result.GetCellString(2, r, 0);
        };
        AuditSession audit(gCurUnit.Ref(), meter, auditHooks);
        audit.Run();
        seen << messages.Texts();

        DataQuery query(sheet, gCurUnit.Ref(), DataQuery::Hooks{});
        query.Open();
        // Every unit's lines, collected or not: the demo's units were never collected.
        query.Filter().summed = SummedUnits::EveryUnitsCurrent;
        for (const int tab : {1, 3}) {
            query.SelectTab(tab);
            query.Query();
            for (int r = SBFloatSheet::kQueryFirstLineRow; r < sheet.GetRows(0); ++r)
                seen << QStringLiteral("line ") + sheet.GetCellString(SBFloatSheet::kNameCol + 1, r, 0);
        }

        CellBook engine;
        BatchPrint::Hooks printHooks;
        printHooks.print = [&](const CellBook& book, int, bool) {
            seen << QStringLiteral("printed ") + book.GetCellString(1, 4, 0) + book.GetCellString(1, 6, 0);
            return true;
        };
        printHooks.hasPrinter = [] { return true; };
        BatchPrint print(engine, gCurUnit.Ref(), meter, printHooks);
        messages.Clear();
        messages.answers = {kAnswerYes};
        print.PrintRun();
        seen << messages.Texts();

        // The unit's workbooks (Excel导出), as read back.
        const QString books = PathIn(QStringLiteral("books-") + gDBUser);
        QDir().mkpath(books);
        ExcelExport excel({gCurUnit.Ref()->UnitID().toString(), gCurUnit.Ref()->UnitName().toString()}, books);
        messages.Clear();
        EXPECT_TRUE(excel.Run(QString())) << messages.Texts().join(QLatin1Char('|')).toStdString();
        for (const ExcelExport::Workbook& book : ExcelExport::Workbooks()) {
            CellBook read;
            QString error;
            EXPECT_TRUE(ImportCellXlsx(read, books + QLatin1Char('/') + book.fileName, &error)) << error.toStdString();
            QStringList cells;
            for (int r = 0; r < read.GetRows(0); ++r)
                for (int c = 0; c < read.GetCols(0); ++c) cells << read.GetCellString(c, r, 0);
            seen << QStringLiteral("book ") + book.fileName + QLatin1Char(' ') + cells.join(QLatin1Char('|'));
        }

        // The upload of the unit, its audit passed (the owner says so).
        EXPECT_EQ(
            PgExec(kPgOwner,
                   QStringLiteral("update tblunit set xcheckflag = 1, scheckflag = 1 where unitid = '%1'").arg(code)),
            QString());
        MakeCurrent(code);
        const QString folder = PathIn(QStringLiteral("upload-") + gDBUser);
        QDir().mkpath(folder);
        PackageExport upload(PackageKind::Upload, gCurUnit.Ref(), PackageExport::Hooks{});
        upload.SetFilePath(folder + QLatin1Char('/') + code + QStringLiteral(".KX"));
        EXPECT_TRUE(upload.Run()) << messages.Texts().join(QLatin1Char('|')).toStdString();
        Day uploaded;
        KeepMembers(upload.FilePath(), code, uploaded);
        for (const auto& [member, bytes] : uploaded.members)
            seen << QStringLiteral("member %1: %2 lines, md5 %3")
                        .arg(member)
                        .arg(bytes.count('\n'))
                        .arg(QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex()));
        return seen;
    }
    // South's county's declaration and detail lines, as the owner reads them.
    static QStringList SouthRows()
    {
        return PgRows(kPgOwner,
                      QStringLiteral("select tblasde::text from tblasde where unitid like '12%' union all "
                                     "select tbldetail::text from tbldetail where unitid like '12%' order by 1"));
    }
    // The changes the record holds, as the owner reads them: who changed which unit's rows.
    static QStringList Recorded()
    {
        return PgRows(kPgOwner,
                      QStringLiteral("select distinct changed_by, table_name, unit_code from quorvel_change_record "
                                     "order by 1, 2, 3"));
    }
};

INSTANTIATE_TEST_SUITE_P(Roads, ServerRightsRoadTest, ::testing::Values(ServerRoad::Straight, ServerRoad::Pooler),
                         ServerRoadName);

// The whole day under north's role stores what it stores under the owner, in every table, and
// leaves the other county alone.
TEST_P(ServerRightsRoadTest, TheDayUnderTheCountysRoleEndsAsUnderTheOwner)
{
    Day owner, clerk;
    RunTheDay(QStringLiteral("owner"), owner);
    MakeTheServerAgain();
    const QStringList south = SouthRows();
    ASSERT_EQ(PgExec(kPgOwner, QStringLiteral("delete from quorvel_change_record")), QString());
    ConnectProgramAs(kClerkNorth);
    RunTheDay(QStringLiteral("clerk"), clerk);

    EXPECT_FALSE(clerk.declared.isEmpty());
    EXPECT_EQ(clerk.declared, North(owner.declared));
    EXPECT_EQ(clerk.details, North(owner.details));
    EXPECT_EQ(clerk.flags, North(owner.flags));
    EXPECT_EQ(clerk.findings, owner.findings);
    EXPECT_EQ(clerk.members, owner.members);
    // The other county is as it was, and every change of the day is on record as the clerk's, in
    // his county.
    EXPECT_EQ(SouthRows(), south);
    const QStringList recorded = Recorded();
    for (const QString& table : {QStringLiteral("tblasde"), QStringLiteral("tbldetail"), QStringLiteral("tblunit")})
        EXPECT_TRUE(recorded.contains(QStringLiteral("clerk_north|%1|110160").arg(table))) << table.toStdString();
    for (const QString& row : recorded) {
        EXPECT_TRUE(row.startsWith(QStringLiteral("clerk_north|"))) << row.toStdString();
        EXPECT_TRUE(row.section(QLatin1Char('|'), 2).startsWith(kNorth)) << row.toStdString();
    }
}

// The clerk's day on the server (the saves, the audits and their flags, the uploads' reads, the
// collection into his county) makes, alters and drops no table, not even a temporary one: the
// server's catalogue, which every session writes under the same locks, is no queue for a crowd of
// clerks at the deadline.
TEST_P(ServerRightsRoadTest, TheClerksDayWritesNothingOfTheServersCatalogue)
{
    WatchCatalogueCommands();
    ConnectProgramAs(kClerkNorth);
    Day day;
    RunTheDay(QStringLiteral("clerk"), day);
    EXPECT_FALSE(day.details.isEmpty());
    EXPECT_EQ(CatalogueCommands(), QStringList());
    // The collection's rows went through the server's work table, which keeps none of them.
    EXPECT_EQ(PgRows(kPgOwner, QStringLiteral("select count(*) from quorvel_copy_tbldetail")), QStringList{"0"});
}

// The audit, the query, the batch print, the workbooks and the upload at the role's top unit see
// all of it below, as the owner's do; here the schools' summary unit 110141, whose parent the role does not see.
TEST_P(ServerRightsRoadTest, TheRolesTopUnitSeesItsWholeSubtree)
{
    const QString schools = QStringLiteral("110141");
    ASSERT_EQ(PgExec(kPgOwner, QStringLiteral("select quorvel_withdraw_unit('clerk_north', '1101'), "
                                              "quorvel_assign_unit('clerk_north', '110141')")),
              QString());
    const QStringList owner = TopUnitsRoads(schools);
    ConnectProgramAs(kClerkNorth);
    const QStringList clerk = TopUnitsRoads(schools);
    EXPECT_EQ(clerk, owner);
    EXPECT_TRUE(clerk.contains(QStringLiteral("line 接受捐赠立式钢琴"))) << clerk.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(std::any_of(clerk.begin(), clerk.end(),
                            [](const QString& s) { return s.startsWith(QLatin1String("printed")); }));
    EXPECT_TRUE(std::any_of(clerk.begin(), clerk.end(), [](const QString& s) {
        return s.startsWith(QLatin1String("book")) && s.contains(QStringLiteral("接受捐赠立式钢琴"));
    }));
}

// 上报与审核进度 under a county's role counts his units and their collections only; the other
// county's units and record are not there for him, as they are for the owner.
TEST_P(ServerRightsRoadTest, AClerksProgressCountsOnlyHisCountysUnits)
{
    ASSERT_EQ(PgExec(kPgOwner, QStringLiteral("update tblunit set unitflag = 1 where unitid in ('110100', '%1')").arg(kSouthUnit)),
              QString());
    ASSERT_EQ(PgExec(kPgOwner, QStringLiteral("insert into tblcollect (unitid, collecttime) values "
                                              "('110100', '2026-12-01 08:00:00'), ('%1', '2026-12-02 08:00:00')")
                                   .arg(kSouthUnit)),
              QString());
    const auto seen = [](const QString& unit) {
        ReportingProgress p;
        EXPECT_TRUE(p.Read(unit, 1));
        QStringList shown;
        for (const ProgressRow& r : p.Rows())
            shown << QStringLiteral("%1 %2/%3 %4").arg(r.code).arg(r.collected).arg(r.expected).arg(r.lastCollected);
        for (const auto& [day, count] : p.CollectedByDay()) shown << QStringLiteral("%1 %2").arg(day).arg(count);
        return shown;
    };
    const QStringList north = seen(kNorth), south = seen(kSouth);
    EXPECT_TRUE(north.contains(QStringLiteral("110100 1/1 2026-12-01 08:00:00"))) << north.join(u'|').toStdString();
    EXPECT_TRUE(south.contains(QStringLiteral("2026-12-02 1"))) << south.join(u'|').toStdString();
    ConnectProgramAs(kClerkNorth);
    EXPECT_EQ(seen(kNorth), north);
    EXPECT_EQ(seen(kSouth), QStringList());
}

// A package that holds a unit of the other county is refused by name before anything is written.
TEST_P(ServerRightsRoadTest, AForeignPackageIsRefusedBeforeAnythingIsWritten)
{
    QDir().mkpath(PathIn(QStringLiteral("south")));
    for (const auto& [kind, code] :
         {std::pair{PackageKind::Backup, kSouth}, std::pair{PackageKind::Upload, kSouthUnit}}) {
        MakeCurrent(code);
        PackageExport out(kind, gCurUnit.Ref(), PackageExport::Hooks{});
        out.SetFilePath(PathIn(QStringLiteral("south/") + code + QLatin1Char('.') + PackageExtension(kind)));
        ASSERT_TRUE(out.Run()) << messages.Texts().join(QLatin1Char('|')).toStdString();
    }
    const QStringList record = PgRows(kPgOwner, QStringLiteral("select count(*) from quorvel_change_record"));
    const QStringList rows = PgRows(kPgOwner, QStringLiteral("select count(*), sum(bookvalue) from tblasde"));

    ConnectProgramAs(kClerkNorth);
    MakeCurrent(kNorth);
    messages.Clear();
    PackageImport restore(PackageKind::Backup);
    restore.SetFolder(PathIn(QStringLiteral("south")));
    EXPECT_EQ(restore.Run({QStringLiteral("1201.VJ")}, kNorth), 0);
    EXPECT_EQ(messages.Texts(),
              QStringList{"备份文件1201.VJ不能恢复：单位120100（江南省教育厅机关）在Quorvel系统中不存在"});
    messages.Clear();
    PackageImport collect(PackageKind::Upload);
    collect.SetFolder(PathIn(QStringLiteral("south")));
    EXPECT_EQ(collect.Run({QStringLiteral("120100.KX")}, kNorth), 0);
    EXPECT_EQ(messages.Texts(), QStringList{"江南省教育厅机关  \r\n在Quorvel系统中不存在,不能收集!"});

    EXPECT_EQ(PgRows(kPgOwner, QStringLiteral("select count(*) from quorvel_change_record")), record);
    EXPECT_EQ(PgRows(kPgOwner, QStringLiteral("select count(*), sum(bookvalue) from tblasde")), rows);

    // His own backup he restores.
    QDir().mkpath(PathIn(QStringLiteral("north")));
    PackageExport backup(PackageKind::Backup, gCurUnit.Ref(), PackageExport::Hooks{});
    backup.SetFilePath(PathIn(QStringLiteral("north/1101.VJ")));
    ASSERT_TRUE(backup.Run()) << messages.Texts().join(QLatin1Char('|')).toStdString();
    PackageImport own(PackageKind::Backup);
    own.SetFolder(PathIn(QStringLiteral("north")));
    EXPECT_EQ(own.Run({QStringLiteral("1101.VJ")}, kNorth), 1) << messages.Texts().join(QLatin1Char('|')).toStdString();
}

// The clerk's program behind a pooler in transaction mode, which hands each of its transactions
// to any server connection of the role's pool.
class PoolerRoadTest : public OnSharedServer<DemoRoadTest> {
protected:
    ServerRoad Road() const override { return ServerRoad::Pooler; }
    // Line 1 of 110160's administrative detail sheet renamed in 数据录入 and saved; what the clerk
    // is told.
    QStringList SaveDetail(const QString& name)
    {
        OpenDataEntry(QStringLiteral("110160"));
        EXPECT_EQ(entry->ChangeTab(1), 1);
        sheet.SetCellString(SBFloatSheet::kNameCol, SBFloatSheet::RowOfLine(1), 0, name);
        messages.Clear();
        entry->Save();
        entry.reset();
        return messages.Texts();
    }
    static QStringList StoredName()
    {
        return PgRows(kPgOwner, QStringLiteral("select pjname from tbldetail where unitid = '110160' and rpttype = 0 "
                                               "and pjid = 1"));
    }
};

// A save whose transaction gets another server connection than the last one finds no work table
// of an earlier save there, and never the shared table of that name in its place: as the owner,
// whose rights reach that table, its rows stay.
TEST_F(PoolerRoadTest, ASaveOnAnotherServerConnectionNeverReachesTheSharedWorkTable)
{
    ASSERT_EQ(PgExec(kPgOwner, QStringLiteral("insert into tmptbldetail (pjid, unitid, rpttype, pjname) "
                                              "values (1, '120100', 0, '共用的')")),
              QString());
    ConnectProgramAs(kPgOwner);
    EXPECT_EQ(SaveDetail(QStringLiteral("第一次")), QStringList{"数据保存成功"});
    // Another client of the owner's pool holds the server connection the save had (the pooler
    // hands out the one used last), inside a transaction: the next save gets another.
    {
        QSqlDatabase held = TestPgConnection(QStringLiteral("held"), kPgOwner);
        QSqlQuery q(held);
        ASSERT_TRUE(q.exec(QStringLiteral("BEGIN")) && q.exec(QStringLiteral("select 1")));
        EXPECT_EQ(SaveDetail(QStringLiteral("第二次")), QStringList{"数据保存成功"});
        EXPECT_TRUE(q.exec(QStringLiteral("COMMIT")));
        q = QSqlQuery();
        held.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("held"));
    EXPECT_EQ(StoredName(), QStringList{"第二次"});
    EXPECT_EQ(PgRows(kPgOwner, QStringLiteral("select pjname from tmptbldetail")), QStringList{"共用的"});
}

// A restart of the pooler while the program is idle costs the clerk nothing: the next save goes
// through without a box and is stored.
TEST_F(PoolerRoadTest, AfterThePoolerRestartsTheNextSaveGoesThrough)
{
    ConnectProgramAs(kClerkNorth);
    EXPECT_EQ(SaveDetail(QStringLiteral("重启之前")), QStringList{"数据保存成功"});
    RestartTestPgPooler();
    EXPECT_EQ(SaveDetail(QStringLiteral("重启之后")), QStringList{"数据保存成功"});
    EXPECT_EQ(StoredName(), QStringList{"重启之后"});
}

// The clerk stops a save that waits for another session's work on the unit, then saves again at
// once: the second save is stored, told as any save, with no word of the stop.
TEST_F(PoolerRoadTest, ASaveRightAfterAStoppedSaveIsStored)
{
    ConnectProgramAs(kClerkNorth);
    QSqlDatabase holder = TestPgConnection(QStringLiteral("holder"), kPgOwner);
    {
        QSqlQuery q(holder);
        ASSERT_TRUE(q.exec(QStringLiteral("BEGIN")));
        ASSERT_TRUE(q.exec(QStringLiteral("select count(*) from quorvel_lock_units('{110160}'::text[], true)")))
            << q.lastError().text().toStdString();
        // The clerk stops the save once it waits for the unit, not an earlier step of it.
        QTimer stop;
        QObject::connect(&stop, &QTimer::timeout, [] {
            QSqlQuery waiting(TestPgAdmin());
            if (waiting.exec(QStringLiteral("select 1 from pg_stat_activity where wait_event_type = 'Lock' and "
                                            "usename = '%1'")
                                 .arg(kClerkNorth)) &&
                waiting.next())
                StopTheWait();
        });
        stop.start(100);
        const QStringList stopped = SaveDetail(QStringLiteral("停止的"));
        stop.stop();
        // One box, in the clerk's words: no internal tag, no error number.
        EXPECT_EQ(stopped, QStringList{QStringLiteral("数据保存失败：按您的要求停止了在%1上的操作，修改没有保存。")
                                           .arg(PgDatabaseName(gServerName, gDBName))});
        ASSERT_TRUE(q.exec(QStringLiteral("COMMIT")));
    }
    holder.close();
    QSqlDatabase::removeDatabase(QStringLiteral("holder"));
    EXPECT_EQ(SaveDetail(QStringLiteral("再存的")), QStringList{"数据保存成功"});
    EXPECT_EQ(StoredName(), QStringList{"再存的"});
}
