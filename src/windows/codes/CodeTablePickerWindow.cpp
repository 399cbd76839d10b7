/*
 * Puts the code-table choice on screen and passes the user's actions to it, while the checks, the
 * result and the current view are kept in the choice object. A showing starts with Load, which
 * opens the choice and draws its state. After that, a handler calls the choice and then redraws
 * from it through ShowState or ShowTree. Drawing changes the same widgets that report user
 * actions, so syncing_ is set meanwhile and the tree and tab handlers ignore what arrives.
 * Confirming paths end in Confirmed, and cancelling goes through reject, which empties the result.
 */
#include "windows/codes/CodeTablePickerWindow.h"

#include "appui/FormHelpers.h"
#include "cellui/CellView.h"
#include "platformui/Modal.h"

#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QStyle>
#include <QTabBar>
#include <QTreeWidget>

namespace {

// Item data under this role is the node's index in the choice's tree, which leads from a clicked
// item back to its node.
constexpr int kNodeRole = Qt::UserRole + 1;

// The buttons right of the frame, top to bottom (twips).
struct ButtonDesc {
    // The name becomes the button's object name, by which Button finds it, so a change here must
    // be repeated in those lookups.
    const char* name;
    const char* caption;
    int top;
};
const ButtonDesc kButtons[] = {
    {"cmdOk", "确认(&O)", 240},       {"CmdQuit", "取消(&C)", 720},   {"CmdAllSel", "全选(&A)", 1320},
    {"CmdNoSel", "全清(&L)", 1800},   {"CmdTurnSel", "反选(&T)", 2280}, {"Cmdlocation", "快速定位", 2880},
};

// Takes position and size in twips and converts each with Px, so callers pass unconverted layout
// numbers.
QRect PxRect(int x, int y, int w, int h) { return {Px(x), Px(y), Px(w), Px(h)}; }

// No item gives -1, the same value the choice's tree uses for no selection.
int NodeOf(const QTreeWidgetItem* item) { return item ? item->data(0, kNodeRole).toInt() : -1; }

}  // namespace

// The picker is built on the first call and kept for all later ones. The initialiser runs once, so
// the quick-locate box is given its target once as well.
CodeTablePicker& CodeTablePicker::Instance()
{
    static CodeTablePicker* picker = [] {
        auto* p = new CodeTablePicker;
        QuickLocateBox::SetCodeTarget(p);
        return p;
    }();
    return *picker;
}

CodeTablePicker::CodeTablePicker(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    // The form has to be built first, because the choice works directly on the book of the cell
    // view created there. The handlers connected in BuildForm read choice_ only when they run.
    BuildForm();
    choice_ = std::make_unique<CodeTableChoice>(*cellCode_->Book());
}

