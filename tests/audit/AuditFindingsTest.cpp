#include "../support/DemoDatabase.h"
#include "../support/RecordingMeter.h"
#include "appcore/Globals.h"
#include "audit/AuditPasses.h"
#include "audit/AuditRun.h"
#include "audit/BatchQueries.h"
#include "audit/BetweenTableRules.h"
#include "audit/DeclarationRows.h"
#include "audit/InTableAudit.h"
#include "audit/RequiredFields.h"
#include "audit/UnitFigures.h"
#include "db/AmountSum.h"
#include "db/SqlText.h"
#include "cell/CellBook.h"
#include "sheets/CheckCell.h"
#include "sheets/SheetLayout.h"
#include "db/DBTable.h"
#include "db/ReadAhead.h"
#include "units/UnitGlobals.h"

#include <QFile>
#include <map>
#include <random>

namespace {

const QString kExpected = QStringLiteral(QUORVEL_SOURCE_DIR "/tests/fixtures/audit_findings.txt");
const QString kTop = QStringLiteral("9900");

// Where a unit's inventory summary comes from: none, the declared figures (before the changes
// below) or figures of its own.
enum class Summary { None, Copied, Drawn };

// Reporting units below kTop, some through a summary unit, one whose code holds a quote; how densely
// each one's declaration, detail rows and inventory summary are filled (0 none) and whether it has
// declared anything at all.
const struct {
    const char* code;
    const char* father;
    int density;  // in percent of the cells
    Summary summary;
    bool declares;
} kUnits[] = {
    {"990010", "9900", 0, Summary::Drawn, true},       {"990020", "9900", 3, Summary::Copied, true},
    {"990030", "9900", 8, Summary::Copied, true},      {"990040", "9900", 25, Summary::Drawn, true},
    {"990050", "9900", 60, Summary::Drawn, true},      {"99006110", "990061", 5, Summary::Copied, true},
    {"99006120", "990061", 12, Summary::Copied, true}, {"99'0070", "9900", 10, Summary::Copied, true},
    {"990080", "9900", 100, Summary::Drawn, true},     {"990090", "9900", 10, Summary::None, true},
    {"990100", "9900", 10, Summary::Drawn, false},
};

// Amounts as SQL texts, from which the figures are drawn; sums of 0.1, 0.2 and 0.3 are inexact.
const char* const kAmounts[] = {"0", "0.1", "0.2", "0.3", "1", "2.5", "100", "-3", "1200.5", "NULL", "50", "150"};
const char* const kCodes[] = {"xzkm101", "xzkm102", "xzkm2", "xzkm301", "xzkm4", "xzkm1011", "sykm101", "sykm129",
                              "sykm3",   "sykm401", "sykm6", "0201",    "1001",  "",         "NULL",    "12a"};
const char* const kTexts[] = {"'项'", "''", "NULL", "'凭证'"};

// Figures that fail rules of every kind and hold others: in-table rules and balances, net values,
// between-table rules with fixed-asset and negated sides, differences from the inventory summary
// and missing data on either side, incomplete detail rows. Drawn from a fixed seed.
class AuditFindingsTest : public DemoDatabaseTest {
protected:
    void SetUp() override
    {
        DemoDatabaseTest::SetUp();
        ResetUnitGlobals();
        RegisterAuditPasses();
        Exec("delete from Y2007FixReportData");
        Exec("insert into TBLUNIT (UNITID, UNITNAME, UNITTYPE, GRADE, FATHERID) values ('9900', '汇总', '1', 0, NULL)");
        Exec("insert into TBLUNIT (UNITID, UNITNAME, UNITTYPE, GRADE, FATHERID) values ('990061', '分汇总', '1', 1, "
             "'9900')");
        std::mt19937 rng(46);
        // One transaction: the local database would otherwise wait for the disk after every row.
        ASSERT_TRUE(gDBTable.BeginTrans());
        for (const auto& u : kUnits) {
            const QString code = QString::fromLatin1(u.code).replace("'", "''");
            Exec(QStringLiteral("insert into TBLUNIT (UNITID, UNITNAME, UNITTYPE, GRADE, FATHERID) values ('%1', "
                                "'单位%1', '0', 2, '%2')")
                     .arg(code, QString::fromLatin1(u.father)));
            for (int kind = 0; kind < 2; ++kind) Fill(rng, code, kind, u.density, u.summary, u.declares);
        }
        ASSERT_TRUE(gDBTable.CommitTrans());
        messages.Clear();
    }
    void TearDown() override
    {
        ResetUnitGlobals();
        DemoDatabaseTest::TearDown();
    }

