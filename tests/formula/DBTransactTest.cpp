/*
 * Runs the reading methods of CDBTransact against a few rows inserted before each test: single
 * values, template rows, total-row captions and the tables of an earlier year. Sheet rows matter
 * as much as data rows, since ColNumber gives the number of column pairs a floating row carries
 * and reading floating rows of an unlisted sheet fails. Failed reads show no box; their words
 * collect in the CDBTransact object until TakeFailures hands them over, so tests that provoke
 * failures drain it before counting again.
 */
#include "../framework/FrameworkFixture.h"
#include "framework/Depts.h"
#include "framework/FrameworkGlobals.h"
#include "framework/FrameworkUnits.h"
#include "formula/DBTransact.h"
#include "platform/RuntimeError.h"

namespace {

// Report set 1: sheet 1 of fixed cells, sheet 2 of floating rows with three column pairs. Unit
// U1, department 00. On sheet 2 template row 10 (IndexRowPos 1) carries three rows the unit
// added: one with InitBaseRowPos NULL, one with 0, one with -1.
class DBTransactTest : public FrameworkTest {
protected:
    void SetUp() override
    {
        FrameworkTest::SetUp();
        // The year tables hold other values than the current ones, so a read from the wrong table
        // shows: C5 is 12.5 in FixReportData and 3 in Y2007FixReportData. The Y2007 fixed cells go
        // in as D6, C6, C5, the reverse of the order expected back. D5 and the NUM2 of row 20 are
        // NULL on purpose.
        for (const char* sql : {
                 "INSERT INTO Sheet(RSID,SheetID,ColNumber) VALUES(1,1,0)",
                 "INSERT INTO Sheet(RSID,SheetID,ColNumber) VALUES(1,2,3)",
                 "INSERT INTO FixReportData(UnitID,DeptID,RSID,SheetID,Cell,RowPos,ColPos,DataValue) "
                 "VALUES('U1','00',1,1,'C5',5,3,12.5)",
                 "INSERT INTO FixReportData(UnitID,DeptID,RSID,SheetID,Cell,RowPos,ColPos) VALUES('U1','00',1,1,'D5',5,4)",
                 "INSERT INTO Y2007FixReportData(UnitID,DeptID,RSID,SheetID,Cell,RowPos,ColPos,DataValue,BaseCell) "
                 "VALUES('U1','00',1,1,'D6',6,4,2,'D1')",
                 "INSERT INTO Y2007FixReportData(UnitID,DeptID,RSID,SheetID,Cell,RowPos,ColPos,DataValue) "
                 "VALUES('U1','00',1,1,'C6',6,3,1)",
                 "INSERT INTO Y2007FixReportData(UnitID,DeptID,RSID,SheetID,Cell,RowPos,ColPos,DataValue) "
                 "VALUES('U1','00',1,1,'C5',5,3,3)",
                 "INSERT INTO FloatReportData(UnitID,DeptID,RSID,SheetID,IndexRowPos,RowPos,BaseRowPos,InitBaseRowPos,"
                 "STR1,NUM2) VALUES('U1','00',1,2,1,10,10,10,'t',5)",
                 "INSERT INTO FloatReportData(UnitID,DeptID,RSID,SheetID,IndexRowPos,RowPos,BaseRowPos,InitBaseRowPos,"
                 "STR1,NUM2) VALUES('U1','00',1,2,2,11,10,NULL,'a',1)",
                 "INSERT INTO FloatReportData(UnitID,DeptID,RSID,SheetID,IndexRowPos,RowPos,BaseRowPos,InitBaseRowPos,"
                 "STR1,NUM2) VALUES('U1','00',1,2,3,12,10,0,'b',2)",
                 "INSERT INTO FloatReportData(UnitID,DeptID,RSID,SheetID,IndexRowPos,RowPos,BaseRowPos,InitBaseRowPos,"
                 "STR1,NUM2) VALUES('U1','00',1,2,4,13,10,-1,'a',4)",
                 "INSERT INTO FloatReportData(UnitID,DeptID,RSID,SheetID,IndexRowPos,RowPos,BaseRowPos,InitBaseRowPos,"
                 "NUM2) VALUES('U1','00',1,2,5,20,20,20,NULL)",
                 "INSERT INTO Y2007FloatReportData(UnitID,DeptID,RSID,SheetID,IndexRowPos,RowPos,BaseRowPos,InitBaseRowPos,"
                 "STR3,NUM3) VALUES('U1','00',1,2,1,10,10,10,'y',7)",
                 "INSERT INTO Y2007FloatReportData(UnitID,DeptID,RSID,SheetID,IndexRowPos,RowPos,BaseRowPos,InitBaseRowPos) "
                 "VALUES('U1','00',1,2,2,11,10,NULL)",
             })
            Exec(QString::fromUtf8(sql));
        // Set 1 matches the RSID of every row inserted above.
        auto set = std::make_shared<CReportSet>();
        set->SetRsid(1);
        SetCurReportSet(set);
    }
    static QString U(const char* text) { return QString::fromUtf8(text); }
    // GoogleTest builds a new fixture object for each test, so no failures carry over from one
    // test to the next.
    CDBTransact db;
};

TEST_F(DBTransactTest, SingleValuesOfFixedCellsAndFloatingColumns)
{
    struct Case {
        const char* what;
        double value;
        double expected;
    };
    const QString u = U("U1"), d = U("00");
    // Positions are passed as row, then column. With "Y" the read sums the added rows and leaves
    // the template's own 5 out: 1+2+4=7, or 1+4=5 for STR1='a'. Excluding RowPos 13 leaves 1+2=3.
    // The OR case reads row 10, whose STR1 is 't', and must give 0; if the condition were joined
    // without parentheses, STR1='b' would match row 12 by itself and bring back 2.
    const Case cases[] = {
        {"fixed cell", db.GetFixCellDValue(u, d, 1, 1, 5, 3), 12.5},
        {"fixed cell, NULL", db.GetFixCellDValue(u, d, 1, 1, 5, 4), 0},
        {"fixed cell, none", db.GetFixCellDValue(u, d, 1, 1, 9, 9), 0},
        {"floating row", db.GetFloatCellDValue(u, d, 1, 2, 10, 2, QString(), QString()), 5},
        {"added rows under template row 10", db.GetFloatCellDValue(u, d, 1, 2, 10, 2, QString(), U("Y")), 7},
        {"lower-case switch reads the row", db.GetFloatCellDValue(u, d, 1, 2, 10, 2, QString(), U("y")), 5},
        {"sum with a condition", db.GetFloatCellDValue(u, d, 1, 2, 10, 2, U("STR1='a'"), U("Y")), 5},
        {"condition with words and IN",
         db.GetFloatCellDValue(u, d, 1, 2, 10, 2, U("(STR1 IN ('a','b') OR NUM1 IS NULL) AND NOT RowPos=13"), U("Y")), 3},
        {"an OR stays within unit and row", db.GetFloatCellDValue(u, d, 1, 2, 10, 2, U("STR1='a' OR STR1='b'"), QString()), 0},
        {"row whose value is NULL", db.GetFloatCellDValue(u, d, 1, 2, 20, 2, QString(), QString()), 0},
        {"sum over no row", db.GetFloatCellDValue(u, d, 1, 2, 30, 2, QString(), U("Y")), 0},
        {"no such row", db.GetFloatCellDValue(u, d, 1, 2, 99, 2, QString(), QString()), 0},
        {"a quote in an id is a value", db.GetFixCellDValue(U("U1' OR '1'='1"), d, 1, 1, 5, 3), 0},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(c.value, c.expected) << c.what;
    // NULL values and missing rows are ordinary zeros, not errors.
    EXPECT_TRUE(messages.boxes.empty());
}

TEST_F(DBTransactTest, AConditionThatIsNotPlainIsRefusedAndReadsAsZero)
{
    // Each text breaks the plain form in its own way: a second statement, comment marks, a
    // subquery, an unclosed quote, unbalanced parentheses or a function call.
    for (const char* cond : {"1=1; DROP TABLE Cell", "NUM2>0 --", "NUM2>0 /* x */", "UnitID IN (SELECT UnitID FROM Unit)",
                             "STR1='a", "NUM2>0)", "(NUM2>0", "sqlite_version()=1"}) {
        // Zero is also the sum over no rows, so only the failure words tell a refusal from an
        // empty result.
        EXPECT_EQ(db.GetFloatCellDValue(U("U1"), U("00"), 1, 2, 10, 2, U(cond), U("Y")), 0) << cond;
        const QStringList failures = db.TakeFailures();
        ASSERT_EQ(failures.size(), 1) << cond;
        EXPECT_TRUE(failures[0].startsWith("[GetFloatCellDValue]:5-")) << cond;
    }
    EXPECT_TRUE(messages.boxes.empty());
    // The count can be read only if the Cell table still exists; it is 0 because SetUp puts
    // nothing in it.
    EXPECT_EQ(Rows("SELECT count(*) FROM Cell"), QStringList{"0"});
}

TEST_F(DBTransactTest, TemplateRowsOfAFloatingSheet)
{
    CFloatReportDataDAO::List rows;
    ASSERT_TRUE(db.GetDetailCellValue(rows, U("U1"), U("00"), 1, 2));
    // Only rows 10 and 20 come back; the three added rows, with InitBaseRowPos NULL, 0 or -1, are
    // left out.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]->RowPos(), 10);
    EXPECT_EQ(rows[0]->MaxCol(), 3);
    // Lists start at 0 while column pairs start at 1, so at(1) holds STR2 or NUM2.
    ASSERT_EQ(rows[0]->StrColValue()->size(), 3);
    EXPECT_EQ(rows[0]->StrColValue()->at(0), "t");
    EXPECT_FALSE(rows[0]->StrColValue()->at(1).isValid());  // NULL: an unset item
    EXPECT_DOUBLE_EQ(rows[0]->DouColValue()->at(1).toDouble(), 5);
    EXPECT_EQ(rows[1]->RowPos(), 20);

    // An unknown sheet hands back its words, and the list stays as it was.
    EXPECT_FALSE(db.GetDetailCellValue(rows, U("U1"), U("00"), 1, 7));
    EXPECT_EQ(rows.size(), 2u);
    const QStringList failures = db.TakeFailures();
    ASSERT_FALSE(failures.empty());
    // Only the last entry is checked, which allows for other failures recorded before it.
    EXPECT_TRUE(failures.back().startsWith("[GetDetailCellValue]:91-"));
    EXPECT_TRUE(messages.boxes.empty());
}

TEST_F(DBTransactTest, TotalRowOfAFloatingSheet)
{
    // The cells differ in what decides the result. Type S leads to a Str name, N and D to a Num
    // name. "横线" and "—" both come out as a dash. E20 has a total caption but is an input cell, so
    // it must not appear.
    for (const char* sql : {
             "INSERT INTO Cell(RSID,SheetID,Cell,RowPos,ColPos,InitCell,CellType,IsInput,IsFloatRow) "
             "VALUES(1,2,'B20',20,2,'合计','S','N','S')",
             "INSERT INTO Cell(RSID,SheetID,Cell,RowPos,ColPos,InitCell,CellType,IsInput,IsFloatRow) "
             "VALUES(1,2,'C20',20,3,'横线','N','N','S')",
             "INSERT INTO Cell(RSID,SheetID,Cell,RowPos,ColPos,InitCell,CellType,IsInput,IsFloatRow) "
             "VALUES(1,2,'D20',20,4,'—','N','N','S')",
             "INSERT INTO Cell(RSID,SheetID,Cell,RowPos,ColPos,InitCell,CellType,IsInput,IsFloatRow) "
             "VALUES(1,2,'B30',30,2,'本页合计','D','N','S')",
             "INSERT INTO Cell(RSID,SheetID,Cell,RowPos,ColPos,InitCell,CellType,IsInput,IsFloatRow) "
             "VALUES(1,2,'E20',20,5,'合计','N','Y','S')",
         })
        Exec(QString::fromUtf8(sql));
    struct Case {
        const char* unitName;
        const char* row;
        bool read;
        const char* cols;
        const char* captions;
        const char* names;
    };
    // An empty row text finds row 20 but not row 30, which has to be asked for by number. The unit
    // name and a blank go before worded captions, not before dashes. Row 40 has no cells and still
    // reads successfully with empty texts, while "x" is a failure.
    const Case cases[] = {
        {"U", "", true, "2|3|4", "U 合计|—|—", "Str2|Num3|Num4"},
        {"", "", true, "2|3|4", "合计|—|—", "Str2|Num3|Num4"},
        {"U", "30", true, "2", "U 本页合计", "Num2"},
        {"U", "40", true, "", "", ""},
        {"U", "x", false, "", "", ""},
    };
    for (const Case& c : cases) {
        // Starting from "old" proves that all three texts are overwritten, even when the read
        // fails.
        QString cols = U("old"), captions = U("old"), names = U("old");
        EXPECT_EQ(db.GetTotalCaptionColRow(1, 2, cols, captions, names, U(c.unitName), U(c.row)), c.read) << c.row;
        EXPECT_EQ(cols, U(c.cols)) << c.row;
        EXPECT_EQ(captions, U(c.captions)) << c.row;
        EXPECT_EQ(names, U(c.names)) << c.row;
    }
}

TEST_F(DBTransactTest, YearTablesReadWithOptionalFilters)
{
    CFixReportDataDAO::List fixed;
    // YearPrefix turns "2007" into "Y2007", the front part of the table name. A -1 switches off
    // the column or row filter, so all three cells come back.
    ASSERT_TRUE(db.GetFixValueFromYear(fixed, YearPrefix(U("2007")), 1, 1, U("U1"), U("00"), -1, -1));
    ASSERT_EQ(fixed.size(), 3u);
    EXPECT_EQ(fixed[0]->cell(), "C5");  // row, then column
    EXPECT_EQ(fixed[1]->cell(), "C6");
    EXPECT_EQ(fixed[1]->BaseCell(), "0");  // NULL
    EXPECT_FALSE(fixed[1]->IsSet(CFixReportData::kTextValue));
    EXPECT_EQ(fixed[2]->BaseCell(), "D1");

    // The column comes before the row.
    ASSERT_TRUE(db.GetFixValueFromYear(fixed, U("Y2007"), 1, 1, U("U1"), U("00"), 3, 6));
    ASSERT_EQ(fixed.size(), 1u);
    EXPECT_EQ(fixed[0]->cell(), "C6");
    ASSERT_TRUE(db.GetFixValueFromYear(fixed, U("Y2007"), 1, 1, U("U1"), U("00"), 4, -1));
    ASSERT_EQ(fixed.size(), 1u);
    EXPECT_EQ(fixed[0]->cell(), "D6");
    // Finding nothing is a success that empties the list, dropping the D6 left from the previous
    // read.
    ASSERT_TRUE(db.GetFixValueFromYear(fixed, U("Y2007"), 1, 1, U("U2"), U("00"), -1, -1));
    EXPECT_TRUE(fixed.empty());

    CFloatReportDataDAO::List floating;
    // Here the two filters are RowPos and BaseRowPos: base row 10 covers rows 10 and 11, and the
    // later call with 11 first picks row 11 alone.
    ASSERT_TRUE(db.GetFloatValueFromYear(floating, U("Y2007"), 1, 2, U("U1"), U("00"), -1, 10));
    ASSERT_EQ(floating.size(), 2u);
    EXPECT_EQ(floating[0]->StrColValue()->at(2), "y");
    EXPECT_EQ(floating[1]->InitBaseRowPos(), 0);  // NULL
    ASSERT_TRUE(db.GetFloatValueFromYear(floating, U("Y2007"), 1, 2, U("U1"), U("00"), 11, -1));
    ASSERT_EQ(floating.size(), 1u);
    // Row 11 has no column values at all, so the 3 comes from the sheet's ColNumber.
    EXPECT_EQ(floating[0]->MaxCol(), 3);
    EXPECT_TRUE(messages.boxes.empty());
}

TEST_F(DBTransactTest, AYearPrefixIsYAndDigitsOnly)
{
    // The prefix becomes part of a table name, which SQL cannot take as a bound value, so its form
    // is checked instead.
    EXPECT_EQ(YearPrefix(U("2008")), "Y2008");
    EXPECT_THROW(YearPrefix(U("2007FixReportData;")), RuntimeError);
    EXPECT_THROW(YearPrefix(QString()), RuntimeError);

    // Each list starts with one item, so a size of 1 at the end shows that failed reads left it
    // alone.
    CFixReportDataDAO::List fixed{std::make_shared<CFixReportData>()};
    CFloatReportDataDAO::List floating{std::make_shared<CFloatReportData>()};
    for (const char* prefix : {"", "Y2007FixReportData a; DROP TABLE Cell; --", "X2007", "Y20 07"}) {
        EXPECT_FALSE(db.GetFixValueFromYear(fixed, U(prefix), 1, 1, U("U1"), U("00"), -1, -1)) << prefix;
        EXPECT_FALSE(db.GetFloatValueFromYear(floating, U(prefix), 1, 2, U("U1"), U("00"), -1, -1)) << prefix;
        const QStringList failures = db.TakeFailures();
        // One failure per call, in call order; the count holds on each pass because TakeFailures
        // has emptied the store.
        ASSERT_EQ(failures.size(), 2) << prefix;
        EXPECT_TRUE(failures[0].startsWith("[GetFixValueFromYear]:5-")) << prefix;
        EXPECT_TRUE(failures[1].startsWith("[GetFloatValueFromYear]:5-")) << prefix;
    }
    EXPECT_TRUE(messages.boxes.empty());
    EXPECT_EQ(fixed.size(), 1u);
    EXPECT_EQ(floating.size(), 1u);
    // A well-formed prefix is not enough: sheet 7 has no Sheet row, so the read fails and the list
    // again stays as it was.
    EXPECT_FALSE(db.GetFloatValueFromYear(floating, U("Y2007"), 1, 7, U("U1"), U("00"), -1, -1));  // unknown sheet
    EXPECT_EQ(floating.size(), 1u);
}

}  // namespace
