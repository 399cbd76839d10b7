#pragma once
#include "windows/query/ChartWindowForm.h"
#include "windows/query/ReportingProgress.h"

#include <QDateTime>

#include <QDialog>

class QChart;
class QPushButton;
class QSpinBox;

// 上报与审核进度: at the current unit, a row per unit some levels below it with its reporting
// units expected, collected and audited, a total row, the rows coloured by their rate collected;
// a stacked bar chart of the same rows and a chart of the units collected by day. A double click
// on a row goes a level down, on its 未上报 cell it lists the units not yet collected below it.
// Its logic is ReportingProgress.
class ReportingProgressWindow : public QDialog {
    Q_OBJECT
public:
    // The table's columns.
    enum Column {
        kCodeCol, kNameCol, kExpectedCol, kCollectedCol, kPassedAdministrativeCol, kPassedInstitutionCol,
        kFailedCol, kUnauditedCol, kMissingCol, kRateCol, kLastCol, kColumnCount
    };

    explicit ReportingProgressWindow(QWidget* parent = nullptr);
    ~ReportingProgressWindow() override;

    const ReportingProgress& Progress() const { return progress_; }
    // 查询 at the current unit, with the levels chosen.
    void Query();
    // A double click on a cell of the table.
    void DoubleClick(int row, int column);
    // 上一级.
    void Up();
    // 未上报单位 of a row: the numbered list of 单位上报情况查询, to print or save.
    void ShowMissing(int row);

    QChart* ProgressChart() const;
    QChart* DayChart() const;
    // What the exports carry: the table as shown, the pictures, the choices and the data's time.
    ChartReport Report() const;
    // The save dialog of the exports (preset to a file name and a filter); empty: cancelled.
    ReportFileChoice chooseFile;

private:
    void BuildForm();
    // The table and both charts from the logic's rows; empty, with the reason, after a failed read.
    void Show();
    void Clear(const QString& why);

    ReportingProgress progress_;
    RateLimits limits_;
    QSpinBox* levels_ = nullptr;
    QPushButton *cmdQuery_ = nullptr, *cmdUp_ = nullptr, *cmdMissing_ = nullptr;
    ChartWindowForm form_;
    QDateTime readAt_;
};

using Rpt_上报与审核进度 = ReportingProgressWindow;
