#pragma once
#include "windows/query/BatchPrint.h"

#include <QDialog>
#include <memory>

class CellView;
class ProgressBarMeter;
class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStatusBar;

// 报表打印: prints or previews the declaration and detail sheets of every reporting unit at or
// below a chosen unit, unit after unit. Its logic is BatchPrint; the window builds the form and
// hands the user's actions over. Its spreadsheet control is never shown.
class BatchPrintWindow : public QDialog {
    Q_OBJECT
public:
    explicit BatchPrintWindow(QWidget* parent = nullptr);
    ~BatchPrintWindow() override;

    BatchPrint& Batch() const { return *batch_; }

private:
    void BuildForm();

    QLineEdit* txtUnit_ = nullptr;
    QPushButton *cmdSel_ = nullptr, *cmdPrint_ = nullptr, *cmdView_ = nullptr, *cmdQuit_ = nullptr;
    QCheckBox *chkXZ_ = nullptr, *chkSY_ = nullptr;
    QProgressBar* pb_ = nullptr;
    QStatusBar* sb_ = nullptr;
    QLabel* panels_[2] = {nullptr, nullptr};
    CellView* cellMain_ = nullptr;
    std::unique_ptr<ProgressBarMeter> meter_;
    std::unique_ptr<BatchPrint> batch_;
};

using Rpt_报表打印 = BatchPrintWindow;
