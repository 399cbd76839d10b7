#include "DemoRoadFixture.h"
#include "PgTestServer.h"
#include "ServerRightsSupport.h"

#include "windows/query/BatchPrint.h"

#include <QCryptographicHash>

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
// server keeps to his county: north's has 1101, the demo; south's 1201.
class ServerRightsRoadTest : public OnSharedServer<DemoRoadTest> {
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
    // What the audit, the query, the batch print and the upload of the unit show.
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

// The whole day under north's role stores what it stores under the owner, in every table, and
// leaves the other county alone.
TEST_F(ServerRightsRoadTest, TheDayUnderTheCountysRoleEndsAsUnderTheOwner)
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

// The audit, the query, the batch print and the upload at the role's top unit see all of it below,
// as the owner's do; here the schools' summary unit 110141, whose parent the role does not see.
TEST_F(ServerRightsRoadTest, TheRolesTopUnitSeesItsWholeSubtree)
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
}

// A package that holds a unit of the other county is refused by name before anything is written.
TEST_F(ServerRightsRoadTest, AForeignPackageIsRefusedBeforeAnythingIsWritten)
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
