#include "DemoRoadFixture.h"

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
