#pragma once
#include "windows/query/ChartReport.h"

#include <functional>

class QChart;
class QChartView;
class QDialog;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QTableWidget;

// What every chart window shows under its own line of controls: the export and print buttons and
// 关闭 at the end of that line, the unit line (LblUnit), the table and two charts side by side.
struct ChartWindowForm {
    QPushButton *png = nullptr, *pdf = nullptr, *xlsx = nullptr, *print = nullptr, *close = nullptr;
    QLabel* unitLine = nullptr;
    QTableWidget* table = nullptr;
    QChartView *left = nullptr, *right = nullptr;
    // The buttons that want a table to work on.
    void EnableExports(bool on) const;
};

// Lays the form out in window under top, names the table and the charts as given, and wires the
// buttons: 关闭 rejects, the exports and the print take the report at the click, through choose.
ChartWindowForm BuildChartWindowForm(QDialog& window, QHBoxLayout* top, const char* tableName, const char* leftName,
                                     const char* rightName, std::function<ChartReport()> report,
                                     const ReportFileChoice* choose);

// A chart emptied of its series, axes and title.
void ClearChart(QChart* chart);
