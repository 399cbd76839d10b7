/*
 * Runs batch formulas over a small tree of units held in the database and reads the stored results
 * back with SQL. The fixture seeds units, cell definitions and figures, and hooks a status object
 * to two text lists and a recording meter. One call computes the reporting units and a second adds
 * the results up into the summary units, so the second depends on what the first has stored.
 * Failures are collected in the calculator and taken from it after a run, while the message boxes
 * stay empty.
 */
#include "../framework/FrameworkFixture.h"
#include "../support/RecordingMeter.h"
#include "framework/FrameworkGlobals.h"
#include "framework/ReportSets.h"
#include "formula/BatchCalculator.h"

#include <gtest/gtest.h>

namespace {

// Summary unit S (level 1) over the reporting units U1 and U2 and the summary unit S2 (level 2),
// which holds the reporting unit U3; every unit has a data status for report set 1. Sheet 1 has
// the fixed cells A1:A3; sheet 3 a floating row group of template row 5 and a row 9 per unit.
class RunsOverUnits : public FrameworkTest {
protected:
    void SetUp() override
    {
        FrameworkTest::SetUp();
        auto set = std::make_shared<CReportSet>();
        set->SetRsid(3);  // report sets 1 and 3 read the data status of report set 1
        SetCurReportSet(set);
        for (const char* u : {"'S','Sum','1',1,null", "'S2','Sum 2','1',2,'S'", "'U1','One','0',2,'S'", "'U2','Two','0',2,'S'",
                              "'U3','Three','0',3,'S2'"})
            Exec(QStringLiteral("insert into Unit(UnitID,UnitName,UnitType,CGrade,FatherID) values(%1)").arg(QLatin1String(u)));
        for (const char* u : {"S", "S2", "U1", "U2", "U3"}) {
            Exec(QStringLiteral("insert into DataStatus(UnitID,DeptID,RSID) values('%1','00',1)").arg(QLatin1String(u)));
            Exec(QStringLiteral("insert into FloatReportData(UnitID,DeptID,RSID,SheetID,IndexRowPos,BaseRowPos) "
                                "values('%1','00',1,3,9,9)").arg(QLatin1String(u)));
        }
        for (const char* c : {"1,1,'A1',1,1,'N'", "1,1,'A2',2,1,'N'", "1,1,'A3',3,1,'N'", "1,3,'C5',5,3,'Y'", "1,3,'D5',5,4,'Y'"})
            Exec(QStringLiteral("insert into Cell(RSID,SheetID,Cell,RowPos,ColPos,IsFloatRow) values(%1)").arg(QLatin1String(c)));
        const struct {
            const char* unit;
            double a1, a2, a3;
        } data[] = {{"U1", 150, 20, 5}, {"U2", 1, 2, 3}, {"U3", 10, 0, 0}};
        // The row counter gives both the cell name and the row position, as the marker %2 occurs
        // twice in the statement: the second value of U1 becomes A2 in row 2 with 20.
        for (const auto& d : data) {
            int row = 0;
            for (double v : {d.a1, d.a2, d.a3}) {
                ++row;
                Exec(QStringLiteral("insert into FixReportData(UnitID,DeptID,RSID,SheetID,Cell,DataValue,RowPos,ColPos) "
                                    "values('%1','00',1,1,'A%2',%3,%2,1)")
                         .arg(QLatin1String(d.unit))
                         .arg(row)
                         .arg(v));
            }
        }
        // These rows feed SumIf(C5=100,D5), where C is NUM3 and D is NUM4. U1 has two matching
        // rows, 10 and 20, U2 has one with 4, and U3 has none.
        Exec(QStringLiteral("insert into FloatReportData(UnitID,DeptID,RSID,SheetID,IndexRowPos,BaseRowPos,NUM3,NUM4) "
                            "values('U1','00',1,3,5,5,100,10),('U1','00',1,3,6,5,100,20),('U2','00',1,3,5,5,100,4)"));
        // The callbacks and the meter pointer refer to members of this fixture, so the status
        // object must not be used beyond its lifetime.
        status.first = [this](const QString& t) { first << t; };
        status.second = [this](const QString& t) { second << t; };
        status.meter = &meter;
    }

