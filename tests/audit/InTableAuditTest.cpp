#include "../support/AuditPassFixture.h"
#include "../support/RecordingMeter.h"
#include "appcore/Globals.h"
#include "audit/BalanceChecks.h"
#include "audit/CheckRule.h"
#include "audit/InTableAudit.h"
#include "audit/InTableRules.h"
#include "audit/DeclarationRows.h"
#include "audit/UnitFigures.h"
#include "cell/CellBook.h"
#include "cell/CellNumbers.h"
#include "sheets/CheckCell.h"
#include "units/UnitGlobals.h"

#include <array>

namespace {

const QString kAdmUnit = QStringLiteral("110100");
const QString kInsUnit = QStringLiteral("110110");
const QString kEmptyUnit = QStringLiteral("110120");

const QString kFamily = QStringLiteral("清查变动增加数-清查变动减少数应等于单位已处理数+单位待处理数+部门已处理数+部门待处理数+申报处理数");

// The nine amounts of one item row, in TBLASDE order.
using Amounts = std::array<double, 9>;

class InTableAuditTest : public AuditPassTest {
protected:
    static void Put(const QString& unit, int kind, int item, const Amounts& a)
    {
        QStringList values;
        for (double v : a) values << QString::number(v, 'g', 17);
        Exec(QStringLiteral("insert into TBLASDE values ('%1',%2,'%3',%4)").arg(unit).arg(kind).arg(item).arg(values.join(',')));
    }
    static void Set(const QString& unit, int kind, int item, const QString& assignment)
    {
        Exec(QStringLiteral("update TBLASDE set %1 where UNITID='%2' and RPTTYPE=%3 and PJPOS='%4'")
                 .arg(assignment, unit)
                 .arg(kind)
                 .arg(item));
    }
    // An administrative declaration in which every rule and balance holds; the book values of
    // rows 2 and 3 sum to 0.30000000000000004 on the database, not to 0.3.
    static void CleanAdministrative(const QString& unit)
    {
        Put(unit, 0, 1, {0.3, 5, 0, 5, 0, 0, 0, 0, 0});
        Put(unit, 0, 2, {0.1, 0, 0, 0, 0, 0, 0, 0, 0});
        Put(unit, 0, 3, {0.2, 5, 0, 5, 0, 0, 0, 0, 0});
        Put(unit, 0, 15, {0.3, 5, 0, 5, 0, 0, 0, 0, 7});
        Put(unit, 0, 24, {0.3, 5, 0, 5, 0, 0, 0, 0, 0});
        Put(unit, 0, 25, {0.3, 5, 0, 0, 0, 0, 0, 0, 0});
        Put(unit, 0, 30, {0.3, 5, 0, 0, 0, 0, 0, 0, 7});
    }
    // An institution declaration in which every rule, balance and net value holds; the net value
    // 100.004 rounds to cost less depreciation.
    static void CleanInstitution(const QString& unit)
    {
        Put(unit, 1, 15, {150, 0, 0, 0, 0, 0, 0, 0, 0});
        Put(unit, 1, 16, {50, 0, 0, 0, 0, 0, 0, 0, 0});
        for (int item : {1, 17, 28, 43, 44, 56}) Put(unit, 1, item, {100.004, 0, 0, 0, 0, 0, 0, 0, 0});
    }

