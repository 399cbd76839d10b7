/*
 * Calculates report formulas against rows stored in a test database and checks both the values and
 * what is written back. SetUp stores the cell definitions and the report data of one unit; a test
 * then either sends a single formula through RunHead or adds formula cells and starts
 * CalculateFormula, which works over the chosen sheets. Stored results are read back with queries,
 * and errors are taken from the calculator as texts. Further tests cover the order across sheets,
 * cycles, the choice of sheets, the substring placeholder and a second run started during the
 * first.
 */
#include "../framework/FrameworkFixture.h"
#include "../support/RecordingMeter.h"
#include "framework/FrameworkGlobals.h"
#include "framework/ReportSets.h"
#include "formula/BatchCalculator.h"

#include <QTimer>
#include <gtest/gtest.h>
#include <optional>

namespace {

// Report set 1. Sheet 1 holds fixed cells A1:A3 and the formula cells; sheet 2 a fixed cell B5;
// sheet 3 is a floating sheet whose row group of template row 5 has B5 (text), C5 and D5
// (numbers). Unit U1, department 00, has A1:A3 = 150, 20, 5, sheet 2's B5 = 7, and three rows
// in the group of row 5: (X, 100, 10), (Y, 100, 20), (X, 50, 30).
class BatchCalculation : public FrameworkTest {
protected:
    void SetUp() override
    {
        FrameworkTest::SetUp();
        auto sheet = [](qint32 id, const char* cond) {
            auto s = std::make_shared<CSheet>();
            s->SetRsid(1);
            s->SetSheetid(id);
            s->SetUseCond(QString::fromUtf8(cond));
            return s;
        };
        SetSheets({sheet(1, "R=0"), sheet(2, "R=0"), sheet(3, "R=0")});
        // Seven definitions; two tests count the rows of Cell against this number, so adding one
        // here changes them as well.
        for (const char* a : {"1,1,'A1',1,1,'N','N'", "1,1,'A2',2,1,'N','N'", "1,1,'A3',3,1,'N','N'", "1,2,'B5',5,2,'N','N'",
                              "1,3,'B5',5,2,'S','Y'", "1,3,'C5',5,3,'N','Y'", "1,3,'D5',5,4,'N','Y'"})
            Exec(QStringLiteral("insert into Cell(RSID,SheetID,Cell,RowPos,ColPos,CellType,IsFloatRow) values(%1)").arg(QLatin1String(a)));
        Fixed(QStringLiteral("U1"), 1, QStringLiteral("A1"), 150);
        Fixed(QStringLiteral("U1"), 1, QStringLiteral("A2"), 20);
        Fixed(QStringLiteral("U1"), 1, QStringLiteral("A3"), 5);
        Fixed(QStringLiteral("U1"), 2, QStringLiteral("B5"), 7);
        Floating(QStringLiteral("U1"), 5, 5, QStringLiteral("'X'"), 100, 10);
        Floating(QStringLiteral("U1"), 6, 5, QStringLiteral("'Y'"), 100, 20);
        Floating(QStringLiteral("U1"), 7, 5, QStringLiteral("'X'"), 50, 30);
        calc.SetUnitID(QStringLiteral("U1"));
        calc.Setdeptid(QStringLiteral("00"));
        calc.SetRsid(1);
    }

