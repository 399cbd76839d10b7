#include "DemoRoadFixture.h"
#include "ReportFiles.h"
#include "NamedControl.h"

#include "app/MainWindow.h"
#include "platform/DecimalRounding.h"
#include "platformui/Modal.h"
#include "windows/WindowsRegistry.h"
#include "windows/query/AssetSummary.h"
#include "windows/query/AssetSummaryWindow.h"

#include <QAction>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QComboBox>
#include <QPieSeries>
#include <QPushButton>
#include <QTableWidget>

// The demo's declared units: 110160 below 1101 (administrative lines), 11014130 below the
// schools' summary unit 110141 (institution lines).
class AssetSummaryTest : public DemoRoadTest {
protected:
    // What 数据查询's listing at the unit totals for the kind and the asset class (none: every line),
    // to the cent.
    QString QueryTotal(const QString& unit, qint16 kind, const QString& assetClass)
    {
        MakeCurrent(QStringLiteral("1101"));
        DataQuery::Hooks hooks;
        hooks.pickUnit = [&] { return std::pair{unit, unit}; };
        DataQuery query(sheet, gCurUnit.Ref(), hooks);
        query.Open();
        query.PickUnit();
        query.SelectTab(kind == 0 ? 1 : 3);
        query.Filter().assets = assetClass;
        query.Query();
        return RoundedDecimalText(sheet.GetCellDouble(SBFloatSheet::kListingAmountCol, SBFloatSheet::kListingTotalRow, 0), 2);
    }
    // A figure as the sheets round it; none as 0.
    static QString Shown(const AmountReading& figure) { return figure.IsFigure() ? figure.Rounded(2) : QStringLiteral("0"); }
    CellBook sheet;
};

// Every figure, of each unit one level below and of the unit itself, by class and in all, is the
// total 数据查询 lists for that unit, kind and class, to the cent.
TEST_F(AssetSummaryTest, EveryFigureIsTheTotalTheQueryListsToTheCent)
{
    for (const qint16 kind : {0, 1}) {
        SCOPED_TRACE(kind);
        AssetSummary summary;
        ASSERT_TRUE(summary.Read(QStringLiteral("1101"), kind));
        ASSERT_EQ(summary.Rows().size(), 6u);
        EXPECT_NE(Shown(summary.Total().total), QStringLiteral("0"));
        std::vector<AssetSummary::Row> rows = summary.Rows();
        rows.push_back(summary.Total());
        for (const AssetSummary::Row& row : rows) {
            SCOPED_TRACE(row.code.toStdString());
            EXPECT_EQ(Shown(row.total), QueryTotal(row.code, kind, QString()));
            for (const AssetSummary::AssetClass& c : summary.Classes()) {
                if (!c.inCodeTable || !AssetSummary::Figure(summary.Total(), c.code).IsFigure()) continue;
                EXPECT_EQ(Shown(AssetSummary::Figure(row, c.code)), QueryTotal(row.code, kind, c.code)) << c.code.toStdString();
            }
        }
    }
    EXPECT_TRUE(messages.boxes.empty()) << messages.Texts().join(u'|').toStdString();
}