void CodeTablePicker::BuildForm()
{
    setObjectName(QStringLiteral("Obj_选择编码表"));
    setWindowTitle(QStringLiteral("选择项目"));
    setFixedSize(Px(7440), Px(6480));

    frame1_ = new QFrame(this);
    frame1_->setObjectName(QStringLiteral("Frame1"));
    frame1_->setFrameShape(QFrame::StyledPanel);
    frame1_->setGeometry(PxRect(120, 120, 5655, 6180));

    txtCodeType_ = new QLineEdit(QStringLiteral("编码类型"), frame1_);
    txtCodeType_->setObjectName(QStringLiteral("TxtCodeType"));
    txtCodeType_->setReadOnly(true);
    txtCodeType_->setFrame(false);
    txtCodeType_->setStyleSheet(QStringLiteral("background: palette(button);"));
    txtCodeType_->setGeometry(PxRect(120, 225, 960, 285));
    cobCodeType_ = new QComboBox(frame1_);
    cobCodeType_->setObjectName(QStringLiteral("cobCodeType"));
    cobCodeType_->setGeometry(PxRect(1080, 180, 4455, 375));
    // The activated signal comes from a pick by the user, not from setCurrentIndex, so redrawing
    // the combo box does not choose a table again.
    connect(cobCodeType_, &QComboBox::activated, this, &CodeTablePicker::OnTable);

    ssTab1_ = new QTabBar(frame1_);
    ssTab1_->setObjectName(QStringLiteral("SSTab1"));
    ssTab1_->addTab(QStringLiteral("按列表查看"));
    ssTab1_->addTab(QStringLiteral("按树形查看"));
    ssTab1_->setExpanding(false);
    ssTab1_->setGeometry(PxRect(120, 660, 5415, 375));
    // Connected after the tabs are added: QTabBar reports a current tab as soon as the first one
    // is inserted, and choice_ does not exist at that point.
    connect(ssTab1_, &QTabBar::currentChanged, this, &CodeTablePicker::OnTab);

    cellCode_ = new CellView(frame1_);
    cellCode_->setObjectName(QStringLiteral("CellCode"));
    cellCode_->setGeometry(PxRect(120, 1035, 5415, 5025));
    CellBook* book = cellCode_->Book();
    connect(book, &CellBook::DblClick, this, [this](int, int row) { Confirmed(choice_->ListDoubleClick(row)); });
    connect(book, &CellBook::KeyDown, this, [this](int& key, int) {
        if (key == kKeyEnter) Confirmed(choice_->ListEnter());
    });
    connect(book, &CellBook::MenuStart, this, [](int, int, int& allow) { allow = 0; });

    treCode_ = new QTreeWidget(frame1_);
    treCode_->setObjectName(QStringLiteral("TreCode"));
    treCode_->setColumnCount(1);
    treCode_->header()->hide();
    treCode_->setSelectionMode(QAbstractItemView::SingleSelection);
    // The tree lies exactly over the list, and ShowState makes one of the two visible.
    treCode_->setGeometry(cellCode_->geometry());
    treCode_->installEventFilter(this);
    connect(treCode_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) { OnNodeChanged(item); });
    connect(treCode_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        // When the current item is cleared, NodeOf gives -1 and the choice has no selected node.
        if (!syncing_) choice_->SelectNode(NodeOf(item));
    });
    connect(treCode_, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
        if (!syncing_) choice_->SetExpanded(NodeOf(item), true);
    });
    connect(treCode_, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) {
        if (!syncing_) choice_->SetExpanded(NodeOf(item), false);
    });
    connect(treCode_, &QTreeWidget::itemDoubleClicked, this, [this] { Confirmed(choice_->TreeDoubleClick()); });

    for (const ButtonDesc& b : kButtons) {
        auto* button = new QPushButton(QString::fromUtf8(b.caption), this);
        button->setObjectName(QLatin1String(b.name));
        // Button tops are measured from the frame's top, which lies at 120, so cmdOk with 240 is
        // placed at 360.
        button->setGeometry(PxRect(5940, b.top + 120, 1215, 375));
        // Push buttons in a QDialog are auto-default otherwise, and Enter could then click one of
        // them instead of being left to the list and the tree.
        button->setAutoDefault(false);
        buttons_.push_back(button);
    }
    connect(Button(QStringLiteral("cmdOk")), &QPushButton::clicked, this, &CodeTablePicker::OnOk);
    connect(Button(QStringLiteral("CmdQuit")), &QPushButton::clicked, this, &CodeTablePicker::reject);
    // Pairs each button with a method of the choice. The method writes the list cells itself,
    // while the tree widget has to be redrawn with ShowTree.
    const std::pair<const char*, void (CodeTableChoice::*)()> checks[] = {
        {"CmdAllSel", &CodeTableChoice::CheckAll},
        {"CmdNoSel", &CodeTableChoice::ClearAll},
        {"CmdTurnSel", &CodeTableChoice::InvertAll}};
    for (const auto& [name, action] : checks)
        connect(Button(QLatin1String(name)), &QPushButton::clicked, this, [this, action] {
            (choice_.get()->*action)();
            ShowTree();
        });
    connect(Button(QStringLiteral("Cmdlocation")), &QPushButton::clicked, this, [] {
        // The mode is set before the modal call, which does not return until the box is closed.
        QuickLocateBox::Instance().Mode = QuickLocateBox::Target::Code;
        ShowModal(QuickLocateBox::Instance());
    });
}

// An unknown name gives nullptr, and the callers use the result without testing it. The names they
// pass must therefore match kButtons exactly.
QPushButton* CodeTablePicker::Button(const QString& name) const
{
    for (QPushButton* b : buttons_)
        if (b->objectName() == name) return b;
    return nullptr;
}

void CodeTablePicker::showEvent(QShowEvent* event)
{
    // Loading comes before the base handler, so the choice is reset and the controls are filled
    // anew for this showing.
    Load();
    QDialog::showEvent(event);
}

void CodeTablePicker::Load()
{
    SetFormIcon(this);
    BusyPointer busy;
    choice_->Open();
    ShowState();
}

bool CodeTablePicker::WriteListTre()
{
    const bool written = choice_->WriteListTre();
    ShowState();
    return written;
}

bool CodeTablePicker::FastFind(const QString& code)
{
    const bool found = choice_->FastFind(code);
    ShowTree();
    // Scrolling is needed for the tree only, since the choice has already moved the list to the
    // cell it found.
    if (found && choice_->TreeVisible() && choice_->Tree().selected >= 0) treCode_->scrollToItem(Item(choice_->Tree().selected));
    return found;
}

void CodeTablePicker::reject()
{
    // Escape and the close box also arrive here through QDialog, so the result is emptied for them
    // just as for the cancel button.
    choice_->Cancel();
    QDialog::reject();
}

void CodeTablePicker::OnOk()
{
    Confirmed(choice_->Ok());
    // A filter toggled, or a refusal: the window stays with the new state.
    if (isVisible()) ShowState();
}