    static bool Drawn(std::mt19937& rng, int percent) { return int(rng() % 100) < percent; }
    template <size_t N>
    static QString Pick(std::mt19937& rng, const char* const (&from)[N])
    {
        return QString::fromUtf8(from[rng() % N]);
    }

    static void Fill(std::mt19937& rng, const QString& code, int kind, int density, Summary summary, bool declares)
    {
        if (density == 0) return;
        const int items = kind == 0 ? 30 : 56, half = items / 2;
        for (int item = 1; item <= items; ++item) {
            if (!Drawn(rng, density * 2)) continue;
            QStringList amounts;
            for (int c = 0; c < 9; ++c) amounts << (Drawn(rng, density) ? Pick(rng, kAmounts) : QStringLiteral("0"));
            if (declares)
                Exec(QStringLiteral("insert into TBLASDE values ('%1',%2,'%3',%4)")
                         .arg(code)
                         .arg(kind)
                         .arg(item)
                         .arg(amounts.join(',')));
            // The summary's cells of the item: book value, increase, decrease.
            const int row = 7 + (item > half ? item - half - 1 : item - 1), shift = item > half ? 7 : 0;
            for (int a = 0; a < 3 && summary != Summary::None; ++a) {
                QString value = summary == Summary::Copied ? amounts[a] : Pick(rng, kAmounts);
                if (Drawn(rng, 10)) value = Pick(rng, kAmounts);
                if (value == "NULL" || value == "0") continue;
                Exec(QStringLiteral("insert into Y2007FixReportData (UnitID, DeptID, RSID, SheetID, Cell, DataValue, "
                                    "RowPos, ColPos) "
                                    "values ('%1', '00', %2, 1, 'R%3C%4', %5, %3, %4)")
                         .arg(code)
                         .arg(kind + 3)
                         .arg(row)
                         .arg(3 + a + shift)
                         .arg(value));
            }
        }
        const int lines = density / 4 + int(rng() % 4);
        for (int line = 1; line <= lines; ++line) {
            // One draw after the other, so that the rows do not hang on the order of evaluation.
            const QString name = Pick(rng, kTexts), money = Pick(rng, kAmounts);
            const QString pal = Drawn(rng, 90) ? QStringLiteral("'0'") : QStringLiteral("NULL");
            QString asset = Pick(rng, kCodes);
            if (asset != "NULL") asset = "'" + asset + "'";
            const QString assetName = Drawn(rng, 90) ? QStringLiteral("'名称'") : Pick(rng, kTexts);
            const QString evidence = Drawn(rng, 90) ? QStringLiteral("'P-1'") : Pick(rng, kTexts);
            const QString count = Drawn(rng, 90) ? QStringLiteral("'2'") : Pick(rng, kTexts);
            const QString dpl = Drawn(rng, 70)   ? QStringLiteral("2")
                                : Drawn(rng, 50) ? QStringLiteral("NULL")
                                                 : QStringLiteral("1");
            Exec(QStringLiteral("insert into TBLDETAIL values (%1, '%2', %3, %4, %5, %6, %7, %8, %9, %10, '备注', %11)")
                     .arg(line)
                     .arg(code)
                     .arg(kind)
                     .arg(name, money, pal, asset, assetName, evidence, count)
                     .arg(dpl));
        }
    }

    // Every finding, its six columns joined by "|", then every unit's two flags.
    QStringList Outcome(const AuditOutcome& outcome) const
    {
        QStringList out{QStringLiteral("outcome|%1|%2").arg(outcome.administrative).arg(outcome.institution)};
        for (int r = CheckCell::kFirstFindingRow; r < result.GetRows(0); ++r) {
            const CheckFinding f = CheckCell::Read(result, r);
            out << QStringList{f.unit, f.report, f.row, f.col, f.message, f.type}.join("|");
        }
        return out + Rows("select 'flags', UNITID, XCHECKFLAG, SCHECKFLAG from TBLUNIT where UNITID like '99%' order "
                          "by UNITID");
    }

    // The fixture's units, one unknown and one without a code, in batches of two.
    static SubUnitArray AllUnits()
    {
        SubUnitArray units;
        for (const auto& u : kUnits) units.push_back({QString::fromLatin1(u.code), QStringLiteral("单位")});
        units.push_back({QStringLiteral("nosuchunit"), QStringLiteral("无")});
        units.push_back({QString(), QString()});
        return units;
    }
    // Column 0 of the first row of a query as the passes read a side: NULL or no row give 0.
    static double OneValue(const QString& sql)
    {
        RecordsetPtr rs;
        EXPECT_TRUE(gDBTable.ExecQuery(sql, rs, 3)) << sql.toStdString();
        return rs && rs->RecordCount() > 0 && !rs->Fields(0).IsNull() ? rs->Fields(0).Value().toDouble() : 0.0;
    }

