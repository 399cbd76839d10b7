/*
 * Shows the rows of ReportingProgress as a coloured table and two bar charts, and offers them for
 * export. Query reads the data; going down or up only moves within what was read, and after either
 * Show rebuilds the table and both charts from progress_. When a read fails, Clear empties them
 * and gives the reason instead. Table rows and logic rows share their index, with the total one
 * past the last, which is how a click finds its unit.
 */
#include "windows/query/ReportingProgressWindow.h"

#include "appcore/Globals.h"
#include "appcore/Operator.h"
#include "appui/FormHelpers.h"
#include "platformui/Modal.h"
#include "windows/common/FormControls.h"
#include "windows/query/CollectionStatusWindow.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedBarSeries>
#include <QTableWidget>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The order is that of the Column enum, and Show fills its cells in the same order; a new column
// has to go into all three at the same place.
const QStringList& Headings()
{
    static const QStringList headings{
        QStringLiteral("单位编码"), QStringLiteral("单位名称"), QStringLiteral("应报单位"), QStringLiteral("已收集"),
        QStringLiteral("行政审核通过"), QStringLiteral("事业审核通过"), QStringLiteral("审核未通过或改后未审"),
        QStringLiteral("未审核"), QStringLiteral("未上报"), QStringLiteral("收集率"), QStringLiteral("最近收集时间")};
    return headings;
}

QColor BandColour(RateBand band)
{
    switch (band) {
    case RateBand::Low: return QColor(255, 205, 205);
    case RateBand::Middle: return QColor(255, 240, 185);
    case RateBand::High: return QColor(205, 240, 205);
    }
    return {};
}

// The rounding is for display only: 2249 of 2500 is 89.96 percent and reads 90.0%, yet with a high
// limit of 90 the row keeps the middle colour, since BandOf gets the unrounded rate.
QString RateText(double rate) { return QString::number(rate, 'f', 1) + QLatin1Char('%'); }

// A chart of bars over categories: the series' sets, one value per category, the axes attached.
void DrawBars(QChart* chart, QAbstractBarSeries* series, const QStringList& categories, const QString& title)
{
    ClearChart(chart);
    chart->setTitle(title);
    // A series and an axis must both belong to the chart before attachAxis can join them; the
    // chart owns them from then on.
    chart->addSeries(series);
    auto* x = new QBarCategoryAxis(chart);
    x->append(categories);
    chart->addAxis(x, Qt::AlignBottom);
    series->attachAxis(x);
    // Counts of units: whole ticks, one per unit while they are few.
    qreal most = 0;
    for (const QBarSet* set : series->barSets())
        for (int i = 0; i < set->count(); ++i) most = std::max(most, set->at(i));
    // Stacked bars reach the sum of their sets: 30 collected and 12 missing need an axis up to 42,
    // not 30.
    if (const auto* stacked = qobject_cast<QStackedBarSeries*>(series)) {
        most = 0;
        for (int i = 0; i < categories.size(); ++i) {
            qreal sum = 0;
            for (const QBarSet* set : stacked->barSets()) sum += set->at(i);
            most = std::max(most, sum);
        }
    }
    auto* y = new QValueAxis(chart);
    y->setRange(0, std::max<qreal>(most, 1));
    // A highest value of 4 gives five ticks, 0 to 4. With nothing to draw the range is still 0 to
    // 1 with two ticks, as an axis needs some length.
    if (most <= 10) y->setTickCount(int(std::max<qreal>(most, 1)) + 1);
    else y->applyNiceNumbers();
    y->setLabelFormat(QStringLiteral("%.0f"));
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(y);
    chart->legend()->setVisible(true);
}

}  // namespace

ReportingProgressWindow::ReportingProgressWindow(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint)
{
    // Clear works on the table, charts and buttons that BuildForm makes, so the form comes first.
    // The limits are read once per window; a change in main.ini shows in the next one opened.
    BuildForm();
    SetFormIcon(this);
    limits_ = ReadRateLimits();
    Clear(QString());
}

