/*
 * Shows the clerks beside a tree of units with check boxes and keeps the ticks equal to what
 * UnitRights holds for the chosen clerk. The constructor builds the form, opens the rights, fills
 * list and tree, and then selects the first clerk, whose row signal brings in his ticks. A tick by
 * the user goes to UnitRights, and the tree is then drawn again from its answer.
 */
#include "windows/admin/RightsWindow.h"

#include "appcore/Messages.h"
#include "appui/FormHelpers.h"
#include "unitpickers/UnitNodeTree.h"
#include "windows/common/FormControls.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

RightsWindow::RightsWindow(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint)
{
    BuildForm();
    SetFormIcon(this);
    QString why;
    if (!rights_.Open(&why)) ShowMsg(QStringLiteral("不能读出用户和单位：") + why, kMsgKindError);
    for (const ClerkRow& c : rights_.Clerks()) clerks_->addItem(c.role);
    FillTree();
    // Comes last because the row signal runs ChooseClerk, which ticks nodes that FillTree must
    // have added. With an empty list no clerk is chosen and NodeTicked ignores ticks.
    if (clerks_->count() > 0) clerks_->setCurrentRow(0);
}

void RightsWindow::BuildForm()
{
    setObjectName(QStringLiteral("Adm_权限管理"));
    setWindowTitle(QStringLiteral("权限管理"));
    resize(Px(10000), Px(7500));
    auto* layout = new QVBoxLayout(this);
    auto* panes = new QHBoxLayout;
    clerks_ = new QListWidget(this);
    clerks_->setObjectName(QStringLiteral("lstClerks"));
    clerks_->setMaximumWidth(Px(3000));
    tree_ = new UnitNodeTree(this);
    tree_->setObjectName(QStringLiteral("treUnits"));
    tree_->SetNodeLook();
    tree_->ShowChecks(true);
    panes->addWidget(clerks_);
    panes->addWidget(tree_, 1);
    layout->addLayout(panes, 1);
    holders_ = NewLabel("lblHolders", QString(), this);
    layout->addWidget(holders_);
    QPushButton* close = NewButton("cmdClose", QStringLiteral("关闭"), this);
    layout->addWidget(close, 0, Qt::AlignRight);

    connect(clerks_, &QListWidget::currentRowChanged, this, &RightsWindow::ChooseClerk);
    connect(tree_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* node, int) { NodeTicked(node); });
    // There may be no current node, for instance once the tree is emptied; the holders' text then
    // stays as it is.
    connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* node) {
        if (node) holders_->setText(rights_.HoldersText(UnitNodeTree::Code(node)));
    });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

void RightsWindow::FillTree()
{
    tree_->RemoveAll();
    tree_->Reserve(int(rights_.Units().size()));
    tree_->BeginFill();
    for (const UnitTreeRow& u : rights_.Units()) {
        const QString key = UnitNodeTree::KeyOf(u.code), text = QStringLiteral("[%1]%2").arg(u.code, u.name);
        // A unit whose parent is not in the tree stands at the top.
        if (!tree_->Add(UnitNodeTree::KeyOf(u.father), key, text)) tree_->Add(QString(), key, text);
    }
    tree_->EndFill();
    tree_->ExpandWhole();
}

void RightsWindow::ShowTicks()
{
    std::vector<std::pair<QTreeWidgetItem*, bool>> checks;
    checks.reserve(tree_->Nodes().size());
    for (QTreeWidgetItem* node : tree_->Nodes()) checks.emplace_back(node, rights_.Holds(UnitNodeTree::Code(node)));
    tree_->SetChecks(checks);
}

void RightsWindow::ChooseClerk(int row)
{
    // Qt reports row -1 when the list has no current item, and item(-1) would be null.
    if (row < 0) return;
    QString why;
    if (!rights_.Choose(clerks_->item(row)->text(), &why))
        ShowMsg(QStringLiteral("不能读出用户的单位：") + why, kMsgKindError);
    ShowTicks();
}

void RightsWindow::NodeTicked(QTreeWidgetItem* node)
{
    if (rights_.Chosen().isEmpty()) return;
    const QString code = UnitNodeTree::Code(node);
    const bool on = UnitNodeTree::IsChecked(node);
    // Stops the echo of ShowTicks: itemChanged is raised for changes made by the program too, but
    // those already agree with Holds and need no call to the server.
    if (on == rights_.Holds(code)) return;
    const QString refused = rights_.Tick(code, on);
    // Needed after success and refusal alike: a unit given also brings those below it, and a
    // refused tick must go back.
    ShowTicks();
    if (!refused.isEmpty()) ShowMsg(refused, kMsgKindError);
    holders_->setText(rights_.HoldersText(code));
}
