/*
 * Prepares the demo database's units with 110100 current; StartWindows then adds settings, report
 * set and registrations for tests that need them.
 */
#include "DemoProgramFixture.h"

#include "appcore/Settings.h"
#include "audit/AuditPasses.h"
#include "db/RefCaches.h"
#include "units/UnitGlobals.h"
#include "windows/WindowsRegistry.h"

void DemoProgramTest::SetUp()
{
    DemoDatabaseTest::SetUp();
    WriteIni(StandardIni(QStringLiteral("DBName=Quorvel")));
    ResetUnitGlobals();
    FillUnitsFromInventory();
    MakeCurrent(QStringLiteral("110100"));
}

void DemoProgramTest::StartWindows()
{
    ReadWindowColours();
    // A failed ASSERT leaves this function only, skipping the registrations below.
    ASSERT_TRUE(InitGlobalSysConfig());
    ASSERT_TRUE(InitReportSet());
    RegisterSheetWindows();
    RegisterAuditPasses();
}

void DemoProgramTest::TearDown()
{
    ResetUnitGlobals();
    DemoDatabaseTest::TearDown();
}
