#include "../support/AuditPassDouble.h"
#include "../support/DemoDatabase.h"
#include "../support/RecordingMeter.h"
#include "appcore/Globals.h"
#include "audit/AuditFlags.h"
#include "audit/AuditRun.h"
#include "audit/CheckRule.h"
#include "audit/UnitFigures.h"
#include "cell/CellBook.h"
#include "sheets/CheckCell.h"
#include "units/UnitGlobals.h"

namespace {

const QString kInTable = CheckCell::kInTable;
const QString kRequired = CheckCell::kRequired;

class AuditRunTest : public DemoDatabaseTest {
protected:
    void SetUp() override
    {
        DemoDatabaseTest::SetUp();
        ResetUnitGlobals();
        FillUnitsFromInventory();
        messages.Clear();
    }
    void TearDown() override
    {
        ResetUnitGlobals();
        DemoDatabaseTest::TearDown();
    }
    AuditOutcome Run(const QString& unit, bool administrative, bool institution, const AuditPasses& passes)
    {
        const QString name = Rows(QStringLiteral("select UNITNAME from TBLUNIT where UNITID='%1'").arg(unit)).value(0);
        return RunAudit(result, {unit, name, administrative, institution}, meter, [this](const QString& t) { status << t; },
                        passes);
    }
    // Reporting units 1150000, 1150001, … named 单位50000, … under 1101.
    static void AddReportingUnits(int count)
    {
        Exec(QStringLiteral("begin"));
        for (int u = 0; u < count; ++u)
            Exec(QStringLiteral("insert into TBLUNIT (UNITID, UNITNAME, UNITTYPE, GRADE, FATHERID) values ('11%1', "
                                "'单位%1', '0', 1, '1101')")
                     .arg(u + 50000));
        Exec(QStringLiteral("commit"));
    }
    // "unit|X|S" for every unit.
    static QStringList Flags() { return Rows(QStringLiteral("select UNITID, XCHECKFLAG, SCHECKFLAG from TBLUNIT order by UNITID")); }
    static QString Flag(const QString& unit)
    {
        const QStringList row = Rows(QStringLiteral("select XCHECKFLAG, SCHECKFLAG from TBLUNIT where UNITID='%1'").arg(unit));
        return row.value(0);
    }
    // Column 1 and 6 of rows 2 to the last row: "unit|type", "" for an empty row.
    QStringList Listed() const
    {
        QStringList out;
        for (int r = CheckCell::kFirstFindingRow; r < result.GetRows(0); ++r) {
            const CheckFinding f = CheckCell::Read(result, r);
            out << (f.unit.isEmpty() ? QString() : f.unit + "|" + f.type);
        }
        return out;
    }

    CellBook result;
    RecordingMeter meter;
    QStringList status, order;
};

// A pass of the rules a test writes, their sides asked of the database as the program's passes ask theirs.
class RulesPass : public AuditPass {
public:
    explicit RulesPass(std::vector<CheckRule> rules) : rules_(std::move(rules)) {}
    bool Run(CellBook& result, qint16 kind, const SubUnitArray& units, ProgressMeter& progress) override
    {
        UnitFigures figures(units, kind, *Batch().declaration);
        const RuleTable table(rules_, {"tblasde", "tblasde", "表", kInTable}, figures);
        return CheckEachUnit(result, kind, units, progress,
                             [&](size_t unit) { return table.Evaluate(result, unit, units[unit][1]); });
    }

private:
    std::vector<CheckRule> rules_;
};

}  // namespace

TEST_F(AuditRunTest, TheUnitsOfAnAuditAreTheReportingUnitsBelowOrAUnitWhoseCodeEndsInZero)
{
    Exec(QStringLiteral("insert into TBLUNIT (UNITID, UNITNAME, UNITTYPE, GRADE, FATHERID) values ('110161', '空汇总', '1', 1, '1101')"));
    const struct {
        QString unit;
        QStringList codes;
    } cases[] = {
        {"1101", {"110100", "110110", "110120", "110130", "11014110", "11014120"}},
        {"110141", {"11014110", "11014120"}},
        {"110110", {"110110"}},
        // A summary unit without reporting units has nothing to audit ...
        {"110161", {}},
        // ... while a code ending in "0" is audited by itself, known or not.
        {"999990", {"999990|名称"}},
        {"999991", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unit.toStdString());
        QStringList got;
        for (const auto& u : AuditUnits(c.unit, QStringLiteral("名称"))) got << (u[1] == "名称" ? u[0] + "|" + u[1] : u[0]);
        EXPECT_EQ(got, c.codes);
    }
}