void CodeTablePicker::Confirmed(bool close)
{
    if (close) accept();
}

void CodeTablePicker::OnTable(int index)
{
    BusyPointer busy;
    choice_->ChooseTable(index);
    ShowState();
}

void CodeTablePicker::OnTab(int tab)
{
    if (syncing_) return;
    choice_->SelectTab(tab);
    ShowState();
}

void CodeTablePicker::OnNodeChanged(QTreeWidgetItem* item)
{
    // itemChanged also fires when ShowTree sets a text, icon or check. Without the syncing_ test
    // each redraw would count as a click and send checks through the tree again.
    if (syncing_ || !choice_->TreeChecksShown() || !item) return;
    choice_->CheckNode(NodeOf(item), item->checkState(0) == Qt::Checked);
    // One click may have changed children and parents too, so all items are redrawn, not just the
    // clicked one.
    ShowTree();
}

bool CodeTablePicker::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == treCode_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            Confirmed(choice_->TreeEnter());
            // Enter is consumed even when it confirmed nothing, so neither the tree widget nor the
            // dialog acts on it as well.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CodeTablePicker::ShowState()
{
    {
        QScopedValueRollback<bool> quiet(syncing_, true);
        // Emptying and refilling the combo box and setting the tab emit change signals. Blocking
        // them keeps a redraw from being taken for a user's pick.
        const QSignalBlocker blockCombo(cobCodeType_), blockTab(ssTab1_);
        txtCodeType_->setVisible(choice_->TableChoiceShown());
        cobCodeType_->setVisible(choice_->TableChoiceShown());
        cobCodeType_->clear();
        cobCodeType_->addItems(choice_->TableNames());
        // Set after the entries are added, since the index refers to them. With -1 no entry is
        // shown as current.
        cobCodeType_->setCurrentIndex(choice_->TableIndex());
        ssTab1_->setCurrentIndex(choice_->CurrentTab());
        ssTab1_->setEnabled(choice_->TabEnabled());
        cellCode_->setVisible(choice_->ListVisible());
        treCode_->setVisible(choice_->TreeVisible());
        for (const char* name : {"CmdAllSel", "CmdNoSel", "CmdTurnSel"}) {
            QPushButton* b = Button(QLatin1String(name));
            b->setEnabled(choice_->CheckButtonsEnabled());
            b->setVisible(choice_->CheckButtonsVisible());
        }
        Button(QStringLiteral("cmdOk"))->setText(choice_->OkCaption());
    }
    ShowTree();
    cellCode_->viewport()->update();
}

// Mirrors the choice's tree: the items anew when its nodes changed, then every node's look,
// check, opening, hiding and the selection.
void CodeTablePicker::ShowTree()
{
    QScopedValueRollback<bool> quiet(syncing_, true);
    const CodeTree& tree = choice_->Tree();
    treCode_->setUpdatesEnabled(false);
    // Items are rebuilt only when the generation differs, so an ordinary check keeps the existing
    // ones. Replacing nodes without a new generation would leave items_ out of step with the
    // indices used below.
    if (treeGeneration_ != tree.generation) {
        treCode_->clear();
        items_.clear();
        items_.reserve(size_t(tree.Count()));
        for (int i = 0; i < tree.Count(); ++i) {
            const CodeTree::Node& node = tree.At(i);
            auto* item = new QTreeWidgetItem;
            item->setText(0, node.text);
            item->setData(0, kNodeRole, i);
            // A parent must stand before its children in the node order: node 3 with parent 1 is
            // hung under items_[1], which has to exist already.
            if (node.parent >= 0) items_[size_t(node.parent)]->addChild(item);
            else treCode_->addTopLevelItem(item);
            items_.push_back(item);
        }
        treeGeneration_ = tree.generation;
    }
    const QIcon withChildren = style()->standardIcon(QStyle::SP_DirIcon), leaf = style()->standardIcon(QStyle::SP_FileIcon);
    for (int i = 0; i < tree.Count(); ++i) {
        const CodeTree::Node& node = tree.At(i);
        QTreeWidgetItem* item = items_[size_t(i)];
        item->setIcon(0, node.image == 1 ? withChildren : leaf);
        if (choice_->TreeChecksShown()) item->setCheckState(0, node.checked ? Qt::Checked : Qt::Unchecked);
        else item->setData(0, Qt::CheckStateRole, QVariant());
        item->setHidden(node.hidden);
        item->setExpanded(node.expanded);
    }
    // The selection is restored from the choice, or cleared when it is -1. syncing_ is still set,
    // so this is not reported back as a new selection.
    if (tree.selected >= 0) treCode_->setCurrentItem(items_[size_t(tree.selected)]);
    else treCode_->setCurrentItem(nullptr);
    treCode_->setEnabled(choice_->TreeEnabled());
    treCode_->setUpdatesEnabled(true);
}
