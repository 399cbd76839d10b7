/*
 * Exercises the between-table audit pass, first its rule tables as plain texts, then the pass
 * itself over rows put into the demo database. Declare fills the declared side in TBLASDE and
 * Detailed the detail side in TBLDETAIL; RunPass then compares the two for the units given. What
 * the pass did is read back from the result sheet, the units' flag columns, the meter and the
 * captured message boxes. These all outlive a single pass, so a test that runs several has to
 * clear rows, flags and sheet in between.
 */
#include "../support/AuditPassDouble.h"
#include "../support/AuditPassFixture.h"
#include "../support/RecordingMeter.h"
#include "appcore/Globals.h"
#include "audit/BetweenTableAudit.h"
#include "audit/BetweenTableRules.h"
#include "cell/CellBook.h"
#include "sheets/CheckCell.h"
#include "units/UnitGlobals.h"

namespace {

// All three codes end in "0", so RunAudit takes each as a unit audited by itself, which the last
// test relies on.
const QString kUnitA = QStringLiteral("110100");
const QString kUnitB = QStringLiteral("110110");
const QString kUnitC = QStringLiteral("110120");

// One declared handling amount: item, REQDPL as SQL text.
struct Declared {
    // Goes into PJPOS, the column the left side of each rule selects on.
    int item;
    // Pasted unquoted into the insert, so "NULL" gives a real NULL and "100.001" reaches the
    // database without passing through a double.
    const char* reqdpl;
};
// One detail row: account or class code, DPLTYPE and DPMONEY as SQL texts.
struct Detail {
    // Brings its own quotes, which is how a case can tell an empty code ("''") from a missing one
    // ("NULL").
    const char* code;
    // The rules sum rows of type 2 only; other values and NULL serve as rows that must not count.
    const char* dpltype;
    const char* money;
};

class BetweenTableAuditTest : public AuditPassTest {
protected:
    // Adds to the rows already there. An item declared twice for one unit and kind would give the
    // rule two rows, so callers clear TBLASDE before reusing a unit.
    static void Declare(const QString& unit, int kind, const std::vector<Declared>& rows)
    {
        for (const Declared& d : rows)
            Exec(QStringLiteral("insert into TBLASDE (UNITID, RPTTYPE, PJPOS, REQDPL) values ('%1', %2, '%3', %4)")
                     .arg(unit)
                     .arg(kind)
                     .arg(d.item)
                     .arg(QString::fromLatin1(d.reqdpl)));
    }
    static void Detailed(const QString& unit, int kind, const std::vector<Detail>& rows)
    {
        // Static, so PJID keeps counting across calls and tests and no two rows inserted by this
        // process share one.
        static int id = 0;
        // The last arg call fills %4 to %6 together in the order of the column list: money, code,
        // type. That differs from the order of the fields in Detail.
        for (const Detail& d : rows)
            Exec(QStringLiteral("insert into TBLDETAIL (PJID, UNITID, RPTTYPE, PJNAME, DPMONEY, ASSETSTYPE, DPLTYPE) "
                                "values (%1, '%2', %3, '项', %4, %5, %6)")
                     .arg(++id)
                     .arg(unit)
                     .arg(kind)
                     .arg(QString::fromLatin1(d.money), QString::fromLatin1(d.code), QString::fromLatin1(d.dpltype)));
    }
    // Hides the base class's RunPass, hence the qualified call. Each call gets a new pass but the
    // same meter, so steps add up over the calls of a test.
    bool RunPass(qint16 kind, const SubUnitArray& units)
    {
        return AuditPassTest::RunPass(std::make_shared<BetweenTableAudit>(), kind, units, meter);
    }
};

// The rules' sums asked of the local file and of a real server, each in its own dialect.
class BetweenTableAuditOnEveryKind : public BetweenTableAuditTest, public ::testing::WithParamInterface<int> {
protected:
    int Kind() const override { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(Kinds, BetweenTableAuditOnEveryKind, ::testing::Values(0, kDBTypePostgreSql), DatabaseKindName);

// %1 is the declared amount and %2 the detail sum, in the order of ^num1 and ^num2 in the rule's
// own text.
const QString kCash = QStringLiteral("行政单位资产核实申报表中现金申报处理数(%1)应等于行政单位申报处理明细表中现金财政处理合计数(%2)");

// Cash lines whose sum doubles added in turn miss by a cent: twenty of 999,999,999,999.99 less
// nineteen of 999,999,999,999.97 are 1,000,000,000,000.37, not .36.
std::vector<Detail> LinesNearTheRange()
{
    // The positive lines go in first, so a running sum climbs to about 2e13, where neighbouring
    // doubles lie some 0.004 apart. Each addition can then round a little, and over the lines this
    // grows to a whole cent.
    std::vector<Detail> lines(20, {"'xzkm101'", "2", "999999999999.99"});
    lines.insert(lines.end(), 19, {"'xzkm101'", "2", "-999999999999.97"});
    return lines;
}

}  // namespace

TEST_F(BetweenTableAuditTest, TheRuleTablesKeepTheirShapeAndTheirIrregularTexts)
{
    const struct {
        qint16 kind;
        size_t size;
        const char* prefix;
        // The two tables spell the negation differently, one with a leading space and the factor
        // in front, the other with the factor behind. Both spellings are pinned as they are.
        const char* negated;
    } tables[] = {{0, 16, "行政单位资产核实申报表中", " -1*sum(DPMONEY) as vu@"}, {1, 30, "事业单位资产核实申报表中", "sum(DPMONEY)*-1 as vu@"}};
    for (const auto& t : tables) {
        const auto rules = BetweenTableRules(t.kind, DialectOfKind(0));
        ASSERT_EQ(rules.size(), t.size);
        for (const CheckRule& r : rules) {
            SCOPED_TRACE(r.finding.toStdString());
            // Each finding points at the rule's own item, in the declared handling column of its half,
            // and only the liability half negates the detail sum.
            const QStringList finding = r.finding.split('@');
            // A finding reads item@column@message, so a message text must not contain an "@"
            // itself.
            ASSERT_EQ(finding.size(), 3);
            EXPECT_EQ(r.left, "REQDPL as vu@pjpos='" + finding[0] + "'");
            EXPECT_TRUE(finding[1] == "8" || finding[1] == "17");
            // Compares two truths, so it fails both for a liability rule that is not negated and
            // for an asset rule that is.
            EXPECT_EQ(r.right.startsWith(QString::fromUtf8(t.negated)), finding[1] == "17");
            EXPECT_TRUE(finding[2].startsWith(QString::fromUtf8(t.prefix)));
            EXPECT_TRUE(r.right.contains(" and DPLTYPE=2"));
        }
    }
    const auto adm = BetweenTableRules(0, DialectOfKind(0)), ins = BetweenTableRules(1, DialectOfKind(0));
    EXPECT_EQ(adm[0].right, "sum(DPMONEY) as vu@ASSETSTYPE='xzkm101' and DPLTYPE=2");
    EXPECT_EQ(adm[5].finding,
              "9@8@行政单位资产核实申报表中固定资产申报处理(^num1)数应等于行政单位申报处理明细表中所有固定资产类别的财政处理合计数(^num2)");
    // The trailing blank belongs to the expected text, which is why the loop above looks for the
    // DPLTYPE condition with contains and not at the end.
    EXPECT_EQ(adm[6].right, "sum(DPMONEY) as vu@ASSETSTYPE='xzkm107' and DPLTYPE=2 ");
    // Has no ^num1, so its message shows the detail sum only; the case "a message without the
    // declared value" follows this through to the sheet.
    EXPECT_EQ(adm[10].finding,
              "18@17@行政单位资产核实申报表中应缴财政专户款申报处理数应等于行政单位申报处理明细表中应缴财政专户款财政处理合计数(^num2)");
    EXPECT_EQ(adm[11].finding,
              "19@17@行政单位资产核实申报表中 暂存款申报处理数(^num1)应等于行政单位申报处理明细表中 暂存款财政处理合计数(^num2)");
    EXPECT_EQ(adm[15].right, " -1*sum(DPMONEY) as vu@ASSETSTYPE='xzkm4' and DPLTYPE=2");
    EXPECT_EQ(ins[2].right, "sum(DPMONEY) as vu@ASSETSTYPE='sykm129' and DPLTYPE=2");
    EXPECT_EQ(ins[11].finding,
              "17@8@事业单位资产核实申报表中固定资产申报处理数(^num1)应等于事业单位申报处理明细表中所有固定资产类别的财政处理合计数(^num2)");
    EXPECT_EQ(ins[25].finding,
              "39@17@事业单位资产核实申报表中应付地方（部门）津贴补贴申报处理数(^num1)应等于事业单位申报处理明细表中应付地方（部门）津贴补贴财政处理合计数(^num2)");
    EXPECT_EQ(ins[29].right, "sum(DPMONEY)*-1 as vu@ASSETSTYPE='sykm6' and DPLTYPE=2");

    // The fixed-asset side in the dialect of each database kind.
    for (int db : {0, 1, 2, kDBTypePostgreSql}) {
        const Dialect& dialect = DialectOfKind(db);
        EXPECT_EQ(BetweenTableRules(0, dialect)[5].right, FixedAssetDetailSide(dialect));
        EXPECT_EQ(BetweenTableRules(1, dialect)[11].right, FixedAssetDetailSide(dialect));
    }
    // The empty code is excluded separately because it contains no non-digit and would pass the
    // "not like" test.
    EXPECT_EQ(FixedAssetDetailSide(DialectOfKind(1)),
              "sum(DPMONEY) as vu@ASSETSTYPE<>'' and ASSETSTYPE not like '%[^0-9]%' and DPLTYPE=2");
    // Here translate keeps "x" and drops the digits, so a code of digits ends up empty, which this
    // dialect treats as null. A missing code would give null as well, hence the "is not null" in
    // front.
    EXPECT_EQ(
        FixedAssetDetailSide(DialectOfKind(2)),
        "sum(DPMONEY) as vu@assetstype is not null and translate(assetstype,'x0123456789','x') is null and DPLTYPE=2");
    EXPECT_THROW(BetweenTableRules(2, DialectOfKind(0)), RuntimeError);
}

TEST_P(BetweenTableAuditOnEveryKind, EachFailedRuleIsOneFindingWithBothValues)
{
    // Only the local file keeps a declared amount below a cent; a server's DECIMAL(18,2) rounds it.
    static const char* const kBelowACent = "a thousandth apart";
    // In the fixed-asset case 10 + 20 meets the declared 30, and each row that must stay out
    // carries 100, so one slipping in shows at once. The institution case declares items 17, 30
    // and 2 but expects findings for 2, 17 and 30: the order is that of the rules, not of the
    // rows.
    const struct {
        const char* name;
        qint16 kind;
        std::vector<Declared> declared;
        std::vector<Detail> details;
        QStringList findings;
    } cases[] = {
        {"only ministry-handled rows of the exact code count", 0, {{2, "100"}},
         {{"'xzkm101'", "2", "60"}, {"'xzkm101'", "1", "40"}, {"'xzkm101'", "0", "3"}, {"'xzkm101'", "NULL", "5"},
          {"'xzkm1011'", "2", "7"}},
         {"2|8|" + kCash.arg("100", "60")}},
        {"a declared amount without detail rows shows 0 for them", 0, {{3, "0.5"}}, {},
         {"3|8|行政单位资产核实申报表中银行存款申报处理数(0.5)应等于行政单位申报处理明细表中银行存款财政处理合计数(0)"}},
        {"a NULL declaration and NULL amounts count 0", 0, {{2, "NULL"}}, {{"'xzkm101'", "2", "NULL"}}, {}},
        {"the liability half holds against the negated sum", 0, {{17, "100"}}, {{"'xzkm301'", "2", "-100"}}, {}},
        {"and shows the negated sum when it does not", 0, {{17, "100"}}, {{"'xzkm301'", "2", "60"}, {"'xzkm301'", "2", "40"}},
         {"17|17|行政单位资产核实申报表中应缴预算款申报处理数(100)应等于行政单位申报处理明细表中应缴预算款财政处理合计数(-100)"}},
        {"a message without the declared value", 0, {{18, "5"}}, {},
         {"18|17|行政单位资产核实申报表中应缴财政专户款申报处理数应等于行政单位申报处理明细表中应缴财政专户款财政处理合计数(0)"}},
        {kBelowACent, 0, {{2, "100.001"}}, {{"'xzkm101'", "2", "100"}}, {"2|8|" + kCash.arg("100.001", "100")}},
        {"a cent apart", 0, {{2, "100.01"}}, {{"'xzkm101'", "2", "100"}}, {"2|8|" + kCash.arg("100.01", "100")}},
        {"a sum near the range to the cent", 0, {{2, "0"}}, LinesNearTheRange(),
         {"2|8|" + kCash.arg("0", "1000000000000.37")}},
        {"fixed assets: only codes of digits count", 0, {{9, "30"}},
         {{"'1010'", "2", "10"}, {"'2'", "2", "20"}, {"''", "2", "100"}, {"NULL", "2", "100"}, {"'1e3'", "2", "100"},
          {"' 12'", "2", "100"}, {"'-1'", "2", "100"}, {"'xzkm106'", "2", "100"}, {"'3'", "1", "100"}},
         {}},
        {"fixed assets of an institution, several findings in rule order", 1, {{17, "1"}, {30, "2"}, {2, "3"}},
         {{"'301'", "2", "4"}, {"'sykm401'", "2", "2"}},
         {"2|8|事业单位资产核实申报表中现金申报处理数(3)应等于事业单位申报处理明细表中现金财政处理合计数(0)",
          "17|8|事业单位资产核实申报表中固定资产申报处理数(1)应等于事业单位申报处理明细表中所有固定资产类别的财政处理合计数(4)",
          "30|17|事业单位资产核实申报表中借入款项申报处理数(2)应等于事业单位申报处理明细表中借入款项财政处理合计数(-2)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Comparing pointers is enough, since the case is named by this very constant. On a server
        // 100.001 would be stored as 100.00, equal to the detail sum, and the expected finding
        // would not appear.
        if (GetParam() != 0 && c.name == kBelowACent) continue;
        Exec("delete from TBLASDE");
        Exec("delete from TBLDETAIL");
        // Both columns go back to NULL so that the check below also shows the pass leaving the
        // other kind's flag alone.
        Exec("update TBLUNIT set XCHECKFLAG=NULL, SCHECKFLAG=NULL");
        InitCheckCell(result, false, false, false, false, false);
        Declare(kUnitA, c.kind, c.declared);
        Detailed(kUnitA, c.kind, c.details);

        EXPECT_EQ(RunPass(c.kind, Units({kUnitA})), c.findings.isEmpty());
        // The empty string stands for the blank row that closes the list, present even when
        // nothing was found.
        EXPECT_EQ(Findings(), c.findings + QStringList{QString()});
        const QString flag = c.findings.isEmpty() ? "1" : "0";
        EXPECT_EQ(Flags(kUnitA), c.kind == 0 ? flag + "|<null>" : "<null>|" + flag);
        // Without findings the first finding row is that blank one, and there is nothing to read
        // from it.
        if (!c.findings.isEmpty()) {
            const CheckFinding first = CheckCell::Read(result, CheckCell::kFirstFindingRow);
            EXPECT_EQ(first.unit, "单位" + kUnitA);
            EXPECT_EQ(first.report, c.kind == 0 ? "行政单位资产核实申报表" : "事业单位资产核实申报表");
            EXPECT_EQ(first.type, "数据表间审核");
        }
    }
    EXPECT_TRUE(messages.boxes.empty());
}

// A server that compares codes as written holds two units whose codes differ in case only; each
// is audited on its own rows and gets its own flag.
class BetweenTableAuditOnTheServer : public BetweenTableAuditTest {
protected:
    int Kind() const override { return kDBTypePostgreSql; }
};

TEST_F(BetweenTableAuditOnTheServer, UnitsWhoseCodesDifferInCaseOnlyAreAuditedApart)
{
    Exec("insert into TBLUNIT (UNITID, UNITNAME, UNITTYPE, GRADE, FATHERID) values ('ab10', '小写', '0', 1, '1101')");
    Exec("insert into TBLUNIT (UNITID, UNITNAME, UNITTYPE, GRADE, FATHERID) values ('AB10', '大写', '0', 1, '1101')");
    Declare("ab10", 0, {{2, "5"}});
    Detailed("ab10", 0, {{"'xzkm101'", "2", "5"}});
    // Declares 7 without detail rows. Were the two codes mixed up, the 5 of "ab10" would show in
    // the finding below in place of 0.
    Declare("AB10", 0, {{2, "7"}});
    EXPECT_FALSE(RunPass(0, Units({"ab10", "AB10"})));
    EXPECT_EQ(Flags("ab10"), "1|<null>");
    EXPECT_EQ(Flags("AB10"), "0|<null>");
    EXPECT_EQ(Findings(), (QStringList{"2|8|" + kCash.arg("7", "0"), QString()}));
    EXPECT_EQ(CheckCell::Read(result, CheckCell::kFirstFindingRow).unit, "单位AB10");
}

TEST_F(BetweenTableAuditTest, UnitsAreAuditedInTheirOrderEachWithItsFlagAndOneStep)
{
    // Only the second unit fails; the third has detail rows of the other kind only.
    Declare(kUnitA, 0, {{2, "5"}});
    Detailed(kUnitA, 0, {{"'xzkm101'", "2", "5"}});
    Declare(kUnitB, 0, {{2, "5"}, {28, "1"}});
    Detailed(kUnitC, 1, {{"'xzkm101'", "2", "5"}, {"'xzkm4'", "2", "5"}});
    // Only the difference counts, so the test does not depend on where the fixture leaves the bar.
    const int start = meter.Value();
    EXPECT_FALSE(RunPass(0, Units({kUnitA, kUnitB, kUnitC})));
    EXPECT_EQ(Flags(kUnitA), "1|<null>");
    EXPECT_EQ(Flags(kUnitB), "0|<null>");
    EXPECT_EQ(Flags(kUnitC), "1|<null>");
    // One step for each unit, whatever its number of rules or findings: the second unit has two
    // findings and still moves the bar by one.
    EXPECT_EQ(meter.Value(), start + 3);
    EXPECT_EQ(Findings(), (QStringList{"2|8|" + kCash.arg("5", "0"),
                                       "28|17|行政单位资产核实申报表中预收下年经费申报处理数(1)应等于行政单位申报处理明细表中预收下年经费财政处理合计数(0)",
                                       QString()}));
    EXPECT_EQ(CheckCell::Read(result, CheckCell::kFirstFindingRow).unit, "单位" + kUnitB);

    // A sheet that already ends with an empty row gets no second one.
    InitCheckCell(result, false, false, false, false, false);
    EXPECT_TRUE(RunPass(0, Units({kUnitA})));
    EXPECT_EQ(Findings(), QStringList{QString()});
}

TEST_F(BetweenTableAuditTest, DetailRowsThatCannotBeReadFailTheUnitWithFindingsThatSaySo)
{
    Declare(kUnitA, 0, {{2, "5"}});
    // Only the detail side breaks; TBLASDE stays readable, so the findings can still show the
    // declared value.
    Exec("alter table TBLDETAIL rename to TBLDETAIL_GONE");
    EXPECT_FALSE(RunPass(0, Units({kUnitA, kUnitB})));
    const QStringList findings = Findings();
    // Each of the 16 rules fails for both units, and the blank row closes the list: 33 entries.
    ASSERT_EQ(findings.size(), 2 * 16 + 1);
    EXPECT_EQ(findings[0], "2|8|审核语句执行失败，未能审核：" + kCash.arg("5", "?"));
    // The second unit declared nothing, so its left side is 0. An unreadable side is shown as "?"
    // and not taken for 0, or 0 against 0 would have passed.
    EXPECT_EQ(findings[16], "2|8|审核语句执行失败，未能审核：" + kCash.arg("0", "?"));
    EXPECT_EQ(Flags(kUnitA), "0|<null>");
    EXPECT_EQ(Flags(kUnitB), "0|<null>");
    EXPECT_FALSE(messages.boxes.empty());  // the gateway said why
}

TEST_F(BetweenTableAuditTest, AnUnknownKindStopsBeforeAnyQueryFlagOrStep)
{
    const int start = meter.Value();
    // The kind for which BetweenTableRules throws comes back from the pass as false with a single
    // message box, not one for each unit.
    EXPECT_FALSE(RunPass(2, Units({kUnitA, kUnitB})));
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_TRUE(messages.boxes[0].text.startsWith(QStringLiteral("chkOutValue错误：")));
    EXPECT_EQ(messages.boxes[0].title, "提示");
    EXPECT_EQ(Flags(kUnitA), "<null>|<null>");
    EXPECT_EQ(Findings(), QStringList{QString()});
    EXPECT_EQ(meter.Value(), start);
}

TEST_F(BetweenTableAuditTest, InARunAUnitsFlagIsTheAndOfThisPassAndTheOthers)
{
    // 110100 fails only the between-table pass, 110110 only the in-table pass; 110120 neither.
    Declare(kUnitA, 0, {{2, "5"}});
    Declare(kUnitA, 1, {{2, "5"}});
    AuditPasses passes;
    passes[size_t(AuditSlot::InTable)] = std::make_shared<AuditPassDouble>(CheckCell::kInTable, QSet<QString>{kUnitB});
    passes[size_t(AuditSlot::BetweenTables)] = std::make_shared<BetweenTableAudit>();
    passes[size_t(AuditSlot::RequiredFields)] = std::make_shared<AuditPassDouble>(CheckCell::kRequired);
    const struct {
        QString unit;
        bool passed;
        QString flags;
    } cases[] = {{kUnitA, false, "0|0"}, {kUnitB, false, "0|0"}, {kUnitC, true, "1|1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unit.toStdString());
        const AuditOutcome outcome =
            RunAudit(result, {c.unit, QStringLiteral("单位"), true, true}, meter, [](const QString&) {}, passes);
        EXPECT_TRUE(outcome.audited);
        EXPECT_EQ(outcome.Passed(), c.passed);
        EXPECT_EQ(Flags(c.unit), c.flags);
    }
    // The summary unit above them all: the AND of its reporting units' passes.
    Exec("insert into TBLUNIT (UNITID, UNITNAME, UNITTYPE, GRADE, FATHERID) values ('110170', '小汇总', '1', 1, '1101')");
    // Moves a failing and a passing unit below 110170. That unit has no rows of its own and would
    // pass if audited by itself, although its code ends in "0"; the expected 0|0 can come only
    // from the units below it.
    Exec("update TBLUNIT set FATHERID='110170' where UNITID in ('110100', '110120')");
    const AuditOutcome outcome = RunAudit(result, {"110170", "小汇总", true, true}, meter, [](const QString&) {}, passes);
    EXPECT_FALSE(outcome.Passed());
    EXPECT_EQ(Flags("110170"), "0|0");
    EXPECT_EQ(Flags(kUnitC), "1|1");
    EXPECT_EQ(Flags(kUnitA), "0|0");
}
