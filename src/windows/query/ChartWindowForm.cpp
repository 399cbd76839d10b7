/*
 * Builds the part that chart windows have in common and returns pointers to its widgets. A window
 * passes in its own line of controls, which BuildChartWindowForm completes with buttons and places
 * above the table and charts. The buttons are wired through ConnectReportButtons. EnableExports
 * and ClearChart serve the window afterwards, as its data changes.
 */
#include "windows/query/ChartWindowForm.h"

#include "windows/common/FormControls.h"

#include <QChart>
#include <QChartView>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

// The close button is left out, so the window can be closed whatever the state of its data.
void ChartWindowForm::EnableExports(bool on) const
{
    for (QPushButton* b : {png, pdf, xlsx, print}) b->setEnabled(on);
}

// The window must not have a layout yet, since this function installs one. top must not belong to
// another layout, as it is added to the new one.
ChartWindowForm BuildChartWindowForm(QDialog& window, QHBoxLayout* top, const char* tableName, const char* leftName,
                                     const char* rightName, std::function<ChartReport()> report,
                                     const ReportFileChoice* choose)
{
    ChartWindowForm f;
    f.png = NewButton("cmdPng", QStringLiteral("导出图片(&G)"), &window);
    f.pdf = NewButton("cmdPdf", QStringLiteral("导出PDF(&D)"), &window);
    f.xlsx = NewButton("cmdXlsx", QStringLiteral("导出Excel(&S)"), &window);
    f.print = NewButton("cmdPrint", QStringLiteral("打印(&P)"), &window);
    f.close = NewButton("cmdClose", QStringLiteral("关闭(&C)"), &window);
    for (QPushButton* b : {f.png, f.pdf, f.xlsx, f.print}) top->addWidget(b);
    top->addStretch();
    top->addWidget(f.close);

    f.unitLine = new QLabel(&window);
    f.unitLine->setObjectName(QStringLiteral("LblUnit"));
    f.table = new QTableWidget(&window);
    f.table->setObjectName(QString::fromUtf8(tableName));
    f.table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    f.table->verticalHeader()->setVisible(false);
    // The view takes ownership of the chart it is given, and the window owns the view.
    f.left = new QChartView(new QChart, &window);
    f.left->setObjectName(QString::fromUtf8(leftName));
    f.right = new QChartView(new QChart, &window);
    f.right->setObjectName(QString::fromUtf8(rightName));
    auto* charts = new QHBoxLayout;
    // The left chart gets three parts of the width and the right one two.
    for (const auto& [view, stretch] : {std::pair{f.left, 3}, std::pair{f.right, 2}}) {
        view->setRenderHint(QPainter::Antialiasing);
        charts->addWidget(view, stretch);
    }
    auto* layout = new QVBoxLayout(&window);
    layout->addLayout(top);
    layout->addWidget(f.unitLine);
    // Spare height is shared three to two between table and charts, while the unit line keeps its
    // own.
    layout->addWidget(f.table, 3);
    layout->addLayout(charts, 2);

    QObject::connect(f.close, &QPushButton::clicked, &window, &QDialog::reject);
    ConnectReportButtons(&window, f.png, f.pdf, f.xlsx, f.print, std::move(report), choose);
    return f;
}

void ClearChart(QChart* chart)
{
    // This deletes the series too, so pointers kept to them are invalid afterwards.
    chart->removeAllSeries();
    for (QAbstractAxis* axis : chart->axes()) chart->removeAxis(axis);
    chart->setTitle(QString());
}
