/*
 * Checks ExpUtils, which evaluates an audit formula and keeps, besides the result, the text of the
 * two sides and the row it concerns. SetUp seeds the tables, registers the cell definitions and
 * gives the evaluator its unit, department and sheet, which have to be in place before a bare
 * label can be read. Values then come from the tables, from a CellBook when one is attached and
 * IsDB is off, or count as one in test mode. The last test reads the same tables through GetValue
 * of CCountUtils. Definitions and the current report set are global, so TearDown clears them.
 */
#include "../framework/FrameworkFixture.h"
#include "EngineFixture.h"
#include "appcore/Globals.h"
#include "framework/FrameworkGlobals.h"
#include "formula/CellNotes.h"
#include "formula/CellRefs.h"
#include "formula/CountUtils.h"
#include "formula/ExpUtils.h"
#include "cell/CellBook.h"

namespace {

// Unit U1, department 00, report set 1, year 2007. Sheet 3: C8 = 10.00004, C9 = 10, D8 the text
// X (fixed cells). Sheet 4: D12 = 4, D13 = 6, D14 defined without a record. Sheet 2: B10 a
// floating cell whose row holds 5.
class ExpUtilsTest : public FrameworkTest {
protected:
    void SetUp() override
    {
        FrameworkTest::SetUp();
        // The one stored D14 belongs to unit U2. A read that ignored the unit would return 99
        // where the tests expect 0.
        for (const char* sql : {
                 "INSERT INTO Y2007FixReportData(UnitID,DeptID,RSID,SheetID,Cell,RowPos,ColPos,DataValue) "
                 "VALUES('U1','00',1,3,'C8',8,3,10.00004)",
                 "INSERT INTO Y2007FixReportData(UnitID,DeptID,RSID,SheetID,Cell,RowPos,ColPos,DataValue) "
                 "VALUES('U1','00',1,3,'C9',9,3,10)",
                 "INSERT INTO Y2007FixReportData(UnitID,DeptID,RSID,SheetID,Cell,RowPos,ColPos,TextValue) "
                 "VALUES('U1','00',1,3,'D8',8,4,'X')",
                 "INSERT INTO Y2007FixReportData(UnitID,DeptID,RSID,SheetID,Cell,RowPos,ColPos,DataValue) "
                 "VALUES('U1','00',1,4,'D12',12,4,4)",
                 "INSERT INTO Y2007FixReportData(UnitID,DeptID,RSID,SheetID,Cell,RowPos,ColPos,DataValue) "
                 "VALUES('U1','00',1,4,'D13',13,4,6)",
                 "INSERT INTO Y2007FixReportData(UnitID,DeptID,RSID,SheetID,Cell,RowPos,ColPos,DataValue) "
                 "VALUES('U2','00',1,4,'D14',14,4,99)",
                 "INSERT INTO Sheet(RSID,SheetID,ColNumber) VALUES(1,2,3)",
                 "INSERT INTO Y2007FloatReportData(UnitID,DeptID,RSID,SheetID,IndexRowPos,RowPos,BaseRowPos,NUM2) "
                 "VALUES('U1','00',1,2,10,10,10,5)",
             })
            Exec(QString::fromUtf8(sql));
        auto set = std::make_shared<CReportSet>();
        set->SetRsid(1);
        SetCurReportSet(set);
        // The seeded tables carry the year in their names, so the current year has to match them.
        gCurYear = gYear = QStringLiteral("2007");
        CellList cells;
        for (auto [sheet, label, type, isFloat] :
             {std::tuple{3, "C8", "N", "N"}, {3, "C9", "N", "N"}, {3, "D8", "S", "N"}, {4, "D12", "N", "N"},
              {4, "D13", "N", "N"}, {4, "D14", "N", "N"}, {2, "B10", "N", "Y"}})
            cells.push_back(CellDef(sheet, label, type, isFloat));
        SetCells(cells);
        exp.SetCurrUnit(QStringLiteral("U1"));
        exp.SetCurrDept(QStringLiteral("00"));
        exp.SetSheetid(3);
        // Makes the tables the source of values; the test with a book switches this off.
        exp.SetIsDB(true);
    }
    // The globals outlive the fixture, so they are cleared before the base class takes down its
    // own part.
    void TearDown() override
    {
        SetCells({});
        SetCurReportSet(nullptr);
        FrameworkTest::TearDown();
    }
    ExpUtils exp;
};

// The two sides kept are those of the operation done last. In C8=C9 AND 4!D12<4!D13 that is the
// AND, so both read -1; in a sum of three thirds they are 0.6666 and 0.3333, because every
// quotient is rounded to four decimals before it is added. A lone cell has no operation and leaves
// both sides empty.
TEST_F(ExpUtilsTest, ChecksHoldOrFailWithTheirTwoSidesAndRow)
{
    struct Case {
        const char* formula;
        double value;
        const char* left;
        const char* right;
        // Row of the first label in the formula, whatever its sheet: 4!D12*2.5=C9 gives 12, not 9.
        // Without a label it is 0.
        int row;
    };
    const Case cases[] = {
        {"C8=C9", -1, "10", "10", 8},  // cell values are rounded to four decimals first
        {"C8>C9", 0, "10", "10", 8},
        {"3!C8=4!D12+4!D13", -1, "10", "10", 8},
        {"sheet3!C9<>4!D12", -1, "10", "4", 9},
        {"4!D12*2.5=C9", -1, "10", "10", 12},
        {"C8/4!D14=0", -1, "0", "0", 8},  // another unit's record is not read; division by 0 gives 0
        {"1/3+1/3+1/3", 0.9999, "0.6666", "0.3333", 1},  // a number counts as a label here
        {"D8='X'", -1, "X", "X", 8},
        {"D8='x'", 0, "X", "x", 8},  // a textual comparison minds letter case
        {"YEAR='2007'", -1, "2007", "2007", 0},
        {"'X'=2!B10-5", 0, "X", "0", 10},
        {"2!B10=5", -1, "5", "5", 10},
        {"C8=C9 AND 4!D12<4!D13", -1, "-1", "-1", 8},
        {"C8", 10, "", "", 8},
    };
    for (const Case& c : cases) {
        // No case expects 7, so a result that was not written would be noticed.
        double ret = 7;
        ASSERT_TRUE(exp.CalcExpress(QString::fromLatin1(c.formula), false, ret)) << c.formula;
        EXPECT_DOUBLE_EQ(ret, c.value) << c.formula;
        EXPECT_EQ(exp.CurrCheekCol().LeftValue, QString::fromLatin1(c.left)) << c.formula;
        EXPECT_EQ(exp.CurrCheekCol().RightValue, QString::fromLatin1(c.right)) << c.formula;
        EXPECT_EQ(exp.CurrAbsoluteRow(), c.row) << c.formula;
    }
    EXPECT_TRUE(messages.boxes.empty()) << (messages.boxes.empty() ? "" : messages.boxes[0].text.toStdString());
}

// Unlike CalcExpress of CCountUtils, which gives 0 and leaves its flag alone for a malformed text,
// this one returns false and does not touch the caller's result. Parentheses around a lone cell
// are refused here too.
TEST_F(ExpUtilsTest, MalformedOrNonNumericExpressionsFailAndLeaveTheResult)
{
    struct Case {
        const char* formula;
        const char* logged;  // nullptr: a malformed expression, nothing logged
    };
    for (const Case& c : {Case{"C8+'A'", "[Calc]:"}, Case{"(C8)", "[CalcExpress]:"}, Case{"-C8+C9", nullptr},
                          Case{"C8=", nullptr}}) {
        double ret = 7;
        EXPECT_FALSE(exp.CalcExpress(QString::fromLatin1(c.formula), false, ret)) << c.formula;
        // The 7 must survive, so a caller may rely on its variable after a failure.
        EXPECT_EQ(ret, 7) << c.formula;
        if (c.logged) {
            EXPECT_TRUE(ErrLog().contains(QString::fromLatin1(c.logged))) << c.formula;
        }
    }
    EXPECT_TRUE(messages.boxes.empty());
}

// Z99 has neither a definition nor a record, yet the check succeeds: both sides are 1, so the
// equality gives -1 and C8>C9 gives 0.
TEST_F(ExpUtilsTest, TestModeReadsEveryCellAsOne)
{
    double ret = 0;
    ASSERT_TRUE(exp.CalcExpress(QStringLiteral("3!C8=4!Z99"), true, ret));
    EXPECT_EQ(ret, -1);
    ASSERT_TRUE(exp.CalcExpress(QStringLiteral("C8>C9"), true, ret));
    EXPECT_EQ(ret, 0);
}

TEST_F(ExpUtilsTest, BookSheetsMarkedWithTheSheetIdWinOverTheTables)
{
    CellBook book;
    book.SetTotalSheets(2);
    // The note in the corner cell of book sheet 1 ties that sheet to sheet 3 of the report set;
    // the position in the book and the sheet id need not agree.
    SetCellNote(book, QStringLiteral("FactSheet=3"), 0, 0, 1);
    // Column 3, row 8 is C8. Its text is rounded like a stored value, so 7.00004 counts as 7, and
    // 7 + 4 from D12 makes the 11 compared below.
    book.SetCellString(3, 8, 1, QStringLiteral("7.00004"));
    exp.SetIsDB(false);
    exp.CellObj = &book;
    double ret = 0;
    // Sheet 3 comes from the book; sheet 4 is not in it and is read from the tables.
    ASSERT_TRUE(exp.CalcExpress(QStringLiteral("C8+4!D12=11"), false, ret));
    EXPECT_EQ(ret, -1);
    EXPECT_EQ(exp.CurrCheekCol().LeftValue, "11");
    // With IsDB still off and no book, reading the cell logs an error but counts as 0, so the
    // evaluation itself succeeds.
    exp.CellObj = nullptr;
    ASSERT_TRUE(exp.CalcExpress(QStringLiteral("C8=0"), false, ret));  // no book: the cell reads empty
    EXPECT_TRUE(ErrLog().contains("[GetCellValue]:"));
}

TEST_F(ExpUtilsTest, CheckColCloneCopiesItsAuditFormula)
{
    CCheckCol col;
    // A column without an audit formula cannot be cloned, so the formula has to be set first.
    EXPECT_THROW(col.Clone(), RuntimeError);
    CCheckFormula f;
    col.SetCheckFormula(f);
    col.LeftValue = QStringLiteral("1");
    const CCheckCol copy = col.Clone();
    EXPECT_EQ(copy.LeftValue, "1");
    ASSERT_TRUE(copy.CheckFormula());
    // The clone holds a formula object of its own; sharing the pointer would let a change to one
    // column reach the other.
    EXPECT_NE(copy.CheckFormula().get(), col.CheckFormula().get());
}

}  // namespace

