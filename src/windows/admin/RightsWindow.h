#pragma once
#include "windows/admin/UnitRights.h"

#include <QDialog>

class QLabel;
class QListWidget;
class QTreeWidgetItem;
class UnitNodeTree;

// 权限管理: the owner chooses a clerk in the list; the unit tree ticks the units he holds, and a
// tick gives or withdraws a unit; the units' clerks are named below the tree. Its logic is UnitRights.
class RightsWindow : public QDialog {
    Q_OBJECT
public:
    explicit RightsWindow(QWidget* parent = nullptr);
    UnitRights& Rights() { return rights_; }

private:
    void BuildForm();
    void FillTree();
    void ShowTicks();
    void ChooseClerk(int row);
    void NodeTicked(QTreeWidgetItem* node);

    QListWidget* clerks_ = nullptr;
    UnitNodeTree* tree_ = nullptr;
    QLabel* holders_ = nullptr;
    UnitRights rights_;
};

using Adm_权限管理 = RightsWindow;
