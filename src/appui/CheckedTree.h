#pragma once
#include <QHash>
#include <QString>
#include <functional>
#include <vector>

// What a tick does beyond the ticked node.
struct TickRules {
    bool down = false;  // every node below takes the tick
    bool up = false;    // the parent is checked while any of its children is, cleared with the last
};

// A tree whose nodes the user ticks, without a screen: nodes in the order added, each found by a
// unique key. The unit picker's and the code-table picker's trees keep their checks here, so that
// a tick travels by the same rules in both.
class CheckedTree {
public:
    struct Node {
        QString key, text;
        int parent = -1;
        std::vector<int> children;
        bool checked = false;
        bool expanded = false;
        bool hidden = false;
        int image = 0;  // 1 a node with children, 2 a leaf
    };

    void Clear();
    // A root when parentKey is empty; -1 when the key is taken or the parent is missing.
    int Add(const QString& parentKey, const QString& key, const QString& text);
    // Room for count nodes in all, for a caller that adds many and knows how many.
    void Reserve(int count);
    int Find(const QString& key) const;
    const std::vector<Node>& Nodes() const { return nodes_; }
    Node& At(int index) { return nodes_[size_t(index)]; }
    const Node& At(int index) const { return nodes_[size_t(index)]; }
    int Count() const { return int(nodes_.size()); }
    // The key without its first character.
    static QString Code(const Node& node) { return node.key.mid(1); }
    // Opens every ancestor of the node.
    void EnsureVisible(int index);
    // Not hidden and every ancestor open and not hidden.
    bool InView(int index) const;

    // The user ticks or clears a node: it and, by the rules, the nodes below and its parent take
    // their checks. Gives the nodes set: the ticked one first, those below, then the parent.
    std::vector<int> Tick(int index, bool checked, TickRules rules);
    // Every node's check as check(its check now) gives it, without travelling.
    void SetAll(const std::function<bool(bool checked)>& check);

    int selected = -1;
    // Bumped whenever nodes are added or removed, so that a screen knows to build its items anew.
    int generation = 0;

private:
    std::vector<Node> nodes_;
    QHash<QString, int> byKey_;
};
