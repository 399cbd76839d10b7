/*
 * Tests the pass that compares a unit's declared amounts in TBLASDE with the cells of its
 * inventory summary in Y2007FixReportData. A test fills the two tables through Declare and
 * Summary, starts the pass with Run, then reads the findings with Listed and the unit's stored
 * result with Flags. Kind 0 is paired with summary report 3 and sets the left flag; kind 1 is
 * paired with report 4 and sets the right one. Progress goes to a meter that records its values,
 * which one test also uses to break a run halfway.
 */
#include "../support/AuditPassFixture.h"
#include "appcore/Globals.h"
#include "audit/InventoryComparison.h"
#include "platform/RuntimeError.h"

namespace {

const QString kAdmin = QStringLiteral("行政单位资产核实申报表");
const QString kInst = QStringLiteral("事业单位资产核实申报表");

class InventoryComparisonTest : public AuditPassTest {
protected:
    void SetUp() override
    {
        AuditPassTest::SetUp();
        // Only the cells a test inserts itself may count, so the summary table starts empty.
        Exec(QStringLiteral("delete from Y2007FixReportData"));
        // This start value is recorded too, which is why the meter's list begins with 1 before the
        // first unit's step.
        meter.SetValue(1);
    }
    // amounts: book value, increase, decrease; "NULL" allowed.
    static void Declare(const QString& unit, int kind, const QString& item, const QString& amounts)
    {
        // The amounts text goes in as SQL, so it must hold exactly three comma-separated values.
        Exec(QStringLiteral("insert into TBLASDE (UNITID, RPTTYPE, PJPOS, BOOKVALUE, CHKINCREASE, CHKREDUCE) values ('%1', %2, "
                            "'%3', %4)")
                 .arg(unit)
                 .arg(kind)
                 .arg(item, amounts));
    }
    static void Summary(const QString& unit, int rsid, int row, int col, double value, const QString& dept = QStringLiteral("00"))
    {
        // Row and column are each used twice, in the cell name and in the position fields: row 8,
        // column 3 gives R8C3. Seventeen digits keep the double exact, since the comparison has no
        // tolerance.
        Exec(QStringLiteral("insert into Y2007FixReportData (UnitID, DeptID, RSID, SheetID, Cell, DataValue, RowPos, ColPos) "
                            "values ('%1', '%2', %3, 1, 'R%4C%5', %6, %4, %5)")
                 .arg(unit, dept)
                 .arg(rsid)
                 .arg(row)
                 .arg(col)
                 .arg(value, 0, 'g', 17));
    }
    bool Run(qint16 kind, const SubUnitArray& units, ProgressMeter& progress)
    {
        // Each run gets a new pass object, so nothing carries over from an earlier run in the same
        // test.
        return RunPass(std::make_shared<InventoryComparisonPass>(), kind, units, progress);
    }
    bool Run(qint16 kind, const SubUnitArray& units) { return Run(kind, units, meter); }
    static QString Finding(const QString& unit, const QString& table, const QString& item, const QString& col,
                           const QString& message)
    {
        // The parts stand in the order in which Listed gives a finding, so the two can be compared
        // as plain strings.
        return QStringList{unit, table, item, col, message, QStringLiteral("与清查汇总表审核")}.join("|");
    }

    // Drops one of the two source tables and expects one finding per unit, with no item or column,
    // and a failed flag for both units. A failed read must not pass for a unit without data, which
    // would be flagged 1.
    void ExpectUnreadable(const QString& table, const QString& message)
    {
        Exec(QStringLiteral("drop table ") + table);
        EXPECT_FALSE(Run(0, {{QStringLiteral("110110"), QStringLiteral("甲")}, {QStringLiteral("110120"), QStringLiteral("乙")}}));
        EXPECT_EQ(Listed(), (QStringList{Finding("甲", kAdmin, "", "", message), Finding("乙", kAdmin, "", "", message), QString()}));
        EXPECT_EQ(Flags(QStringLiteral("110110")), QStringLiteral("0|<null>"));
        EXPECT_EQ(Flags(QStringLiteral("110120")), QStringLiteral("0|<null>"));
    }
};

}  // namespace

