/*
 * Builds the data-entry form and passes the user's actions to a DataEntry object, which holds the
 * logic. The constructor makes the widgets first, because DataEntry works directly on the books of
 * the two cell views and reports back through hooks into this window. Tab clicks and closing are
 * requests: DataEntry answers which tab is shown or whether the window may go, and the window
 * follows that answer. The row buttons are set again after each tab change.
 */
#include "windows/DataEntryWindow.h"

#include "appui/FormHelpers.h"
#include "platformui/CellView.h"
#include "units/UnitGlobals.h"
#include "windows/AuditResultWindow.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTabBar>

namespace {

// The buttons of Frame1, left to right.
struct ButtonDesc {
    const char* name;
    const char* caption;
};
const ButtonDesc kButtons[] = {
    {"CMDQC", "清查提数"}, {"CMDEXCELIN", "Excel导入"}, {"CMDEXCELOUT", "Excel导出"},
    {"CMDIN", "增加"},     {"CMDDELETE", "删除"},       {"cmdSave", "保存"},
    {"CMDVIEW", "预览"},   {"cmdPrint", "打印"},        {"CMDEXIT", "退出"},
};
constexpr int kButtonWidth = 1215, kButtonHeight = 375, kButtonTop = 120;
constexpr int kSheetTop = 360, kStatusHeight = 375;

}  // namespace

DataEntryWindow::DataEntryWindow(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint)
{
    BuildForm();
    SetFormIcon(this);
    DataEntry::Hooks hooks;
    // The hooks capture this window and its widgets. entry_ is a member, so it is destroyed before
    // QWidget deletes the child widgets, and the hooks and book references do not outlive what
    // they point to.
    hooks.progress = [this](const QString& text) { panels_[1]->setText(text); };
    hooks.endEdit = [this] { cellMain_->EndEdit(); };
    hooks.showFindings = [this](CellBook& result, int count) { ShowFindings(result, count); };
    entry_ = std::make_unique<DataEntry>(*cellMain_->Book(), *cellTmp_->Book(), gCurUnit.Ref(), std::move(hooks));
    entry_->Open();
    SyncButtons();
}

DataEntryWindow::~DataEntryWindow() = default;

void DataEntryWindow::BuildForm()
{
    setObjectName(QStringLiteral("Rpt_数据录入"));
    setWindowTitle(QStringLiteral("数据录入"));
    resize(Px(12510), Px(7080));

    st_ = new QTabBar(this);
    st_->setObjectName(QStringLiteral("ST"));
    st_->setExpanding(false);
    for (const DataEntry::Tab& t : DataEntry::Tabs()) st_->addTab(t.caption);
    // Connected after the tabs are added: the first addTab makes tab 0 current and emits
    // currentChanged, which would reach OnTabChanged while entry_ is still null.
    connect(st_, &QTabBar::currentChanged, this, &DataEntryWindow::OnTabChanged);

    cellMain_ = new CellView(this);
    cellMain_->setObjectName(QStringLiteral("CellMain"));
    cellMain_->setToolTip(QStringLiteral("双击标题栏可按内容排序"));
    cellTmp_ = new CellView(this);
    cellTmp_->setObjectName(QStringLiteral("cellTmp"));
    cellTmp_->hide();

    frame1_ = new QFrame(this);
    frame1_->setObjectName(QStringLiteral("Frame1"));
    for (const ButtonDesc& b : kButtons) {
        auto* button = new QPushButton(QString::fromUtf8(b.caption), frame1_);
        button->setObjectName(QLatin1String(b.name));
        button->resize(Px(kButtonWidth), Px(kButtonHeight));
        buttons_.push_back(button);
    }
    connect(Button(QStringLiteral("cmdSave")), &QPushButton::clicked, this, [this] { entry_->Save(); });
    connect(Button(QStringLiteral("CMDQC")), &QPushButton::clicked, this, [this] { entry_->Fetch(); });
    connect(Button(QStringLiteral("CMDEXIT")), &QPushButton::clicked, this, &DataEntryWindow::reject);

    sb_ = new QStatusBar(this);
    sb_->setObjectName(QStringLiteral("SB"));
    sb_->setSizeGripEnabled(false);
    for (int i = 0; i < 2; ++i) {
        panels_[i] = new QLabel(sb_);
        panels_[i]->setObjectName(QStringLiteral("Panel%1").arg(i + 1));
        // The index doubles as the stretch factor: Panel1 gets 0 and keeps its own width, Panel2
        // gets 1 and takes the spare room for the progress text.
        sb_->addWidget(panels_[i], i);
    }
    Relayout();
}

