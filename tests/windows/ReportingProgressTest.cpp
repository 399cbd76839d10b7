#include "EntryFixture.h"
#include "ReportFiles.h"
#include "NamedControl.h"

#include "app/MainWindow.h"
#include "appcore/Settings.h"
#include "cellui/CellView.h"
#include "exchange/CollectionFlag.h"
#include "platformui/Modal.h"
#include "windows/WindowsRegistry.h"
#include "windows/common/SheetPrinting.h"
#include "windows/query/ChartReport.h"
#include "windows/query/CollectionStatusWindow.h"
#include "windows/query/ReportingProgress.h"
#include "windows/query/ReportingProgressWindow.h"

#include <QAction>
#include <QImage>
#include <QRegularExpression>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedBarSeries>
#include <QTableWidget>

// The demo's units below 1101: 110100, 110110, 110120, 110130 report to it; 110141 is a summary
// unit over 11014110 and 11014120. Two are collected, with their record, flags and times.
class ReportingProgressTest : public EntryTest {
protected:
    void SetUp() override
    {
        EntryTest::SetUp();
        Exec(QStringLiteral("update TBLUNIT set UNITFLAG=1, XCHECKFLAG=1 where UNITID='110100'"));
        Exec(QStringLiteral("update TBLUNIT set UNITFLAG=1, SCHECKFLAG=0 where UNITID='11014110'"));
        Exec(QStringLiteral("insert into TBLCOLLECT (UNITID, COLLECTTIME) values ('110100', '2026-12-01 10:00:00'), "
                            "('110100', '2026-12-03 09:00:00'), ('11014110', '2026-12-03 11:00:00'), "
                            "('110100', '2026-12-03 12:00:00')"));
    }
    // Code, expected, collected, passed of each kind, failed or changed, never audited, missing, last.
    static QStringList Figures(const std::vector<ProgressRow>& rows)
    {
        QStringList out;
        for (const ProgressRow& r : rows)
            out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9")
                       .arg(r.code)
                       .arg(r.expected)
                       .arg(r.collected)
                       .arg(r.passedAdministrative)
                       .arg(r.passedInstitution)
                       .arg(r.failedOrChanged)
                       .arg(r.unaudited)
                       .arg(r.Missing())
                       .arg(r.lastCollected);
        return out;
    }

    // Drives the window as the clerk would and checks what it shows.
    void CheckWindow(ReportingProgressWindow& w)
    {
        Named<QPushButton>(w, "cmdQuery")->click();
        auto* grid = Named<QTableWidget>(w, "GrdProgress");
        ASSERT_EQ(grid->rowCount(), 6);
        using W = ReportingProgressWindow;
        const auto cell = [&](int r, int c) { return grid->item(r, c)->text(); };
        EXPECT_EQ(cell(5, W::kNameCol), QStringLiteral("合计"));
        EXPECT_EQ(cell(5, W::kExpectedCol), QStringLiteral("6"));
        EXPECT_EQ(cell(5, W::kCollectedCol), QStringLiteral("2"));
        EXPECT_EQ(cell(5, W::kRateCol), QStringLiteral("33.3%"));
        EXPECT_EQ(cell(0, W::kRateCol), QStringLiteral("100.0%"));
        EXPECT_NE(grid->item(0, 0)->background().color(), grid->item(1, 0)->background().color());

        auto* stacked = qobject_cast<QStackedBarSeries*>(w.ProgressChart()->series().value(0));
        ASSERT_NE(stacked, nullptr);
        ASSERT_EQ(stacked->barSets().size(), 2);
        for (int r = 0; r < 5; ++r) {
            EXPECT_EQ(QString::number(stacked->barSets()[0]->at(r)), cell(r, W::kCollectedCol)) << r;
            EXPECT_EQ(QString::number(stacked->barSets()[1]->at(r)), cell(r, W::kMissingCol)) << r;
        }
        auto* days = qobject_cast<QBarSeries*>(w.DayChart()->series().value(0));
        ASSERT_NE(days, nullptr);
        auto* dayAxis = qobject_cast<QBarCategoryAxis*>(w.DayChart()->axes(Qt::Horizontal).value(0));
        ASSERT_NE(dayAxis, nullptr);
        EXPECT_EQ(dayAxis->categories(), (QStringList{"2026-12-01", "2026-12-03"}));
        EXPECT_EQ(days->barSets()[0]->at(1), 2);

        // 未上报 of 110141 lists its missing unit as 单位上报情况查询 lists units.
        bool listed = false;
        {
            ScopedModalRunner inner([&](QDialog& list) {
                auto* l = qobject_cast<CollectionStatusWindow*>(&list);
                if (!l) return 0;
                listed = true;
                EXPECT_EQ(Named<QLabel>(*l, "Label1")->text(), QStringLiteral("共 1 条记录"));
                EXPECT_EQ(Named<CellView>(*l, "CellMain")->Book()->GetCellString(StatusListSheet::kCodeCol, StatusListSheet::kFirstRow, 0),
                          QStringLiteral("11014120"));
                return 0;
            });
            w.DoubleClick(4, W::kMissingCol);
        }
        EXPECT_TRUE(listed);
        w.DoubleClick(4, W::kNameCol);
        EXPECT_EQ(grid->rowCount(), 3);
        EXPECT_EQ(cell(0, W::kCodeCol), QStringLiteral("11014110"));
        Named<QPushButton>(w, "cmdUp")->click();
        EXPECT_EQ(grid->rowCount(), 6);

        // A read that fails shows no figure and no chart, and says so.
        Exec(QStringLiteral("drop table TBLCOLLECT"));
        Named<QPushButton>(w, "cmdQuery")->click();
        EXPECT_EQ(grid->rowCount(), 0);
        EXPECT_TRUE(w.ProgressChart()->series().isEmpty());
        EXPECT_TRUE(w.DayChart()->series().isEmpty());
        EXPECT_EQ(Named<QLabel>(w, "LblUnit")->text(), QStringLiteral("查询未能完成，没有查询结果。"));
    }
};

