#pragma once
#include "windows/common/AssetClassPicker.h"
#include "windows/entry/DataEntry.h"

#include <QDialog>
#include <memory>

class CellView;
class QFrame;
class QLabel;
class QPushButton;
class QStatusBar;
class QTabBar;
class QToolButton;

// 数据录入: the current unit enters its declaration and detail sheets of both kinds, one sheet at
// a time on four tabs. Its logic is DataEntry; the window builds the form and hands the user's
// actions over.
class DataEntryWindow : public QDialog {
    Q_OBJECT
public:
    // pickAssetClass: the picker of a detail line's leaf asset class; none, no picking.
    explicit DataEntryWindow(QWidget* parent = nullptr, AssetClassPicker pickAssetClass = {});
    ~DataEntryWindow() override;

    DataEntry& Entry() const { return *entry_; }
    CellView* CellMain() const { return cellMain_; }
    CellView* CellTmp() const { return cellTmp_; }

    // Closing asks about unsaved edits first and may be refused; a close in the middle of an
    // action (during its wait) closes once the action is over, unasked.
    void reject() override;

protected:
    // What differs between the entry windows' forms.
    struct Form {
        QString objectName;
        QString caption;
        QString fetchCaption;  // CMDQC
    };
    DataEntryWindow(const Form& form, QWidget* parent, AssetClassPicker pickAssetClass);
    // Hands the window its controller, built on the window's sheets with Hooks(), shows its tabs
    // and opens it.
    void Start(std::unique_ptr<DataEntry> entry);
    DataEntry::Hooks Hooks();
    // CMDQC.
    virtual void OnFetch();
    void resizeEvent(QResizeEvent* event) override;

private:
    // The window's button of that object name.
    QPushButton* Button(const QString& name) const;
    void BuildForm(const Form& form);
    void Relayout();
    void OnTabChanged(int tab);
    void SyncButtons();
    void ShowFindings(CellBook& result, int count);
    void PlacePicker(bool show, int col, int row);

    AssetClassPicker pickAssetClass_;
    QTabBar* st_ = nullptr;
    CellView* cellMain_ = nullptr;
    CellView* cellTmp_ = nullptr;
    QToolButton* picSelect_ = nullptr;
    QFrame* frame1_ = nullptr;
    std::vector<QPushButton*> buttons_;
    QStatusBar* sb_ = nullptr;
    QLabel* panels_[2] = {nullptr, nullptr};
    std::unique_ptr<DataEntry> entry_;
};

using Rpt_数据录入 = DataEntryWindow;