TEST_F(InventoryComparisonTest, EachNamedAmountMustEqualItsSummaryCellExactly)
{
    const QString u = QStringLiteral("110110");
    // Items 2 to 4 lie in rows 8 to 10, six below their number. Book value, increase and decrease
    // are columns 3, 4 and 5, and a finding names them as 1, 2 and 3.
    Declare(u, 0, "2", "1200.5, 0, 0");     // cash: row 8
    Summary(u, 3, 8, 3, 1200);
    Declare(u, 0, "3", "0, 0, 0");          // a cell of another department is not the unit's
    Summary(u, 3, 9, 3, 99, QStringLiteral("01"));
    Declare(u, 0, "4", "0, 0, NULL");       // no value is 0
    Summary(u, 3, 10, 5, 7);
    // No summary cell exists for this item, so it is compared with 0, and even a thousandth is a
    // difference.
    Declare(u, 0, "5", "0.001, 0, 0");
    Declare(u, 0, "13", "9, 9, 9");         // unnamed items are never compared
    Declare(u, 0, "16", "5, 0, 0");         // right half: row 7, column 10
    Declare(u, 0, "x", "5, 5, 5");          // not an item number
    Declare(u, 1, "2", "8, 8, 8");          // the other kind
    const SubUnitArray units{{u, QStringLiteral("甲")}, {QStringLiteral("110120"), QStringLiteral("乙")}};

    // The second unit has neither a declaration nor a summary. It adds no finding and passes, but
    // the run fails because of the first.
    EXPECT_FALSE(Run(0, units));

    // In the order of the stored item texts.
    EXPECT_EQ(Listed(), (QStringList{
                            Finding("甲", kAdmin, "16", "10", "核实申报表负债合计账面数(5)应等于清查汇总表负债合计账面数(0)"),
                            Finding("甲", kAdmin, "2", "1", "核实申报表现金账面数(1200.5)应等于清查汇总表现金账面数(1200)"),
                            Finding("甲", kAdmin, "4", "3",
                                    "核实申报表外币存款清查变动减少数(0)应等于清查汇总表外币存款清查变动减少数(7)"),
                            Finding("甲", kAdmin, "5", "1", "核实申报表有价证券账面数(0.001)应等于清查汇总表有价证券账面数(0)"),
                            QString()}));
    EXPECT_EQ(Flags(u), QStringLiteral("0|<null>"));
    EXPECT_EQ(Flags(QStringLiteral("110120")), QStringLiteral("1|<null>"));
    // The start value, then one step for each of the two units.
    EXPECT_EQ(meter.values, (std::vector<int>{1, 2, 3}));
}

