#include "DemoDatabase.h"

#include "PgTestServer.h"
#include "appcore/Globals.h"
#include "db/DemoData.h"
#include "platform/ProgramFolder.h"
#include "units/UnitGlobals.h"
#include "units/UnitTree.h"

#include <QFile>
#include <QFileInfo>

QString LocalTableScript() { return QStringLiteral(QUORVEL_SOURCE_DIR "/programdir/Script/Rpt/CreateTableLocalQV.sql"); }

QString FrameworkTablesScript() { return QStringLiteral(QUORVEL_SOURCE_DIR "/tests/fixtures/framework_tables.sql"); }

QString DemoInventoryScript() { return QStringLiteral(QUORVEL_SOURCE_DIR "/tests/fixtures/inventory_demo.sql"); }

QString DemoDeclaredUnitsScript()
{
    return QStringLiteral(QUORVEL_SOURCE_DIR "/tests/fixtures/demo_declared_units.sql");
}

namespace {

// The fixture scripts, written for the local database, as the PostgreSQL server takes them, in
// the program folder; the project's tables from the script the program runs there.
QStringList PostgreSqlScripts()
{
    QStringList scripts{QStringLiteral(QUORVEL_SOURCE_DIR "/programdir/Script/Rpt/CreateTableSQL2KQV.sql")};
    for (const QString& script : {FrameworkTablesScript(), DemoInventoryScript()}) {
        QFile in(script);
        const QString out = ProgramPath(QStringLiteral("pg-") + QFileInfo(script).fileName());
        QFile f(out);
        if (!in.open(QIODevice::ReadOnly) || !f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            f.write(ForPostgreSql(QString::fromUtf8(in.readAll())).toUtf8()) < 0)
            ADD_FAILURE() << "cannot write " << out.toStdString();
        scripts << out;
    }
    return scripts;
}

}  // namespace

void LoadDemoDatabase()
{
    const QString failure =
        LoadDemoData(gDBType == kDBTypePostgreSql
                         ? PostgreSqlScripts()
                         : QStringList{LocalTableScript(), FrameworkTablesScript(), DemoInventoryScript()});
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
