#include "DemoDatabase.h"
#include "appcore/Globals.h"
#include "db/SqlText.h"
#include "statistics/Statistics.h"

namespace {

// Report set 9, sheet 2 of the demo database, for the year 2007 (and 2005, 2006 where a test
// makes their tables). Units below 1101 in TBLUNIT: the reporting units 110100, 110110, 110120,
// 110130, and the summary unit 110141 over the reporting units 11014110 and 11014120.
//
// Cells: fixed B7 (number, mask 12.2), C7 (text), D7 (code of the code table UnitType); floating
// rows of base row 12: E12 (number, column 5, mask 12.2), C12 (text, column 3), G12 (number,
// column 7), H12 (number, column 8, no mask); total row 20: E20 (number, column 5).
class StatisticsTest : public DemoDatabaseTest {
protected:
    void SetUp() override
    {
        DemoDatabaseTest::SetUp();
        FillUnitsFromInventory();
        AddCell("B7", 7, 2, "N", "N", "12.2");
        AddCell("C7", 7, 3, "N", "T");
        AddCell("D7", 7, 4, "N", "C", "", "UnitType");
        AddCell("E12", 12, 5, "Y", "N", "12.2");
        AddCell("C12", 12, 3, "Y", "T");
        AddCell("G12", 12, 7, "y", "A", "10.2");
        AddCell("H12", 12, 8, "Y", "N", "");
        AddCell("E20", 20, 5, "S", "N");
        AddCell("Q1", 1, 17, "Z", "N");  // a row kind of no meaning

        Exec(QStringLiteral("INSERT INTO Y2007FixReportData(UnitID,DeptID,RSID,SheetID,Cell,DataValue,TextValue) VALUES "
                            "('110100','00',9,2,'B7',10,NULL),('110110','01',9,2,'B7',20,NULL),"
                            "('110130','00',9,2,'B7',10,NULL),('110100','00',9,2,'C7',NULL,'文本'),"
                            "('110100','00',9,2,'D7',NULL,'1'),('110110','01',9,2,'D7',NULL,'7')"));
        // 110100: E12 1, 2, 4 and NULL; C12 a, b, avg, NULL; G12 5 and -5; H12 1 and 2.
        AddRow("110100", 1, 12, 12, 12, "'a'", "1", "5", "1");
        AddRow("110100", 2, 13, 12, 0, "'b'", "2", "-5", "2");
        AddRow("110100", 3, 14, 12, 0, "'avg'", "4", "NULL", "NULL");
        AddRow("110100", 4, 15, 12, 0, "NULL", "NULL", "NULL", "NULL");
        AddRow("110110", 1, 12, 12, 12, "'e'", "5", "NULL", "NULL");
        AddRow("11014110", 1, 12, 12, 12, "'f'", "4", "NULL", "NULL");
        AddRow("110150", 1, 12, 12, 12, "'g'", "1000", "NULL", "NULL");  // not in the unit registry
        // The total row and a row of its group that is not the total.
        AddRow("110100", 10, 20, 20, 20, "NULL", "100", "NULL", "NULL");
        AddRow("110100", 11, 21, 20, 20, "NULL", "1000", "NULL", "NULL");
        stat.SSetInitUDY(QStringLiteral("110100"), QStringLiteral("00"), QStringLiteral("2007"));
    }

    static void AddCell(const char* label, int row, int col, const char* kind, const char* type, const char* mask = "",
                        const char* codeTable = "")
    {
        Exec(QStringLiteral("INSERT INTO Cell(RSID,SheetID,Cell,RowPos,ColPos,IsFloatRow,CellType,dataLen,CodeTableID) "
                            "VALUES(9,2,'%1',%2,%3,'%4','%5','%6','%7')")
                 .arg(QString::fromUtf8(label))
                 .arg(row)
                 .arg(col)
                 .arg(QString::fromUtf8(kind), QString::fromUtf8(type), QString::fromUtf8(mask), QString::fromUtf8(codeTable)));
    }
    static void AddRow(const char* unit, int index, int row, int base, int initBase, const char* str3, const char* num5,
                       const char* num7, const char* num8)
    {
        Exec(QStringLiteral("INSERT INTO Y2007FloatReportData(UnitID,DeptID,RSID,SheetID,IndexRowPos,RowPos,BaseRowPos,"
                            "InitBaseRowPos,STR3,NUM5,NUM7,NUM8) VALUES('%1','00',9,2,%2,%3,%4,%5,%6,%7,%8,%9)")
                 .arg(QString::fromUtf8(unit))
                 .arg(index)
                 .arg(row)
                 .arg(base)
                 .arg(initBase)
                 .arg(QString::fromUtf8(str3), QString::fromUtf8(num5), QString::fromUtf8(num7), QString::fromUtf8(num8)));
    }

