/*
 * Checks how template text files, one record per line with fields split at the bar, are read into
 * statistics reports and their charts. Both readers return an optional list, and the tests keep
 * its outcomes apart. A file without records gives an empty list, a missing file gives no list and
 * one message box, and a line that is too short gives no list and a reported error without a box.
 * The chart reader can also narrow its result to one report.
 */
#include "FrameworkFixture.h"
#include "appcore/Globals.h"
#include "framework/StatisticsTemplates.h"
#include "statistics/Statistics.h"
#include "platform/AnsiText.h"

#include <QDir>

namespace {

// The two readers report a missing file with texts of their own, so a mix-up between them shows in
// the comparison.
const QString kMissingStatistics = QStringLiteral("请核实统计报表模板是否安装!");
const QString kMissingCharts = QStringLiteral("请核实统计报表图表模板是否安装!");

// Ends each line with CR LF, the last one included. The bytes pass through unconverted; tests with
// Chinese text call ToAnsi instead.
QByteArray Lines(std::initializer_list<const char*> lines)
{
    QByteArray bytes;
    for (const char* l : lines) bytes += QByteArray(l) + "\r\n";
    return bytes;
}

class StatisticsTemplatesTest : public ProgramFolderTest {
protected:
    // The base set-up comes first because the folder is made below Home(). Plain file names are
    // looked up in ReportCell.
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        QDir(Home()).mkpath(QStringLiteral("ReportCell"));
    }
    CStatisticsDAO statistics;
    CStatisticsChartDAO charts;
};

TEST_F(StatisticsTemplatesTest, StatisticsLinesBecomeRecordsFieldByField)
{
    // GBK text, as the Windows peers write it; blank lines anywhere are skipped.
    WriteFile(QStringLiteral("ReportCell/tj.txt"),
              ToAnsi(QStringLiteral("  \r\n"
                                    " r1 | 资产统计|a.cll|1|0|1|2|C,D|5|Y|7|1|extra  \r\n"
                                    "\r\n"
                                    "r2|两行\x03\x02说明|b.cll|2|||||||| \r\n")));
    const auto list = statistics.SGetStatisticsInfo(QStringLiteral("tj.txt"));
    ASSERT_TRUE(list.has_value());
    ASSERT_EQ(list->size(), 2u);
    const Cstatistics& r1 = list->at(0);
    // Only the line's ends are trimmed; blanks next to a separator belong to the field.
    EXPECT_EQ(r1.RptID, "r1 ");
    EXPECT_EQ(r1.RptName, " 资产统计");
    // A comma does not split a field, so C,D stays whole. The line has a thirteenth field, extra,
    // which is ignored.
    const QStringList rest{r1.CellName, r1.CellSheet, r1.UnitType, r1.DeptType, r1.YearType,
                           r1.HiddenCol, r1.HiddenRow, r1.FloatType, r1.FloatRow, r1.ChartFlag};
    EXPECT_EQ(rest, QStringList({"a.cll", "1", "0", "1", "2", "C,D", "5", "Y", "7", "1"}));
    // The bytes 3 and 2 in a field stand for a line break, since a real one would end the record.
    EXPECT_EQ(list->at(1).RptName, "两行\r\n说明");
    // The blank before the line end is removed with the line's trimming, so the last field is
    // empty and not a space.
    EXPECT_EQ(list->at(1).ChartFlag, "");
    EXPECT_TRUE(messages.boxes.empty());
}

TEST_F(StatisticsTemplatesTest, EmptyTemplatesGiveEmptyLists)
{
    WriteFile(QStringLiteral("ReportCell/empty.txt"), QByteArray());
    WriteFile(QStringLiteral("ReportCell/blank.txt"), Lines({"   ", "", " "}));
    // Having a value and being empty are checked apart: a caller may take a missing list as
    // failure, but not an empty one.
    for (const QString name : {"empty.txt", "blank.txt"}) {
        const auto list = statistics.SGetStatisticsInfo(name);
        ASSERT_TRUE(list.has_value()) << name.toStdString();
        EXPECT_TRUE(list->empty());
        const auto chartList = charts.SGetStatisticsChartInfo(name);
        ASSERT_TRUE(chartList.has_value());
        EXPECT_TRUE(chartList->empty());
    }
    EXPECT_TRUE(messages.boxes.empty());
}

TEST_F(StatisticsTemplatesTest, ALineWithTooFewFieldsDiscardsTheWholeFile)
{
    // The first line has the twelve fields a report needs and the second has three. The good
    // record is not returned on its own.
    WriteFile(QStringLiteral("ReportCell/bad.txt"), Lines({"1|2|3|4|5|6|7|8|9|10|11|12", "1|2|3"}));
    EXPECT_FALSE(statistics.SGetStatisticsInfo(QStringLiteral("bad.txt")).has_value());
    const QStringList failures = statistics.TakeFailures();
    ASSERT_EQ(failures.size(), 1);
    // The name in the brackets lacks the leading S of the method, while the chart reader's message
    // below has it. Both are compared as text.
    EXPECT_TRUE(failures[0].startsWith("[GetStatisticsInfo]:9-")) << failures[0].toStdString();
    EXPECT_TRUE(ErrorLogText().contains("[GetStatisticsInfo]:9-"));

    // Twelve fields are too few for a chart.
    QString why;
    EXPECT_FALSE(charts.SGetStatisticsChartInfo(QStringLiteral("bad.txt"), nullptr, &why).has_value());
    EXPECT_TRUE(why.startsWith("[SGetStatisticsChartInfo]:9-")) << why.toStdString();
    EXPECT_TRUE(messages.boxes.empty());
}