// Each row counts the reporting units at or below its unit; the total is the rows' sum and agrees
// with the collected units 单位上报情况查询 lists; the days count each unit once a day.
TEST_F(ReportingProgressTest, RowsCountTheReportingUnitsBelowThemAndTheTotalIsTheirSum)
{
    ReportingProgress p;
    ASSERT_TRUE(p.Read(QStringLiteral("1101"), 1));
    EXPECT_EQ(Figures(p.Rows()), (QStringList{"110100 1 1 1 0 0 0 0 2026-12-03 12:00:00", "110110 1 0 0 0 0 0 1 ",
                                              "110120 1 0 0 0 0 0 1 ", "110130 1 0 0 0 0 0 1 ",
                                              "110141 2 1 0 0 1 0 1 2026-12-03 11:00:00"}));
    EXPECT_EQ(Figures({p.Total()}), QStringList{" 6 2 1 0 1 0 4 2026-12-03 12:00:00"});
    std::vector<std::pair<QString, QString>> listed;
    ASSERT_TRUE(ReadCollectedUnits(true, listed));
    EXPECT_EQ(int(listed.size()), p.Total().collected);
    EXPECT_EQ(p.CollectedByDay(), (std::map<QString, int>{{"2026-12-01", 1}, {"2026-12-03", 2}}));

    // Two levels: the units with none below them at the first level are rows as well.
    ASSERT_TRUE(p.Read(QStringLiteral("1101"), 2));
    QStringList codes;
    for (const ProgressRow& r : p.Rows()) codes << r.code;
    EXPECT_EQ(codes, (QStringList{"110100", "110110", "110120", "110130", "11014110", "11014120"}));
    EXPECT_EQ(p.Total().expected, 6);
}

// Going down works on what was read: the row's unit becomes the unit, its missing units are the
// reporting units below it not yet collected, and up returns; a row with nothing below stays.
TEST_F(ReportingProgressTest, DrillingDownAndUpKeepsTheFiguresOfTheRead)
{
    ReportingProgress p;
    ASSERT_TRUE(p.Read(QStringLiteral("1101"), 1));
    EXPECT_EQ(p.Missing(4), (std::vector<std::pair<QString, QString>>{{"11014120", "江北省特殊教育学校"}}));
    EXPECT_FALSE(p.Down(0));
    ASSERT_TRUE(p.Down(4));
    EXPECT_EQ(p.Unit(), QStringLiteral("110141"));
    EXPECT_EQ(Figures(p.Rows()), (QStringList{"11014110 1 1 0 0 1 0 0 2026-12-03 11:00:00", "11014120 1 0 0 0 0 0 1 "}));
    EXPECT_EQ(p.CollectedByDay(), (std::map<QString, int>{{"2026-12-03", 1}}));
    ASSERT_TRUE(p.Up());
    EXPECT_EQ(p.Unit(), QStringLiteral("1101"));
    EXPECT_EQ(p.Rows().size(), 5u);
    EXPECT_FALSE(p.Up());
}

// The rows' colours follow the limits of main.ini; a limit that is no percentage keeps its default.
TEST_F(ReportingProgressTest, RateBandsFollowTheLimitsOfMainIni)
{
    const struct {
        const char *low, *high;
        double rate;
        RateBand band;
    } cases[] = {
        {"", "", 59.9, RateBand::Low},     {"", "", 60, RateBand::Middle},      {"", "", 90, RateBand::High},
        {"30", "50", 40, RateBand::Middle}, {"30", "50", 50, RateBand::High},   {"abc", "150", 89, RateBand::Middle},
        {"abc", "150", 10, RateBand::Low},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.low) + "/" + c.high + " " + std::to_string(c.rate));
        ASSERT_TRUE(SetMainIniValue(kIniProgressLowRate, QString::fromLatin1(c.low)));
        ASSERT_TRUE(SetMainIniValue(kIniProgressHighRate, QString::fromLatin1(c.high)));
        EXPECT_EQ(BandOf(c.rate, ReadRateLimits()), c.band);
    }
}