// The window from the 查询 menu shows the same figures in its table, its bars per unit and its pie
// of the unit's classes.
TEST_F(AssetSummaryTest, TheWindowsTableAndChartsShowTheFigures)
{
    MakeCurrent(QStringLiteral("1101"));
    RegisterSheetWindows();
    MainWindow main;
    bool opened = false;
    ScopedModalRunner runner([&](QDialog& d) {
        auto* w = qobject_cast<AssetSummaryWindow*>(&d);
        if (!w) return 0;
        opened = true;
        Named<QPushButton>(*w, "cmdQuery")->click();
        const AssetSummary& s = w->Summary();
        auto* grid = Named<QTableWidget>(*w, "GrdSummary");
        EXPECT_EQ(grid->rowCount(), int(s.Rows().size()) + 1);
        EXPECT_EQ(grid->columnCount(), int(s.Classes().size()) + 3);
        const int last = grid->rowCount() - 1;
        EXPECT_EQ(grid->item(last, 1)->text(), QStringLiteral("合计"));
        EXPECT_EQ(grid->item(last, grid->columnCount() - 1)->text(), s.Total().total.Rounded(2));

        auto* bars = qobject_cast<QBarSeries*>(w->UnitChart()->series().value(0));
        auto* pie = qobject_cast<QPieSeries*>(w->ClassChart()->series().value(0));
        EXPECT_TRUE(bars && pie);
        if (!bars || !pie) return 0;
        EXPECT_EQ(bars->barSets().size(), int(s.Classes().size()));
        // The pie: a slice for each class of the unit whose lines add up to more than nothing.
        QStringList slices, positive;
        for (const QPieSlice* slice : pie->slices()) slices << slice->label() + QLatin1Char(' ') + RoundedDecimalText(slice->value(), 2);
        for (const AssetSummary::AssetClass& c : s.Classes())
            if (const AmountReading f = AssetSummary::Figure(s.Total(), c.code); f.IsFigure() && f.RoundedNumber(2) > 0)
                positive << c.name + QLatin1Char(' ') + f.Rounded(2);
        EXPECT_FALSE(slices.isEmpty());
        EXPECT_EQ(slices, positive);
        for (int c = 0; c < int(s.Classes().size()); ++c)
            for (int r = 0; r < int(s.Rows().size()); ++r) {
                const AmountReading figure = AssetSummary::Figure(s.Rows()[size_t(r)], s.Classes()[size_t(c)].code);
                EXPECT_EQ(RoundedDecimalText(bars->barSets()[c]->at(r), 2), Shown(figure)) << c << " " << r;
            }
        return 0;
    });
    main.Item(QStringLiteral("mnuAssetChart"))->trigger();
    EXPECT_TRUE(opened);
    EXPECT_TRUE(messages.boxes.empty()) << messages.Texts().join(u'|').toStdString();
}

// The workbook holds the table and a chart of its own, a series per class column over the units'
// rows (not the total's); the PDF's table ends with the unit's total.
TEST_F(AssetSummaryTest, TheExportsCarryTheTableAndAChartOfItsCells)
{
    MakeCurrent(QStringLiteral("1101"));
    AssetSummaryWindow w;
    w.Query();
    const ChartReport report = w.Report();
    ASSERT_EQ(report.rows.size(), 7u);
    ASSERT_EQ(SaveReport(report, ReportFile::Xlsx, PathIn(QStringLiteral("a.xlsx"))), QString());
    ASSERT_EQ(SaveReport(report, ReportFile::Pdf, PathIn(QStringLiteral("a.pdf"))), QString());

    const WorkbookChart chart = ReadWorkbookChart(PathIn(QStringLiteral("a.xlsx")), PathIn(QStringLiteral("unpacked")));
    EXPECT_FALSE(chart.xml.contains(QStringLiteral("stacked")));
    QStringList expected;
    for (int c = 2; c + 1 < int(report.headings.size()); ++c) {
        const QChar col(u'A' + c);
        expected << QStringLiteral("'报表'!$%1$7").arg(col) << QStringLiteral("'报表'!$B$8:$B$13")
                 << QStringLiteral("'报表'!$%1$8:$%1$13").arg(col);
        EXPECT_EQ(chart.cells.value(QStringLiteral("%1%2").arg(col).arg(14)), report.rows.back()[c].isEmpty() ? QString() : report.rows.back()[c])
            << c;
    }
    EXPECT_EQ(chart.ranges, expected);
    EXPECT_TRUE(PdfText(PathIn(QStringLiteral("a.pdf"))).contains(QRegularExpression(
        QStringLiteral("合计.*\\s") + QRegularExpression::escape(report.rows.back().last()) + QStringLiteral("\\s"))));
}