ReportingProgressWindow::~ReportingProgressWindow() = default;

void ReportingProgressWindow::BuildForm()
{
    setObjectName(QStringLiteral("Rpt_上报与审核进度"));
    setWindowTitle(QStringLiteral("上报与审核进度"));
    resize(1000, 700);
    auto* top = new QHBoxLayout;
    auto* levelsLabel = new QLabel(QStringLiteral("下级层数"), this);
    levels_ = new QSpinBox(this);
    levels_->setObjectName(QStringLiteral("SpnLevels"));
    levels_->setRange(1, 9);
    levelsLabel->setBuddy(levels_);
    cmdQuery_ = NewButton("cmdQuery", QStringLiteral("查询(&O)"), this);
    cmdUp_ = NewButton("cmdUp", QStringLiteral("上一级(&U)"), this);
    cmdMissing_ = NewButton("cmdMissing", QStringLiteral("未上报单位(&M)"), this);
    cmdQuery_->setDefault(true);
    top->addWidget(levelsLabel);
    top->addWidget(levels_);
    for (QPushButton* b : {cmdQuery_, cmdUp_, cmdMissing_}) top->addWidget(b);
    chooseFile = SaveDialogOver(this);
    // The form gets a function and not a finished report, so each call takes what the table and
    // charts show at that moment.
    form_ = BuildChartWindowForm(*this, top, "GrdProgress", "ChtProgress", "ChtByDay", [this] { return Report(); },
                                 &chooseFile);
    form_.table->setColumnCount(kColumnCount);
    form_.table->setHorizontalHeaderLabels(Headings());
    form_.table->setSelectionBehavior(QAbstractItemView::SelectRows);
    form_.table->setSelectionMode(QAbstractItemView::SingleSelection);

    connect(cmdQuery_, &QPushButton::clicked, this, &ReportingProgressWindow::Query);
    connect(cmdUp_, &QPushButton::clicked, this, &ReportingProgressWindow::Up);
    connect(cmdMissing_, &QPushButton::clicked, this, [this] { ShowMissing(form_.table->currentRow()); });
    connect(form_.table, &QTableWidget::cellDoubleClicked, this, &ReportingProgressWindow::DoubleClick);
}

