/*
 * Shows one reading of AssetSummary as a table, as bars and as a pie. Query reads at the current
 * unit and ends in Show, or in Clear when the reading failed. Show and Report depend on the same
 * column order: code, name, one column per class, then the total. Report takes the table and
 * charts as they stand, with the time kept in readAt_, so an export does not read the data again.
 */
#include "windows/query/AssetSummaryWindow.h"

#include "appcore/Globals.h"
#include "appcore/Operator.h"
#include "appui/FormHelpers.h"
#include "windows/common/FormControls.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPieSeries>
#include <QPushButton>
#include <QTableWidget>
#include <QValueAxis>
#include <QVBoxLayout>

namespace {

// An amount as the sheets show it: two decimals; empty for none.
QString AmountText(const AmountReading& figure) { return figure.IsFigure() ? figure.Rounded(2) : figure.Held(); }

// A reading without a figure counts as 0 in the charts, while the table shows the text it holds.
// Figures are rounded to the same two decimals as in the table.
double AmountValue(const AmountReading& figure) { return figure.IsFigure() ? figure.RoundedNumber(2) : 0.0; }

}  // namespace

AssetSummaryWindow::AssetSummaryWindow(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint)
{
    // Must run before Clear, which works on the table, charts and text line created here.
    BuildForm();
    SetFormIcon(this);
    Clear(QString());
}

AssetSummaryWindow::~AssetSummaryWindow() = default;

void AssetSummaryWindow::BuildForm()
{
    setObjectName(QStringLiteral("Rpt_资产汇总图"));
    setWindowTitle(QStringLiteral("资产汇总图"));
    resize(1000, 700);
    auto* top = new QHBoxLayout;
    auto* kindLabel = new QLabel(QStringLiteral("报表类型"), this);
    kind_ = new QComboBox(this);
    kind_->setObjectName(QStringLiteral("CboKind"));
    // The position in this list is the kind Query passes to Read, 0 for the first entry and 1 for
    // the second, so the order must not change.
    kind_->addItems({QStringLiteral("行政"), QStringLiteral("事业")});
    kindLabel->setBuddy(kind_);
    cmdQuery_ = NewButton("cmdQuery", QStringLiteral("查询(&O)"), this);
    cmdQuery_->setDefault(true);
    top->addWidget(kindLabel);
    top->addWidget(kind_);
    top->addWidget(cmdQuery_);
    chooseFile = SaveDialogOver(this);
    // The report is handed over as a function, so it describes the window at the moment it is
    // called.
    form_ = BuildChartWindowForm(*this, top, "GrdSummary", "ChtByUnit", "ChtClasses", [this] { return Report(); },
                                 &chooseFile);
    connect(cmdQuery_, &QPushButton::clicked, this, &AssetSummaryWindow::Query);
}