    bool RunPass(qint16 kind, const SubUnitArray& units)
    {
        return AuditPassTest::RunPass(std::make_shared<InTableAudit>(), kind, units, meter);
    }
};

TEST_F(InTableAuditTest, RuleTablesHoldTheirRulesInOrder)
{
    const auto adm = InTableRules(0), ins = InTableRules(1);
    ASSERT_EQ(adm.size(), 38u);
    ASSERT_EQ(ins.size(), 47u);
    EXPECT_EQ(adm[16].finding, "1@@" + kFamily);
    EXPECT_EQ(adm[36].left, "(coalesce(sum(chkincrease),0)-coalesce(sum(chkreduce),0)) as vu@pjpos='28'");
    EXPECT_EQ(ins[28].finding, "23@@" + kFamily);
    EXPECT_EQ(ins[39].finding, "38@11@" + kFamily);
    EXPECT_EQ(ins[45].finding, "25@@" + kFamily);
    EXPECT_TRUE(ins[4].finding.endsWith(QStringLiteral("其他负债        ")));
    EXPECT_THROW(InTableRules(2), RuntimeError);
}

// The totals come from the sum rules alone: a balance between two single items (资产部类合计 against
// 负债部类合计) and the row family define none, and a total named by two rules counts once.
TEST_F(InTableAuditTest, TotalsAreTheItemsTheSumRulesAddUp)
{
    const auto text = [](qint16 kind) {
        QStringList totals;
        for (const RuleTotal& t : InTableTotals(kind)) {
            QStringList parts;
            for (const int p : t.parts) parts << QString::number(p);
            totals << QStringLiteral("%1.%2=%3").arg(t.item).arg(t.amount).arg(parts.join(QLatin1Char('+')));
        }
        return totals;
    };
    const QString assets = QStringLiteral("2+3+5+7+8+9+10+11"), debts = QStringLiteral("17+18+19+20+21+22");
    EXPECT_EQ(text(0), (QStringList{"1.1=" + assets, "15.1=1+14", "16.1=" + debts, "24.2=25+26", "24.1=25+26",
                                    "24.3=25+26", "30.1=16+24+28", "30.2=16+24+28", "30.3=16+24+28", "1.2=" + assets,
                                    "1.3=" + assets, "16.2=" + debts, "16.3=" + debts, "15.2=1+14", "15.3=1+14"}));
    const QStringList institution = text(1);
    EXPECT_EQ(institution.size(), 7);
    EXPECT_TRUE(institution.contains(QStringLiteral("28.1=1+23+25")));
    EXPECT_TRUE(institution.contains(QStringLiteral("56.1=29+43+53+55")));
    EXPECT_THROW(InTableTotals(2), RuntimeError);
}

// The rules as the local file and a real server read them: some write an item number bare.
class InTableAuditOnEveryKind : public InTableAuditTest, public ::testing::WithParamInterface<int> {
protected:
    int Kind() const override { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(Kinds, InTableAuditOnEveryKind, ::testing::Values(0, kDBTypePostgreSql), DatabaseKindName);

TEST_P(InTableAuditOnEveryKind, CleanFiguresPass)
{
    CleanAdministrative(kAdmUnit);
    CleanInstitution(kAdmUnit);
    EXPECT_TRUE(RunPass(0, Units({kAdmUnit, kEmptyUnit})));
    EXPECT_TRUE(RunPass(1, Units({kAdmUnit, kEmptyUnit})));
    EXPECT_EQ(Findings(), QStringList{QString()});
    EXPECT_EQ(Flags(kAdmUnit), "1|1");
    EXPECT_EQ(Flags(kEmptyUnit), "1|1");
    EXPECT_TRUE(messages.boxes.empty()) << messages.Texts().join("\n").toStdString();
}

TEST_P(InTableAuditOnEveryKind, ABrokenAdministrativeFigureGivesExactlyItsFindings)
{
    const QString balance1 = BalanceMessages(0).at(0), balance3 = BalanceMessages(0).at(2);
    const struct {
        int item;
        QString assignment;
        QStringList findings;
        bool localOnly = false;  // a figure below a cent, which a server's DECIMAL(18,2) rounds away
    } cases[] = {
        {2,
         "BOOKVALUE=10.1",
         {"1|1|资产合计账面数应等于行现金+银行存款+有价证券+暂付款+库存材料+固定资产+财政应返还额度+其他资产"}},
        {15, "VERDPL=9", {"15|9|资产部类合计申报核实数(9)应等于负债部类合计申报核实数(7)"}},
        // Values in findings are plain decimals, however large or small.
        {15,
         "VERDPL=1000000000000000",
         {"15|9|资产部类合计申报核实数(1000000000000000)应等于负债部类合计申报核实数(7)"}},
        {30,
         "BOOKVALUE=0.000015",
         {"30|10|负债部类合计账面数应等于负债合计+净资产合计+预收下年经费",
          "15|1|资产部类合计账面数(0.3)应等于负债部类合计账面数(0.000015)"},
         true},
        {30,
         "BOOKVALUE=0.301",
         {"30|10|负债部类合计账面数应等于负债合计+净资产合计+预收下年经费",
          "15|1|资产部类合计账面数(0.3)应等于负债部类合计账面数(0.301)"},
         true},
        {3, "UNITWAITDPL=1", {"3||" + kFamily}},
        {24, "DEPTARDDPL=2", {"||" + balance1, "||" + balance3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.assignment.toStdString());
        if (c.localOnly && GetParam() != 0) continue;
        Exec("delete from TBLASDE");
        InitCheckCell(result, false, false, false, false, false);
        CleanAdministrative(kAdmUnit);
        Set(kAdmUnit, 0, c.item, c.assignment);
        EXPECT_FALSE(RunPass(0, Units({kAdmUnit})));
        EXPECT_EQ(Findings(), c.findings + QStringList{QString()});
        EXPECT_EQ(Flags(kAdmUnit), "0|<null>");
        const CheckFinding first = CheckCell::Read(result, CheckCell::kFirstFindingRow);
        EXPECT_EQ(first.unit, "单位" + kAdmUnit);
        EXPECT_EQ(first.report, "行政单位资产核实申报表");
        EXPECT_EQ(first.type, "数据表内审核");
    }
}

TEST_P(InTableAuditOnEveryKind, ABrokenInstitutionFigureGivesExactlyItsFindings)
{
    const struct {
        int item;
        QString assignment;
        QStringList findings;
    } cases[] = {
        {38, "CHKINCREASE=3", {"38|11|" + kFamily}},
        {37, "CHKINCREASE=3", {"37||" + kFamily}},
        {55, "REQDPL=4", {"||" + BalanceMessages(1).at(0), "||" + BalanceMessages(1).at(3), "55||" + kFamily}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.assignment.toStdString());
        Exec("delete from TBLASDE");
        InitCheckCell(result, false, false, false, false, false);
        CleanInstitution(kInsUnit);
        Put(kInsUnit, 1, c.item, {0, 0, 0, 0, 0, 0, 0, 0, 0});
        Set(kInsUnit, 1, c.item, c.assignment);
        EXPECT_FALSE(RunPass(1, Units({kInsUnit})));
        EXPECT_EQ(Findings(), c.findings + QStringList{QString()});
        EXPECT_EQ(CheckCell::Read(result, CheckCell::kFirstFindingRow).report, "事业单位资产核实申报表");
        EXPECT_EQ(Flags(kInsUnit), "<null>|0");
    }
}

// An amount an older tool or a direct edit left as a text that is no figure, or as a number that
// is not finite, is named where the sheet shows it and fails the unit; it is never weighed as a
// figure. The empty text is an empty amount, as NULL is.
// Local only: a server's DECIMAL amount column holds neither a text nor an infinity.
TEST_F(InTableAuditTest, AStoredAmountThatIsNoFigureIsNamedAndFailsTheUnit)
{
    const QString cashRule = QStringLiteral(
        "1|1|资产合计账面数应等于行现金+银行存款+有价证券+暂付款+库存材料+固定资产+财政应返还额度+其他资产");
    const struct {
        int item;
        QString assignment;
        QStringList findings;  // empty: the unit passes
    } cases[] = {
        {2, "UNITARDDPL='1,5'", {"2|4|第2项（现金）的“单位已处理数”列“1,5”不是数值"}},
        {2, "BOOKVALUE='8,000.00'", {"2|1|第2项（现金）的“账面数”列“8,000.00”不是数值", cashRule}},
        {3,
         QStringLiteral("REQDPL='\u300012'"),
         {QStringLiteral("3|8|第3项（银行存款）的“申报处理数”列“\u300012”不是数值")}},
        {24, "VERDPL=1e400", {"24|18|第24项（净资产合计）的“申报核实数”列“inf”不是数值"}},
        {24, "VERDPL=-1e400", {"24|18|第24项（净资产合计）的“申报核实数”列“-inf”不是数值"}},
        {2, "UNITARDDPL=''", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.assignment.toStdString());
        Exec("delete from TBLASDE");
        InitCheckCell(result, false, false, false, false, false);
        Exec("update TBLUNIT set XCHECKFLAG=NULL, SCHECKFLAG=NULL");
        CleanAdministrative(kAdmUnit);
        Set(kAdmUnit, 0, c.item, c.assignment);
        EXPECT_EQ(RunPass(0, Units({kAdmUnit})), c.findings.isEmpty());
        EXPECT_EQ(Findings(), c.findings + QStringList{QString()});
        EXPECT_EQ(Flags(kAdmUnit), c.findings.isEmpty() ? "1|<null>" : "0|<null>");
    }
    EXPECT_TRUE(messages.boxes.empty());
}

// A sum of items adds their figures to the cent, whether it is added up from the declaration's
// rows or asked of the database: near the range, doubles added in turn miss a cent.
TEST_P(InTableAuditOnEveryKind, SumsOfItemsAddUpToTheCent)
{
    const std::pair<int, const char*> items[] = {{2, "9999999999999.97"},
                                                 {3, "8888888888888.88"},
                                                 {5, "8888888888888.88"},
                                                 {7, "-9999999999999.97"},
                                                 {8, "-9999999999999.98"}};
    for (const auto& [item, value] : items)
        Exec(QStringLiteral("insert into TBLASDE (UNITID, RPTTYPE, PJPOS, BOOKVALUE) values ('110100', 0, '%1', %2)")
                 .arg(item)
                 .arg(QLatin1String(value)));
    const QString items5 = QStringLiteral("pjpos='2' or pjpos='3' or pjpos='5' or pjpos='7' or pjpos='8'");
    DeclarationRows rows(Units({kAdmUnit}), {0});
    UnitFigures figures(Units({kAdmUnit}), 0, rows);
    const int fromRows = figures.Add(QStringLiteral("tblasde"), "sum(bookvalue) as vu@" + items5);
    const int fromDatabase =
        figures.Add(QStringLiteral("tblasde"), "sum(bookvalue) as vu@(" + items5 + ") and bookvalue is not null");
    for (const int side : {fromRows, fromDatabase}) {
        double sum = 0;
        ASSERT_TRUE(figures.Value(side, 0, sum));
        EXPECT_EQ(PlainNumberText(sum), QStringLiteral("7777777777777.78")) << side;
    }
}

// A row whose item code is no item of its sheet as stored ("2 ", which an older version or another
// program wrote) is named as it is stored and fails the unit: it is never taken for the item it
// looks like, which keeps its own figures.
TEST_P(InTableAuditOnEveryKind, ARowOfNoItemIsNamedAsStoredAndFailsTheUnit)
{
    CleanAdministrative(kAdmUnit);
    Exec("insert into TBLASDE (UNITID, RPTTYPE, PJPOS, BOOKVALUE) values ('110100', 0, '2 ', 5)");
    EXPECT_FALSE(RunPass(0, Units({kAdmUnit})));
    EXPECT_EQ(Findings(), (QStringList{"2 ||“项目”列“2 ”不是“行政单位资产核实申报表”的项目", QString()}));
    EXPECT_EQ(Flags(kAdmUnit), "0|<null>");
}

TEST_F(InTableAuditTest, NetValueRowHoldsToTheCentAndNamesTheUnroundedFigures)
{
    CleanInstitution(kInsUnit);
    DeclarationRows cleanRows(Units({kInsUnit}), {1});
    UnitFigures clean(Units({kInsUnit}), 1, cleanRows);
    EXPECT_TRUE(CheckNetValueRow(result, 1, clean, 0, "单位"));
    Set(kInsUnit, 1, 17, "BOOKVALUE=100.02, VERDPL=1");
    DeclarationRows changedRows(Units({kInsUnit}), {1});
    UnitFigures changed(Units({kInsUnit}), 1, changedRows);
    EXPECT_FALSE(CheckNetValueRow(result, 1, changed, 0, "单位"));
    EXPECT_EQ(
        Findings(),
        (QStringList{
            "17|1|事业单位资产核实申报表固定资产净值账面数(100.02)应等于固定资产原值账面数(150)-累计折旧账面数(50)",
            "17|9|事业单位资产核实申报表固定资产净值申报核实数(1)应等于固定资产原值申报核实数(0)-累计折旧申报核实数("
            "0)"}));
    // The administrative pass never looks at rows 15 to 17.
    InitCheckCell(result, false, false, false, false, false);
    Exec("update TBLASDE set RPTTYPE=0");
    RunPass(0, Units({kInsUnit}));
    for (const QString& f : Findings()) EXPECT_FALSE(f.contains(QStringLiteral("固定资产净值"))) << f.toStdString();
}

TEST_F(InTableAuditTest, EveryUnitGetsItsFlagAndOneProgressStep)
{
    CleanAdministrative(kAdmUnit);
    CleanAdministrative(kInsUnit);
    Set(kInsUnit, 0, 2, "BOOKVALUE=5");
    const int start = meter.Value();
    EXPECT_FALSE(RunPass(0, Units({kAdmUnit, kInsUnit, kEmptyUnit})));
    EXPECT_EQ(Flags(kAdmUnit), "1|<null>");
    EXPECT_EQ(Flags(kInsUnit), "0|<null>");
    EXPECT_EQ(Flags(kEmptyUnit), "1|<null>");
    EXPECT_EQ(meter.Value(), start + 3);
    EXPECT_EQ(Findings().size(), 2);
    EXPECT_EQ(CheckCell::Read(result, CheckCell::kFirstFindingRow).unit, "单位" + kInsUnit);
}

TEST_F(InTableAuditTest, ASideQueryThatFailsFailsItsRuleWithAFindingThatSaysSo)
{
    const RulePass pass{"tblasde", "tblasde", "表", "类型"};
    // Both sides would be 0: a rule judged on what the failed query left would pass.
    const CheckRule rule{"sum(nosuchcolumn) as vu@pjpos='1'", "sum(bookvalue) as vu@pjpos='1'", "1@1@左(^num1)右(^num2)"};
    DeclarationRows rows(Units({kAdmUnit}), {0});
    UnitFigures figures(Units({kAdmUnit}), 0, rows);
    EXPECT_FALSE(RuleTable({rule}, pass, figures).Evaluate(result, 0, "单位"));
    EXPECT_EQ(Findings(), QStringList{"1|1|审核语句执行失败，未能审核：左(?)右(0)"});
    EXPECT_FALSE(messages.boxes.empty());  // the gateway reported the refused statement
}

// A side's condition is everything after its first "@": a literal of it may hold one too, whether
// the side is added up from the item rows or asked of the database by column.
TEST_F(InTableAuditTest, AConditionMayHoldAnAtSignInALiteral)
{
    Put(kAdmUnit, 0, 1, {5, 0, 0, 0, 0, 0, 0, 0, 0});
    const RulePass pass{"tblasde", "tblasde", "表", "类型"};
    const CheckRule rule{"sum(bookvalue) as vu@pjpos='1' and unitid<>'a@b'", "sum(bookvalue) as vu@pjpos<>'a@b'",
                         "1@1@左(^num1)右(^num2)"};
    DeclarationRows rows(Units({kAdmUnit}), {0});
    UnitFigures figures(Units({kAdmUnit}), 0, rows);
    EXPECT_TRUE(RuleTable({rule}, pass, figures).Evaluate(result, 0, "单位"));
    EXPECT_EQ(Findings(), QStringList{QString()});
    EXPECT_TRUE(messages.boxes.empty());
}

TEST_F(InTableAuditTest, AnUnknownKindChecksTheFirstBalanceThenStopsWithoutAFlag)
{
    EXPECT_FALSE(RunPass(2, Units({kAdmUnit, kInsUnit})));
    ASSERT_EQ(messages.boxes.size(), 2u);
    EXPECT_TRUE(messages.boxes[0].text.startsWith(QStringLiteral("chkValue2错误：")));
    EXPECT_TRUE(messages.boxes[1].text.startsWith(QStringLiteral("chkValue错误：")));
    EXPECT_EQ(Flags(kAdmUnit), "<null>|<null>");
    EXPECT_EQ(Findings(), QStringList{QString()});
}

TEST(SumsAgree, BinaryRoundingAgreesARealDifferenceDoesNot)
{
    EXPECT_TRUE(SumsAgree(0.1 + 0.2, 0.3));
    EXPECT_TRUE(SumsAgree(0, 0));
    EXPECT_TRUE(SumsAgree(-20, -20));
    EXPECT_FALSE(SumsAgree(100, 100.001));
    EXPECT_FALSE(SumsAgree(0, 0.001));
    EXPECT_FALSE(SumsAgree(5, -5));
}

}  // namespace
