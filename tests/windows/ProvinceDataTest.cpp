/*
 * Builds a generated province inside the demo database and checks it from two sides. The first
 * test counts its rows by SQL against the computed shape, then reopens the database and runs the
 * audit on it, expecting no findings. The second makes the province three times in one database
 * and compares a one-row digest of each, to show that the seed alone decides the content. Both
 * work through the open database of the fixture, and an empty string from MakeProvince means
 * success.
 */
#include "DemoDatabase.h"
#include "ProvinceData.h"
#include "RecordingMeter.h"
#include "audit/AuditPasses.h"
#include "audit/AuditRun.h"
#include "db/DBTable.h"
#include "cell/CellBook.h"
#include "sheets/CheckCell.h"

namespace {

// The benchmark's generated province, at a size a test makes in a moment.
class ProvinceDataTest : public DemoDatabaseTest {
protected:
    // Counts summary units and the province itself too, so the reporting units are fewer than 60.
    static constexpr int kUnits = 60;
    // A query without rows gives an empty string, which never equals "0".
    static QString Count(const QString& sql) { return Rows(sql).value(0); }
};

TEST_F(ProvinceDataTest, MakesFiveLevelsOfUnitsWithTheirRowsThatTheProgramOpensAndAudits)
{
    const ProvinceShape shape = ShapeOfProvince(kUnits);
    ASSERT_EQ(shape.Units(), kUnits);
    ASSERT_EQ(MakeProvince(kUnits, 7), QString());

    // There is no filter on the unit, so this holds only while tblunit contains nothing but the
    // province.
    EXPECT_EQ(
        Rows(QStringLiteral("select grade, unittype, count(*) from tblunit group by grade, unittype order by grade")),
        (QStringList{QStringLiteral("1|1|1"), QStringLiteral("2|1|%1").arg(shape.cities),
                     QStringLiteral("3|1|%1").arg(shape.counties), QStringLiteral("4|1|%1").arg(shape.departments),
                     QStringLiteral("5|0|%1").arg(shape.reporting)}));
    // Every unit below the province hangs under a summary unit one level up, and every summary
    // unit has units below it.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from tblunit c join tblunit f on f.unitid = c.fatherid and "
                                   "f.grade = c.grade - 1 and f.unittype = '1'")),
              QString::number(kUnits - 1));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from tblunit f where unittype = '1' and not exists "
                                   "(select 1 from tblunit c where c.fatherid = f.unitid)")),
              QStringLiteral("0"));
    // One kind per reporting unit, both kinds in the province, every item of the kind's sheet.
    EXPECT_EQ(Count(QStringLiteral(
                  "select count(*) from (select unitid from tblasde group by unitid having "
                  "min(rpttype) = max(rpttype) and count(*) = case min(rpttype) when 0 then 30 else 56 end)")),
              QString::number(shape.reporting));
    EXPECT_EQ(Count(QStringLiteral("select count(distinct rpttype) from tblasde")), QStringLiteral("2"));
    // A line whose rpttype differs from its unit's declaration drops out of the join, and the
    // first number falls short.
    EXPECT_EQ(
        Rows(QStringLiteral("select count(*), count(distinct unitid) from tbldetail d where exists (select 1 from "
                            "tblasde a where a.unitid = d.unitid and a.rpttype = d.rpttype)")),
        QStringList{QStringLiteral("%1|%2").arg(shape.reporting * kProvinceDetailLines).arg(shape.reporting)});
    EXPECT_EQ(Count(QStringLiteral("select count(*) from tbldetail d where not exists (select 1 from codetable c "
                                   "where c.code = d.assetstype and c.name = d.assetstypename and c.isleaf = 'Y')")),
              QStringLiteral("0"));
    // An amount such as 12.345 is counted because rounding changes it; a null amount is not, as
    // both comparisons yield null.
    EXPECT_EQ(
        Count(QStringLiteral("select count(*) from tbldetail where dpmoney <> round(dpmoney, 2) or dpmoney <= 0")),
        QStringLiteral("0"));
    // The province's inventory summary is that of all its reporting units.
    EXPECT_EQ(Count(QStringLiteral("select round(sum(case when unitid = '%1' then datavalue else -datavalue end), 2) "
                                   "from y2007fixreportdata y where unitid = '%1' or exists (select 1 from tblunit u "
                                   "where u.unitid = y.unitid and u.unittype = '0')")
                        .arg(kProvinceUnit)),
              QStringLiteral("0"));

    // Reopening makes the audit read the data through a fresh OpenDB, not the connection that
    // wrote it.
    gDBTable.CloseDB();
    ASSERT_TRUE(gDBTable.OpenDB()) << gDBTable.OpenProblem().toStdString();
    RegisterAuditPasses();
    CellBook result;
    RecordingMeter meter;
    const AuditOutcome outcome = RunAudit(result, {kProvinceUnit, kProvinceName, true, true}, meter, {});
    // Checked as well as the findings, so that a run that did not audit cannot pass for one
    // without findings.
    EXPECT_TRUE(outcome.audited);
    EXPECT_EQ(CheckCell::FindingCount(result), 0);
    EXPECT_TRUE(messages.boxes.empty()) << messages.Texts().join(QStringLiteral(" / ")).toStdString();
}

TEST_F(ProvinceDataTest, TheSameSeedMakesTheSameProvinceAndAnotherOtherAmounts)
{
    const QString figures = QStringLiteral(
        "select (select group_concat(unitid || rpttype, ',') from (select distinct unitid, rpttype from tblasde "
        "order by unitid)), (select sum(bookvalue) from tblasde), (select sum(dpmoney) || group_concat(assetstype) "
        "from "
        "tbldetail)");
    const auto made = [&](quint32 seed) {
        // The digest sums whole tables, so rows left from the previous make would be added to the
        // next.
        for (const char* table : {"tblunit", "tblasde", "tbldetail", "y2007fixreportdata"})
            Exec(QStringLiteral("delete from %1 where unitid like '51%'").arg(QLatin1String(table)));
        // EXPECT and not ASSERT, which cannot be used in a lambda that returns a value.
        EXPECT_EQ(MakeProvince(kUnits, seed), QString());
        return Rows(figures);
    };
    const QStringList first = made(7);
    EXPECT_EQ(made(7), first);
    // A difference in any one of the three columns is enough.
    EXPECT_NE(made(8), first);
}

}  // namespace