    // conn lists cells of other sheets that the formula depends on. The calculator follows it even
    // when the formula text does not mention the cell, as with B6 and 3!C7 further down.
    static void Formula(qint32 sheet, const QString& cell, const QString& formula, int order, const QString& conn = QString(),
                        const char* floatRow = "N")
    {
        const auto [row, col] = Position(cell);
        Exec(QStringLiteral("insert into Cell(RSID,SheetID,Cell,RowPos,ColPos,CellType,IsFloatRow,Formula,FormulaOrder,CellFormulaConn) "
                            "values(1,%1,'%2',%3,%4,'N','%5','%6',%7,'%8')")
                 .arg(sheet)
                 .arg(cell)
                 .arg(row)
                 .arg(col)
                 .arg(QLatin1String(floatRow), QString(formula).replace(QLatin1String("'"), QLatin1String("''")))
                 .arg(order)
                 .arg(conn));
    }
    // Expects a single capital column letter followed by the row: C12 gives row 12 and column 'C'
    // - 'A' + 1 = 3.
    static std::pair<int, int> Position(const QString& cell) { return {cell.mid(1).toInt(), cell[0].unicode() - 'A' + 1}; }
    // TextValue is filled with kept, so a test can tell a row updated in place from one that was
    // inserted anew.
    static void Fixed(const QString& unit, qint32 sheet, const QString& cell, double value, qint32 rsid = 1)
    {
        const auto [row, col] = Position(cell);
        Exec(QStringLiteral("insert into FixReportData(UnitID,DeptID,RSID,SheetID,Cell,DataValue,RowPos,ColPos,TextValue) "
                            "values('%1','00',%2,%3,'%4',%5,%6,%7,'kept')")
                 .arg(unit)
                 .arg(rsid)
                 .arg(sheet)
                 .arg(cell)
                 .arg(value)
                 .arg(row)
                 .arg(col));
    }
    // str2 is put into the statement as written: a text brings its own quotes, as 'X' does, and
    // null can be passed for no text. index is the row's own place and base the template row whose
    // group it joins, so rows 5, 6 and 7 with base 5 form one group.
    static void Floating(const QString& unit, int index, int base, const QString& str2, double num3, double num4)
    {
        Exec(QStringLiteral("insert into FloatReportData(UnitID,DeptID,RSID,SheetID,IndexRowPos,BaseRowPos,STR2,NUM3,NUM4) "
                            "values('%1','00',1,3,%2,%3,%4,%5,%6)")
                 .arg(unit)
                 .arg(index)
                 .arg(base)
                 .arg(str2)
                 .arg(num3)
                 .arg(num4));
    }
    // The stored value of a fixed cell as text, "<none>" without a row.
    static QString Stored(const QString& unit, qint32 sheet, const QString& cell)
    {
        // Several rows for one cell would come back joined by commas, so a duplicate insert shows
        // up as a mismatch.
        const QStringList rows = Rows(QStringLiteral("select DataValue from FixReportData where UnitID='%1' and DeptID='00' and "
                                                     "RSID=1 and SheetID=%2 and Cell='%3'")
                                          .arg(unit)
                                          .arg(sheet)
                                          .arg(cell));
        return rows.isEmpty() ? QStringLiteral("<none>") : rows.join(QLatin1Char(','));
    }
    // A formula through the head its name picks (anything else is a basic formula), on sheet 1.
    bool RunHead(const QString& formula, double& value)
    {
        qint32 sheet = 1;
        // Without a bracket indexOf gives -1 and left(-1) returns the whole text, so A1+A2 matches
        // no head and falls through to the basic formula, as Round and If do by name. Upper case
        // makes sum( and Sum( the same.
        const QString head = formula.left(formula.indexOf(QLatin1Char('('))).toUpper();
        if (head == QLatin1String("SUM")) return calc.ExplainSum(value, formula, 1, sheet);
        if (head == QLatin1String("SUMIF")) return calc.ExplainSumIf(value, formula, 1, sheet);
        if (head == QLatin1String("SUMIFSQL")) return calc.ExplainSumIfSql(value, formula, 1, sheet);
        if (head == QLatin1String("SUMIFSQLSUB")) return calc.ExplainSumIfSqlSub(value, formula, 1, sheet);
        if (head == QLatin1String("SUMIFSQLSUBC")) return calc.ExplainSumIfSubC(value, formula, 1, sheet);
        if (head == QLatin1String("COUNTIF")) return calc.ExplainCountIf(value, formula, 1, sheet);
        if (head == QLatin1String("COUNT")) return calc.ExplainCount(value, formula, 1, sheet);
        return calc.ExplainBasicFormula(value, formula, 1, sheet);
    }