// The window from the 查询 menu: its table, total row and charts show the logic's figures (the
// charts read back from their series); a double click goes down, on 未上报 it lists the units.
TEST_F(ReportingProgressTest, TheWindowShowsTheFiguresInItsTableAndCharts)
{
    MakeCurrent(QStringLiteral("1101"));
    RegisterSheetWindows();
    MainWindow main;
    bool opened = false;
    ScopedModalRunner runner([&](QDialog& d) {
        auto* w = qobject_cast<ReportingProgressWindow*>(&d);
        if (!w) return 0;
        opened = true;
        CheckWindow(*w);
        return 0;
    });
    main.Item(QStringLiteral("mnuProgress"))->trigger();
    EXPECT_TRUE(opened);
    ASSERT_EQ(messages.boxes.size(), 1u);  // the gateway's own report of the failed read
}

// The exports carry what the window shows: the picture of both charts, the PDF's pages headed by
// the unit, the scope, the choices, the operator and the data's time over the table's numbers, the
// workbook's cells and its own stacked chart drawn from the collected and missing columns.
TEST_F(ReportingProgressTest, TheExportsCarryTheWindowsNumbers)
{
    MakeCurrent(QStringLiteral("1101"));
    ReportingProgressWindow w;
    w.Query();
    QStringList chosen;
    w.chooseFile = [&](const QString& fileName, const QString&) {
        chosen << fileName;
        return PathIn(fileName);
    };
    for (const char* button : {"cmdPng", "cmdPdf", "cmdXlsx"}) Named<QPushButton>(w, button)->click();
    EXPECT_EQ(chosen, (QStringList{"上报与审核进度.png", "上报与审核进度.pdf", "上报与审核进度.xlsx"}));
    EXPECT_EQ(messages.Texts(), (QStringList{QStringLiteral("已保存到文件：") + PathIn(chosen[0]),
                                             QStringLiteral("已保存到文件：") + PathIn(chosen[1]),
                                             QStringLiteral("已保存到文件：") + PathIn(chosen[2])}));

    const QImage picture(PathIn(chosen[0]));
    EXPECT_EQ(picture.size(), QSize(1600, 500));
    qint64 drawn = 0;  // pixels of the bars, the axes and the texts
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) drawn += picture.pixel(x, y) != picture.pixel(0, 0);
    EXPECT_GT(drawn, qint64(picture.width()) * picture.height() / 20);

    const QString text = PdfText(PathIn(chosen[1]));
    for (const QString& line : {QStringLiteral("单位：1101 江北省教育厅汇总"), QStringLiteral("范围：下1级单位"),
                                QStringLiteral("选择：下级层数1"), QStringLiteral("操作员："), QStringLiteral("数据时间：20")})
        EXPECT_TRUE(text.contains(line)) << line.toStdString() << "\n" << text.toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("合计\\s+6\\s+2\\s+1\\s+0\\s+1\\s+0\\s+4\\s+33.3%")).match(text).hasMatch())
        << text.toStdString();
    EXPECT_EQ(PdfPageSize(PathIn(chosen[1])), QStringLiteral("A4"));

    const WorkbookChart chart = ReadWorkbookChart(PathIn(chosen[2]), PathIn(QStringLiteral("unpacked")));
    EXPECT_TRUE(chart.xml.contains(QStringLiteral("<c:grouping val=\"stacked\"/>")));
    // The table under the title and five header lines, its headings on row 7: the units on rows 8 to
    // 12, each series named by its heading.
    EXPECT_EQ(chart.ranges, (QStringList{"'报表'!$D$7", "'报表'!$B$8:$B$12", "'报表'!$D$8:$D$12", "'报表'!$I$7",
                                         "'报表'!$B$8:$B$12", "'报表'!$I$8:$I$12"}));
    EXPECT_EQ(chart.cells.value(QStringLiteral("B12")), QStringLiteral("江北省教育厅直属学校汇总"));
    EXPECT_EQ(chart.cells.value(QStringLiteral("D12")), QStringLiteral("1"));
    EXPECT_EQ(chart.cells.value(QStringLiteral("I13")), QStringLiteral("4"));

    // 打印 without a printer (as on this machine) puts the same pages into the PDF file named.
    messages.Clear();
    QFile::remove(PathIn(chosen[1]));
    Named<QPushButton>(w, "cmdPrint")->click();
    EXPECT_EQ(messages.Texts(), QStringList{kSavedAsPdf + PathIn(chosen[1])});
    EXPECT_TRUE(PdfText(PathIn(chosen[1])).contains(QStringLiteral("单位：1101 江北省教育厅汇总")));
}
