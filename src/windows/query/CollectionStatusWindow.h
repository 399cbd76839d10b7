#pragma once
#include "windows/query/CollectionStatus.h"

#include <QDialog>
#include <memory>

class CellView;
class QLabel;
class QPushButton;
class QRadioButton;

// 单位上报情况查询: the units whose declaration has or has not been collected here, as a
// numbered list to print or save. Its logic is CollectionStatus; the window builds the form and
// hands the user's actions over.
class CollectionStatusWindow : public QDialog {
    Q_OBJECT
public:
    explicit CollectionStatusWindow(QWidget* parent = nullptr);
    // The list of the units given, under the title given: no choice and no 查询, only print and save.
    CollectionStatusWindow(const QString& title, const std::vector<std::pair<QString, QString>>& units,
                           QWidget* parent = nullptr);
    ~CollectionStatusWindow() override;

    CollectionStatus& Status() const { return *status_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildForm();
    void Relayout();

    QRadioButton *option1_ = nullptr, *option2_ = nullptr;
    QPushButton *cmdOk_ = nullptr, *cmdPrint_ = nullptr, *cmdSave_ = nullptr, *cmdClose_ = nullptr;
    CellView* cellMain_ = nullptr;
    QLabel* label1_ = nullptr;
    std::unique_ptr<CollectionStatus> status_;
};

using Rpt_单位统计查询 = CollectionStatusWindow;
