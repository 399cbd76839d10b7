#include "unitpickers/UnitNodeTree.h"

#include "appcore/Globals.h"
#include "cellui/CellView.h"
#include "platform/ProgressText.h"

#include <QHeaderView>
#include <QSignalBlocker>
#include <QStringDecoder>
#include <QStyle>

namespace {
constexpr int kKeyRole = Qt::UserRole + 1;
constexpr int kIndexRole = Qt::UserRole + 2;
}

// A unit's node: its key and its place in the model beside its text, and its looks given as the
// view asks for the rows it shows, instead of held by every one of a province's nodes. The text
// is the model's (shared, not copied): a text set on the node later stands before it.
class UnitNodeTree::Node : public QTreeWidgetItem {
public:
    Node(const QString& key, int index, const QString& text)
        : QTreeWidgetItem(QTreeWidgetItem::UserType), key_(key), text_(text), index_(index)
    {
    }
    QVariant data(int column, int role) const override
    {
        if (column == 0) {
            if (role == kKeyRole) return key_;
            if (role == kIndexRole) return index_;
            if (role == Qt::DisplayRole || role == Qt::EditRole) {
                const QVariant set = QTreeWidgetItem::data(column, role);
                return set.isValid() ? set : QVariant(text_);
            }
            const auto* tree = static_cast<const UnitNodeTree*>(treeWidget());
            if (tree && tree->looks_ && role == Qt::DecorationRole) return childCount() > 0 ? tree->withChildren_ : tree->leaf_;
            if (tree && tree->looks_ && role == Qt::ForegroundRole)
                return QBrush(CodeMarksSummary(key_.mid(1)) ? tree->summary_ : tree->other_);
        }
        return QTreeWidgetItem::data(column, role);
    }

private:
    QString key_, text_;
    int index_;
};

QString UnitNodeTree::KeyOf(QByteArrayView code)
{
    // UTF-16 never takes more units than UTF-8 takes bytes.
    QString key(code.size() + 1, Qt::Uninitialized);
    key[0] = QLatin1Char('a');
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QChar* end = utf8.appendToBuffer(key.data() + 1, code);
    key.truncate(end - key.constData());
    return key;
}

bool CodeMarksSummary(const QString& code) { return code.right(1).toUpper() == QLatin1String("1"); }

UnitNodeTree::UnitNodeTree(QWidget* parent) : QTreeWidget(parent)
{
    setObjectName(QStringLiteral("TreUnit"));
    setColumnCount(1);
    header()->hide();
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Every row is a unit's name beside its image: the view need not measure a province's rows.
    setUniformRowHeights(true);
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
    model_.Clear();
    looks_ = false;
}

QTreeWidgetItem* UnitNodeTree::Add(const QString& parentKey, const QString& key, const QString& text)
{
    const int index = model_.Add(parentKey, key, text);
    if (index < 0) return nullptr;
    const int parent = model_.At(index).parent;
    // Filled before it joins the tree, so the view hears of it once.
    auto* node = new Node(key, index, text);
    if (checks_) SetChecked(node, false);
    if (parent >= 0) {
        QTreeWidgetItem* above = nodes_[size_t(parent)];
        // A fill marked it a leaf: now it has a child to show.
        if (above->flags() & Qt::ItemNeverHasChildren) above->setFlags(above->flags() & ~Qt::ItemNeverHasChildren);
        above->addChild(node);
    }
    else if (filling_) pendingTop_.append(node);
    else addTopLevelItem(node);
    nodes_.push_back(node);
    return node;
}

void UnitNodeTree::Reserve(int count)
{
    model_.Reserve(count);
    nodes_.reserve(size_t(count));
}

void UnitNodeTree::EndFill()
{
    filling_ = false;
    // The leaves the fill made, marked so, before they join the view: expanding the whole tree
    // then lays them out without keeping each as expanded, a province's tens of thousands.
    for (size_t i = fillFrom_; i < nodes_.size(); ++i)
        if (QTreeWidgetItem* node = nodes_[i]; !node->treeWidget() && node->childCount() == 0)
            node->setFlags(node->flags() | Qt::ItemNeverHasChildren);
    if (!pendingTop_.isEmpty()) addTopLevelItems(pendingTop_);
    pendingTop_.clear();
}

void UnitNodeTree::ExpandWhole()
{
    RepaintDuringWork();
    expandAll();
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
    summary_ = ToQColor(gCellCollectFontColor);
    other_ = ToQColor(gCellDefaultFontColor);
    looks_ = true;
    // The rows keep their places, so the tree is not laid out again, which would go through every
    // node. Rows are as high as the first (uniform heights): the view measures that one again.
    if (topLevelItemCount() > 0) {
        const QSignalBlocker quiet(this);  // to the tree's users a look is no change of the unit's node
        const QModelIndex first = indexFromItem(topLevelItem(0));
        emit model()->dataChanged(first, first);
    }
    viewport()->update();
}

QTreeWidgetItem* UnitNodeTree::Find(const QString& key) const
{
    const int index = model_.Find(key);
    return index < 0 ? nullptr : nodes_[size_t(index)];
}

void UnitNodeTree::SetChecks(const std::vector<std::pair<QTreeWidgetItem*, bool>>& checks)
{
    bool changed = false;
    {
        // Told of each node, the view would seek it among its rows, which grow with the tree.
        const QSignalBlocker quiet(model());
        for (const auto& [node, on] : checks) {
            if (IsChecked(node) == on) continue;
            SetChecked(node, on);
            if (const int index = IndexOf(node); index >= 0) model_.At(index).checked = on;
            changed = true;
        }
    }
    if (changed) viewport()->update();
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