// The comparison as the local file and a real server answer it.
class InventoryComparisonOnEveryKind : public InventoryComparisonTest, public ::testing::WithParamInterface<int> {
protected:
    int Kind() const override { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(Kinds, InventoryComparisonOnEveryKind, ::testing::Values(0, kDBTypePostgreSql), DatabaseKindName);

// Covers the four combinations: both sides present and equal, declaration only, summary only, and
// neither. Only the two one-sided units fail, each with a single finding that has no item or
// column.
TEST_P(InventoryComparisonOnEveryKind, DataOnOneSideOnlyIsAFindingWhetherOrNotDetailRowsExist)
{
    Declare(QStringLiteral("110110"), 1, "29", "0, 0, 4");  // right half: row 7, column 12
    Summary(QStringLiteral("110110"), 4, 7, 12, 4);
    Declare(QStringLiteral("110120"), 1, "1", "1, 0, 0");
    Summary(QStringLiteral("110130"), 4, 7, 3, 1);
    const SubUnitArray units{{QStringLiteral("110110"), QStringLiteral("甲")},
                             {QString(), QString()},
                             {QStringLiteral("110120"), QStringLiteral("乙")},
                             {QStringLiteral("110130"), QStringLiteral("丙")},
                             {QStringLiteral("110100"), QStringLiteral("丁")}};
    // With its declaration rows gone and no summary cells, this unit has nothing on either side
    // and must pass.
    Exec(QStringLiteral("delete from TBLASDE where UNITID = '110100'"));

    EXPECT_FALSE(Run(1, units));

    EXPECT_EQ(Listed(), (QStringList{Finding("乙", kInst, "", "", "Lumbrix系统汇总表数据未录入"),
                                     Finding("丙", kInst, "", "", "Quorvel系统数据未录入"), QString()}));
    EXPECT_EQ(Flags(QStringLiteral("110110")), QStringLiteral("<null>|1"));
    EXPECT_EQ(Flags(QStringLiteral("110120")), QStringLiteral("<null>|0"));
    EXPECT_EQ(Flags(QStringLiteral("110130")), QStringLiteral("<null>|0"));
    EXPECT_EQ(Flags(QStringLiteral("110100")), QStringLiteral("<null>|1"));
}

TEST_F(InventoryComparisonTest, ADeclarationThatCannotBeReadFailsEachUnitWithAFinding)
{
    ExpectUnreadable(QStringLiteral("TBLASDE"), kDeclarationUnreadable);
}

TEST_F(InventoryComparisonTest, ASummaryThatCannotBeReadFailsEachUnitWithAFinding)
{
    ExpectUnreadable(QStringLiteral("Y2007FixReportData"), kInventoryUnreadable);
}

TEST_F(InventoryComparisonTest, NothingFoundLeavesTheSheetAlone)
{
    // Item 2 and its cell in row 8 both hold 3, so there is no finding to write.
    Declare(QStringLiteral("110110"), 0, "2", "3, 0, 0");
    Summary(QStringLiteral("110110"), 3, 8, 3, 3);
    result.SetCellString(1, 2, 0, QStringLiteral("before"));
    EXPECT_TRUE(Run(0, {{QStringLiteral("110110"), QStringLiteral("甲")}}));
    EXPECT_EQ(result.GetRows(0), 3);
    EXPECT_EQ(Flags(QStringLiteral("110110")), QStringLiteral("1|<null>"));
}

namespace {
// A bar that fails on its second step.
class FailingMeter : public RecordingMeter {
public:
    void SetValue(int value) override
    {
        // The test's own SetValue(1) is the first recorded value and the first unit's step the
        // second, so the step of the second unit throws.
        if (values.size() == 2) throw RuntimeError(kErrInvalidCall, QStringLiteral("broken"));
        RecordingMeter::SetValue(value);
    }
};
}  // namespace

// The units after the error were not compared: one that passed an earlier run is no longer shown
// as passed.
TEST_F(InventoryComparisonTest, FindingsMadeBeforeARunTimeErrorAreStillWrittenAndTheUnitsLeftAreNotAudited)
{
    Declare(QStringLiteral("110110"), 0, "1", "1, 0, 0");
    // Gives the third unit a pass from before, so that the null flag expected at the end proves
    // the run took it back.
    Exec(QStringLiteral("update TBLUNIT set XCHECKFLAG=1 where UNITID='110130'"));
    FailingMeter failing;
    failing.SetRange(1, 100);
    failing.SetValue(1);
    const SubUnitArray units{{QStringLiteral("110110"), QStringLiteral("甲")}, {QStringLiteral("110120"), QStringLiteral("乙")},
                             {QStringLiteral("110130"), QStringLiteral("丙")}};
    EXPECT_FALSE(Run(0, units, failing));
    EXPECT_EQ(Listed(), (QStringList{Finding("甲", kAdmin, "", "", "Lumbrix系统汇总表数据未录入"), QString()}));
    EXPECT_EQ(Flags(QStringLiteral("110110")), QStringLiteral("0|<null>"));
    // The second unit's flag was stored before its progress step threw, so its result stands.
    EXPECT_EQ(Flags(QStringLiteral("110120")), QStringLiteral("1|<null>"));
    EXPECT_EQ(Flags(QStringLiteral("110130")), QStringLiteral("<null>|<null>"));
    // Logged, and its words handed back for the window to tell.
    EXPECT_TRUE(messages.boxes.empty());
    // The error comes back as the routine's name in brackets, the error code and the text, with no
    // message box shown.
    EXPECT_EQ(trapped, QStringList{QStringLiteral("[CheckXZQC]:%1-broken").arg(kErrInvalidCall)});
}

// A summary cell is read as the fetch into the declaration reads it: a text that is no figure is
// no 0 and no other number but a difference, named as it is stored.
TEST_F(InventoryComparisonTest, ASummaryCellThatIsNoFigureIsNamedAsStored)
{
    const QString u = QStringLiteral("110110");
    Declare(u, 0, "2", "1.5, 0, 0");  // cash: row 8
    // Summary takes a double and cannot store such a text, so the cell is inserted directly.
    // Reading the comma as a decimal point would give 1.5 and hide the difference.
    Exec(QStringLiteral(
        "insert into Y2007FixReportData (UnitID, DeptID, RSID, SheetID, Cell, DataValue, RowPos, ColPos) "
        "values ('110110', '00', 3, 1, 'R8C3', '1,5', 8, 3)"));
    // The declared 0 is deliberate: if abc were read as 0 the two would agree and no finding would
    // appear.
    Declare(u, 0, "3", "0, 0, 0");
    Exec(QStringLiteral(
        "insert into Y2007FixReportData (UnitID, DeptID, RSID, SheetID, Cell, DataValue, RowPos, ColPos) "
        "values ('110110', '00', 3, 1, 'R9C4', 'abc', 9, 4)"));
    EXPECT_FALSE(Run(0, {{u, QStringLiteral("甲")}}));
    EXPECT_EQ(Listed(),
              (QStringList{Finding("甲", kAdmin, "2", "1", "核实申报表现金账面数(1.5)应等于清查汇总表现金账面数(1,5)"),
                           Finding("甲", kAdmin, "3", "2",
                                   "核实申报表银行存款清查变动增加数(0)应等于清查汇总表银行存款清查变动增加数(abc)"),
                           QString()}));
    EXPECT_EQ(Flags(u), QStringLiteral("0|<null>"));
}

TEST(BuildEqualMsgTest, ValuesArePlainDecimalText)
{
    EXPECT_EQ(BuildEqualMsg("A", "B", 1200.5, 1200), QStringLiteral("A(1200.5)应等于B(1200)"));
    // 0.1 + 0.2 is 0.30000000000000004 as a double, yet the text must read 0.3.
    EXPECT_EQ(BuildEqualMsg("A", "B", 0.1 + 0.2, 12345678901234.5), QStringLiteral("A(0.3)应等于B(12345678901234.5)"));
    // Both values would turn to exponent form in a short general format, for example 1.5e-05.
    EXPECT_EQ(BuildEqualMsg("A", "B", 1e15, 0.000015), QStringLiteral("A(1000000000000000)应等于B(0.000015)"));
}