ChartReport AssetSummaryWindow::Report() const
{
    ChartReport report;
    report.title = windowTitle();
    report.header = ReportHeader(summary_.Total().code, QStringLiteral("下一级单位"),
                                 QStringLiteral("报表类型") + kind_->currentText(), OperatorName(),
                                 readAt_.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    TakeTable(*form_.table, report);
    // Clear leaves no rows, and a report made then carries no charts.
    if (form_.table->rowCount() > 0) report.charts = {UnitChart(), ClassChart()};
    // Takes the class columns only. With three classes the table has six columns, c runs over 2, 3
    // and 4, and the total in column 5 stays out. An emptied table gives no value columns.
    for (int c = 2; c + 1 < form_.table->columnCount(); ++c) report.valueCols.push_back(c);
    report.categoryCol = 1;
    return report;
}

QChart* AssetSummaryWindow::UnitChart() const { return form_.left->chart(); }
QChart* AssetSummaryWindow::ClassChart() const { return form_.right->chart(); }

void AssetSummaryWindow::Query()
{
    BusyPointer busy;
    form_.unitLine->setText(QStringLiteral("正在查询,请稍候。。。"));
    // Taken before the read, so the stated time is never later than the data.
    readAt_ = QDateTime::currentDateTime();
    if (!summary_.Read(gCurrUnitID, qint16(kind_->currentIndex()))) {
        // Also wipes the result of an earlier query, so old figures do not stay on screen beside
        // the message.
        Clear(QStringLiteral("查询未能完成，没有查询结果。"));
        return;
    }
    Show();
}

void AssetSummaryWindow::Clear(const QString& why)
{
    form_.table->clear();
    form_.table->setRowCount(0);
    form_.table->setColumnCount(0);
    ClearChart(UnitChart());
    ClearChart(ClassChart());
    form_.unitLine->setText(why);
    form_.EnableExports(false);
}

void AssetSummaryWindow::Show()
{
    const auto& classes = summary_.Classes();
    QStringList headings{QStringLiteral("单位编码"), QStringLiteral("单位名称")};
    for (const AssetSummary::AssetClass& c : classes) headings << c.name;
    headings << QStringLiteral("合计");
    form_.table->clear();
    form_.table->setColumnCount(int(headings.size()));
    form_.table->setHorizontalHeaderLabels(headings);
    // A copy, so that the total can follow the units as the last line without entering the rows
    // the bars are drawn from. Four units give five lines, and r = 4 is the total.
    std::vector<AssetSummary::Row> shown = summary_.Rows();
    shown.push_back(summary_.Total());
    form_.table->setRowCount(int(shown.size()));
    for (int r = 0; r < int(shown.size()); ++r) {
        const AssetSummary::Row& row = shown[size_t(r)];
        // The total line is known by its position and gets an empty code cell; its name is the
        // word for the total.
        QStringList cells{r + 1 == int(shown.size()) ? QString() : row.code, row.name};
        for (const AssetSummary::AssetClass& c : classes) cells << AmountText(AssetSummary::Figure(row, c.code));
        cells << AmountText(row.total);
        for (int c = 0; c < int(cells.size()); ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            if (c >= 2) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // The table takes ownership of the item.
            form_.table->setItem(r, c, item);
        }
    }
    form_.table->resizeColumnsToContents();
    form_.unitLine->setText(QStringLiteral("单位：%1    报表类型：%2").arg(gCurrUnitID, kind_->currentText()));
    form_.EnableExports(true);

    // Bars per unit, a set per class.
    QChart* units = UnitChart();
    ClearChart(units);
    units->setTitle(QStringLiteral("各单位资产分类金额"));
    auto* bars = new QBarSeries;
    QStringList names;
    for (const AssetSummary::Row& row : summary_.Rows()) names << row.name;
    for (const AssetSummary::AssetClass& c : classes) {
        auto* set = new QBarSet(c.name);
        // Bars are matched to unit names by position, so each set needs one value per unit in the
        // order of names. A class without lines in a unit therefore adds a 0 and is not skipped.
        for (const AssetSummary::Row& row : summary_.Rows()) *set << AmountValue(AssetSummary::Figure(row, c.code));
        bars->append(set);
    }
    // The series joins the chart before its axes are attached, since attachAxis works only when
    // series and axis belong to the same chart.
    units->addSeries(bars);
    auto* x = new QBarCategoryAxis(units);
    x->append(names);
    units->addAxis(x, Qt::AlignBottom);
    bars->attachAxis(x);
    auto* y = new QValueAxis(units);
    units->addAxis(y, Qt::AlignLeft);
    bars->attachAxis(y);

    // The current unit's classes as a pie: the classes whose lines add up to more than nothing (a
    // pie has no room for a net loss; the table and the bars show it).
    QChart* pie = ClassChart();
    ClearChart(pie);
    pie->setTitle(QStringLiteral("本单位资产分类构成"));
    auto* slices = new QPieSeries;
    for (const AssetSummary::AssetClass& c : classes)
        if (const double value = AmountValue(AssetSummary::Figure(summary_.Total(), c.code)); value > 0)
            slices->append(c.name, value);
    // The chart takes ownership of the series, even when no class had a positive amount and it is
    // empty.
    pie->addSeries(slices);
}