    BatchCalculator calc;
};

TEST_F(BatchCalculation, HeadsComputeFromTheStoredReportData)
{
    // A floating cell stands for its row group: 3!D5 sums 10 + 20 + 30 = 60, and C5=100 keeps the
    // first two rows, 30. In the Sub forms each piece between $ is summed on its own, 40 + 20 =
    // 60, and a blank piece adds nothing. CountIf adds two rows with NUM3=100 and two with
    // NUM4>15, so a row may count twice. In basic formulas the power binds before the minus sign,
    // a true comparison gives -1, and If takes 0, as in A3-5, for false.
    const struct {
        const char* formula;
        double value;
    } cases[] = {
        {"Sum(A1)", 150},
        {"sum(A1,5,x)", 155},
        {"Sum(A1:A3)", 175},
        {"Sum(A1,2!B5)", 157},
        {"Sum(3!D5)", 60},
        {"SumIf(C5=100,3!D5)", 30},
        {"SumIf(B5='X',3!D5)", 40},
        {"SUMIF(C5=C5,3!D5)", 60},
        {"SumIfSql(Str2='X',3!D5)", 40},
        {"SumIfSql(Str2='X' or 1=1,3!D5)", 60},
        {"SumIfSqlSub((sheetid=3 and STR2='X')D5$(sheetid=3 and STR2='Y')D5)", 60},
        {"SumIfSqlSubC((sheetid=3 and STR2='X')NUM4*2$ $)", 80},
        {"SumIfSqlSub((rsid=1 and <mid>(STR2,1,1)='Y')D5)", 20},
        {"CountIf((sheetid=3 and NUM3=100)$(NUM4>15))", 4},
        {"Count(3!D5$C6)", 3},
        {"A1*2+A2", 320},
        {"A1 + A2", 170},
        {"A1>A2", -1},
        {"-A1^2", -22500},
        {"A2-A1", -130},
        {"Round(A1/7,2)", 21.43},
        {"If(A1>100,1,0)", 1},
        {"If(A3-5,1,2)", 2},
    };
    for (const auto& c : cases) {
        const QString formula = QString::fromUtf8(c.formula);
        double value = -1;
        EXPECT_TRUE(RunHead(formula, value)) << c.formula;
        EXPECT_DOUBLE_EQ(value, c.value) << c.formula;
    }
    EXPECT_EQ(messages.Texts(), QStringList());
}

TEST_F(BatchCalculation, FailingFormulasReportAndGiveNothingToStore)
{
    // The SQL condition with DROP TABLE is turned down with an error, and the Cell table still has
    // its seven rows at the end. The SumIfSqlSub case reports under the tag ExplainSumIfSubC, not
    // under its own name. A3-5 is 0, which gives the division error.
    const struct {
        const char* formula;
        const char* message;
    } cases[] = {
        {"Sum(A3:A1)", "[ExplainSum]:5-区域A3:A1的终点在起点之前"},
        {"Sum(Z99)", "[ExplainSum]:3265-报表1第1表没有单元格Z99的定义"},
        {"Z99+1", "[ExplainBasicFormula]:3265-报表1第1表没有单元格Z99的定义"},
        {"A1/(A3-5)", "[ExplainBasicFormula]:11-除数为零"},
        {"If(A1>3,10)", "[ExplainBasicFormula]:450-错误的参数号或无效的属性赋值：IF"},
        {"SumIfSql(1=1; DROP TABLE Cell,3!D5)",
         "[ExplainSumIfSql]:5-公式中的SQL条件“1=1; DROP TABLE Cell”含有不允许的内容：; DROP TABLE Cell"},
        {"SumIfSql(Str2='X')", "[ExplainSumIfSql]:9-公式“SumIfSql(Str2='X')”不完整"},
        {"SumIf(C5=abc,3!D5)", "[ExplainSumIf]:5-公式中的SQL条件“abc”含有不允许的内容：abc"},
        {"SumIfSqlSub((1=1) union select 1)D5)",
         "[ExplainSumIfSubC]:5-公式中的SQL条件“(1=1) union select 1)”含有不允许的内容：union select 1 )"},
        {"CountIf(STR2='X')", "[ExplainCountIf]:5-公式中的SQL条件“”含有不允许的内容：条件不完整"},
    };
    for (const auto& c : cases) {
        const QString formula = QString::fromUtf8(c.formula);
        // Starting from -1 shows that a failing call sets the value to 0 itself.
        double value = -1;
        EXPECT_FALSE(RunHead(formula, value)) << c.formula;
        EXPECT_EQ(value, 0) << c.formula;
        EXPECT_EQ(calc.TakeFailures(), QStringList{QString::fromUtf8(c.message)}) << c.formula;
    }
    EXPECT_TRUE(messages.boxes.empty());
    EXPECT_EQ(Rows(QStringLiteral("select count(*) from Cell")), QStringList{QStringLiteral("7")});
}

TEST_F(BatchCalculation, CountMovesTheCurrentSheetAlongItsReferences)
{
    double value = 0;
    qint32 sheet = 3;
    // C5 is read on sheet 3 and finds the three rows of its group. sheet2!D7 then makes sheet 2
    // current and E3 names no sheet, so the caller gets 2 back. Neither of these two adds to the
    // count.
    ASSERT_TRUE(calc.ExplainCount(value, QStringLiteral("Count(C5$sheet2!D7$E3)"), 1, sheet));
    EXPECT_EQ(value, 3);
    EXPECT_EQ(sheet, 2);
}

TEST_F(BatchCalculation, CalculatesInOrderAndStoresIntoTheUnitsCells)
{
    Formula(1, QStringLiteral("C1"), QStringLiteral("Sum(A1:A3)"), 1);
    Formula(1, QStringLiteral("C2"), QStringLiteral("A1*2+A2"), 2);
    Formula(1, QStringLiteral("C3"), QStringLiteral("If(A1>100,1,0)"), 2);
    // C4 reads C1, so C1 has to be calculated first: 175 + 7 = 182. Taking the old 99 would give
    // 106.
    Formula(1, QStringLiteral("C4"), QStringLiteral("Sum(C1,2!B5)"), 3);
    // SumAvg gives no value in this run: the run still succeeds and D1 keeps its 42.
    Formula(1, QStringLiteral("D1"), QStringLiteral("SumAvg(A1&A3)"), 1);
    Formula(3, QStringLiteral("E5"), QStringLiteral("A1"), 1, QString(), "Y");
    // The floating sheet's total row: stored into the number column of its row.
    Formula(3, QStringLiteral("D9"), QStringLiteral("Sum(D5)"), 1, QString(), "S");
    Floating(QStringLiteral("U1"), 9, 9, QStringLiteral("null"), 0, 0);
    Fixed(QStringLiteral("U1"), 1, QStringLiteral("C1"), 99);
    Fixed(QStringLiteral("U1"), 1, QStringLiteral("D1"), 42);

    ASSERT_TRUE(calc.CalculateFormula()) << messages.Texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Stored(QStringLiteral("U1"), 1, QStringLiteral("C1")), QStringLiteral("175"));
    EXPECT_EQ(Stored(QStringLiteral("U1"), 1, QStringLiteral("C2")), QStringLiteral("320"));
    EXPECT_EQ(Stored(QStringLiteral("U1"), 1, QStringLiteral("C3")), QStringLiteral("1"));
    EXPECT_EQ(Stored(QStringLiteral("U1"), 1, QStringLiteral("C4")), QStringLiteral("182"));
    EXPECT_EQ(Stored(QStringLiteral("U1"), 1, QStringLiteral("D1")), QStringLiteral("42"));
    EXPECT_EQ(Rows(QStringLiteral("select NUM4 from FloatReportData where IndexRowPos=9")), QStringList{QStringLiteral("60")});
    // An existing row is updated in place: its other columns stay.
    EXPECT_EQ(Rows(QStringLiteral("select TextValue,RowPos,ColPos,BaseCell,BaseRow from FixReportData where Cell='C1'")),
              QStringList{QStringLiteral("kept|1|3|C1|1")});
    // C2 had no row before, so one is inserted, with position and base cell taken from the cell
    // itself and no text.
    EXPECT_EQ(Rows(QStringLiteral("select TextValue,RowPos,ColPos,BaseCell,BaseRow from FixReportData where Cell='C2'")),
              QStringList{QStringLiteral("<null>|2|3|C2|2")});
}

