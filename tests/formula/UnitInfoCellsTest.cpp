/*
 * Checks how changed unit and department attributes reach the stored report cells they are bound
 * to. The fixture seeds cell definitions, fixed and floating data with recognisable old values,
 * and keeps the unit as it was in before. Each test builds a changed unit or department, hands the
 * new and old pairs to UpdataRptUnitData, then reads the tables back through Fixed and Floating.
 * The sheet list must be set before that call, since a run without sheets fails. A separate test
 * covers the lookup of a single attribute by key.
 */
#include "../framework/FrameworkFixture.h"
#include "framework/Depts.h"
#include "framework/FrameworkGlobals.h"
#include "framework/FrameworkUnits.h"
#include "appcore/Globals.h"
#include "formula/DBTransact.h"

namespace {

// Extension info is attached here, so a test can call SetParam at once. The type defaults to "0";
// the summary unit below is built with "1", which changes the binding column that counts.
std::shared_ptr<CUnit> Unit(const char* id, const char* name, const char* type = "0")
{
    auto u = std::make_shared<CUnit>();
    u->SetUnitID(QString::fromUtf8(id));
    u->SetUnitName(QString::fromUtf8(name));
    u->SetUnitType(QString::fromUtf8(type));
    u->SetUnitExtInfo(std::make_shared<CUnitExtInfo>());
    return u;
}

std::shared_ptr<CDept> Dept(const char* id, const char* name)
{
    auto d = std::make_shared<CDept>();
    d->SetDeptid(QString::fromUtf8(id));
    d->SetDeptName(QString::fromUtf8(name));
    return d;
}

TEST(UnitFieldValue, AttributesByKey)
{
    const auto unit = Unit("U1", "一单位");
    unit->SetGrade(3);
    unit->UnitExtInfo()->SetParam(20, QStringLiteral("p20"));
    const auto dept = Dept("07", "财务");
    struct Case {
        const char* key;
        const char* expected;
    };
    // Keys match in any letter case, but a known key with nothing stored, such as PARAM1 here, and
    // an unknown one, such as YEAR1, both give empty text.
    const Case cases[] = {
        {"unitname", "一单位"}, {"UNITID", "U1"}, {"Grade", "3"}, {"param20", "p20"}, {"PARAM1", ""},
        {"DEPTID", "07"}, {"deptname", "财务"},
        // Unset numbers are empty, not their markers; keys are not trimmed.
        {"CGRADE", ""}, {"ISVALID", ""}, {" UNITNAME", ""}, {"UNITNAME ", ""}, {"YEAR1", ""}, {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CDBTransact::GetUnitFieldValue(QString::fromUtf8(c.key), *unit, *dept), QString::fromUtf8(c.expected))
            << c.key;
}

// Sheet 1 holds fixed cells bound to unit attributes in row 2, sheet 2 a floating cell of
// template row 10, sheet 99 one more bound cell. The stored values are the old ones.
class UnitInfoCellsTest : public FrameworkTest {
protected:
    void SetUp() override
    {
        FrameworkTest::SetUp();
        // One bound cell: field goes to UnitExtField and countField to CountUnitExtField. A
        // nullptr in either is stored as an empty string, not as NULL.
        struct Bound {
            qint32 sheet;
            const char* cell;
            int row, col;
            const char* type;
            const char* floatRow;
            const char* field;
            const char* countField;
        };
        // Besides the plain types the list has cells that must stay untouched or need care: I2 is
        // bound through the count column alone, J2 has type Q, and B10 carries its floating flag
        // in lower case.
        const Bound cells[] = {
            {1, "C2", 2, 3, "S", "N", "UNITNAME", nullptr},  {1, "D2", 2, 4, "N", "N", "PARAM1", nullptr},
            {1, "E2", 2, 5, "S", "N", "DEPTNAME", nullptr},  {1, "F2", 2, 6, "D", "N", "PARAM2", nullptr},
            {1, "G2", 2, 7, "M", "N", "PARAM2", nullptr},    {1, "H2", 2, 8, "N", "N", "PARAM3", nullptr},
            {1, "I2", 2, 9, "S", "N", nullptr, "UNITNAME"},   {1, "J2", 2, 10, "Q", "N", "UNITNAME", nullptr},
            {2, "B10", 10, 2, "S", "y", "UNITNAME", nullptr}, {99, "C2", 2, 3, "S", "N", "UNITNAME", nullptr},
        };
        // The four single arg calls use up %1 to %4, so the call with four strings fills %5 to %8
        // in one pass.
        for (const Bound& b : cells) {
            Exec(QStringLiteral("INSERT INTO Cell(RSID,SheetID,Cell,RowPos,ColPos,CellType,dataLen,IsFloatRow,UnitExtField,"
                                "CountUnitExtField) VALUES(1,%1,'%2',%3,%4,'%5','18.2','%6',%7,%8)")
                     .arg(b.sheet)
                     .arg(QString::fromUtf8(b.cell))
                     .arg(b.row)
                     .arg(b.col)
                     .arg(QString::fromUtf8(b.type), QString::fromUtf8(b.floatRow),
                          b.field ? QStringLiteral("'%1'").arg(QString::fromUtf8(b.field)) : QStringLiteral("''"),
                          b.countField ? QStringLiteral("'%1'").arg(QString::fromUtf8(b.countField)) : QStringLiteral("''")));
            // The floating cell has its values in FloatReportData, filled further down, so it gets
            // no fixed row.
            if (b.sheet == 2) continue;
            // Both value columns are filled, so a test sees which one was written and that the
            // other was left alone. %3 is used twice, for RowPos and BaseRow.
            Exec(QStringLiteral("INSERT INTO FixReportData(UnitID,DeptID,RSID,SheetID,Cell,RowPos,ColPos,BaseRow,"
                                "TextValue,DataValue) VALUES('U1','00',1,%1,'%2',%3,%4,%3,'old',-1)")
                     .arg(b.sheet)
                     .arg(QString::fromUtf8(b.cell))
                     .arg(b.row)
                     .arg(b.col));
        }
        // Indexes 1, 2 and 3 land on rows 10, 11 and 12. The first two have base row 10, the
        // template row of B10; the third has 30 and so belongs to another group.
        for (int index : {1, 2, 3})
            Exec(QStringLiteral("INSERT INTO FloatReportData(UnitID,DeptID,RSID,SheetID,IndexRowPos,RowPos,BaseRowPos,STR2) "
                                "VALUES('U1','00',1,2,%1,%2,%3,'old')")
                     .arg(index)
                     .arg(9 + index)
                     .arg(index == 3 ? 30 : 10));
        SheetList list;
        for (qint32 id : {1, 2, 99}) {
            auto s = std::make_shared<CSheet>();
            s->SetRsid(1);
            s->SetSheetid(id);
            list.push_back(s);
        }
        SetSheets(list);
        // The old state the new unit is compared with. A test that wants an attribute to count as
        // unchanged has to repeat these exact values.
        before = Unit("U1", "旧名");
        before->UnitExtInfo()->SetParam(1, QStringLiteral("1"));
        before->UnitExtInfo()->SetParam(2, QStringLiteral("2006-01-01"));
        before->UnitExtInfo()->SetParam(3, QStringLiteral("5"));
    }

    // Tests index into this list: sorted by sheet and column, 0 is C2, 1 is D2, 2 is E2, 3 is F2,
    // 4 is G2 and 8 is the cell of sheet 99.
    QStringList Fixed() const
    {
        return Rows(QStringLiteral("SELECT SheetID,Cell,TextValue,DataValue FROM FixReportData ORDER BY SheetID,ColPos"));
    }
    QStringList Floating() const { return Rows(QStringLiteral("SELECT IndexRowPos,STR2 FROM FloatReportData ORDER BY 1")); }

    std::shared_ptr<CUnit> before;
    std::shared_ptr<CDept> dept = Dept("00", "部门");
    CDBTransact db;
};

TEST_F(UnitInfoCellsTest, ChangedAttributesAreWrittenByCellType)
{
    const auto after = Unit("U1", "新名'号");
    // The quote in the name has to arrive in the table as part of the value.
    after->UnitExtInfo()->SetParam(1, QStringLiteral("1234.567"));
    after->UnitExtInfo()->SetParam(2, QStringLiteral("2007-03-15"));
    after->UnitExtInfo()->SetParam(3, QStringLiteral("five"));  // not a number: left as it was
    ASSERT_TRUE(db.UpdataRptUnitData(1, *after, *before, *dept, *dept));
    // The mask 18.2 rounds 1234.567 to 1234.57. The same date becomes 20070315 in the D cell and
    // 200703 in the M cell. E2 keeps its text because the department is the same before and after,
    // and sheet 99 is left alone although it is in the sheet list.
    EXPECT_EQ(Fixed(), (QStringList{"1|C2|新名'号|-1", "1|D2|old|1234.57", "1|E2|old|-1", "1|F2|old|20070315",
                                    "1|G2|old|200703", "1|H2|old|-1", "1|I2|old|-1", "1|J2|old|-1", "99|C2|old|-1"}));
    // Every row of template row 10, none of another group.
    EXPECT_EQ(Floating(), (QStringList{"1|新名'号", "2|新名'号", "3|old"}));
    EXPECT_TRUE(messages.boxes.empty());
}

TEST_F(UnitInfoCellsTest, ASummaryUnitGoesByItsOwnBindingAndADepartmentChangeAlone)
{
    const auto summary = Unit("U1", "汇总", "1");
    summary->UnitExtInfo()->SetParam(1, QStringLiteral("9"));
    const auto newDept = Dept("00", "新部门");
    ASSERT_TRUE(db.UpdataRptUnitData(1, *summary, *before, *newDept, *dept));
    // Only I2 changes. PARAM1 went from 1 to 9 and the department has a new name, yet D2 and E2
    // stay as they were, because for type "1" the binding in CountUnitExtField decides.
    EXPECT_EQ(Fixed(), (QStringList{"1|C2|old|-1", "1|D2|old|-1", "1|E2|old|-1", "1|F2|old|-1", "1|G2|old|-1",
                                    "1|H2|old|-1", "1|I2|汇总|-1", "1|J2|old|-1", "99|C2|old|-1"}));

    // This unit equals before in every bound attribute, so the department name is the one
    // difference left and E2 the cell that takes it.
    const auto same = Unit("U1", "旧名");
    same->UnitExtInfo()->SetParam(1, QStringLiteral("1"));
    same->UnitExtInfo()->SetParam(2, QStringLiteral("2006-01-01"));
    same->UnitExtInfo()->SetParam(3, QStringLiteral("5"));
    ASSERT_TRUE(db.UpdataRptUnitData(1, *same, *before, *newDept, *dept));
    EXPECT_EQ(Fixed()[2], "1|E2|新部门|-1");
    EXPECT_EQ(Floating(), (QStringList{"1|old", "2|old", "3|old"}));
}

TEST_F(UnitInfoCellsTest, AFailedRunWritesNothing)
{
    const auto after = Unit("U1", "新名");
    // The numeric cell's mask cannot be read: the run stops and what it wrote is rolled back.
    Exec(QStringLiteral("UPDATE Cell SET dataLen='abc' WHERE Cell='D2'"));
    after->UnitExtInfo()->SetParam(1, QStringLiteral("7"));
    EXPECT_FALSE(db.UpdataRptUnitData(1, *after, *before, *dept, *dept));
    // Failures are collected in db. The second run below again finds exactly one, so taking them
    // also empties the collection.
    QStringList failures = db.TakeFailures();
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].startsWith("[UpdataRptUnitData]:"));
    EXPECT_EQ(Fixed()[0], "1|C2|old|-1");

