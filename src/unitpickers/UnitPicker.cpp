// The unit picker's window: its controls, the tabs and the building of a showing. The level it
// shows is in UnitPickerLevel.cpp, the checks in UnitPickerChecks.cpp, the choice in UnitPickerResult.cpp.
#include "unitpickers/UnitPicker.h"

#include "appui/FormHelpers.h"
#include "cellui/CellView.h"
#include "platformui/Modal.h"
#include "unitpickers/QuickLocateBox.h"
#include "unitpickers/UnitNodeTree.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTabBar>

namespace {

const QString kDefaultCaption = QStringLiteral("单位管理");

// Design places (twips) of the two button frames, which the flags move and shrink.
const QRect kFrame4{5880, 120, 1215, 2640};
// Starts at 2760, which is 120 + 2640, so this frame sits directly under the other one; Load puts
// both back here before any flag moves them.
const QRect kFrame5{5880, 2760, 1215, 1695};

// Top is in twips within the frame. The fixed left of 120 and width of 975 leave 120 free on the
// right of a 1215 wide frame, and the callers step top by 480, a 375 high button plus a gap of
// 105. The parent owns the button.
QPushButton* AddButton(QWidget* parent, const char* name, const QString& text, int top)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(Px(120), Px(top), Px(975), Px(375));
    return b;
}

}  // namespace

UnitPicker& UnitPicker::Instance()
{
    // Made at the first call, so the application object must exist by then. It is never deleted,
    // so no widget is destroyed by static cleanup after the application has gone.
    static UnitPicker* picker = new UnitPicker;
    return *picker;
}

UnitPicker::UnitPicker(QWidget* parent)
    : QDialog(parent, kFixedDialogFlags)
{
    setObjectName(QStringLiteral("Obj_选择单位"));
    setWindowTitle(kDefaultCaption);
    BuildControls();
}

