#include "SheetsFixture.h"

#include "platform/CellTemplate.h"
#include "units/UnitGlobals.h"

void SheetsTest::SetUp()
{
    DemoDatabaseTest::SetUp();
    ResetUnitGlobals();
    FillUnitsFromInventory();
    messages.Clear();
}

void SheetsTest::TearDown()
{
    ResetUnitGlobals();
    DemoDatabaseTest::TearDown();
}

void SheetsTest::OpenTemplate(CellBook& book, const QString& relative)
{
    ASSERT_TRUE(LoadCellTemplate(book, QStringLiteral(QUORVEL_SOURCE_DIR "/programdir/") + relative)) << relative.toStdString();
}
