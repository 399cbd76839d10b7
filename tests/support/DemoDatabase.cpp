/*
 * Builds the database that the demo tests start from. SetUp makes the program folder and a
 * database of the kind Kind() names, then loads the table script followed by the framework and
 * inventory scripts. The helpers read gDBType to choose the table script, to decide whether
 * fixture scripts are adapted, and to pick the trigger syntax, so the database must be open before
 * they are called.
 */
#include "DemoDatabase.h"

#include "PgTestServer.h"
#include "appcore/Globals.h"
#include "appcore/Settings.h"
#include "db/DemoData.h"
#include "db/ServerMove.h"
#include "platform/AnsiText.h"
#include "units/UnitGlobals.h"
#include "units/UnitTree.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

QString LocalTableScript() { return QStringLiteral(QUORVEL_SOURCE_DIR "/programdir/Script/Rpt/CreateTableLocalQV.sql"); }

QString FrameworkTablesScript() { return QStringLiteral(QUORVEL_SOURCE_DIR "/tests/fixtures/framework_tables.sql"); }

QString DemoInventoryScript() { return QStringLiteral(QUORVEL_SOURCE_DIR "/tests/fixtures/inventory_demo.sql"); }

QString DemoDeclaredUnitsScript()
{
    return QStringLiteral(QUORVEL_SOURCE_DIR "/tests/fixtures/demo_declared_units.sql");
}

QString FixtureScriptOfKind(const QString& path)
{
    if (gDBType != kDBTypePostgreSql) return path;
    // Kept until the test program ends: a script is read when the test runs it.
    static QTemporaryDir adapted;
    // The number keeps copies apart: adapting x.sql twice gives 1-x.sql and 2-x.sql, so a path
    // handed out earlier keeps its content.
    static int made = 0;
    QFile in(path);
    QFile out(adapted.filePath(QString::number(++made) + QLatin1Char('-') + QFileInfo(path).fileName()));
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly)) {
        ADD_FAILURE() << "cannot adapt " << path.toStdString() << " in " << adapted.path().toStdString();
        // ADD_FAILURE marks the test as failed without ending it, so the caller still gets a path,
        // that of the unadapted script.
        return path;
    }
    out.write(ForPostgreSql(DecodeFileText(in.readAll())).toUtf8());
    return out.fileName();
}

void LoadDemoDatabase()
{
    // A server takes the program's own script for servers.
    const QString tables = gDBType == kDBTypePostgreSql
                               ? QStringLiteral(QUORVEL_SOURCE_DIR "/programdir/Script/Rpt/CreateTableServerQV.sql")
                               : LocalTableScript();
    const QString failure = LoadDemoData(
        {tables, FixtureScriptOfKind(FrameworkTablesScript()), FixtureScriptOfKind(DemoInventoryScript())});
    EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
}

void DemoDatabaseTest::FillUnitsFromInventory()
{
    Exec(QStringLiteral("INSERT INTO TBLUNIT(UNITID,UNITNAME,UNITTYPE,GRADE,FATHERID) "
                        "SELECT UnitID,UnitName,UnitType,Grade,FatherID FROM Unit WHERE IsValid=1"));
}

void DemoDatabaseTest::RefuseWrites(const QString& name, const QString& event, const QString& table,
                                    const QString& when)
{
    if (gDBType != kDBTypePostgreSql) {
        Exec(QStringLiteral("create trigger %1 before %2 on %3 %4 begin select raise(abort, 'refused'); end")
                 .arg(name, event, table, when.isEmpty() ? QString() : QStringLiteral("when ") + when));
        return;
    }
    // A PostgreSQL trigger calls a function, so one is created under the trigger's own name. The
    // trigger has to be FOR EACH ROW, since a statement trigger has no new row for the condition
    // to read. A condition new.GRADE=1 becomes when (new.GRADE=1), with the parentheses PostgreSQL
    // demands.
    Exec(QStringLiteral(
             "create function %1() returns trigger language plpgsql as $$ begin raise exception 'refused'; end $$")
             .arg(name));
    Exec(QStringLiteral("create trigger %1 before %2 on %3 for each row %4 execute function %1()")
             .arg(name, event, table, when.isEmpty() ? QString() : QStringLiteral("when (") + when + QLatin1Char(')')));
}

void DemoDatabaseTest::SetUp()
{
    ProgramFolderTest::SetUp();
    CreateDatabase(QStringLiteral("Quorvel"), {}, Kind());
    // A skip or a fatal failure returns only from the function it occurs in, so it is checked here
    // before anything is loaded.
    if (IsSkipped() || HasFatalFailure()) return;
    LoadDemoDatabase();
}

void DemoDatabaseTest::MakeCurrent(const QString& code, bool loadLevel)
{
    if (loadLevel) {
        RememberCurrentUnit(code);
        ASSERT_TRUE(SetCurrentUnit(code));
        return;
    }
    // Only the code is set by hand here; InitCurUnitInfo then works from it. A failed ASSERT
    // leaves this function but not the calling test.
    gCurUnit->SetUnitID(code);
    ASSERT_TRUE(InitCurUnitInfo());
}