    using Fn = bool (CStatisticsDAO::*)(QString&, const QString&);
    struct Case {
        Fn fn;
        const char* call;
        bool ok;
        const char* value;
    };
    void ExpectResults(std::initializer_list<Case> cases)
    {
        for (const Case& c : cases) {
            QString value = QStringLiteral("<before>");
            EXPECT_EQ((stat.*c.fn)(value, QString::fromUtf8(c.call)), c.ok) << c.call;
            EXPECT_EQ(value, QString::fromUtf8(c.value)) << c.call;
        }
    }

    CStatisticsDAO stat;
};

constexpr auto GValue = &CStatisticsDAO::SGValue;
constexpr auto Count = &CStatisticsDAO::SCount;
constexpr auto CountP = &CStatisticsDAO::SCountP;
constexpr auto Avg = &CStatisticsDAO::SAvg;
constexpr auto CountIF = &CStatisticsDAO::SCountIF;
constexpr auto SumIf = &CStatisticsDAO::SSumIf;
constexpr auto AvgIF = &CStatisticsDAO::SAvgIF;

TEST(StatisticsCalls, FunctionNamesAreRecognisedWithoutRegardToCaseAndBlanks)
{
    CStatisticsDAO stat;
    for (const char* yes : {"  GVALUE (x)", "GAvg", "gcountif(", "GSumIF([U])", " GCountP ", "GAVGIF(1,2)", "GCount()"})
        EXPECT_TRUE(stat.SIsFunC(QString::fromUtf8(yes))) << yes;
    for (const char* no : {"GSum(", "GValues(", "", "(GValue)", "G Value()"})
        EXPECT_FALSE(stat.SIsFunC(QString::fromUtf8(no))) << no;
}

TEST_F(StatisticsTest, FixedCellsGiveValuesCountsAndAverages)
{
    ExpectResults({
        {GValue, "GValue([U],,[Y],9,2,B7)", true, "10"},
        {GValue, "GValue(,,[Y],9,2,B7)", true, "40"},
        {GValue, "GValue(110110,[D],[Y],9,2,B7)", true, "0"},  // 110110's figure is in department 01
        {GValue, "GValue(110110,01,,9,2,B7)", true, "20"},
        {GValue, "GValue(110120,,,9,2,B7)", true, "0"},  // no row
        {GValue, "GValue([u],[d],[y], 9, 2,C7)", true, "文本"},  // blanks before numbers do not matter
        {GValue, "GValue(110120,,,9,2,C7)", true, ""},
        {GValue, "GValue(110100,,,9,2,D7)", true, "汇总单位"},  // a code gives its name
        {GValue, "GValue(110110,,,9,2,D7)", true, "7"},  // a code the code table lacks stays
        {GValue, "GValue(1'10100,,,9,2,B7)", true, "0"},  // a quote in a code is a value, no SQL
        {Count, "GCount(,,,9,2,B7)", true, "3"},
        {CountP, "GCountP(,,,9,2,B7)", true, "2"},
        {Avg, "GAvg(,,,9,2,B7)", true, "13.33"},
        {Avg, "GAvg(110120,,,9,2,B7)", false, "0"},  // nothing counted
    });
    EXPECT_TRUE(messages.boxes.empty()) << messages.Texts().join('\n').toStdString();
}

TEST_F(StatisticsTest, YearsAreTheCurrentOneRelativeOnesOrGivenOnes)
{
    for (const char* year : {"2005", "2006"}) {
        Exec(QStringLiteral("CREATE TABLE Y%1FixReportData AS SELECT * FROM Y2007FixReportData WHERE 0").arg(year));
        Exec(QStringLiteral("INSERT INTO Y%1FixReportData(UnitID,DeptID,RSID,SheetID,Cell,DataValue) "
                            "VALUES('110100','00',9,2,'B7',%1)")
                 .arg(year));
    }
    ExpectResults({
        {GValue, "GValue([U],,1,9,2,B7)", true, "10"},
        {GValue, "GValue([U],,0,9,2,B7)", true, "2006"},
        {GValue, "GValue([U],,-1,9,2,B7)", true, "2005"},
        {GValue, "GValue([U],,2006,9,2,B7)", true, "2006"},
        {GValue, "GValue([U],,,9,2,B7)", true, "10"},
        {GValue, "GValue([U],,[y],9,2,B7)", true, "10"},
    });
    stat.SSetInitUDY(QStringLiteral("110100"), QString(), QStringLiteral("Y2006"));
    ExpectResults({{GValue, "GValue([U],,[Y],9,2,B7)", true, "2006"}});
    EXPECT_TRUE(messages.boxes.empty());

    // Years that are no digits never reach SQL.
    stat.SSetInitUDY(QStringLiteral("110100"), QString(), QStringLiteral("2007"));
    for (const char* call : {"GValue([U],,20a7,9,2,B7)", "GValue([U],,Y2006,9,2,B7)", "GValue([U],,x,9,2,B7)"}) {
        QString value;
        EXPECT_FALSE(stat.SGValue(value, QString::fromUtf8(call))) << call;
        const QStringList failures = stat.TakeFailures();
        ASSERT_EQ(failures.size(), 1) << call;
        EXPECT_TRUE(failures[0].startsWith("[SGValue]:13-")) << failures[0].toStdString();
    }
    EXPECT_TRUE(messages.boxes.empty());
}

TEST_F(StatisticsTest, FloatingRowsOfAReportingUnitAndTotalRows)
{
    ExpectResults({
        {GValue, "GValue([U],,,9,2,E12)", true, "7"},
        {GValue, "GValue(110110,,,9,2,E12)", true, "5"},  // a reporting unit filters on the argument
        {GValue, "GValue([U],,,9,2,C12)", true, ""},  // the last row's text, NULL here
        {GValue, "GValue(110110,,,9,2,C12)", true, "e"},
        {Count, "GCount([U],,,9,2,E12)", true, "3"},
        {CountP, "GCountP([U],,,9,2,G12)", true, "3"},  // 5, -5 and NULL
        {Avg, "GAvg([U],,,9,2,E12)", true, "2.33"},
        {Avg, "GAvg([U],,,9,2,G12)", true, "0.00"},  // an average of 0 is an average
        {Avg, "GAvg([U],,,9,2,H12)", true, "1.5"},
        {GValue, "GValue([U],,,9,2,E20)", true, "100"},  // only the total row itself
        {Count, "GCount([U],,,9,2,E20)", true, "1"},
    });
    EXPECT_TRUE(messages.boxes.empty()) << messages.Texts().join('\n').toStdString();
}

TEST_F(StatisticsTest, FloatingRowsOfASummaryUnitCoverTheReportingUnitsBelowIt)
{
    stat.SSetInitUDY(QStringLiteral("1101"), QString(), QStringLiteral("2007"));
    ExpectResults({
        {GValue, "GValue(999,,,9,2,E12)", true, "16"},  // whatever the unit argument says
        {Count, "GCount([U],,,9,2,E12)", true, "5"},
    });
    stat.SSetInitUDY(QStringLiteral("110141"), QString(), QStringLiteral("2007"));
    ExpectResults({{GValue, "GValue([U],,,9,2,E12)", true, "4"}});

    // A summary unit with no reporting unit below matches no row.
    Exec(QStringLiteral("INSERT INTO TBLUNIT(UNITID,UNITNAME,UNITTYPE,GRADE,FATHERID) VALUES('S9','空汇总','1',1,'1101')"));
    stat.SSetInitUDY(QStringLiteral("S9"), QString(), QStringLiteral("2007"));
    ExpectResults({{GValue, "GValue([U],,,9,2,E12)", true, "0"}, {Count, "GCount(,,,9,2,E12)", true, "0"}});
    EXPECT_TRUE(messages.boxes.empty()) << messages.Texts().join('\n').toStdString();

    // A cycle in the parent links ends the walk; every reporting unit counts once.
    Exec(QStringLiteral("UPDATE TBLUNIT SET FATHERID='110141' WHERE UNITID='1101'"));
    stat.SSetInitUDY(QStringLiteral("110141"), QString(), QStringLiteral("2007"));
    ExpectResults({{GValue, "GValue([U],,,9,2,E12)", true, "16"}});

    // Without a current unit, or with one the registry lacks, there is no scope: no result.
    for (const char* unit : {"", "999"}) {
        messages.Clear();
        stat.SSetInitUDY(QString::fromUtf8(unit), QString(), QStringLiteral("2007"));
        ExpectResults({{GValue, "GValue(110100,,,9,2,E12)", false, ""}});
        EXPECT_EQ(messages.Texts(), QStringList({"取单位信息出错"}));
    }
}

TEST_F(StatisticsTest, ConditionsOnCellsOrOnColumnsRestrictTheRows)
{
    ExpectResults({
        {CountIF, "GCountIF([U],,,9,2,E12,Num5>=2)", true, "2"},
        {SumIf, "GSumIF([U],,,9,2,E12,Num5>1)", true, "6"},
        {AvgIF, "GAvgIF([U],,,9,2,E12,Num5>1)", true, "3.00"},
        {CountIF, "GCountIF([U],,,9,2,E12,C12='a')", true, "1"},  // Str3='a'
        {SumIf, "GSumIF([U],,,9,2,E12,E12=4=2)", true, "4"},  // the own cell; text after a second "=" ignored
        {SumIf, "GSumIF([U],,,9,2,E12, Num5 = 2 OR Num5 = 4 )", true, "6"},  // the OR stays within the unit's rows
        {CountIF, "GCountIF([U],,,9,2,E12,Num5>100)", true, "0"},
        {SumIf, "GSumIF([U],,,9,2,E12,Num5>100)", true, "0"},
        {SumIf, "GSumIF([U],,,9,2,C12,Num5>100)", true, ""},  // a text cell: no row, no text
        {SumIf, "GSumIF([U],,,9,2,C12,Num5>=2)", true, "avg"},
        {SumIf, "GSumIF([U],,,9,2,D7,RSID=9)", true, "1"},  // never a code's name
        {AvgIF, "GAvgIF([U],,,9,2,E12,Str3='avg')", true, "4.00"},  // the condition is not rewritten
        {AvgIF, "GAvgIF([U],,,9,2,G12,Num7 IS NOT NULL)", true, "0.00"},
        {AvgIF, "GAvgIF([U],,,9,2,E12,Num5>100)", false, "0"},
        {CountIF, "GCountIF([U],,,9,2,E12,Z99=1)", false, ""},  // no such cell: quietly nothing
        {CountIF, "GCountIF([U],,,9,2,E12,RowPos>10)", false, ""},  // taken for a cell label
        {CountIF, "GCountIF([U],,,9,2,E12, C12='a')", false, ""},  // the blank belongs to the label
    });
    EXPECT_TRUE(messages.boxes.empty()) << messages.Texts().join('\n').toStdString();
    ASSERT_NE(stat.SCell, nullptr);
    EXPECT_EQ(stat.SCell->cell(), "E12");  // the statistics cell, not the condition's
}

TEST_F(StatisticsTest, ConditionsThatAreNoConditionsAreRefused)
{
    struct Refused {
        const char* call;
        const char* tag;
    } cases[] = {
        {"GCountIF([U],,,9,2,E12,Num5>0 OR 1=1; DROP TABLE Cell)", "[SCountIF]:5-"},
        {"GCountIF([U],,,9,2,E12,Num5>0 -- comment)", "[SCountIF]:5-"},
        {"GSumIF([U],,,9,2,E12,Num5 > (SELECT max(x)", "[SSumIf]:5-"},
        {"GAvgIF([U],,,9,2,E12,UnitID IN (SELECT UnitID FROM OPERATOR)", "[SAvgIF]:5-"},
        {"GCountIF([U],,,9,2,E12,C12=1 OR 1=1)", "[SCountIF]:5-"},  // a cell's value is one literal
        {"GCountIF([U],,,9,2,E12,)", "[SCountIF]:9-"},
        {"GCountIF([U],,,9,2,E12,E12)", "[SCountIF]:9-"},  // a label without a value
        {"GCountIF([U],,,9,2,E12)", "[SCountIF]:9-"},
    };
    for (const Refused& c : cases) {
        QString value;
        const QString call = QString::fromUtf8(c.call);
        const bool ok = call.startsWith("GSum") ? stat.SSumIf(value, call)
                        : call.startsWith("GAvg") ? stat.SAvgIF(value, call)
                                                  : stat.SCountIF(value, call);
        EXPECT_FALSE(ok) << c.call;
        const QStringList failures = stat.TakeFailures();
        ASSERT_EQ(failures.size(), 1) << c.call;
        EXPECT_TRUE(failures[0].startsWith(QString::fromUtf8(c.tag))) << failures[0].toStdString();
    }
    EXPECT_TRUE(messages.boxes.empty());
    EXPECT_EQ(Rows(QStringLiteral("SELECT count(*) FROM Cell WHERE RSID=9")), QStringList({"9"}));
}

TEST_F(StatisticsTest, BadCallsAndMissingCellsFail)
{
    struct Bad {
        const char* call;
        const char* error;  // nullptr: fails without words
    } cases[] = {
        {"GValue([U],,,9,2)", "[SGValue]:9-"},
        {"GValue", "[SGValue]:5-"},
        {"GValue([U],,,9,2,B7", "[SGValue]:5-"},
        {"GValue)[U],,,9,2,B7(", "[SGValue]:5-"},
        {"GValue([U],,,x,2,B7)", "[SGValue]:13-"},
        {"GValue([U],,,9,2,Q1)", "[SGValue]:5-"},  // a row kind of no meaning
        {"GValue([U],,,9,2,Z9)", nullptr},
    };
    stat.SCell.reset();
    for (const Bad& c : cases) {
        QString value = QStringLiteral("<before>");
        EXPECT_FALSE(stat.SGValue(value, QString::fromUtf8(c.call))) << c.call;
        const QStringList failures = stat.TakeFailures();
        if (!c.error) {
            EXPECT_TRUE(failures.empty());
            EXPECT_EQ(value, "");
            continue;
        }
        ASSERT_EQ(failures.size(), 1) << c.call;
        EXPECT_TRUE(failures[0].startsWith(QString::fromUtf8(c.error))) << failures[0].toStdString();
    }
    EXPECT_TRUE(messages.boxes.empty());
    ASSERT_NE(stat.SCell, nullptr);
    EXPECT_EQ(stat.SCell->cell(), "Q1");  // the last cell found, although its call failed

    // A statement the database refuses (the year's table is missing) is reported by the gateway.
    messages.Clear();
    QString value;
    EXPECT_FALSE(stat.SGValue(value, QStringLiteral("GValue([U],,2004,9,2,B7)")));
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_TRUE(messages.Last().text.startsWith("[ExecQuery]:")) << messages.Last().text.toStdString();
    EXPECT_EQ(stat.SCell->cell(), "B7");

    std::shared_ptr<CCell> kept = stat.SCell;
    EXPECT_FALSE(stat.SGetCellValue(kept, 9, 2, QStringLiteral("Z9")));
    EXPECT_EQ(kept, stat.SCell);
    ASSERT_TRUE(stat.SGetCellValue(kept, 9, 2, QStringLiteral("E12")));
    EXPECT_NE(kept, stat.SCell);
    EXPECT_EQ(kept->ColPos(), 5);
}

TEST_F(StatisticsTest, AFailureMetByEveryCellOfARunIsHandedBackOnce)
{
    // A report whose cells all name a year that is no digits: one failure, not one per cell.
    stat.SSetInitUDY(QStringLiteral("110100"), QString(), QStringLiteral("2007"));
    for (int cell = 0; cell < 3; ++cell) {
        QString value;
        EXPECT_FALSE(stat.SGValue(value, QStringLiteral("GValue([U],,20a7,9,2,B7)")));
    }
    QString value;
    EXPECT_FALSE(stat.SCountIF(value, QStringLiteral("GCountIF([U],,,9,2,E12)")));
    const QStringList failures = stat.TakeFailures();
    ASSERT_EQ(failures.size(), 2) << failures.join('\n').toStdString();
    EXPECT_TRUE(failures[0].startsWith("[SGValue]:13-"));
    EXPECT_TRUE(failures[1].startsWith("[SCountIF]:9-"));
    EXPECT_TRUE(stat.TakeFailures().isEmpty());
    EXPECT_TRUE(messages.boxes.empty());
}

}  // namespace