// Runs once, from the constructor. Whatever a showing hides, moves or disables here has to be put
// back by Load, because the same controls serve the next showing.
void UnitPicker::BuildControls()
{
    Frame1 = new QFrame(this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setFrameShape(QFrame::StyledPanel);
    Frame1->setGeometry(Px(120), Px(120), Px(5655), Px(5535));

    SSTab1 = new QTabBar(Frame1);
    SSTab1->setObjectName(QStringLiteral("SSTab1"));
    SSTab1->addTab(QStringLiteral("按列表查看"));
    SSTab1->addTab(QStringLiteral("按树形查看"));
    SSTab1->setGeometry(Px(120), Px(240), Px(5415), Px(375));
    SSTab1->setExpanding(false);
    // Connected only after the tabs are added: the first addTab makes tab 0 current and emits
    // currentChanged, and ApplyTab would then use CellUnit and TreUnit while both are still null.
    connect(SSTab1, &QTabBar::currentChanged, this, &UnitPicker::ApplyTab);

    txtComment = new QLineEdit(QStringLiteral("注:双击可进入下级单位列表"), Frame1);
    txtComment->setObjectName(QStringLiteral("txtComment"));
    txtComment->setReadOnly(true);
    txtComment->setFrame(false);
    txtComment->setStyleSheet(QStringLiteral("background: palette(button);"));
    txtComment->setGeometry(Px(2880), Px(240), Px(2655), Px(285));

    CellUnit = new CellView(Frame1);
    CellUnit->setObjectName(QStringLiteral("CellUnit"));
    CellUnit->setGeometry(Px(120), Px(600), Px(5415), Px(4815));
    TreUnit = new UnitNodeTree(Frame1);
    // The list and the tree share one rectangle; ApplyTab decides which of them is visible.
    TreUnit->setGeometry(CellUnit->geometry());

    Frame4 = new QFrame(this);
    Frame4->setObjectName(QStringLiteral("Frame4"));
    Frame4->setAutoFillBackground(true);  // covers Label7
    CmdOk = AddButton(Frame4, "CmdOk", QStringLiteral("确认(&O)"), 240);
    cmdQuit = AddButton(Frame4, "cmdQuit", QStringLiteral("取消(&C)"), 720);
    CmdNoSel = AddButton(Frame4, "CmdNoSel", QStringLiteral("全清(&L)"), 1200);
    CmdTurnSel = AddButton(Frame4, "CmdTurnSel", QStringLiteral("反选(&T)"), 1680);
    CmdAllSel = AddButton(Frame4, "CmdAllSel", QStringLiteral("全选(&A)"), 2160);

    Frame5 = new QFrame(this);
    Frame5->setObjectName(QStringLiteral("Frame5"));
    Frame5->setAutoFillBackground(true);
    Cmdlocation = AddButton(Frame5, "Cmdlocation", QStringLiteral("快速定位"), 240);
    cmdfather2 = AddButton(Frame5, "cmdfather2", QStringLiteral("上级单位"), 720);
    cmdboy2 = AddButton(Frame5, "cmdboy2", QStringLiteral("下级单位"), 1200);

    // Lies behind the button frames: it shows only when both are hidden.
    Label7 = new QLabel(QStringLiteral("行政区划代码"), this);
    Label7->setObjectName(QStringLiteral("Label7"));
    Label7->setGeometry(Px(5880), Px(1080), Px(1215), Px(255));
    Label7->lower();

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(Px(5880), Px(4560), Px(1215), Px(975));
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label1->setStyleSheet(QStringLiteral("color: #800000;"));

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    // As wide as the widest form of the window (10305); in the 7300 wide form the rest is cut off.
    // Its height is 20 pixels, not twips.
    StatusBar1->setGeometry(0, Px(6300) - 20, Px(10305), 20);

    connect(CmdOk, &QPushButton::clicked, this, &UnitPicker::Confirm);
    connect(cmdQuit, &QPushButton::clicked, this, &QDialog::reject);
    connect(CmdAllSel, &QPushButton::clicked, this, &UnitPicker::SelAll);
    connect(CmdNoSel, &QPushButton::clicked, this, &UnitPicker::ClearAll);
    connect(CmdTurnSel, &QPushButton::clicked, this, &UnitPicker::InvertAll);
    connect(cmdboy2, &QPushButton::clicked, this, &UnitPicker::MoveDown);
    connect(cmdfather2, &QPushButton::clicked, this, &UnitPicker::MoveUp);
    connect(Cmdlocation, &QPushButton::clicked, this, [] {
        // The locating box is a shared instance, so its target is set at each click, before it
        // opens.
        QuickLocateBox::Instance().Mode = QuickLocateBox::Target::Unit;
        ShowModal(QuickLocateBox::Instance());
    });

    CellBook* book = CellUnit->Book();
    connect(book, &CellBook::CurCellChange, this, &UnitPicker::OnGridCellMoved);
    // A click on a check box that is already the current cell moves nothing: the toggle itself
    // makes the check travel.
    connect(book, &CellBook::CellChange, this, [this](int col, int row, int) {
        if (col == kColCheck) OnGridCellMoved(col, row);
    });
    connect(book, &CellBook::DblClick, this, [this](int, int row) {
        if (row != kTitleRow) OnDoubleClick();
    });
    // The list is never edited in place; only its check boxes take clicks.
    connect(book, &CellBook::EditStart, this, [this](int col, int row, int& allow) {
        // Setting allow to 0 refuses the edit.
        if (CellUnit->Book()->GetCellControl(col, row, 0) != kCellControlCheckBox) allow = 0;
    });
    connect(book, &CellBook::MenuStart, this, [](int, int, int& allow) { allow = 0; });
    // The tree's own itemChanged handler was connected in its constructor and so runs first: by
    // the time OnNodeCheck is called, the tree's model already holds the new check. The signal
    // also comes for changes made by code, which syncing_ tells apart from the user's.
    connect(TreUnit, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* node, int) { OnNodeCheck(node); });
    connect(TreUnit, &QTreeWidget::itemDoubleClicked, this, [this] { OnDoubleClick(); });
}

