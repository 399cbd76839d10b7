#pragma once
#include "unitpickers/QuickLocateBox.h"
#include "windows/codes/CodeTableChoice.h"

#include <QDialog>
#include <memory>
#include <vector>

class CellView;
class QComboBox;
class QFrame;
class QLineEdit;
class QPushButton;
class QTabBar;
class QTreeWidget;
class QTreeWidgetItem;

// 选择项目: the user chooses a code (an asset class, an account) from the cached code tables, as a
// list or as a tree, or several with check boxes. One instance lives for the run; openers use it
// as a function: SetInitValue, ShowModal, then GetCodeID and GetCodeName. Its logic is
// CodeTableChoice; the window builds the form, mirrors the tree and hands the user's actions over.
class CodeTablePicker : public QDialog, public CodeLocateTarget {
    Q_OBJECT
public:
    // The instance of the run, made on first use; it takes the quick-locate box's codes.
    static CodeTablePicker& Instance();

    CodeTableChoice& Choice() const { return *choice_; }
    bool SetInitValue(const CodePickerOptions& options) { return choice_->SetInitValue(options); }
    QString GetCodeID() const { return choice_->GetCodeID(); }
    QString GetCodeName() const { return choice_->GetCodeName(); }
    void SetCodeID(const QString& codes) { choice_->SetCodeID(codes); }
    void SetCodeName(const QString& names) { choice_->SetCodeName(names); }
    bool WriteListTre();
    bool FastFind(const QString& code) override;

    // Builds the window for a showing; showing it does this.
    void Load();

    // The tree item of a node of the choice's tree.
    QTreeWidgetItem* Item(int node) const { return items_.at(size_t(node)); }

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The window's button of that object name.
    QPushButton* Button(const QString& name) const;
    explicit CodeTablePicker(QWidget* parent = nullptr);
    void BuildForm();
    void ShowState();
    void ShowTree();
    void OnOk();
    void OnTable(int index);
    void OnTab(int tab);
    void OnNodeChanged(QTreeWidgetItem* item);
    void Confirmed(bool close);

    std::unique_ptr<CodeTableChoice> choice_;
    QFrame* frame1_ = nullptr;
    QLineEdit* txtCodeType_ = nullptr;
    QComboBox* cobCodeType_ = nullptr;
    QTabBar* ssTab1_ = nullptr;
    CellView* cellCode_ = nullptr;
    QTreeWidget* treCode_ = nullptr;
    std::vector<QPushButton*> buttons_;
    std::vector<QTreeWidgetItem*> items_;
    int treeGeneration_ = -1;
    // Set while the window itself changes the tree, so that only the user's actions reach the choice.
    bool syncing_ = false;
};

using Obj_选择编码表 = CodeTablePicker;
