#include "DemoDatabase.h"

#include "db/DemoData.h"
#include "units/UnitGlobals.h"
#include "units/UnitTree.h"

QString LocalTableScript() { return QStringLiteral(QUORVEL_SOURCE_DIR "/programdir/Script/Rpt/CreateTableLocalQV.sql"); }

QString FrameworkTablesScript() { return QStringLiteral(QUORVEL_SOURCE_DIR "/tests/fixtures/framework_tables.sql"); }

QString DemoInventoryScript() { return QStringLiteral(QUORVEL_SOURCE_DIR "/tests/fixtures/inventory_demo.sql"); }

QString DemoDeclaredUnitsScript()
{
    return QStringLiteral(QUORVEL_SOURCE_DIR "/tests/fixtures/demo_declared_units.sql");
}

void LoadDemoDatabase()
{
    const QString failure = LoadDemoData({LocalTableScript(), FrameworkTablesScript(), DemoInventoryScript()});
    EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
}

void DemoDatabaseTest::FillUnitsFromInventory()
{
    Exec(QStringLiteral("INSERT INTO TBLUNIT(UNITID,UNITNAME,UNITTYPE,GRADE,FATHERID) "
                        "SELECT UnitID,UnitName,UnitType,Grade,FatherID FROM Unit WHERE IsValid=1"));
}

void DemoDatabaseTest::SetUp()
{
    ProgramFolderTest::SetUp();
    CreateDatabase();
    LoadDemoDatabase();
}

void DemoDatabaseTest::MakeCurrent(const QString& code, bool loadLevel)
{
    if (loadLevel) {
        ASSERT_TRUE(SetCurrentUnit(code));
        return;
    }
    gCurUnit->SetUnitID(code);
    ASSERT_TRUE(InitCurUnitInfo());
}