TEST_F(StatisticsTemplatesTest, FileNamesResolveToTheReportCellFolderOrAPathOfTheirOwn)
{
    const QByteArray line = Lines({"id|name|A|1|5|6|7|8|9|10|11|12"});
    WriteFile(QStringLiteral("ReportCell/plain.txt"), line);
    WriteFile(QStringLiteral("elsewhere/own.txt"), line);
    // Relative names with a separator are resolved from the current folder, so it has to be Home()
    // for the cases below to find elsewhere/own.txt.
    QDir::setCurrent(Home());
    // A name without a separator is looked up in ReportCell; one with a separator is taken as a
    // path, with slashes or backslashes, even doubled. That is why own.txt alone is not found
    // although elsewhere\own.txt is.
    struct Case {
        QString name;
        bool found;
    } cases[] = {
        {"plain.txt", true},
        {"PLAIN.TXT", true},  // letter case of names is not significant
        {PathIn("elsewhere/own.txt"), true},
        {QString(PathIn("elsewhere/own.txt")).replace('/', '\\'), true},
        {"elsewhere\\own.txt", true},  // relative to the current folder
        {"elsewhere\\\\own.txt", true},
        {"ReportCell\\..\\elsewhere\\own.txt", true},
        {"own.txt", false},  // not in ReportCell
        {"", false},         // the folder itself
        {"missing.txt", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // Without this, boxes from earlier cases would be counted again and the check for exactly
        // one box would fail.
        messages.Clear();
        const auto list = statistics.SGetStatisticsInfo(c.name);
        EXPECT_EQ(list.has_value(), c.found);
        if (c.found) {
            ASSERT_EQ(list->size(), 1u);
            EXPECT_TRUE(messages.boxes.empty());
        } else {
            ASSERT_EQ(messages.boxes.size(), 1u);
            EXPECT_EQ(messages.Last().text, kMissingStatistics);
            EXPECT_EQ(messages.Last().title, gMsgTitle);
            EXPECT_EQ(messages.Last().style, gMsgStyleInfo);
        }
    }
    messages.Clear();
    EXPECT_FALSE(charts.SGetStatisticsChartInfo(QStringLiteral("missing.txt")).has_value());
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.Last().text, kMissingCharts);
    // A missing template is told to the user but is not logged as an error, unlike a malformed
    // line.
    EXPECT_TRUE(ErrorLogText().isEmpty());
}

TEST_F(StatisticsTemplatesTest, ChartsAreFilteredByTheReportsSheetExactly)
{
    // Each line tests one rule of the filter for cell A and sheet 1. c1 matches, c2 differs in
    // letter case, c3 has a blank after the 1, c4 leaves both fields empty, and c5 matches with a
    // surplus fifteenth field.
    WriteFile(QStringLiteral("ReportCell/tb.txt"),
              ToAnsi(QStringLiteral("c1|图一|A|1|主标题|X|Y|8|9|10|11|12|系列|B2:B9\r\n"
                                    "c2|图二|a|1|5|6|7|8|9|10|11|12|13|14\r\n"
                                    "c3|图三|A|1 |5|6|7|8|9|10|11|12|13|14\r\n"
                                    "c4|图四|||5|6|7|8|9|10|11|12|13|14\r\n"
                                    "c5|图五|A|1|5|6|7|8|9|10|11|12|13|14|15\r\n")));
    auto ids = [](const StatisticsChartList& list) {
        QStringList out;
        for (const auto& c : list) out << c.ChartID;
        return out;
    };
    // Without a report there is no filter, and the charts come in the order of the file.
    const auto all = charts.SGetStatisticsChartInfo(QStringLiteral("tb.txt"));
    ASSERT_TRUE(all.has_value());
    EXPECT_EQ(ids(*all), QStringList({"c1", "c2", "c3", "c4", "c5"}));
    const CStatisticsChart& c1 = all->front();
    const QStringList fields{c1.ChartName, c1.CellName, c1.CellSheet, c1.MainTitle, c1.XTitle, c1.YTitle, c1.SERow,
                             c1.SECol, c1.InitCell, c1.ChartType, c1.SeriesOri, c1.SeriesName, c1.XLabelArea};
    EXPECT_EQ(fields, QStringList({"图一", "A", "1", "主标题", "X", "Y", "8", "9", "10", "11", "12", "系列", "B2:B9"}));

    Cstatistics report;
    report.CellName = QStringLiteral("A");
    report.CellSheet = QStringLiteral("1");
    const auto ofReport = charts.SGetStatisticsChartInfo(QStringLiteral("tb.txt"), &report);
    ASSERT_TRUE(ofReport.has_value());
    EXPECT_EQ(ids(*ofReport), QStringList({"c1", "c5"}));
    // An empty report is still a filter, unlike a null pointer: it selects c4, whose cell and
    // sheet are empty too. The temporary lives until the call has returned, which is long enough
    // for the raw pointer.
    const auto ofEmpty = charts.SGetStatisticsChartInfo(QStringLiteral("tb.txt"), std::make_unique<Cstatistics>().get());
    ASSERT_TRUE(ofEmpty.has_value());
    EXPECT_EQ(ids(*ofEmpty), QStringList({"c4"}));
}

}  // namespace
