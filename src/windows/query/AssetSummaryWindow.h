#pragma once
#include "windows/query/AssetSummary.h"
#include "windows/query/ChartWindowForm.h"

#include <QDateTime>

#include <QDialog>

class QChart;
class QComboBox;
class QPushButton;

// 资产汇总图: at the current unit, for the sheet kind chosen, the detail lines' amounts by asset
// class of each unit one level below and their total, as a table, as bars per unit and as a pie
// of the current unit's classes. Its logic is AssetSummary.
class AssetSummaryWindow : public QDialog {
    Q_OBJECT
public:
    explicit AssetSummaryWindow(QWidget* parent = nullptr);
    ~AssetSummaryWindow() override;

    const AssetSummary& Summary() const { return summary_; }
    // 查询 at the current unit for the kind chosen (CboKind: 0 行政, 1 事业).
    void Query();

    QChart* UnitChart() const;
    QChart* ClassChart() const;
    // What the exports carry: the table as shown, the pictures, the choices and the data's time.
    ChartReport Report() const;
    // The save dialog of the exports (preset to a file name and a filter); empty: cancelled.
    ReportFileChoice chooseFile;

private:
    void BuildForm();
    void Show();
    void Clear(const QString& why);

    AssetSummary summary_;
    QComboBox* kind_ = nullptr;
    QPushButton* cmdQuery_ = nullptr;
    ChartWindowForm form_;
    QDateTime readAt_;
};

using Rpt_资产汇总图 = AssetSummaryWindow;
