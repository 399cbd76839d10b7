#include "appui/CheckedTree.h"

#include <gtest/gtest.h>

namespace {

// a ─┬─ b ─┬─ b1
//    │     └─ b2
//    └─ c ─── c1
// d
CheckedTree Sample(const QString& checked)
{
    CheckedTree tree;
    for (const auto& [parent, key] : {std::pair{"", "a"}, {"a", "b"}, {"b", "b1"}, {"b", "b2"}, {"a", "c"}, {"c", "c1"},
                                      {"", "d"}})
        tree.Add(QLatin1String(parent), QLatin1String(key), QString());
    for (const QString& key : checked.split(QLatin1Char(' '), Qt::SkipEmptyParts)) tree.At(tree.Find(key)).checked = true;
    return tree;
}

QString Checked(const CheckedTree& tree)
{
    QStringList keys;
    for (const CheckedTree::Node& node : tree.Nodes())
        if (node.checked) keys << node.key;
    return keys.join(QLatin1Char(' '));
}

QString Keys(const CheckedTree& tree, const std::vector<int>& indexes)
{
    QStringList keys;
    for (int i : indexes) keys << tree.At(i).key;
    return keys.join(QLatin1Char(' '));
}

TEST(CheckedTree, TickTravelsByTheRules)
{
    const struct {
        const char* before;
        const char* tick;
        bool on;
        TickRules rules;
        const char* after;
        const char* set;
    } cases[] = {
        // No rules: the node alone.
        {"", "b", true, {}, "b", "b"},
        // Down: every node below, grandchildren too, on and off; siblings stay.
        {"", "a", true, {.down = true}, "a b b1 b2 c c1", "a b c b1 b2 c1"},
        {"a b b1 b2 c c1 d", "b", false, {.down = true}, "a c c1 d", "b b1 b2"},
        // Up: the parent follows its children, one level only.
        {"", "b1", true, {.up = true}, "b b1", "b1 b"},
        {"b b1 b2", "b1", false, {.up = true}, "b b2", "b1 b"},
        {"a b b1", "b1", false, {.up = true}, "a", "b1 b"},
        // A parent checked by hand is cleared when a tick finds none of its children checked.
        {"a", "c", false, {.up = true}, "", "c a"},
        // A root has no parent to follow.
        {"", "d", true, {.up = true}, "d", "d"},
        // Both: the children take the tick before the parent looks at them.
        {"", "b", true, {.down = true, .up = true}, "a b b1 b2", "b b1 b2 a"},
        {"a b b1 b2", "b", false, {.down = true, .up = true}, "", "b b1 b2 a"},
    };
    for (const auto& c : cases) {
        CheckedTree tree = Sample(QLatin1String(c.before));
        const std::vector<int> set = tree.Tick(tree.Find(QLatin1String(c.tick)), c.on, c.rules);
        const QString where = QStringLiteral("%1 ticked %2 from {%3}").arg(QLatin1String(c.tick)).arg(c.on).arg(QLatin1String(c.before));
        EXPECT_EQ(Checked(tree), QLatin1String(c.after)) << qPrintable(where);
        EXPECT_EQ(Keys(tree, set), QLatin1String(c.set)) << qPrintable(where);
    }
}

TEST(CheckedTree, TickOnNoNodeChangesNothingAndSetAllDoesNotTravel)
{
    CheckedTree tree = Sample(QStringLiteral("b"));
    EXPECT_TRUE(tree.Tick(-1, true, {.down = true, .up = true}).empty());
    EXPECT_TRUE(tree.Tick(tree.Count(), true, {.down = true, .up = true}).empty());
    EXPECT_EQ(Checked(tree), QLatin1String("b"));
    tree.SetAll([](bool checked) { return !checked; });
    EXPECT_EQ(Checked(tree), QLatin1String("a b1 b2 c c1 d"));
}

TEST(CheckedTree, AddRefusesATakenKeyAndAMissingParent)
{
    CheckedTree tree = Sample(QString());
    EXPECT_EQ(tree.Add(QString(), QStringLiteral("b"), QString()), -1);
    EXPECT_EQ(tree.Add(QStringLiteral("x"), QStringLiteral("y"), QString()), -1);
    EXPECT_EQ(tree.Count(), 7);
    EXPECT_EQ(tree.At(tree.Find(QStringLiteral("b"))).children.size(), 2u);
    // A refused node leaves its key free.
    EXPECT_EQ(tree.Find(QStringLiteral("y")), -1);
    EXPECT_EQ(tree.Add(QStringLiteral("b"), QStringLiteral("y"), QString()), 7);
    EXPECT_EQ(tree.Find(QStringLiteral("y")), 7);
}

}  // namespace
