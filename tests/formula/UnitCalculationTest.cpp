#include "../framework/FrameworkFixture.h"
#include "framework/Depts.h"
#include "framework/FrameworkGlobals.h"
#include "formula/CountUtils.h"

namespace {

// Unit U1, department 00, report set 1. Sheet 1 holds fixed cells: C5 = 10 and C6 = 20 entered;
// C7 = C5+C6, C8 = C7/4 and D8 = C5-100 calculated (two in column C), B9 the unit's name, E9 a
// formula that fails. Sheet 2 holds floating rows of three column pairs: template row 10 has one
// row the unit entered (IndexRowPos 1, on sheet row 11, A = 3); B10 = A10*2 and C10 = B10+1.
class UnitCalculation : public FrameworkTest {
protected:
    void SetUp() override
    {
        FrameworkTest::SetUp();
        for (const char* sql : {
                 "INSERT INTO Sheet(RSID,SheetID,ColNumber) VALUES(1,1,0),(1,2,3)",
                 "INSERT INTO Cell(RSID,SheetID,Cell,RowPos,ColPos,CellType,IsFloatRow) VALUES"
                 "(1,1,'C5',5,3,'N','N'),(1,1,'C6',6,3,'N','N'),(1,2,'A10',10,1,'N','Y')",
                 "INSERT INTO Cell(RSID,SheetID,Cell,RowPos,ColPos,CellType,IsFloatRow,Formula,FormulaOrder,dataLen,"
                 "UnitExtField) VALUES"
                 "(1,1,'C7',7,3,'N','N','C5+C6',1,'18.2',NULL),(1,1,'C8',8,3,'N','N','C7/4',2,'18.2',NULL),"
                 "(1,1,'D8',8,4,'N','N','C5-100',3,NULL,NULL),(1,1,'B9',9,2,'S','N',NULL,4,NULL,'UnitName'),"
                 "(1,1,'E9',9,5,'N','N','''A''',5,NULL,NULL),"
                 "(1,2,'B10',10,2,'N','Y','A10*2',1,NULL,NULL),(1,2,'C10',10,3,'N','Y','B10+1',2,NULL,NULL)",
                 "INSERT INTO FixReportData(UnitID,DeptID,RSID,SheetID,Cell,RowPos,ColPos,DataValue) VALUES"
                 "('U1','00',1,1,'C5',5,3,10),('U1','00',1,1,'C6',6,3,20),('U1','00',1,1,'C8',8,3,999)",
                 "INSERT INTO FloatReportData(UnitID,DeptID,RSID,SheetID,IndexRowPos,RowPos,BaseRowPos,InitBaseRowPos,"
                 "NUM1) VALUES('U1','00',1,2,1,11,10,10,3)",
                 "INSERT INTO Unit(UnitID,UnitName,UnitType,IsValid) VALUES('U1','Harbour office','0',1)",
             })
            Exec(QString::fromUtf8(sql));
        auto set = std::make_shared<CReportSet>();
        set->SetRsid(1);
        SetCurReportSet(set);
        CCellDAO::List cells;
        ASSERT_TRUE(CCellDAO().SelectSql(QStringLiteral("RSID=1"), cells));
        SetCells(cells);
        engine.SetCellAValue(IndexOfCells(2, 10, 20));
        ASSERT_TRUE(engine.InitUnitData(QStringLiteral("U1"), QStringLiteral("00"), 100));
        unit.SetUnitID(QStringLiteral("U1"));
        unit.SetUnitName(QStringLiteral("Harbour office"));
        dept.SetDeptid(QStringLiteral("00"));
        engine.CalcProgress = [this](qint64 n) { progress.push_back(n); };
    }
    QStringList Fixed() const
    {
        return Rows(QStringLiteral("SELECT SheetID,Cell,DataValue,TextValue FROM FixReportData ORDER BY SheetID,Cell"));
    }
    QStringList Floating() const
    {
        return Rows(QStringLiteral("SELECT IndexRowPos,RowPos,BaseRowPos,NUM1,NUM2,NUM3 FROM FloatReportData"));
    }

    CCountUtils engine;
    CUnit unit;
    CDept dept;
    std::vector<qint64> progress;
};

TEST_F(UnitCalculation, EverySheetIsCalculatedAndStoredWithExactFigures)
{
    ASSERT_TRUE(engine.CalCountData(unit, dept, 100));
    // Two fixed cells of column C are both stored; a negative result is kept; the failed formula
    // writes nothing; the unit's name fills its text cell.
    EXPECT_EQ(Fixed(), (QStringList{"1|B9|0|Harbour office", "1|C5|10|<null>", "1|C6|20|<null>",
                                    "1|C7|30|<null>", "1|C8|7.5|<null>", "1|D8|-90|<null>"}));
    // The entered floating row keeps its key and place and receives both calculated columns.
    EXPECT_EQ(Floating(), (QStringList{"1|11|10|3|6|7"}));
    EXPECT_EQ(progress, (std::vector<qint64>{5, 7}));
    EXPECT_TRUE(ErrLog().contains("[CalExpress]:"));  // the failing formula was reported, not raised
    EXPECT_TRUE(messages.boxes.empty()) << (messages.boxes.empty() ? "" : messages.boxes[0].text.toStdString());

    // A second run gives the same figures: nothing doubles up.
    ASSERT_TRUE(engine.CalCountData(unit, dept, 100));
    EXPECT_EQ(Fixed().size(), 6);
    EXPECT_EQ(Floating(), (QStringList{"1|11|10|3|6|7"}));
}

TEST_F(UnitCalculation, AGivenListIsCalculatedOnTheOneSheet)
{
    CCellDAO::List cells;
    ASSERT_TRUE(CCellDAO().SelectSql(QStringLiteral("RSID=1 AND Cell='D8'"), cells));
    ASSERT_TRUE(engine.CalCountData(unit, dept, 1, &cells));
    EXPECT_EQ(Fixed(), (QStringList{"1|C5|10|<null>", "1|C6|20|<null>", "1|C8|999|<null>", "1|D8|-90|<null>"}));
    EXPECT_EQ(progress, (std::vector<qint64>{1}));
}

TEST_F(UnitCalculation, AnErrorInTheLastSheetRollsBackEverySheet)
{
    // The unit's name does not convert for a numeric cell of sheet 2.
    Exec(QStringLiteral("INSERT INTO Cell(RSID,SheetID,Cell,RowPos,ColPos,CellType,IsFloatRow,FormulaOrder,UnitExtField) "
                        "VALUES(1,2,'D3',3,4,'N','N',9,'UnitName')"));
    const QStringList before = Fixed();
    EXPECT_FALSE(engine.CalCountData(unit, dept, 100));
    EXPECT_EQ(Fixed(), before);
    EXPECT_EQ(Floating(), (QStringList{"1|11|10|3|<null>|<null>"}));
    EXPECT_TRUE(ErrLog().contains("[CalCountData]:13-"));
}

}  // namespace