    // Joining the rows makes a missing record an empty string and a duplicate record visible as
    // two values with a comma, so one comparison checks both the value and that it was stored
    // once.
    static QString Cell(const char* unit, const char* cell)
    {
        return Rows(QStringLiteral("select DataValue from FixReportData where UnitID='%1' and Cell='%2'")
                        .arg(QLatin1String(unit), QLatin1String(cell)))
            .join(QLatin1Char(','));
    }
    // Reads NUM4 because the formula's target is D9 and D is the fourth column.
    static QString Row9(const char* unit)
    {
        return Rows(QStringLiteral("select NUM4 from FloatReportData where UnitID='%1' and IndexRowPos=9").arg(QLatin1String(unit)))
            .join(QLatin1Char(','));
    }

    // Each entry has seven fields parted by bars, with the sheet second, the target cell fifth and
    // the formula last. The third entry has blanks around it, which must not matter. The last has
    // a blank formula, which stores nothing and does not fail the run.
    const QStringList entries = {QStringLiteral("1|1|G|x|C1|x|Sum(A1:A3)"), QStringLiteral("1|1|G|x|C2|x|A1*2+A2"),
                                 QStringLiteral(" 1|3|F|x|D9|x|SumIf(C5=100,D5) "), QStringLiteral("1|1|G|x|C3|x| ")};
    FormulaRunStatus status;
    RecordingMeter meter;
    QStringList first, second;
    BatchCalculator calc;
};

TEST_F(RunsOverUnits, ReportingUnitsAreComputedAndSummaryUnitsAddUpTheirChildren)
{
    ASSERT_TRUE(calc.ExplainSpecifyFormual(entries, status));
    // For U1, C1 is 150+20+5 = 175, C2 is 150*2+20 = 320 and D9 is 10+20 = 30. U3 has no row in
    // the floating group, so its sum is stored as 0.
    const struct {
        const char* unit;
        const char *c1, *c2, *d9;
    } computed[] = {{"U1", "175", "320", "30"}, {"U2", "6", "4", "4"}, {"U3", "10", "20", "0"}};
    for (const auto& u : computed) {
        EXPECT_EQ(Cell(u.unit, "C1"), QLatin1String(u.c1)) << u.unit;
        EXPECT_EQ(Cell(u.unit, "C2"), QLatin1String(u.c2)) << u.unit;
        EXPECT_EQ(Row9(u.unit), QLatin1String(u.d9)) << u.unit;
    }
    // The first pass leaves summary units alone, and the blank formula leaves no record for C3.
    EXPECT_EQ(Cell("S", "C1"), QString());
    EXPECT_EQ(Cell("U1", "C3"), QString());
    EXPECT_TRUE(first.contains(QStringLiteral("正在计算单位: One")));
    // A finished run clears its progress text and sets the meter back to 0.
    EXPECT_EQ(first.last(), QString());
    EXPECT_EQ(meter.Value(), 0);
    EXPECT_EQ(meter.values.size(), 4u);

    // This pass does not evaluate the formulas on the summary units' own cells; it adds up what
    // the children have stored, so it has to come after the pass above.
    ASSERT_TRUE(calc.ExplainSpecifyFormualC(entries, status));
    // S2 (deeper) first, so S adds S2's roll-up to U1 and U2.
    EXPECT_EQ(Cell("S2", "C1"), QStringLiteral("10"));
    EXPECT_EQ(Cell("S2", "C2"), QStringLiteral("20"));
    // 175 from U1, 6 from U2 and 10 from S2 make 191. In the same way C2 is 320+4+20 = 344 and row
    // 9 is 30+4+0 = 34.
    EXPECT_EQ(Cell("S", "C1"), QStringLiteral("191"));
    EXPECT_EQ(Cell("S", "C2"), QStringLiteral("344"));
    EXPECT_EQ(Row9("S2"), QStringLiteral("0"));
    EXPECT_EQ(Row9("S"), QStringLiteral("34"));
    EXPECT_EQ(Cell("S", "C3"), QString());
    EXPECT_EQ(first.mid(first.size() - 3),
              (QStringList{QStringLiteral("正在计算汇总单位: Sum 2"), QStringLiteral("正在计算汇总单位: Sum"), QStringLiteral("计算完成!")}));
    EXPECT_EQ(second.last(), QString());
    EXPECT_EQ(meter.Value(), 0);
    EXPECT_TRUE(messages.boxes.empty());
}

TEST_F(RunsOverUnits, AMalformedEntryStopsTheRunBeforeAnythingIsStored)
{
    // The three entries have too few fields, a first field that is not a number, and a cell name
    // without a row. A good entry stands before each of them, so the empty C1 below shows that all
    // entries are checked before the first is computed.
    for (const char* bad : {"1|1|G|x|C1", "x|1|G|x|C1|x|A1", "1|1|G|x|C|x|A1"}) {
        EXPECT_FALSE(calc.ExplainSpecifyFormual(QStringList{entries[0], QString::fromUtf8(bad)}, status)) << bad;
        // Taking the failures also empties the list, so each round finds just its own.
        const QStringList failures = calc.TakeFailures();
        ASSERT_EQ(failures.size(), 1) << bad;
        EXPECT_TRUE(failures[0].startsWith(QStringLiteral("[ExplainSpecifyFormual]:"))) << bad;
        EXPECT_EQ(Cell("U1", "C1"), QString()) << bad;
    }
    EXPECT_TRUE(messages.boxes.empty());
}

TEST_F(RunsOverUnits, AFailingFormulaKeepsTheUnitsValueAndTheRunGoesOn)
{
    // U1 starts with an old value in C2. The result has to replace it: a second record would read
    // back as two joined values.
    Exec(QStringLiteral("insert into FixReportData(UnitID,DeptID,RSID,SheetID,Cell,DataValue) values('U1','00',1,1,'C2',99)"));
    // U3's A2 and A3 are 0, so only U3's division fails.
    EXPECT_FALSE(calc.ExplainSpecifyFormual({QStringLiteral("1|1|G|x|C2|x|A1/(A2+A3)")}, status));
    // U1 gives 150/(20+5) = 6 and U2 gives 1/(2+3) = 0.2. U3 divides 10 by 0, so no record is made
    // for it, and the units already computed keep their results although the run returns false.
    EXPECT_EQ(Cell("U1", "C2"), QStringLiteral("6"));
    EXPECT_EQ(Cell("U2", "C2"), QStringLiteral("0.2"));
    EXPECT_EQ(Cell("U3", "C2"), QString());
    EXPECT_EQ(calc.TakeFailures(), QStringList{QStringLiteral("[ExplainBasicFormula]:11-除数为零")});
    EXPECT_TRUE(messages.boxes.empty());
}

TEST_F(RunsOverUnits, AFailureMetAtEveryUnitIsHandedBackOnceForTheRun)
{
    // No unit has a definition of Z99, and a second entry fails the same way at every unit too.
    EXPECT_FALSE(calc.ExplainSpecifyFormual({QStringLiteral("1|1|G|x|C2|x|Z99+1"), QStringLiteral("1|1|G|x|C3|x|A1/0")},
                                            status));
    // Two entries failing at three units make six failures; equal texts are kept once, which
    // leaves two, in the order of the entries.
    const QStringList failures = calc.TakeFailures();
    ASSERT_EQ(failures.size(), 2) << failures.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(failures[0].startsWith(QStringLiteral("[ExplainBasicFormula]:"))) << failures[0].toStdString();
    EXPECT_EQ(failures[1], QStringLiteral("[ExplainBasicFormula]:11-除数为零"));
    EXPECT_TRUE(messages.boxes.empty());
    // The next run starts with none.
    EXPECT_TRUE(calc.ExplainSpecifyFormual({QStringLiteral("1|1|G|x|C2|x|A1")}, status));
    EXPECT_TRUE(calc.TakeFailures().isEmpty());
}

}  // namespace