ChartReport ReportingProgressWindow::Report() const
{
    ChartReport report;
    report.title = windowTitle();
    // Unit and levels come from progress_ and not from the spin box, which the user may have
    // changed since the query.
    report.header = ReportHeader(progress_.Unit() + QLatin1Char(' ') + progress_.UnitName(),
                                 QStringLiteral("下%1级单位").arg(progress_.Levels()),
                                 QStringLiteral("下级层数%1").arg(progress_.Levels()), OperatorName(),
                                 readAt_.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    TakeTable(*form_.table, report);
    if (form_.table->rowCount() > 0) report.charts = {ProgressChart(), DayChart()};
    report.valueCols = {kCollectedCol, kMissingCol};
    report.categoryCol = kNameCol;
    report.stacked = true;
    return report;
}

QChart* ReportingProgressWindow::ProgressChart() const { return form_.left->chart(); }
QChart* ReportingProgressWindow::DayChart() const { return form_.right->chart(); }

void ReportingProgressWindow::Query()
{
    BusyPointer busy;
    form_.unitLine->setText(QStringLiteral("正在查询,请稍候。。。"));
    // Down and Up leave this time alone, as they show the same data from another unit.
    readAt_ = QDateTime::currentDateTime();
    // A query starts again at the current unit and forgets the way walked down before it.
    if (!progress_.Read(gCurrUnitID, levels_->value())) {
        Clear(QStringLiteral("查询未能完成，没有查询结果。"));
        return;
    }
    Show();
}

void ReportingProgressWindow::DoubleClick(int row, int column)
{
    if (row < 0 || row >= int(progress_.Rows().size())) return;  // the total row
    if (column == kMissingCol) {
        ShowMissing(row);
        return;
    }
    // Down is false for a row with no units below it; the table then stays as it is.
    if (progress_.Down(row)) Show();
}

void ReportingProgressWindow::Up()
{
    if (progress_.Up()) Show();
}

void ReportingProgressWindow::ShowMissing(int row)
{
    // The button passes the table's current row, which is -1 when there is none and rows.size() on
    // the total; neither has a list of its own.
    if (row < 0 || row >= int(progress_.Rows().size())) return;
    const ProgressRow& r = progress_.Rows()[size_t(row)];
    CollectionStatusWindow list(r.name + QStringLiteral("：未上报单位"), progress_.Missing(row), this);
    ShowModal(list);
}

// Serves before the first query, with an empty reason, as well as after a failed one; without rows
// there is nothing to go up from, list or export.
void ReportingProgressWindow::Clear(const QString& why)
{
    form_.table->setRowCount(0);
    for (QChart* chart : {ProgressChart(), DayChart()}) ClearChart(chart);
    form_.unitLine->setText(why);
    cmdUp_->setEnabled(false);
    cmdMissing_->setEnabled(false);
    form_.EnableExports(false);
}

void ReportingProgressWindow::Show()
{
    const std::vector<ProgressRow>& rows = progress_.Rows();
    std::vector<ProgressRow> shown = rows;
    // The total goes last so that a table row and the logic's row of the same index are the same
    // unit; DoubleClick and ShowMissing rely on this.
    shown.push_back(progress_.Total());
    form_.table->setRowCount(int(shown.size()));
    for (int i = 0; i < int(shown.size()); ++i) {
        const ProgressRow& r = shown[size_t(i)];
        const QStringList cells{r.code, r.name, QString::number(r.expected), QString::number(r.collected),
                                QString::number(r.passedAdministrative), QString::number(r.passedInstitution),
                                QString::number(r.failedOrChanged), QString::number(r.unaudited),
                                QString::number(r.Missing()), RateText(r.Rate()), r.lastCollected};
        // The total's rate comes from its sums: rows with 1 of 1 and 0 of 9 collected give 10.0%,
        // not the mean of 50%.
        const QColor colour = BandColour(BandOf(r.Rate(), limits_));
        for (int c = 0; c < kColumnCount; ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            item->setBackground(colour);
            if (c != kCodeCol && c != kNameCol && c != kLastCol) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (i == int(rows.size())) {
                QFont bold = item->font();
                bold.setBold(true);
                item->setFont(bold);
            }
            form_.table->setItem(i, c, item);
        }
    }
    form_.table->resizeColumnsToContents();
    form_.unitLine->setText(QStringLiteral("单位：%1 %2    下级层数：%3").arg(progress_.Unit(), progress_.UnitName()).arg(progress_.Levels()));
    cmdUp_->setEnabled(true);
    form_.EnableExports(true);
    cmdMissing_->setEnabled(!rows.empty());

    // The same rows as stacked bars: collected and not yet collected of each.
    auto* collected = new QBarSet(QStringLiteral("已收集"));
    auto* missing = new QBarSet(QStringLiteral("未上报"));
    QStringList names;
    // The loop takes rows and not shown, as the total's bar would dwarf the others.
    for (const ProgressRow& r : rows) {
        names << r.name;
        *collected << r.collected;
        *missing << r.Missing();
    }
    auto* stacked = new QStackedBarSeries;
    stacked->append(collected);
    stacked->append(missing);
    DrawBars(ProgressChart(), stacked, names, QStringLiteral("上报进度"));

    auto* perDay = new QBarSet(QStringLiteral("收集单位数"));
    QStringList days;
    // The map's keys start with the year and so run in date order; a day without collections has
    // no bar.
    for (const auto& [day, count] : progress_.CollectedByDay()) {
        days << day;
        *perDay << count;
    }
    auto* bars = new QBarSeries;
    bars->append(perDay);
    DrawBars(DayChart(), bars, days, QStringLiteral("每日收集单位数"));
}
