#pragma once
#include "windows/DataEntry.h"

#include <QDialog>
#include <memory>

class CellView;
class QFrame;
class QLabel;
class QPushButton;
class QStatusBar;
class QTabBar;

// 数据录入: the current unit enters its declaration and detail sheets of both kinds, one sheet at
// a time on four tabs. Its logic is DataEntry; the window builds the form and hands the user's
// actions over.
class DataEntryWindow : public QDialog {
    Q_OBJECT
public:
    explicit DataEntryWindow(QWidget* parent = nullptr);
    ~DataEntryWindow() override;

    DataEntry& Entry() const { return *entry_; }
    QTabBar* ST() const { return st_; }
    CellView* CellMain() const { return cellMain_; }
    CellView* CellTmp() const { return cellTmp_; }
    QStatusBar* SB() const { return sb_; }
    QLabel* Panel(int number) const;
    QPushButton* Button(const QString& name) const;

    // Closing asks about unsaved edits first and may be refused.
    void reject() override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildForm();
    void Relayout();
    void OnTabChanged(int tab);
    void SyncButtons();
    void ShowFindings(CellBook& result, int count);

    QTabBar* st_ = nullptr;
    CellView* cellMain_ = nullptr;
    CellView* cellTmp_ = nullptr;
    QFrame* frame1_ = nullptr;
    std::vector<QPushButton*> buttons_;
    QStatusBar* sb_ = nullptr;
    QLabel* panels_[2] = {nullptr, nullptr};
    std::unique_ptr<DataEntry> entry_;
};

using Rpt_数据录入 = DataEntryWindow;
