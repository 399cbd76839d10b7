#pragma once
#include "windows/common/AssetClassPicker.h"
#include "windows/query/DataQuery.h"

#include <QDialog>
#include <memory>

class CellView;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabBar;

// 数据查询: one of the four declaration sheets of a chosen unit (the current unit at first),
// read-only; for a summary unit the sums and lists of its reporting units. Its logic is
// DataQuery; the window builds the form and hands the user's actions over.
class QueryWindow : public QDialog {
    Q_OBJECT
public:
    // pickAssetClass: the picker of any asset class, leaf or not; none, no picking.
    explicit QueryWindow(QWidget* parent = nullptr, AssetClassPicker pickAssetClass = {});
    ~QueryWindow() override;

    DataQuery& Query() const { return *query_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The window's button of that object name.
    QPushButton* Button(const QString& name) const;
    void BuildForm();
    void Relayout();
    void SyncControls();

    QFrame* frame2_ = nullptr;
    QLineEdit* txtUnit_ = nullptr;
    QPushButton *cmdSellUnit_ = nullptr, *cmdOk_ = nullptr, *cmdSelAssets_ = nullptr;
    QComboBox *cobPaltType_ = nullptr, *cobDplType_ = nullptr, *cobSummed_ = nullptr;
    QLineEdit* txtAssets_ = nullptr;
    QTabBar* st_ = nullptr;
    QCheckBox *chkUnit_ = nullptr, *chkDplType_ = nullptr;
    CellView* cellMain_ = nullptr;
    QFrame* frame1_ = nullptr;
    std::vector<QPushButton*> buttons_;
    QLabel* lblTitle_ = nullptr;
    std::unique_ptr<DataQuery> query_;
};

using Rpt_报表查询 = QueryWindow;