CellBook* UnitPicker::ListBook() const { return CellUnit->Book(); }

bool UnitPicker::TreeInFront() const { return SSTab1->currentIndex() != 0; }

void UnitPicker::SelectTab(int tab)
{
    {
        const QSignalBlocker quiet(SSTab1);
        SSTab1->setCurrentIndex(tab);
    }
    // Called directly because setCurrentIndex emits nothing when the tab is already current, yet
    // the views' visibility may still have to be set. With the signal blocked above, a real change
    // of tab applies it once, not twice.
    ApplyTab(tab);
}

void UnitPicker::ApplyTab(int tab)
{
    CellUnit->setVisible(tab == 0);
    TreUnit->setVisible(tab != 0);
}

// Rows count from 0, so a count of 5 gives 4 and the units fill rows 2 to 4. With no units the
// result lies below kFirstUnitRow, and a loop between the two does nothing.
int UnitPicker::LastRow() const { return ListBook()->GetRows(0) - 1; }

bool UnitPicker::SetInitValue(const UnitPickerMode& mode)
{
    // Replaced as a whole, so no flag of an earlier opener survives. Load lays out the window from
    // it, so it must be set before the window is shown.
    mode_ = mode;
    return true;
}

void UnitPicker::showEvent(QShowEvent* event)
{
    // Before the base handler, so the window appears with its size, buttons and units already in
    // place.
    Load();
    QDialog::showEvent(event);
}

// Both accept and reject end here, so OK and Cancel alike restore the title.
void UnitPicker::done(int result)
{
    QDialog::done(result);
    // Closing ends this showing's window: the next opener finds the design caption again.
    setWindowTitle(kDefaultCaption);
}

// The order matters: first everything an earlier showing may have changed is reset, then the flags
// hide and move controls, then the level is read and the front view chosen.
void UnitPicker::Load()
{
    SetFormIcon(this);
    // A fresh window: design places, every button enabled, the list control new, the list in front.
    Frame4->setGeometry(PxRect(kFrame4));
    Frame5->setGeometry(PxRect(kFrame5));
    Frame4->show();
    Frame5->show();
    for (QPushButton* b : {CmdOk, cmdQuit, CmdNoSel, CmdTurnSel, CmdAllSel, Cmdlocation, cmdfather2, cmdboy2})
        b->setEnabled(true);
    SSTab1->show();
    SelectTab(0);
    txtComment->show();
    ListBook()->ResetContent();

    if (mode_.hideButtons) {
        Frame4->hide();
        Frame5->hide();
    }
    setFixedSize(Px(mode_.hideButtons ? 10305 : 7300), Px(6300));
    // Handled after hideButtons, so with both flags set the moving buttons are shown again, in the
    // wide window.
    if (mode_.navigationOnly) {
        Frame4->hide();
        Frame5->show();
        // Takes the place of the hidden frame: top goes from 2760 to 120 twips, the left edge
        // stays.
        Frame5->move(Frame5->x(), Frame4->y());
    }

    BusyPointer busy;
    // Off until the end of Load, so the list is not painted while its rows are still being filled.
    ListBook()->SetRedraw(false);
    FillLevel();
    Rebuild();
    // Tab 0 is still current from the reset above; without the tab bar the user cannot switch to
    // the tree.
    if (mode_.baseOnlyListOnly) {
        SSTab1->hide();
        TreUnit->hide();
        txtComment->hide();
    } else {
        // Otherwise the window opens on the tree, although the reset began with the list.
        SelectTab(1);
        txtComment->setVisible(mode_.showComment);
    }
    Label1->setText(QStringLiteral("注:红色字体表示汇总单位"));
    ListBook()->SetRedraw(true);
}
