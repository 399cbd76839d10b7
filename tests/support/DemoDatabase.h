#pragma once
#include "ProgramFolderFixture.h"

#include <QString>

// The local table-creation script of the program folder, the tables of the report framework and
// of the inventory system, and the inventory system's demo data.
QString LocalTableScript();
QString FrameworkTablesScript();
QString DemoInventoryScript();
// What quorvel-mkdemo adds to the demo: two units, one of each kind, with their inventory figures
// and a declaration entered that passes the audit.
QString DemoDeclaredUnitsScript();

// A fixture script written for the local database as the open database's kind takes it: the path
// itself, or on PostgreSQL a copy as ForPostgreSql (db/ServerMove.h) gives it.
QString FixtureScriptOfKind(const QString& path);

// Runs the project's table-creation script of the open database's kind and the demo inventory
// data on it; the test fails on any refused statement. TBLUNIT stays empty.
void LoadDemoDatabase();

// A program folder whose database holds the project's tables and the demo inventory data: a
// summary unit 1101 at the top; below it the reporting units 110100, 110110, 110120, 110130, the
// summary unit 110141 with 11014110 and 11014120, and 110150, which is no longer valid.
class DemoDatabaseTest : public ProgramFolderTest {
protected:
    void SetUp() override;
    // The database kind the demo is made on: 0 the local file, 3 a database of the test server
    // (skipped on a machine without one).
    virtual int Kind() const { return 0; }
    // Fills TBLUNIT with the valid inventory units, flags NULL, as a first synchronisation leaves it.
    static void FillUnitsFromInventory();
    // Makes the open database refuse, with the reason "refused", every event ("insert", "update")
    // on the table, or those of the rows that meet when (a condition on new.COLUMN): a trigger of
    // the database's own kind, named name.
    static void RefuseWrites(const QString& name, const QString& event, const QString& table, const QString& when = {});
    // Makes a unit of TBLUNIT current as the windows do (SetCurrentUnit); with loadLevel false only
    // gCurUnit is read, for tests that load gUnits themselves.
    static void MakeCurrent(const QString& code, bool loadLevel = true);
};