    // An empty sheet list counts as a failure, not as a run with nothing to do.
    SetSheets({});
    EXPECT_FALSE(db.UpdataRptUnitData(1, *after, *before, *dept, *dept));
    failures = db.TakeFailures();
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].startsWith("[UpdataRptUnitData]:9-"));
    EXPECT_TRUE(messages.boxes.empty());
}

// A server refuses a text wider than its column where the local file keeps it: that cell stays as
// it was and the run goes on with the others.
class UnitInfoCellsOnServerTest : public UnitInfoCellsTest {
protected:
    // Tests declared on this fixture reuse the same seed rows on a PostgreSQL database; those
    // declared on the base fixture are not repeated here.
    int Kind() const override { return kDBTypePostgreSql; }
};

TEST_F(UnitInfoCellsOnServerTest, ACellTheServerRefusesIsLeftAsItWasAndTheOthersAreWritten)
{
    const auto after = Unit("U1", "旧名");
    after->UnitExtInfo()->SetParam(1, QStringLiteral("7"));
    after->UnitExtInfo()->SetParam(2, QStringLiteral("2007-03-15"));
    after->UnitExtInfo()->SetParam(3, QStringLiteral("5"));
    auto wide = Dept("00", "");
    // One character more than the column holds, so the update of E2 is the one that the server
    // turns down.
    wide->SetDeptName(QString(501, QLatin1Char('x')));  // E2's TextValue holds 500
    ASSERT_TRUE(db.UpdataRptUnitData(1, *after, *before, *wide, *dept));
    const QStringList fixed = Fixed();
    ASSERT_EQ(fixed.size(), 9);
    EXPECT_EQ(fixed[2], "1|E2|old|-1");
    // Comparing the start accepts 7 as well as 7.00, whichever way the server returns the number.
    EXPECT_TRUE(fixed[1].startsWith("1|D2|old|7")) << fixed[1].toStdString();
    EXPECT_TRUE(fixed[3].startsWith("1|F2|old|20070315")) << fixed[3].toStdString();
    EXPECT_TRUE(fixed[4].startsWith("1|G2|old|200703")) << fixed[4].toStdString();
}

}  // namespace