QLabel* DataEntryWindow::Panel(int number) const { return number >= 1 && number <= 2 ? panels_[number - 1] : nullptr; }

// The match is case-sensitive, and the names in kButtons mix both styles (cmdSave, CMDQC). An
// unknown name gives null, which the callers here use without a test, so a renamed button must be
// renamed there too.
QPushButton* DataEntryWindow::Button(const QString& name) const
{
    for (QPushButton* b : buttons_)
        if (b->objectName() == name) return b;
    return nullptr;
}

void DataEntryWindow::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    Relayout();
}

// The sheet takes the room the tab strip, the button row and the status bar leave; the buttons
// stand right-aligned under it.
void DataEntryWindow::Relayout()
{
    const int w = width(), h = height();
    const int sheetWidth = std::max(0, w - Px(140));
    st_->setGeometry(0, 0, sheetWidth, Px(375));
    cellMain_->setGeometry(0, Px(kSheetTop), sheetWidth, std::max(0, h - Px(1800)));
    // QRect::bottom() is top + height - 1, hence the + 1 to reach the first free pixel row below
    // the sheet.
    frame1_->setGeometry(0, cellMain_->geometry().bottom() + 1 + Px(100), sheetWidth, Px(615));
    int right = sheetWidth - Px(100);
    // Placed from the last button leftwards, so CMDEXIT stands at the right edge. At the initial
    // width of 12510 the sheet is 12370 wide; before Px, CMDEXIT starts at 12370 - 100 - 1215 =
    // 11055 and its neighbour 1265 further left, at 9790.
    for (auto it = buttons_.rbegin(); it != buttons_.rend(); ++it) {
        (*it)->move(right - Px(kButtonWidth), Px(kButtonTop));
        right -= Px(kButtonWidth) + Px(50);
    }
    sb_->setGeometry(0, h - Px(kStatusHeight), sheetWidth, Px(kStatusHeight));
}

void DataEntryWindow::OnTabChanged(int tab)
{
    // ChangeTab can ask, check and save before it returns; the disabled strip takes no second
    // click meanwhile.
    st_->setEnabled(false);
    const int shown = entry_->ChangeTab(tab);
    if (shown != tab) {
        // The strip has already moved when ChangeTab decides. If a move from tab 0 to tab 2 is
        // refused, shown is 0 and the strip is set back; without the blocker that would call
        // OnTabChanged again.
        const QSignalBlocker block(st_);
        st_->setCurrentIndex(shown);
    }
    st_->setEnabled(true);
    SyncButtons();
    cellMain_->viewport()->update();
}

void DataEntryWindow::SyncButtons()
{
    const bool rows = entry_->RowButtonsEnabled();
    Button(QStringLiteral("CMDIN"))->setEnabled(rows);
    Button(QStringLiteral("CMDDELETE"))->setEnabled(rows);
}

// QDialog sends Escape and the title bar's close button through reject as well, so these and
// CMDEXIT all pass the question about unsaved edits.
void DataEntryWindow::reject()
{
    if (entry_->Close()) QDialog::reject();
}

void DataEntryWindow::ShowFindings(CellBook& result, int count) { AuditResultWindow::Show(result, count, this); }
