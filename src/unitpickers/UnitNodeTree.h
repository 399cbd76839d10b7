#pragma once
#include "appui/CheckedTree.h"

#include <QColor>
#include <QIcon>
#include <QString>
#include <QTreeWidget>
#include <functional>
#include <vector>

// The unit tree of the pickers: one node per unit, key "a" followed by the unit's code, text the
// unit's name. Keys are unique; nodes are kept in the order they were added, the order in which
// the pickers walk them. The checks are kept in a CheckedTree beside the items, whose rules a tick
// follows.
class UnitNodeTree : public QTreeWidget {
public:
    explicit UnitNodeTree(QWidget* parent = nullptr);

    static QString KeyOf(const QString& code) { return QStringLiteral("a") + code; }
    // The same of a code read as UTF-8, made at once: a province's keys are tens of thousands.
    static QString KeyOf(QByteArrayView code);
    static QString Key(const QTreeWidgetItem* node);
    // The key without its first character.
    static QString Code(const QTreeWidgetItem* node);

    void RemoveAll();
    // A top-level node when parentKey is empty; nullptr when the key is taken or the parent is missing.
    QTreeWidgetItem* Add(const QString& parentKey, const QString& key, const QString& text);
    // Room for count nodes in all: a province's are added without moving those before them.
    void Reserve(int count);
    // Between the two, the top-level nodes added (and so every node below them) stay out of the
    // view until the fill ends: the view then hears of the whole tree once, not of each node, and
    // the nodes' looks set meanwhile cost it nothing.
    void BeginFill()
    {
        filling_ = true;
        fillFrom_ = nodes_.size();
    }
    void EndFill();
    QTreeWidgetItem* Find(const QString& key) const;
    const std::vector<QTreeWidgetItem*>& Nodes() const { return nodes_; }
    // Every node expanded. Laying out a province's whole tree is one step of the view, a good part
    // of the longest wait between the window's events: the windows repaint just before it.
    void ExpandWhole();
    // The selected node, nullptr when none.
    QTreeWidgetItem* Selected() const;
    void Select(QTreeWidgetItem* node);

    // Image 1 for a node with children, image 2 for a leaf; the summary-unit colour for a code
    // whose last character is "1" (whatever the unit's type says), else the default unit colour.
    // Every node has them from then on, those added later too; the rows in view are drawn anew.
    void SetNodeLook();
    // Check boxes on every node (new ones unchecked), or none.
    void ShowChecks(bool on);
    bool ChecksShown() const { return checks_; }
    static bool IsChecked(const QTreeWidgetItem* node) { return node->checkState(0) == Qt::Checked; }
    static void SetChecked(QTreeWidgetItem* node, bool on) { node->setCheckState(0, on ? Qt::Checked : Qt::Unchecked); }
    // Checks or clears many nodes (each with its own state) without a signal for each: the tree's
    // users hear of none of them; the rows in view are drawn anew.
    void SetChecks(const std::vector<std::pair<QTreeWidgetItem*, bool>>& checks);
    // The user ticked or cleared node: its check travels by the rules. Gives the nodes whose
    // checks were set, node first.
    std::vector<QTreeWidgetItem*> Tick(QTreeWidgetItem* node, TickRules rules);
    // Every node's check as check(its check now) gives it.
    void SetAll(const std::function<bool(bool checked)>& check);
    const CheckedTree& Checks() const { return model_; }

    // The two images of ilsMainTre.
    const QIcon& Image(int index) const { return index == 1 ? withChildren_ : leaf_; }

private:
    class Node;
    int IndexOf(const QTreeWidgetItem* node) const;

    std::vector<QTreeWidgetItem*> nodes_;
    // Node i of the model is nodes_[i]; its checks follow the items' (itemChanged).
    CheckedTree model_;
    QIcon withChildren_, leaf_;
    bool looks_ = false;  // SetNodeLook: the nodes' images and colours
    QColor summary_, other_;
    bool checks_ = false;
    bool filling_ = false;
    size_t fillFrom_ = 0;  // the first node of the open fill
    QList<QTreeWidgetItem*> pendingTop_;  // the top-level nodes of the open fill
};

// Keeps a tree from drawing while it is rebuilt: drawn once when this ends, however it ends.
class TreeRebuild {
public:
    explicit TreeRebuild(UnitNodeTree* tree) : tree_(tree) { tree_->setUpdatesEnabled(false); }
    ~TreeRebuild() { tree_->setUpdatesEnabled(true); }
    TreeRebuild(const TreeRebuild&) = delete;
    TreeRebuild& operator=(const TreeRebuild&) = delete;

private:
    UnitNodeTree* tree_;
};

// A fill of the tree (UnitNodeTree::BeginFill) that ends however the scope ends.
class TreeFill {
public:
    explicit TreeFill(UnitNodeTree* tree) : tree_(tree) { tree_->BeginFill(); }
    ~TreeFill() { tree_->EndFill(); }
    TreeFill(const TreeFill&) = delete;
    TreeFill& operator=(const TreeFill&) = delete;

private:
    UnitNodeTree* tree_;
};

// A code ending in "1" marks a summary unit for the trees and the main window; the unit list goes
// by the unit's type instead.
bool CodeMarksSummary(const QString& code);