    CellBook result;
    RecordingMeter meter;
};

}  // namespace

// The whole audit as the local file and a real server answer it.
class AuditFindingsOnEveryKind : public AuditFindingsTest, public ::testing::WithParamInterface<int> {
protected:
    int Kind() const override { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(Kinds, AuditFindingsOnEveryKind, ::testing::Values(0, kDBTypePostgreSql), DatabaseKindName);

class AuditFindingsOnServer : public AuditFindingsTest {
protected:
    int Kind() const override { return kDBTypePostgreSql; }
};

// The findings, their texts and order, and the flags of an audit over units with every kind of
// failing rule are those that the audit asking every side of every unit by a statement of its own
// found, as recorded in the fixture.
TEST_P(AuditFindingsOnEveryKind, AnAuditOfTheTopUnitFindsWhatTheFixtureRecords)
{
    const AuditOutcome outcome = RunAudit(result, {kTop, QStringLiteral("汇总"), true, true}, meter, {});
    const QStringList got = Outcome(outcome);

    QFile f(kExpected);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << kExpected.toStdString();
    const QStringList expected = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    for (int i = 0; i < std::max(got.size(), expected.size()); ++i) {
        ASSERT_EQ(got.value(i), expected.value(i)) << "line " << i + 1 << " of " << kExpected.toStdString();
    }
    EXPECT_TRUE(messages.boxes.empty());
}

// Over several batches, where a server reads each batch's rows on connections of their own while
// the batch before is judged: units of the later batches that copy the fixture's units (in the
// first batch, read on the gateway) are found with the same findings and flags.
TEST_P(AuditFindingsOnEveryKind, CopiesOfUnitsInLaterBatchesAreFoundAsTheirOriginals)
{
    const QString amounts = SBFixSheet::AmountColumns().join(',');
    const QString detail = "PJID, %1, RPTTYPE, PJNAME, DPMONEY, PALTYPE, ASSETSTYPE, ASSETSTYPENAME, EVIDENCEID, "
                           "EVIDENCECNT, PMEMO, DPLTYPE";
    const QString summary = "%1, DeptID, RSID, SheetID, Cell, DataValue, RowPos, ColPos";
    std::map<QString, QString> originals;  // copy → original
    ASSERT_TRUE(gDBTable.BeginTrans());
    for (int u = 1; u <= int(2 * kAuditBatchSize) + 100; ++u) {
        const QString code = QStringLiteral("9900%1").arg(u, 4, 10, QLatin1Char('0'));
        Exec(QStringLiteral("insert into TBLUNIT (UNITID, UNITNAME, UNITTYPE, GRADE, FATHERID) values (%1, '单位%2', "
                            "'0', 1, '9900')")
                 .arg(SqlQuote(code), code));
        if (u % 50 != 0) continue;
        originals[code] = QString::fromLatin1(kUnits[(u / 50) % std::size(kUnits)].code);
        const QString to = SqlQuote(code), from = SqlQuote(originals[code]);
        Exec("insert into TBLASDE (UNITID, RPTTYPE, PJPOS, " + amounts + ") select " + to + ", RPTTYPE, PJPOS, " +
             amounts + " from TBLASDE where UNITID = " + from);
        Exec("insert into TBLDETAIL (" + detail.arg("UNITID") + ") select " + detail.arg(to) +
             " from TBLDETAIL where UNITID = " + from);
        Exec("insert into Y2007FixReportData (" + summary.arg("UnitID") + ") select " + summary.arg(to) +
             " from Y2007FixReportData where UnitID = " + from);
    }
    ASSERT_TRUE(gDBTable.CommitTrans());
    const SubUnitArray units = AuditUnits(kTop, QString());
    const auto place = [&](const QString& code) {
        return size_t(std::find_if(units.begin(), units.end(), [&](const auto& u) { return u[0] == code; }) -
                      units.begin());
    };
    ASSERT_LT(place(QStringLiteral("990100")), kAuditBatchSize);
    ASSERT_GE(place(QStringLiteral("99001050")), 2 * kAuditBatchSize);

    const QStringList outcome = Outcome(RunAudit(result, {kTop, QStringLiteral("汇总"), true, true}, meter, {}));
    const auto of = [&](const QString& code) {
        QStringList lines;
        for (const QString& line : outcome) {
            if (line.startsWith("单位" + code + "|")) lines << line.mid(code.size() + 2);
            if (line.startsWith("flags|" + code + "|")) lines << line.mid(code.size() + 7);
        }
        return lines;
    };
    int found = 0;
    for (const auto& [copy, original] : originals) {
        EXPECT_EQ(of(copy), of(original)) << copy.toStdString() << " copies " << original.toStdString();
        found += int(of(copy).size());
    }
    EXPECT_GT(found, 100);
    EXPECT_TRUE(messages.boxes.empty());
}

// Where the server gives further connections, a statement that read a batch is asked of the next
// batches' units on connections of their own; the reads of the first batch, and any read not of a
// batch, run on the gateway.
TEST_F(AuditFindingsOnServer, AStatementThatReadABatchReadsTheNextOnAnotherConnection)
{
    const QString gateway = Rows(QStringLiteral("select pg_backend_pid()")).value(0);
    const SubUnitArray units = AllUnits();
    std::vector<SubUnitArray> batches;
    for (size_t u = 0; u + 3 <= units.size(); u += 3)
        batches.emplace_back(units.begin() + qsizetype(u), units.begin() + qsizetype(u + 3));
    ASSERT_GE(batches.size(), 3u);
    BatchQueries queries(ReadAhead::Open(2));
    const auto read = [&](const QString& sql) {
        DBCursor rows;
        QStringList got;
        EXPECT_TRUE(BatchQueries::Read(&queries, sql, rows, false));
        while (rows.Next()) got << (rows.Text(0) == gateway ? "gateway " : "ahead ") + rows.Text(1);
        return got;
    };
    for (size_t b = 0; b < batches.size(); ++b) {
        queries.Begin(batches[b], b + 1 < batches.size() ? batches[b + 1] : SubUnitArray());
        const QString where = UnitCodes(batches[b]).Condition();
        QStringList expected;
        for (const QString& u : Rows("select UNITID from TBLUNIT where " + where + " order by UNITID"))
            expected << (b == 0 ? "gateway " : "ahead ") + u;
        ASSERT_FALSE(expected.isEmpty());
        EXPECT_EQ(read("select pg_backend_pid(), UNITID from TBLUNIT where " + where + " order by UNITID"), expected)
            << b;
        EXPECT_EQ(read("select pg_backend_pid(), UNITNAME from TBLUNIT where UNITID = '9900'"),
                  QStringList{"gateway 汇总"});
    }
}

// Every side of the in-table and between-table audit, asked of a batch of units in one grouped
// statement per table or added up from the batch's declaration rows, is exactly what the side's own
// statement gives for each unit, its sums added as the audit adds them (GroupedSideColumn).
TEST_F(AuditFindingsTest, EverySideAskedOfABatchIsWhatItsOwnStatementGives)
{
    const SubUnitArray units = AllUnits();
    for (qint16 kind = 0; kind < 2; ++kind) {
        DeclarationRows rows(units, {kind});
        UnitFigures figures(units, kind, rows);
        InTableRuleTable(kind, figures);
        RuleTable(BetweenTableRules(kind, CurrentDialect()), {"tblasde", "tbldetail", {}, {}}, figures);
        for (size_t u = 0; u < units.size(); ++u) {
            for (const QString table : {"tblasde", "tbldetail"}) {
                for (const QString& side : figures.Sides(table)) {
                    SCOPED_TRACE((units[u][0] + " " + side).toStdString());
                    double grouped = -1;
                    ASSERT_TRUE(figures.Value(figures.Add(table, side), u, grouped));
                    AmountSums sums;
                    const QString column = GroupedSideColumn(side, sums);
                    EXPECT_EQ(grouped, OneValue("select " + column +
                                                sums.From(table, "unitid=" + SqlQuote(units[u][0]) +
                                                                     " and rpttype=" + QString::number(kind))));
                }
            }
        }
    }
    EXPECT_TRUE(messages.boxes.empty());
}

// The rows read for a batch of units are each unit's own rows, in their order.
TEST_F(AuditFindingsTest, RowsListedForABatchAreEachUnitsOwnRowsInOrder)
{
    const SubUnitArray units = AllUnits();
    const auto incomplete = [](const QString& u, qint16 kind) {
        return "select UNITID, PJID from tbldetail where " + u + " and rpttype=" + QString::number(kind) +
               " and DPLTYPE = 2 order by UNITID, PJID";
    };
    int listed = 0;
    for (qint16 kind = 0; kind < 2; ++kind) {
        UnitBatchReads<QStringList> rows(
            units, [&](const QString& u) { return incomplete(u, kind); },
            [](const DBCursor& c, QStringList& ids) { ids << c.Text(0) + "|" + c.Text(1); });
        for (size_t u = 0; u < units.size(); ++u) {
            const QStringList* ids = nullptr;
            ASSERT_TRUE(rows.Of(u, ids));
            EXPECT_EQ(*ids, Rows(incomplete("unitid=" + SqlQuote(units[u][0]), kind))) << units[u][0].toStdString();
            listed += int(ids->size());
        }
    }
    EXPECT_GT(listed, 5);
}