// A run's flags as the local file and a real server keep them.
class AuditRunOnEveryKind : public AuditRunTest, public ::testing::WithParamInterface<int> {
protected:
    int Kind() const override { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(Kinds, AuditRunOnEveryKind, ::testing::Values(0, kDBTypePostgreSql), DatabaseKindName);

TEST_P(AuditRunOnEveryKind, AWholeAuditWritesEveryUnitsFlagsAsTheAndOfItsPassesAndListsTheFindings)
{
    // The in-table pass finds one unit wanting in both kinds, the required-field pass finds nothing;
    // registered out of order, they still run in slot order, kind 0 first.
    auto inTable = std::make_shared<AuditPassDouble>(kInTable, QSet<QString>{"110110"});
    auto required = std::make_shared<AuditPassDouble>(kRequired);
    inTable->log = required->log = &order;
    AuditPasses passes;
    passes[size_t(AuditSlot::RequiredFields)] = required;
    passes[size_t(AuditSlot::InTable)] = inTable;

    const AuditOutcome outcome = Run(QStringLiteral("1101"), true, true, passes);
    EXPECT_TRUE(outcome.audited);
    EXPECT_FALSE(outcome.administrative);
    EXPECT_FALSE(outcome.institution);
    EXPECT_EQ(order, (QStringList{kInTable + " 0", kRequired + " 0", kInTable + " 1", kRequired + " 1"}));

    // 110110 keeps 0 although the required-field pass, which ran last, found nothing.
    EXPECT_EQ(Flags(), (QStringList{"1101|0|0", "110100|1|1", "110110|0|0", "110120|1|1", "110130|1|1", "110141|<null>|<null>",
                                    "11014110|1|1", "11014120|1|1"}));
    // One finding per kind, one contiguous block, one empty row at the end.
    EXPECT_EQ(Listed(), (QStringList{"江北省人民政府教育督导室|" + kInTable, "江北省人民政府教育督导室|" + kInTable, ""}));
    EXPECT_EQ(CheckCell::Read(result, 2).report, "行政单位资产核实申报表");
    EXPECT_EQ(CheckCell::Read(result, 3).report, "事业单位资产核实申报表");
    EXPECT_EQ(CheckCell::FindingCount(result), 2);

    // Six units, two kinds: 36 steps; the bar ends at its maximum and never overruns it.
    EXPECT_EQ(meter.Minimum(), 1);
    EXPECT_EQ(meter.Maximum(), 36);
    EXPECT_EQ(meter.Value(), 36);
    EXPECT_EQ(meter.values.front(), 1);
    EXPECT_EQ(meter.outOfRange, 0);
    EXPECT_EQ(status, (QStringList{"正在提取审核单位信息...", "正在审核...", "审核完成"}));
}

// The bar is full only when the run is: a pass that does not step (the required fields) runs last,
// after every step of the others, and still sees the bar short of full.
TEST_P(AuditRunOnEveryKind, TheBarIsFullOnlyWhenTheRunIsDone)
{
    std::vector<int> seenByRequired;
    AuditPasses passes;
    for (const AuditSlot slot : {AuditSlot::InTable, AuditSlot::BetweenTables, AuditSlot::Inventory})
        passes[size_t(slot)] = std::make_shared<AuditPassDouble>(kInTable);
    auto required = std::make_shared<AuditPassDouble>(kRequired);
    required->steps = false;
    required->during = [&] { seenByRequired.push_back(meter.Value()); };
    passes[size_t(AuditSlot::RequiredFields)] = required;

    Run(QStringLiteral("1101"), true, true, passes);
    ASSERT_FALSE(seenByRequired.empty());
    EXPECT_LT(seenByRequired.back(), meter.Maximum());
    EXPECT_TRUE(std::is_sorted(meter.values.begin(), meter.values.end()));
    EXPECT_EQ(std::count(meter.values.begin(), meter.values.end(), meter.Maximum()), 1);
    EXPECT_EQ(meter.values.back(), meter.Maximum());
}

TEST_P(AuditRunOnEveryKind, TheChosenUnitsFlagIsTheAndOfThePassesOfEachChosenKind)
{
    const struct {
        const char* name;
        QString unit;
        bool administrative, institution;
        QSet<QString> failing;
        QStringList flags;  // unit|X|S after the run, for the units that change
        int maximum;
    } cases[] = {
        {"a reporting unit failing the first pass keeps 0 after a clean last pass", "110100", true, false, {"110100"},
         {"110100|0|<null>"}, 3},
        {"only the institution kind: no administrative flag changes", "110141", false, true, {},
         {"110141|<null>|1", "11014110|<null>|1", "11014120|<null>|1"}, 6},
        {"a summary unit passes when all its units pass", "110141", true, true, {}, {"110141|1|1", "11014110|1|1", "11014120|1|1"}, 12},
        {"a summary unit fails when one of its units fails", "110141", true, false, {"11014120"},
         {"110141|0|<null>", "11014110|1|<null>", "11014120|0|<null>"}, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Exec(QStringLiteral("update TBLUNIT set XCHECKFLAG=NULL, SCHECKFLAG=NULL"));
        AuditPasses passes;
        passes[size_t(AuditSlot::InTable)] = std::make_shared<AuditPassDouble>(kInTable, c.failing);
        passes[size_t(AuditSlot::RequiredFields)] = std::make_shared<AuditPassDouble>(kRequired);
        const AuditOutcome outcome = Run(c.unit, c.administrative, c.institution, passes);
        EXPECT_EQ(outcome.Passed(), c.failing.isEmpty());
        QStringList changed;
        for (const QString& row : Flags())
            if (!row.endsWith("|<null>|<null>")) changed << row;
        EXPECT_EQ(changed, c.flags);
        EXPECT_EQ(meter.Maximum(), c.maximum);
        EXPECT_EQ(meter.Value(), c.maximum);
    }
}

// A rule whose side or condition the database refuses fails that rule alone, as on the local file
// so on a server, where a refused statement would otherwise end the run's transaction: the later
// rules, passes and flags of the run are all there and kept.
TEST_P(AuditRunOnEveryKind, ARuleTheDatabaseRefusesFailsOnlyItselfAndTheRunGoesOn)
{
    Exec(QStringLiteral("insert into TBLASDE (UNITID, RPTTYPE, PJPOS, BOOKVALUE) values ('11014110', 0, '1', 5)"));
    Exec(QStringLiteral("insert into TBLASDE (UNITID, RPTTYPE, PJPOS, BOOKVALUE) values ('11014110', 0, '2', 3)"));
    AuditPasses passes;
    passes[size_t(AuditSlot::InTable)] = std::make_shared<RulesPass>(std::vector<CheckRule>{
        {"sum(nosuchcolumn) as vu@pjpos='1'", "sum(bookvalue) as vu@pjpos='1'", "1@1@左(^num1)右(^num2)"},
        {"sum(bookvalue) as vu@pjpos='1' or or pjpos='2'", "sum(bookvalue) as vu@pjpos='1'", "2@1@条件(^num1)"},
        {"sum(bookvalue) as vu@pjpos='1'", "sum(bookvalue) as vu@pjpos='2'", "3@1@一(^num1)二(^num2)"},
        {"sum(bookvalue) as vu@rpttype=0", "sum(bookvalue) as vu@pjpos='2'", "4@1@全(^num1)二(^num2)"},
    });
    passes[size_t(AuditSlot::RequiredFields)] = std::make_shared<AuditPassDouble>(kRequired, QSet<QString>{"11014120"});

    const AuditOutcome outcome = Run(QStringLiteral("110141"), true, false, passes);
    EXPECT_TRUE(outcome.notKept.isEmpty()) << outcome.notKept.toStdString();
    QStringList found;
    for (int r = CheckCell::kFirstFindingRow; r < result.GetRows(0); ++r) {
        const CheckFinding f = CheckCell::Read(result, r);
        found << (f.unit.isEmpty() ? QString() : f.row + "|" + f.col + "|" + f.message);
    }
    const QString failed = QStringLiteral("审核语句执行失败，未能审核：");
    EXPECT_EQ(found, (QStringList{"1|1|" + failed + "左(?)右(5)", "2|1|" + failed + "条件(?)", "3|1|一(5)二(3)",
                                  "4|1|全(8)二(3)", "1|1|" + failed + "左(?)右(0)", "2|1|" + failed + "条件(?)",
                                  "1|3|" + kRequired + "不符", ""}));
    EXPECT_EQ(Flags(),
              (QStringList{"1101|<null>|<null>", "110100|<null>|<null>", "110110|<null>|<null>", "110120|<null>|<null>",
                           "110130|<null>|<null>", "110141|0|<null>", "11014110|0|<null>", "11014120|0|<null>"}));
    // The gateway reported each refused statement, as it does on the local file.
    EXPECT_EQ(messages.boxes.size(), 4u) << messages.Texts().join("\n").toStdString();
}

TEST_F(AuditRunTest, NothingToAuditRunsNoPassWritesNoFlagAndFillsTheBar)
{
    auto pass = std::make_shared<AuditPassDouble>(kInTable);
    pass->log = &order;
    AuditPasses passes;
    passes[0] = pass;
    meter.SetRange(0, 10);
    const AuditOutcome outcome = RunAudit(result, {"999991", "无此单位", true, true}, meter, [this](const QString& t) { status << t; }, passes);
    EXPECT_FALSE(outcome.audited);
    EXPECT_TRUE(order.isEmpty());
    EXPECT_EQ(meter.Value(), 10);
    EXPECT_EQ(status, (QStringList{"正在提取审核单位信息...", "审核完成"}));
    for (const QString& row : Flags()) EXPECT_TRUE(row.endsWith("|<null>|<null>")) << row.toStdString();
}

TEST_F(AuditRunTest, ASecondRunStartsFromAnEmptySheetAndWithoutPassesEverythingPasses)
{
    AuditPasses passes;
    passes[0] = std::make_shared<AuditPassDouble>(kInTable, QSet<QString>{"110100"});
    Run(QStringLiteral("110100"), true, true, passes);
    EXPECT_EQ(CheckCell::FindingCount(result), 2);

    // With no pass in place nothing is found: the sheet is laid out afresh and the flags are 1.
    const AuditOutcome outcome = Run(QStringLiteral("110100"), true, true, AuditPasses{});
    EXPECT_TRUE(outcome.Passed());
    EXPECT_EQ(result.GetRows(0), 3);
    EXPECT_EQ(Listed(), QStringList{""});
    EXPECT_EQ(result.GetCellString(CheckCell::kMessageCol, CheckCell::kTitleRow, 0), "审核结果");
    EXPECT_EQ(Flag(QStringLiteral("110100")), "1|1");
    EXPECT_EQ(meter.Value(), 6);
}

TEST_F(AuditRunTest, APassThatThrowsEndsTheRunLeavingNoFlagOfItAndLaterFlagWritesUnbound)
{
    // The first pass passes 110100 in both kinds; a unit flagged 1 before the throw would pass the
    // upload without its other passes.
    auto inTable = std::make_shared<AuditPassDouble>(kInTable);
    auto throwing = std::make_shared<AuditPassDouble>(kRequired);
    throwing->throws = true;
    AuditPasses passes;
    passes[0] = inTable;
    passes[3] = throwing;
    Exec(QStringLiteral("update TBLUNIT set XCHECKFLAG=0 where UNITID='110100'"));
    EXPECT_THROW(Run(QStringLiteral("110100"), true, true, passes), RuntimeError);
    EXPECT_EQ(Flag(QStringLiteral("110100")), "0|<null>");
    // The next run's pass writes to its own ledger: the ledger of the broken run is gone.
    AuditPasses clean;
    clean[0] = std::make_shared<AuditPassDouble>(kInTable);
    EXPECT_TRUE(Run(QStringLiteral("110100"), true, false, clean).Passed());
    EXPECT_EQ(Flag(QStringLiteral("110100")), "1|<null>");
}

// The flags go to the database many units at a time, when enough wait and at the end of the run:
// a refused one fails the run wherever it falls, and those written before it are not kept either.
TEST_P(AuditRunOnEveryKind, AFlagTheDatabaseRefusesFailsTheRunKeepingNoFlagOfIt)
{
    AddReportingUnits(500);
    Exec(QStringLiteral("update TBLUNIT set XCHECKFLAG=0"));
    const struct {
        QString chosen, refused;
    } cases[] = {
        // two batches: refused in the second, after the first batch's flags were written
        {"1101", "1150499"},
        // a few units: refused with the run's last flags
        {"110141", "11014120"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refused.toStdString());
        RefuseWrites(QStringLiteral("no_flag_") + c.refused, QStringLiteral("update"), QStringLiteral("TBLUNIT"),
                     QStringLiteral("new.UNITID='%1'").arg(c.refused));
        const QStringList before = Flags();
        AuditPasses passes;
        passes[size_t(AuditSlot::InTable)] = std::make_shared<AuditPassDouble>(kInTable);
        passes[size_t(AuditSlot::RequiredFields)] = std::make_shared<AuditPassDouble>(kRequired);

        const AuditOutcome outcome = Run(c.chosen, true, true, passes);
        EXPECT_TRUE(outcome.notKept.contains(QStringLiteral("refused"))) << outcome.notKept.toStdString();
        EXPECT_FALSE(outcome.Passed());
        EXPECT_EQ(Flags(), before);
        EXPECT_EQ(meter.Value(), meter.Maximum());
        EXPECT_EQ(status.last(), "审核完成");
        EXPECT_TRUE(messages.boxes.empty());
    }
}

TEST_P(AuditRunOnEveryKind, FlagsAreWrittenAndReadByCodeWhateverItHolds)
{
    Exec(QStringLiteral("insert into TBLUNIT (UNITID, UNITNAME, UNITTYPE) values ('11''0', '引号', '0')"));
    EXPECT_TRUE(SetUnitsCheckState({QStringLiteral("11'0"), QStringLiteral("110100")}, 1, 0));
    EXPECT_TRUE(SetUnitsCheckState({QStringLiteral("11'0")}, 0, 1));
    EXPECT_EQ(Flag(QStringLiteral("11''0")), "1|0");
    EXPECT_EQ(Flag(QStringLiteral("110100")), "1|<null>");
    EXPECT_TRUE(SetUnitsCheckState({QStringLiteral("110100")}, std::nullopt, 0));
    // A code that would end the literal changes nothing.
    EXPECT_TRUE(SetUnitsCheckState({QStringLiteral("x' or '1'='1")}, 1, 1));
    EXPECT_EQ(Rows(QStringLiteral("select count(*) from TBLUNIT where SCHECKFLAG=1")), QStringList{"0"});

    const struct {
        QString unit;
        qint16 kind;
        std::optional<int> flag;
    } reads[] = {
        {"11'0", 0, 1}, {"11'0", 1, 0}, {"110100", 0, std::nullopt}, {"nosuchunit", 1, std::nullopt},
    };
    for (const auto& r : reads) EXPECT_EQ(ReadUnitCheckFlag(r.unit, r.kind), r.flag) << r.unit.toStdString() << r.kind;

    // The database refusing the write: false, the flag as it was, nothing shown.
    RefuseWrites(QStringLiteral("no_flags"), QStringLiteral("update"), QStringLiteral("TBLUNIT"));
    EXPECT_FALSE(SetUnitsCheckState({QStringLiteral("11'0")}, 0, 0));
    EXPECT_EQ(ReadUnitCheckFlag(QStringLiteral("11'0"), 0), 1);
    EXPECT_TRUE(messages.boxes.empty());
}

TEST_F(AuditRunTest, TheLedgerKeepsAZeroOfTheRunWhateverTheCaseOfTheCode)
{
    AuditFlagLedger ledger;
    EXPECT_TRUE(ledger.Write(QStringLiteral("110100"), true, 0));
    EXPECT_TRUE(ledger.Flush());
    EXPECT_EQ(Flag(QStringLiteral("110100")), "1|<null>");
    ledger.Write(QStringLiteral("110100"), false, 0);
    ledger.Write(QStringLiteral("110100"), true, 0);
    ledger.Write(QStringLiteral("110100"), true, 1);
    Exec(QStringLiteral("insert into TBLUNIT (UNITID, UNITNAME, UNITTYPE) values ('ab0', 'x', '0')"));
    ledger.Write(QStringLiteral("AB0"), false, 1);
    ledger.Write(QStringLiteral("ab0"), true, 1);
    EXPECT_TRUE(ledger.Flush());
    EXPECT_EQ(Flag(QStringLiteral("110100")), "0|1");
    EXPECT_EQ(Flag(QStringLiteral("ab0")), "<null>|0");
}

// A ledger let go before its flags are flushed, as by a run that stops, leaves them unwritten;
// those written when a thousand waited stay for the run's transaction to keep or drop.
TEST_F(AuditRunTest, ALedgerWritesAThousandWaitingFlagsAndNoneLeftUnflushed)
{
    AddReportingUnits(1001);
    {
        AuditFlagLedger ledger;
        for (int u = 0; u < 1001; ++u) EXPECT_TRUE(ledger.Write(QStringLiteral("11%1").arg(u + 50000), u != 7, 0));
    }
    EXPECT_EQ(Rows(QStringLiteral("select count(*), sum(XCHECKFLAG) from TBLUNIT where UNITID like '115%' and XCHECKFLAG "
                                  "is not null")),
              QStringList{"1000|999"});
    EXPECT_EQ(Flag(QStringLiteral("1150007")), "0|<null>");
    EXPECT_EQ(Flag(QStringLiteral("1151000")), "<null>|<null>");
}

// A pass whose own trap caught an error has not audited the units it did not reach: in that batch
// they lose the 1 of an earlier pass or run and are flagged not audited, a 0 of the run stays, the
// other batch is flagged as its passes found and the chosen unit fails.
TEST_P(AuditRunOnEveryKind, UnitsAPassLeftAfterATrappedErrorAreFlaggedNotAudited)
{
    AddReportingUnits(500);
    Exec(QStringLiteral("update TBLUNIT set XCHECKFLAG=1, SCHECKFLAG=1"));
    const SubUnitArray units = AuditUnits(QStringLiteral("1101"), QString());
    ASSERT_GT(units.size(), kAuditBatchSize);
    // Of the second batch, which ends a first small one and a whole one in: both kinds read ahead.
    const size_t trapped = 100, failed = 200, batchEnd = kFirstAuditBatchReadAhead + kAuditBatchSize;
    auto inTable = std::make_shared<AuditPassDouble>(kInTable, QSet<QString>{units[failed][0]});
    auto required = std::make_shared<AuditPassDouble>(kRequired);
    required->trapsAt = units[trapped][0];
    AuditPasses passes;
    passes[size_t(AuditSlot::InTable)] = inTable;
    passes[size_t(AuditSlot::RequiredFields)] = required;

    const AuditOutcome outcome = Run(QStringLiteral("1101"), true, true, passes);
    EXPECT_TRUE(outcome.notKept.isEmpty()) << outcome.notKept.toStdString();
    // The error is logged, not shown: its words come back once for each kind, for the window.
    EXPECT_EQ(outcome.trapped.size(), 2);
    for (const QString& words : outcome.trapped) EXPECT_TRUE(words.startsWith("[AuditPassDouble]:")) << words.toStdString();
    EXPECT_FALSE(outcome.administrative);
    EXPECT_FALSE(outcome.institution);
    for (size_t u = 0; u < units.size(); ++u) {
        const QString expected = u == failed ? "0|0" : u >= trapped && u < batchEnd ? "<null>|<null>" : "1|1";
        EXPECT_EQ(Flag(units[u][0]), expected) << units[u][0].toStdString();
    }
    EXPECT_EQ(Flag(QStringLiteral("1101")), "0|0");
}

TEST_F(AuditRunTest, ARunOverSeveralBatchesListsEachPassOfEachKindWhole)
{
    // Enough reporting units for two batches; a unit of each batch fails both passes.
    AddReportingUnits(500);
    const QSet<QString> failing{"110110", "1150499"};
    auto inTable = std::make_shared<AuditPassDouble>(kInTable, failing);
    auto required = std::make_shared<AuditPassDouble>(kRequired, failing);
    AuditPasses passes;
    passes[size_t(AuditSlot::InTable)] = inTable;
    passes[size_t(AuditSlot::RequiredFields)] = required;

    const AuditOutcome outcome = Run(QStringLiteral("1101"), true, true, passes);
    ASSERT_GT(AuditUnits(QStringLiteral("1101"), QString()).size(), kAuditBatchSize);
    EXPECT_FALSE(outcome.Passed());
    const QString first = Rows(QStringLiteral("select UNITNAME from TBLUNIT where UNITID='110110'")).value(0);
    QStringList pass;
    for (const QString& type : {kInTable, kRequired, kInTable, kRequired})
        pass << first + "|" + type << QStringLiteral("单位50499|") + type;
    EXPECT_EQ(Listed(), pass << QString());
    EXPECT_EQ(Flag(QStringLiteral("1150499")), "0|0");
    EXPECT_EQ(Flag(QStringLiteral("1150000")), "1|1");
}