TEST_F(BatchCalculation, AFailingCellKeepsItsValueAndTheOthersAreStored)
{
    // The first three formulas fail for different reasons, and each leaves one failure and the old
    // 99. C4 does not depend on them and still has to be stored: 150 + 20 = 170.
    Formula(1, QStringLiteral("C1"), QStringLiteral("Sum(A3:A1)"), 1);
    Formula(1, QStringLiteral("C2"), QStringLiteral("SumIfSql(1=1; DROP TABLE Cell,3!D5)"), 1);
    Formula(1, QStringLiteral("C3"), QStringLiteral("Z99+1"), 1);
    Formula(1, QStringLiteral("C4"), QStringLiteral("A1+A2"), 1);
    for (const char* cell : {"C1", "C2", "C3"}) Fixed(QStringLiteral("U1"), 1, QString::fromUtf8(cell), 99);

    EXPECT_FALSE(calc.CalculateFormula());
    for (const char* cell : {"C1", "C2", "C3"}) EXPECT_EQ(Stored(QStringLiteral("U1"), 1, QString::fromUtf8(cell)), QStringLiteral("99")) << cell;
    EXPECT_EQ(Stored(QStringLiteral("U1"), 1, QStringLiteral("C4")), QStringLiteral("170"));
    EXPECT_EQ(calc.TakeFailures().size(), 3);
    EXPECT_TRUE(messages.boxes.empty());
    EXPECT_EQ(Rows(QStringLiteral("select count(*) from Cell")), QStringList{QStringLiteral("11")});
}

