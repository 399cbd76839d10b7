/*
 * Checks the functions that read figures out of the benchmarks' printed tables and out of the
 * Markdown performance doc, and the rule that decides whether a figure has moved. Both kinds of
 * reader return a map from a road's name to its number, so a printed name must match the recorded
 * one exactly to be found. Most tests run on literal text; the last reads the doc from the source
 * tree and compares its names with those the quick runs declare.
 */
#include "QuickFigures.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// Lines as the benchmarks print them: step names that begin alike, a ratio with and without a goal
// after it, a failed range, and the lines around the table.
const QString kStepTable = QStringLiteral(
    "median of 3 rounds\n"
    "step                               rows        ms       range     rows/s    x ref goal           peak resident\n"
    "sqlite3 .import (fresh db)         30000        95      90-104     315789     1.00                \n"
    "collect .KX                        30000        80       75-91     375000     0.84 <=1.05 met     21.0 MB\n"
    "collect .KX over its rows          30000       120     110-130     250000     1.26 <=1.05 MISSED  21.3 MB\n"
    "collect .KX into PostgreSQL        30000       310     300-333      96774     0.98 <=1.05 met     33.9 MB\n"
    "save of a detail sheet (SaveSBFloat2)    20000       150     140-160     133333     1.00\n"
    "the server's processor time (all its processes, medians of 3 rounds):\n");

// The exponent follows the growth factor, so a reader must not take the first number after the
// seconds: in the last row 0.090 s / 0.020 s = 4.5, and log 4.5 / log 5 = 0.93. That row has no
// goal, and the closing note holds numbers but is no row.
const QString kExponentTable = QStringLiteral(
    "operation                                                 2,000       10,000   growth exponent  goal\n"
    "synchronisation into a full unit table                  0.011 s      0.060 s      5.5     1.05  <=1.15 met\n"
    "reporting units below the top unit                      0.002 s      0.013 s      6.5     1.16  <=1.15 MISSED\n"
    "deleting the top unit's data                            0.020 s      0.090 s      4.5     0.93\n"
    "(growth: seconds at 10000 units / seconds at 2000; 5 for an operation linear in the units, exponent 1; "
    "quadratic: 25, exponent 2)\n");

TEST(QuickFigures, ReadsEachStepsFigureByItsWholeName)
{
    // Three names begin with "collect .KX", so matching by prefix would mix up 0.84, 1.26 and
    // 0.98. A missed goal still yields its ratio.
    const std::map<QString, double> ratios = StepRatios(kStepTable);
    EXPECT_EQ(ratios, (std::map<QString, double>{{QStringLiteral("sqlite3 .import (fresh db)"), 1.00},
                                                 {QStringLiteral("collect .KX"), 0.84},
                                                 {QStringLiteral("collect .KX over its rows"), 1.26},
                                                 {QStringLiteral("collect .KX into PostgreSQL"), 0.98},
                                                 {QStringLiteral("save of a detail sheet (SaveSBFloat2)"), 1.00}}));
    EXPECT_EQ(GrowthExponents(kExponentTable),
              (std::map<QString, double>{{QStringLiteral("synchronisation into a full unit table"), 1.05},
                                         {QStringLiteral("reporting units below the top unit"), 1.16},
                                         {QStringLiteral("deleting the top unit's data"), 0.93}}));
    // Neither table is read as the other.
    EXPECT_TRUE(StepRatios(kExponentTable).empty());
    EXPECT_TRUE(GrowthExponents(kStepTable).empty());
}

TEST(QuickFigures, ReadsTheRecordFromTheQuickChecksTableAlone)
{
    // Each decoy would show in the result: 9.99 as an extra "upload", 5.00 in place of 0.81, 7.00
    // in place of 1.10. The audit row has no number and must be left out, not read as zero.
    const QString doc = QStringLiteral("# Performance\n\n| road | ratio |\n|---|---|\n| upload | 9.99 |\n\n"
                                       "## The quick check (`make bench-quick`)\n\nSome words.\n\n"
                                       "| road | against | ratio |\n|---|---|---|\n"
                                       "| upload .KX | `select` + `zip` | 0.81 |\n"
                                       "| audit | the grouped queries | not measured today |\n"
                                       "| growth | exponent | 1.10 |\n\n"
                                       "A table below the first is not the record.\n\n| upload .KX | x | 5.00 |\n\n"
                                       "## Next\n\n| growth | exponent | 7.00 |\n");
    EXPECT_EQ(RecordedFigures(doc, kQuickHeading),
              (std::map<QString, double>{{QStringLiteral("upload .KX"), 0.81}, {QStringLiteral("growth"), 1.10}}));
    // An unknown heading gives an empty map, with no fallback to the doc's first table.
    EXPECT_TRUE(RecordedFigures(doc, QStringLiteral("no such heading")).empty());
}

TEST(QuickFigures, FlagsAMoveOfMoreThanATenthEitherWay)
{
    // The tenth is relative to the recorded figure: 0.50 against 0.40 is a quarter more, so it
    // moved. Exactly a tenth does not count, though in doubles 1.10 - 1.00 comes out slightly
    // above 0.1.
    struct Case {
        double now, recorded;
        bool moved;
    } const cases[] = {
        {1.00, 1.00, false}, {1.10, 1.00, false}, {1.11, 1.00, true},  {0.90, 1.00, false},
        {0.89, 1.00, true},  {0.50, 0.40, true},  {1.15, 1.18, false},
    };
    for (const Case& c : cases) EXPECT_EQ(MovedFrom(c.now, c.recorded), c.moved) << c.now << " against " << c.recorded;
}

// The shipped doc records a figure for every road the quick check prints, under the names it prints.
TEST(QuickFigures, TheDocRecordsEveryRoad)
{
    QFile doc(QStringLiteral(QUORVEL_SOURCE_DIR "/docs/performance.md"));
    ASSERT_TRUE(doc.open(QIODevice::ReadOnly));
    const std::map<QString, double> recorded = RecordedFigures(QString::fromUtf8(doc.readAll()), kQuickHeading);
    // Only the presence of a name is checked, not its value, and recorded rows without a road
    // pass.
    for (const QuickRun& run : QuickRuns())
        for (const QuickRoad& road : run.roads) EXPECT_TRUE(recorded.count(road.name)) << qPrintable(road.name);
}

}  // namespace
