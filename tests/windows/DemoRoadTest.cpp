#include "../support/AuditPassDouble.h"
#include "../support/RecordingMeter.h"
#include "EntryFixture.h"

#include "audit/AuditPasses.h"
#include "db/DemoData.h"
#include "windows/AuditSession.h"
#include "windows/DataQuery.h"
#include "windows/PackageExport.h"
#include "windows/PackageImport.h"

namespace {

const QString kPassed = QStringLiteral("审核成功");

// The units the demo declares for trying the program out, one of each kind.
struct DemoUnit {
    QString code, name;
    qint16 kind;
};
const DemoUnit kDemoUnits[] = {
    {QStringLiteral("110160"), QStringLiteral("江北省教育信息中心"), 0},
    {QStringLiteral("11014130"), QStringLiteral("江北省第二实验中学"), 1},
};

}  // namespace

// The demo program folder as quorvel-mkdemo leaves it, after the first synchronisation of units.
class DemoRoadTest : public EntryTest {
protected:
    void SetUp() override
    {
        EntryTest::SetUp();
        RegisterAuditPasses();
        ASSERT_EQ(RunScriptFile(DemoDeclaredUnitsScript()), QString());
        Exec(QStringLiteral("INSERT INTO TBLUNIT(UNITID,UNITNAME,UNITTYPE,GRADE,FATHERID) SELECT "
                            "UnitID,UnitName,UnitType,Grade,FatherID "
                            "FROM Unit WHERE UnitID IN ('110160','11014130')"));
    }
    // The audit of the unit, both kinds ticked, as the audit dialog runs it.
    QStringList Audit(const QString& code)
    {
        MakeCurrent(code);
        messages.Clear();
        RecordingMeter meter;
        AuditSession session(gCurUnit.Ref(), meter, AuditSession::Hooks{});
        session.Run();
        return messages.Texts();
    }
    static QString Flags(const QString& unit)
    {
        return Rows(QStringLiteral("select XCHECKFLAG, SCHECKFLAG from TBLUNIT where UNITID='%1'").arg(unit)).value(0);
    }
    // The program's own passes, as registered at start-up; emptied afterwards.
    ScopedAuditPasses passes;
};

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
    for (const DemoUnit& u : kDemoUnits) {
        SCOPED_TRACE(u.code.toStdString());
        // Enter: the unit's sheets pass the window's check and save.
        OpenDataEntry(u.code);
        for (int tab = 0; tab < 4; ++tab) {
            ASSERT_EQ(entry->ChangeTab(tab), tab);
            messages.Clear();
            EXPECT_TRUE(entry->Save()) << tab;
            EXPECT_EQ(messages.Texts(), QStringList{"数据保存成功"}) << tab;
        }
        entry.reset();
        EXPECT_EQ(Flags(u.code), "0|0");  // a save wants a new audit

        EXPECT_EQ(Audit(u.code), QStringList{kPassed});

        // Upload.
        messages.Clear();
        PackageExport upload(PackageKind::Upload, gCurUnit.Ref(), PackageExport::Hooks{});
        upload.SetFilePath(PathIn(u.code + QStringLiteral(".KX")));
        EXPECT_TRUE(upload.Run()) << messages.Texts().join(QLatin1Char('|')).toStdString();
    }

    // Collect at the summary unit.
    MakeCurrent(QStringLiteral("1101"));
    messages.Clear();
    PackageImport collect(PackageKind::Upload);
    collect.SetFolder(PathIn(QString()));
    EXPECT_EQ(collect.Run({QStringLiteral("110160.KX"), QStringLiteral("11014130.KX")}, QStringLiteral("1101")), 2)
        << messages.Texts().join(QLatin1Char('|')).toStdString();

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
