#include "unitpickers/UnitNodeTree.h"

#include "appcore/Globals.h"
#include "cellui/CellView.h"
#include "platform/ProgressText.h"

#include <QHeaderView>
#include <QStyle>
#include <algorithm>

namespace {
constexpr int kKeyRole = Qt::UserRole + 1;
constexpr int kIndexRole = Qt::UserRole + 2;
}

bool CodeMarksSummary(const QString& code) { return code.right(1).toUpper() == QLatin1String("1"); }

UnitNodeTree::UnitNodeTree(QWidget* parent) : QTreeWidget(parent)
{
    setObjectName(QStringLiteral("TreUnit"));
    setColumnCount(1);
    header()->hide();
    setSelectionMode(QAbstractItemView::SingleSelection);
    withChildren_ = style()->standardIcon(QStyle::SP_DirIcon);
    leaf_ = style()->standardIcon(QStyle::SP_FileIcon);
    // Made before any user of the tree connects, so that the model holds a check before they hear of it.
    connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* node, int) {
        const int index = IndexOf(node);
        if (index >= 0) model_.At(index).checked = IsChecked(node);
    });
}

int UnitNodeTree::IndexOf(const QTreeWidgetItem* node) const
{
    const QVariant index = node ? node->data(0, kIndexRole) : QVariant();
    return index.isValid() ? index.toInt() : -1;
}

QString UnitNodeTree::Key(const QTreeWidgetItem* node) { return node ? node->data(0, kKeyRole).toString() : QString(); }

QString UnitNodeTree::Code(const QTreeWidgetItem* node) { return Key(node).mid(1); }

void UnitNodeTree::RemoveAll()
{
    qDeleteAll(pendingTop_);
    pendingTop_.clear();
    clear();
    nodes_.clear();
    byKey_.clear();
    model_.Clear();
}

QTreeWidgetItem* UnitNodeTree::Add(const QString& parentKey, const QString& key, const QString& text)
{
    if (byKey_.contains(key)) return nullptr;
    QTreeWidgetItem* parent = nullptr;
    if (!parentKey.isEmpty()) {
        parent = byKey_.value(parentKey);
        if (!parent) return nullptr;
    }
    // Filled before it joins the tree, so the view hears of it once.
    auto* node = new QTreeWidgetItem;
    node->setText(0, text);
    node->setData(0, kKeyRole, key);
    node->setData(0, kIndexRole, model_.Add(parentKey, key, text));
    if (checks_) SetChecked(node, false);
    if (parent) parent->addChild(node);
    else if (filling_) pendingTop_.append(node);
    else addTopLevelItem(node);
    nodes_.push_back(node);
    byKey_.insert(key, node);
    return node;
}

void UnitNodeTree::EndFill()
{
    filling_ = false;
    if (!pendingTop_.isEmpty()) addTopLevelItems(pendingTop_);
    pendingTop_.clear();
}

QTreeWidgetItem* UnitNodeTree::Selected() const
{
    const QList<QTreeWidgetItem*> items = selectedItems();
    return items.isEmpty() ? nullptr : items.first();
}

void UnitNodeTree::Select(QTreeWidgetItem* node)
{
    setCurrentItem(node);
    if (node) node->setSelected(true);
}

void UnitNodeTree::SetNodeLook()
{
    const QColor summary = ToQColor(gCellCollectFontColor), other = ToQColor(gCellDefaultFontColor);
    // A laid-out view seeks each changed node among its shown rows, which grows with the tree for
    // every node. With a layout pending it leaves them alone, and that one layout takes in every look;
    // a repaint lays the tree out, so the next layout is asked for again after each.
    scheduleDelayedItemsLayout();
    for (QTreeWidgetItem* node : nodes_) {
        RepaintWhenDue();
        scheduleDelayedItemsLayout();
        node->setIcon(0, node->childCount() > 0 ? withChildren_ : leaf_);
        node->setForeground(0, CodeMarksSummary(Code(node)) ? summary : other);
    }
}

void UnitNodeTree::SetChecks(const std::vector<std::pair<QTreeWidgetItem*, bool>>& checks)
{
    const auto changes = [](const std::pair<QTreeWidgetItem*, bool>& c) { return IsChecked(c.first) != c.second; };
    if (std::none_of(checks.begin(), checks.end(), changes)) return;
    scheduleDelayedItemsLayout();
    for (const auto& [node, on] : checks) SetChecked(node, on);
}

void UnitNodeTree::ShowChecks(bool on)
{
    checks_ = on;
    for (QTreeWidgetItem* node : nodes_) {
        if (on) {
            if (!node->data(0, Qt::CheckStateRole).isValid()) SetChecked(node, false);
        } else node->setData(0, Qt::CheckStateRole, QVariant());
    }
}

std::vector<QTreeWidgetItem*> UnitNodeTree::Tick(QTreeWidgetItem* node, TickRules rules)
{
    const int index = IndexOf(node);
    if (index < 0) return {};
    std::vector<QTreeWidgetItem*> set;
    std::vector<std::pair<QTreeWidgetItem*, bool>> checks;
    for (int i : model_.Tick(index, IsChecked(node), rules)) {
        set.push_back(nodes_[size_t(i)]);
        checks.emplace_back(nodes_[size_t(i)], model_.At(i).checked);
    }
    SetChecks(checks);
    return set;
}

void UnitNodeTree::SetAll(const std::function<bool(bool checked)>& check)
{
    model_.SetAll(check);
    std::vector<std::pair<QTreeWidgetItem*, bool>> checks;
    checks.reserve(nodes_.size());
    for (size_t i = 0; i < nodes_.size(); ++i) checks.emplace_back(nodes_[i], model_.At(int(i)).checked);
    SetChecks(checks);
}