TEST_F(BatchCalculation, CellsOfOtherSheetsThatAFormulaReadsAreCalculatedFirst)
{
    // Only sheet 1 is on the list, yet the references pull in what it needs: C7, then B6 = 7×10 =
    // 70, then E1 = 71. C8 lies on the same sheet as C7, but nothing refers to it, so it gets no
    // value.
    Formula(1, QStringLiteral("E1"), QStringLiteral("2!B6+1"), 5, QStringLiteral("2!B6"));
    Formula(2, QStringLiteral("B6"), QStringLiteral("B5*10"), 1, QStringLiteral("3!C7"));
    Formula(3, QStringLiteral("C7"), QStringLiteral("1"), 0);
    Formula(3, QStringLiteral("C8"), QStringLiteral("2"), 0);
    calc.SetSheetList(QStringLiteral("1"));

    ASSERT_TRUE(calc.CalculateFormula()) << messages.Texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Stored(QStringLiteral("U1"), 2, QStringLiteral("B6")), QStringLiteral("70"));
    EXPECT_EQ(Stored(QStringLiteral("U1"), 1, QStringLiteral("E1")), QStringLiteral("71"));
    EXPECT_EQ(Stored(QStringLiteral("U1"), 3, QStringLiteral("C7")), QStringLiteral("1"));
    EXPECT_EQ(Stored(QStringLiteral("U1"), 3, QStringLiteral("C8")), QStringLiteral("<none>"));
}

TEST_F(BatchCalculation, ACycleOfReferencesIsReportedAndNothingIsCalculated)
{
    // E1 leads into the loop of B7 and C8 without being part of it. The reference 2!b7 in small
    // letters is recognised as the same cell B7. C1 has no share in the loop, yet the whole run
    // ends before anything is stored.
    Formula(1, QStringLiteral("E1"), QStringLiteral("2!B7+1"), 5, QStringLiteral("2!B7"));
    Formula(2, QStringLiteral("B7"), QStringLiteral("B8+1"), 1, QStringLiteral("3!C8"));
    Formula(3, QStringLiteral("C8"), QStringLiteral("2!B7+1"), 1, QStringLiteral("2!b7"));
    Formula(1, QStringLiteral("C1"), QStringLiteral("A1"), 1);
    calc.SetSheetList(QStringLiteral("1"));

    EXPECT_FALSE(calc.CalculateFormula());
    EXPECT_EQ(calc.TakeFailures(),
              QStringList{QStringLiteral("[InitTmpFormulaSub]:5-单元格的引用成环：1!E1 → 2!B7 → 3!C8 → 2!B7")});
    EXPECT_TRUE(messages.boxes.empty());
    EXPECT_EQ(Rows(QStringLiteral("select count(*) from FixReportData where Cell in ('C1','E1','B7','C8')")),
              QStringList{QStringLiteral("0")});
}

