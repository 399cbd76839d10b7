#include "NamedControl.h"
#include "PgTestServer.h"
#include "PickersFixture.h"
#include "ServerRightsSupport.h"
#include "app/CurrentUnitDialog.h"
#include "unitpickers/QuickUnitPicker.h"
#include "unitpickers/UnitPicker.h"

#include <QLineEdit>

namespace {

// The pickers on a server shared by two counties' clerks: north's role is kept to the summary unit
// 110141 and its schools (its parent 1101 hidden from it), south's to 1201. The clerk's program
// goes straight to the server, or through a pooler in transaction mode.
class ServerRightsPickersTest : public OnSharedServerRoads<PickersTest> {
protected:
    void SetUp() override
    {
        OnSharedServer::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_EQ(PgExec(kPgOwner, QStringLiteral("select quorvel_withdraw_unit('clerk_north', '1101'), "
                                                  "quorvel_assign_unit('clerk_north', '110141')")),
                  QString());
        QuickUnitPicker::Instance().SetUnitID(QString(), QString());
    }
    static QStringList QuickPickersUnits()
    {
        QStringList shape;
        QuickUnitPicker& picker = QuickUnitPicker::Instance();
        Drive(picker, [&](QDialog&) { shape = Shape(*Named<UnitNodeTree>(picker, "TreUnit")); });
        return shape;
    }
};

INSTANTIATE_TEST_SUITE_P(Roads, ServerRightsPickersTest,
                         ::testing::Values(ServerRoad::Straight, ServerRoad::Pooler), ServerRoadName);

// 登录 offers the role's units only, its top unit first, whatever unit main.ini remembers.
TEST_P(ServerRightsPickersTest, LoginOffersTheRolesUnitsOnly)
{
    EXPECT_EQ(QuickPickersUnits().size(), 11);  // the owner: both counties
    ConnectProgramAs(kClerkNorth);
    EXPECT_EQ(QuickPickersUnits(), QStringList({"110141", "11014110<110141", "11014120<110141"}));
    ConnectProgramAs(kClerkSouth);
    EXPECT_EQ(QuickPickersUnits(), QStringList({"1201", "120100<1201", "120110<1201"}));

    // A role given units of both counties finds both at the top of the tree.
    ASSERT_EQ(PgExec(kPgOwner, QStringLiteral("select quorvel_assign_unit('clerk_south', '11014110')")), QString());
    EXPECT_EQ(QuickPickersUnits(), QStringList({"1201", "120100<1201", "120110<1201", "11014110"}));

    // North's unit remembered on south's machine is not offered.
    gCurrUnitID = QStringLiteral("110141");
    CurrentUnitDialog login;
    EXPECT_EQ(Named<QLineEdit>(login, "TxtUnit")->text(), QString());
    gCurrUnitID = kSouthUnit;
    CurrentUnitDialog own;
    EXPECT_EQ(Named<QLineEdit>(own, "TxtUnit")->text(), QStringLiteral("[120100]江南省教育厅机关"));
}

// 与清查单位同步 under a role rebuilds the role's units from the inventory's, and no other county's.
TEST_P(ServerRightsPickersTest, TheSynchronisationRebuildsTheRolesUnitsOnly)
{
    ASSERT_EQ(
        PgExec(kPgOwner, QStringLiteral("update Unit set UnitName = '江南省教育厅机关（新）' where UnitID = '120100'")),
        QString());
    const QStringList north =
        PgRows(kPgOwner, QStringLiteral("select * from tblunit where unitid like '11%' order by 1"));
    ConnectProgramAs(kClerkSouth);
    CurrentUnitDialog login;
    messages.answers = {kAnswerYes};
    login.Synchronise();
    EXPECT_EQ(messages.Texts().last(), QStringLiteral("与Lumbrix系统单位同步成功!"));
    EXPECT_EQ(PgRows(kClerkSouth, QStringLiteral("select unitid, unitname, xcheckflag from tblunit order by 1")),
              QStringList({"1201|江南省教育厅汇总|1", "120100|江南省教育厅机关（新）|1", "120110|江南省教育考试院|1"}));
    EXPECT_EQ(PgRows(kPgOwner, QStringLiteral("select * from tblunit where unitid like '11%' order by 1")), north);
}

// The unit picker at the role's top unit lists its level; going up finds no parent.
TEST_P(ServerRightsPickersTest, TheUnitPickerStopsAtTheRolesTopUnit)
{
    ConnectProgramAs(kClerkNorth);
    ResetUnitGlobals();
    MakeCurrent(QStringLiteral("110141"));
    UnitPicker& picker = UnitPicker::Instance();
    picker.SetInitValue(UnitPickerMode{});
    messages.Clear();
    Drive(picker, [&](QDialog& d) {
        UnitNodeTree& tree = *Named<UnitNodeTree>(picker, "TreUnit");
        EXPECT_EQ(Shape(tree), QStringList({"110141", "11014110<110141", "11014120<110141"}));
        tree.Select(Node(tree, QStringLiteral("110141")));
        Click(d, "cmdfather2");
        EXPECT_EQ(Shape(tree), QStringList({"110141", "11014110<110141", "11014120<110141"}));
    });
    EXPECT_EQ(messages.Texts(), QStringList{"江北省教育厅直属学校汇总单位暂没有上级单位"});
}

}  // namespace
