/*
 * Keeps the tree as one flat list in which parents and children name each other by index, with a
 * hash from key to index beside it. Nodes are appended or all cleared together, so an index stays
 * good until Clear. Adding and clearing bump generation; ticking, expanding and hiding leave it
 * alone.
 */
#include "appui/CheckedTree.h"

void CheckedTree::Clear()
{
    nodes_.clear();
    byKey_.clear();
    selected = -1;
    ++generation;
}

int CheckedTree::Add(const QString& parentKey, const QString& key, const QString& text)
{
    int parent = -1;
    if (!parentKey.isEmpty()) {
        // A parent has to be added before its children.
        parent = byKey_.value(parentKey, -1);
        if (parent < 0) return -1;
    }
    const int index = Count();
    // One look into the keys: a new key is given its place at once.
    const qsizetype known = byKey_.size();
    // The hash puts in a missing key, so an unchanged size means the key was taken and its index
    // is left as it was.
    int& place = byKey_[key];
    if (byKey_.size() == known) return -1;
    place = index;
    Node node;
    node.key = key;
    node.text = text;
    node.parent = parent;
    nodes_.push_back(std::move(node));
    if (parent >= 0) nodes_[size_t(parent)].children.push_back(index);
    ++generation;
    return index;
}

void CheckedTree::Reserve(int count)
{
    nodes_.reserve(size_t(count));
    byKey_.reserve(count);
}

int CheckedTree::Find(const QString& key) const { return byKey_.value(key, -1); }

void CheckedTree::EnsureVisible(int index)
{
    for (int p = At(index).parent; p >= 0; p = At(p).parent) At(p).expanded = true;
}

bool CheckedTree::InView(int index) const
{
    if (At(index).hidden) return false;
    for (int p = At(index).parent; p >= 0; p = At(p).parent)
        if (!At(p).expanded || At(p).hidden) return false;
    return true;
}

std::vector<int> CheckedTree::Tick(int index, bool checked, TickRules rules)
{
    if (index < 0 || index >= Count()) return {};
    std::vector<int> set{index};
    At(index).checked = checked;
    if (rules.down) {
        // The list grows while it is walked, hence the index instead of iterators: node 0 with
        // children 1 and 2, and 3 below 1, gives 0, 1, 2, 3.
        for (size_t i = 0; i < set.size(); ++i) {
            for (int child : At(set[i]).children) {
                At(child).checked = checked;
                set.push_back(child);
            }
        }
    }
    // Only the parent follows, not the ancestors above it.
    const int parent = At(index).parent;
    if (rules.up && parent >= 0) {
        bool any = false;
        for (int child : At(parent).children) any = any || At(child).checked;
        At(parent).checked = any;
        set.push_back(parent);
    }
    return set;
}

void CheckedTree::SetAll(const std::function<bool(bool checked)>& check)
{
    for (Node& node : nodes_) node.checked = check(node.checked);
}