TEST_F(BatchCalculation, TheSheetsToCalculateFollowListAndUseCondition)
{
    SetSheets({});
    auto sheet = [](qint32 id, const char* cond) {
        auto s = std::make_shared<CSheet>();
        s->SetSheetid(id);
        s->SetUseCond(QString::fromUtf8(cond));
        return s;
    };
    SetSheets({sheet(1, "R=0"), sheet(2, "R=1"), sheet(3, "R=0|R=1")});
    // A use condition may offer alternatives split by a bar, so sheet 3 fits both 0 and 1. The
    // condition x filters nothing, and the three sheets come back.
    EXPECT_EQ(GetSheetListByCond(QStringLiteral("1")), QStringLiteral("2|3"));
    EXPECT_EQ(GetSheetListByCond(QStringLiteral("x")), QStringLiteral("1|2|3"));
    Formula(1, QStringLiteral("C1"), QStringLiteral("1"), 1);
    Formula(2, QStringLiteral("C1"), QStringLiteral("2"), 1);
    Formula(3, QStringLiteral("C1"), QStringLiteral("3"), 1);
    // List and condition both have to be met: 1|2 with condition 1 leaves sheet 2, and list 1 with
    // condition 1 leaves none, which is still a successful run. An empty list means the sheets the
    // condition allows, and the unknown sheet 9 is passed over.
    const struct {
        const char* list;
        const char* cond;
        const char* calculated;  // sheets whose C1 got a value
    } cases[] = {
        {"1|2", "1", "2"}, {"", "x", "1,2,3"}, {"", "1", "2,3"}, {"1", "1", ""}, {"2|3|9", "0", "3"},
    };
    for (const auto& c : cases) {
        // Values of the previous case have to go first, or its sheets would be counted again.
        Exec(QStringLiteral("delete from FixReportData where Cell='C1'"));
        calc.SetSheetList(QString::fromUtf8(c.list));
        calc.SetSheetCond(QString::fromUtf8(c.cond));
        EXPECT_TRUE(calc.CalculateFormula()) << c.list << " " << c.cond;
        EXPECT_EQ(Rows(QStringLiteral("select SheetID from FixReportData where Cell='C1' order by SheetID")).join(QLatin1Char(',')),
                  QString::fromUtf8(c.calculated))
            << c.list << " " << c.cond;
    }
    // No sheet meets the condition and no list is given: nothing is calculated.
    SetSheets({sheet(1, "R=0")});
    Exec(QStringLiteral("delete from FixReportData where Cell='C1'"));
    calc.SetSheetList(QString());
    calc.SetSheetCond(QStringLiteral("1"));
    EXPECT_TRUE(calc.CalculateFormula());
    EXPECT_EQ(Rows(QStringLiteral("select count(*) from FixReportData where Cell='C1'")), QStringList{QStringLiteral("0")});
}

// Without a connection, the dialect of the kind the settings name.
TEST(BatchCalculationText, SubstringPlaceholderFollowsTheDatabaseKind)
{
    // The placeholder is replaced wherever it stands in small letters, here at STR1 and STR3; the
    // one in capitals stays. Kind 1 gets substring, the other kinds tested get substr.
    const QString condition = QStringLiteral("(<mid>(STR1,1,2)='01' and <MID>(STR2,1,1)='a' and <mid>(STR3,1,1)='b')");
    const struct {
        int kind;
        const char* text;
    } cases[] = {
        {0, "(substr(STR1,1,2)='01' and <MID>(STR2,1,1)='a' and substr(STR3,1,1)='b')"},
        {1, "(substring(STR1,1,2)='01' and <MID>(STR2,1,1)='a' and substring(STR3,1,1)='b')"},
        {2, "(substr(STR1,1,2)='01' and <MID>(STR2,1,1)='a' and substr(STR3,1,1)='b')"},
        {kDBTypePostgreSql, "(substr(STR1,1,2)='01' and <MID>(STR2,1,1)='a' and substr(STR3,1,1)='b')"},
    };
    // gDBType is global, so the old kind is kept and put back for the tests that follow. The
    // checks inside the loop do not leave the function when they fail, so the line that restores
    // it is reached.
    const int kind = gDBType;
    for (const auto& c : cases) {
        gDBType = c.kind;
        EXPECT_EQ(BatchCalculator::GetSubStr(condition), QString::fromUtf8(c.text)) << c.kind;
    }
    gDBType = kind;
}

TEST_F(BatchCalculation, ASecondRunStartedDuringAYieldIsRefused)
{
    Formula(1, QStringLiteral("C1"), QStringLiteral("A1"), 1);
    // Fires at the first moment the run lets the events run, as a click on the window would.
    std::optional<bool> inner;
    QStringList refusal;
    QTimer::singleShot(0, [&] {
        // A new object is refused too, so the mark for a running calculation is shared by the
        // calculators and not held in each.
        BatchCalculator other;
        inner = other.CalculateFormula();
        refusal = other.TakeFailures();
    });
    // The timer can fire only while this call processes events. inner stays empty if that does not
    // happen, and so it is checked before it is read.
    const bool outer = calc.CalculateFormula();
    ASSERT_TRUE(inner.has_value()) << "the run let no events run";
    EXPECT_TRUE(outer);
    EXPECT_FALSE(*inner);
    EXPECT_EQ(refusal, QStringList{QStringLiteral("[CalculateFormula]:5-另一次公式计算正在进行，请等它结束后再计算。")});
    EXPECT_TRUE(calc.TakeFailures().isEmpty());
    EXPECT_TRUE(messages.boxes.empty());
    EXPECT_EQ(Stored(QStringLiteral("U1"), 1, QStringLiteral("C1")), QStringLiteral("150"));
}

}  // namespace
