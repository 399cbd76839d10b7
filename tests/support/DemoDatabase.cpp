#include "DemoDatabase.h"

#include "db/DBTable.h"
#include "db/TableSetup.h"

#include <QFile>

namespace {

void RunScript(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    for (const QString& statement : SplitScript(QString::fromUtf8(f.readAll())))
        EXPECT_TRUE(gDBTable.ExecUpdate(statement)) << statement.toStdString() << ": "
                                                    << gDBTable.LastUpdateError().toStdString();
}

}  // namespace

QString LocalTableScript() { return QStringLiteral(QUORVEL_SOURCE_DIR "/programdir/Script/Rpt/CreateTableLocalQV.sql"); }

QString DemoInventoryScript() { return QStringLiteral(QUORVEL_SOURCE_DIR "/tests/fixtures/inventory_demo.sql"); }

void LoadDemoDatabase()
{
    // One transaction: the local database would otherwise wait for the disk after every statement.
    RunInTransaction([] {
        RunScript(LocalTableScript());
        RunScript(DemoInventoryScript());
        return true;
    });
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