namespace {

TEST_F(ExpUtilsTest, GetValueReadsOneStoredCellOfTheUnitHandedIn)
{
    CCountUtils engine;
    // GetValue takes its unit and department from here, not from the evaluator set up by the
    // fixture.
    engine.SetTranslationUnit(QStringLiteral("U1"), QStringLiteral("00"));
    engine.SetSheetid(3);
    struct Case {
        const char* formula;
        const char* value;
    };
    // An empty sheet before the exclamation mark means the current one, so !C8 reads sheet 3, and
    // the value comes back unrounded as 10.00004. A cell without a record for this unit gives "0",
    // while NUM1 or an empty argument gives an empty text.
    for (const Case& c : {Case{"GetValue(4!D12)", "4"}, Case{"GetValue(!C8)", "10.00004"}, Case{"GetValue(4!D14)", "0"},
                          Case{"GetValue(4!NUM1)", ""}, Case{"GetValue()", ""}}) {
        // ExplainGetValue is handed a named string, not a temporary, so each case builds its own.
        QString formula = QString::fromLatin1(c.formula);
        EXPECT_EQ(engine.ExplainGetValue(formula), QString::fromLatin1(c.value)) << c.formula;
    }
    // Without the exclamation mark the argument is an error even though the current sheet is
    // known; !C8 above is the accepted form.
    QString noSheet = QStringLiteral("GetValue(C8)");
    EXPECT_THROW(engine.ExplainGetValue(noSheet), RuntimeError);
}

}  // namespace
