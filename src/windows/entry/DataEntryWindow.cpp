/*
 * Builds the entry dialog and connects it to a DataEntry controller, which holds the sheet logic.
 * Button clicks and tab changes call the controller, and it reaches back to the screen through the
 * hooks set here, for progress text, findings, file choice, printing and closing. The widgets come
 * first, because the controller works on the books of the two cell views; Start then hands the
 * controller over and loads the first tab. After a step that can change the tab or leave the sheet
 * not loaded, SyncButtons reads the controller's state again.
 */
#include "windows/entry/DataEntryWindow.h"

#include "appui/FormHelpers.h"
#include "appui/SheetWindowSize.h"
#include "cellui/CellView.h"
#include "units/UnitGlobals.h"
#include "windows/common/AuditResultWindow.h"
#include "windows/common/WorkbookDialog.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTabBar>
#include <QToolButton>
#include <algorithm>

namespace {

// The buttons of Frame1, left to right.
struct ButtonDesc {
    const char* name;
    const char* caption;
};
// Relayout places the buttons by their position here, while Button finds them by name, so a
// renamed entry must be renamed in every lookup too.
const ButtonDesc kButtons[] = {
    {"CMDQC", "清查提数"}, {"CMDEXCELIN", "Excel导入"}, {"CMDEXCELOUT", "Excel导出"},
    {"CMDIN", "增加"},     {"CMDDELETE", "删除"},       {"cmdSave", "保存"},
    {"CMDVIEW", "预览"},   {"cmdPrint", "打印"},        {"CMDEXIT", "退出"},
};
// These lengths are unscaled and go through Px before use. The frame height of 615 is one row: 120
// above, 375 for the button, 120 below. Each further row adds 375 + 120 = 495.
constexpr int kButtonWidth = 1215, kButtonHeight = 375, kButtonTop = 120, kButtonGap = 50, kButtonMargin = 100;
constexpr int kSheetTop = 360, kSheetGap = 100, kFrameHeight = 615, kStatusHeight = 375;

}  // namespace

DataEntryWindow::DataEntryWindow(QWidget* parent, AssetClassPicker pickAssetClass)
    : DataEntryWindow(Form{QStringLiteral("Rpt_数据录入"), QStringLiteral("数据录入"), QStringLiteral("清查提数")},
                      parent, std::move(pickAssetClass))
{
    Start(std::make_unique<DataEntry>(*cellMain_->Book(), *cellTmp_->Book(), gCurUnit.Ref(), Hooks()));
}

// Builds the widgets only. Whoever delegates to this constructor must call Start before the window
// is used, since the click handlers go through entry_ unchecked.
DataEntryWindow::DataEntryWindow(const Form& form, QWidget* parent, AssetClassPicker pickAssetClass)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint),
      pickAssetClass_(std::move(pickAssetClass))
{
    BuildForm(form);
    SetFormIcon(this);
}

// Members are destroyed before the QDialog base deletes the child widgets, so the controller can
// still disconnect from the sheet's book.
DataEntryWindow::~DataEntryWindow() = default;

DataEntry::Hooks DataEntryWindow::Hooks()
{
    DataEntry::Hooks hooks;
    hooks.progress = [this](const QString& text) { panels_[1]->setText(text); };
    hooks.endEdit = [this] { cellMain_->EndEdit(); };
    hooks.showFindings = [this](CellBook& result, int count) { ShowFindings(result, count); };
    hooks.chooseWorkbook = [this](const QString& fileName, bool save) { return ChooseWorkbookFile(this, fileName, save); };
    hooks.printing = ScreenSheetPrinting(this);
    hooks.placePicker = [this](bool show, int col, int row) { PlacePicker(show, col, row); };
    hooks.pickAssetClass = pickAssetClass_;
    // Calls the base class directly: the override would go through DataEntry::Close again and
    // could ask about unsaved edits, which a close held back during an action must not do.
    hooks.close = [this] { QDialog::reject(); };
    return hooks;
}

// Takes ownership of the controller and shows its first tab. Open always loads tab 0, the one the
// strip selects by itself when its first tab is added. The buttons are set after Open, because
// only the load decides whether the sheet is editable.
void DataEntryWindow::Start(std::unique_ptr<DataEntry> entry)
{
    entry_ = std::move(entry);
    {
        // The first tab added becomes the current one: no change of tab for the controller.
        const QSignalBlocker block(st_);
        for (const DataEntry::Tab& t : entry_->TabList()) st_->addTab(t.caption);
    }
    entry_->Open();
    SyncButtons();
    OpenSheetWindowSized(*this, *cellMain_, cellMain_->WholeSheetSize());
}

void DataEntryWindow::BuildForm(const Form& form)
{
    setObjectName(form.objectName);
    setWindowTitle(form.caption);
    resize(Px(12510), Px(7080));

    st_ = new QTabBar(this);
    st_->setObjectName(QStringLiteral("ST"));
    st_->setExpanding(false);
    connect(st_, &QTabBar::currentChanged, this, &DataEntryWindow::OnTabChanged);

    cellMain_ = new CellView(this);
    cellMain_->setObjectName(QStringLiteral("CellMain"));
    cellMain_->setToolTip(QStringLiteral("双击标题栏可按内容排序"));
    cellMain_->SetTabKeyNavigation(true);
    cellTmp_ = new CellView(this);
    cellTmp_->setObjectName(QStringLiteral("cellTmp"));
    cellTmp_->hide();
    picSelect_ = new QToolButton(this);
    picSelect_->setObjectName(QStringLiteral("PicSelect"));
    picSelect_->setText(QStringLiteral("…"));
    picSelect_->setToolTip(QStringLiteral("选择资产类别"));
    picSelect_->resize(Px(255), Px(255));
    picSelect_->hide();
    // The handlers look up entry_ when clicked, so they can be connected here although the
    // controller does not exist yet.
    connect(picSelect_, &QToolButton::clicked, this, [this] { entry_->Editing().PickAssetClass(); });

    frame1_ = new QFrame(this);
    frame1_->setObjectName(QStringLiteral("Frame1"));
    for (const ButtonDesc& b : kButtons) {
        const QString caption = QLatin1String(b.name) == QLatin1String("CMDQC") ? form.fetchCaption : QString::fromUtf8(b.caption);
        auto* button = new QPushButton(caption, frame1_);
        button->setObjectName(QLatin1String(b.name));
        button->resize(Px(kButtonWidth), Px(kButtonHeight));
        buttons_.push_back(button);
    }
    connect(Button(QStringLiteral("cmdSave")), &QPushButton::clicked, this, [this] { entry_->Save(); });
    // A fetch or an import cut short leaves the sheet not loaded.
    connect(Button(QStringLiteral("CMDQC")), &QPushButton::clicked, this, [this] {
        OnFetch();
        SyncButtons();
    });
    connect(Button(QStringLiteral("CMDEXCELIN")), &QPushButton::clicked, this, [this] {
        entry_->ImportWorkbook();
        SyncButtons();
    });
    connect(Button(QStringLiteral("CMDEXCELOUT")), &QPushButton::clicked, this, [this] { entry_->ExportWorkbook(); });
    connect(Button(QStringLiteral("CMDIN")), &QPushButton::clicked, this, [this] {
        entry_->Editing().AddDetailRow();
        // The user goes on typing in the new line's first cell.
        cellMain_->setFocus();
    });
    connect(Button(QStringLiteral("CMDDELETE")), &QPushButton::clicked, this,
            [this] { entry_->Editing().DeleteDetailRow(); });
    connect(Button(QStringLiteral("CMDVIEW")), &QPushButton::clicked, this, [this] { entry_->Print(true); });
    connect(Button(QStringLiteral("cmdPrint")), &QPushButton::clicked, this, [this] { entry_->Print(false); });
    connect(Button(QStringLiteral("CMDEXIT")), &QPushButton::clicked, this, &DataEntryWindow::reject);

    sb_ = new QStatusBar(this);
    sb_->setObjectName(QStringLiteral("SB"));
    sb_->setSizeGripEnabled(false);
    for (int i = 0; i < 2; ++i) {
        panels_[i] = new QLabel(sb_);
        panels_[i]->setObjectName(QStringLiteral("Panel%1").arg(i + 1));
        // The index is also the stretch factor: panel 0 keeps the width of its text, panel 1 takes
        // the rest.
        sb_->addWidget(panels_[i], i);
    }
    panels_[0]->setStyleSheet(QStringLiteral("color: red;"));
    // Qt holds back the resize event of a hidden window until it is shown, so the first layout is
    // made by hand.
    Relayout();
}

// The match is exact and case-sensitive. An unknown name gives null, which the callers do not test
// for.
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

// The sheet takes all the height the tab strip, the button rows and the status bar leave; the
// buttons stand right-aligned under it in as few rows as the width allows, in their order, the
// status bar at the bottom. A window too narrow for one row (the smallest main window) keeps
// every button within reach on a second or third row.
void DataEntryWindow::Relayout()
{
    const int w = width(), h = height();
    const int sheetWidth = std::max(0, w - Px(140));
    const int step = Px(kButtonWidth) + Px(kButtonGap);
    // A row of n buttons has only n - 1 gaps, so one gap is added before dividing. Unscaled, a
    // window 8000 wide leaves 7860 for the sheet: (7860 - 100 + 50) / 1265 gives 6 per row, and
    // the nine buttons take two rows. The lower bound of 1 keeps the divisions by perRow valid.
    const int perRow = std::clamp((sheetWidth - Px(kButtonMargin) + Px(kButtonGap)) / step, 1, int(buttons_.size()));
    const int rows = (int(buttons_.size()) + perRow - 1) / perRow;
    const int rowStep = Px(kButtonHeight) + Px(kButtonTop);
    const int frameHeight = Px(kFrameHeight) + (rows - 1) * rowStep;
    const int frameTop = h - Px(kStatusHeight) - frameHeight;
    st_->setGeometry(0, 0, sheetWidth, Px(375));
    cellMain_->setGeometry(0, Px(kSheetTop), sheetWidth, std::max(0, frameTop - Px(kSheetGap) - Px(kSheetTop)));
    frame1_->setGeometry(0, frameTop, sheetWidth, frameHeight);
    for (int i = 0; i < int(buttons_.size()); ++i) {
        const int row = i / perRow, inRow = std::min(perRow, int(buttons_.size()) - row * perRow);
        // Counts back from the right edge by the buttons still to come in the row, so a short last
        // row is right-aligned too. With 6 per row, button 6 starts a row of three and stands two
        // steps left of the margin.
        const int right = sheetWidth - Px(kButtonMargin) - (inRow - 1 - i % perRow) * step;
        buttons_[size_t(i)]->move(right - Px(kButtonWidth), Px(kButtonTop) + row * rowStep);
    }
    sb_->setGeometry(0, h - Px(kStatusHeight), sheetWidth, Px(kStatusHeight));
}

void DataEntryWindow::OnTabChanged(int tab)
{
    // ChangeTab may ask, save and load before it returns; the disabled strip takes no second click
    // meanwhile.
    st_->setEnabled(false);
    picSelect_->hide();
    const int shown = entry_->ChangeTab(tab);
    // The controller stayed on the old tab because a check or save failed. The strip is set back
    // with its signals blocked, or this method would be entered again.
    if (shown != tab) {
        const QSignalBlocker block(st_);
        st_->setCurrentIndex(shown);
    }
    st_->setEnabled(true);
    SyncButtons();
    cellMain_->viewport()->update();
}

void DataEntryWindow::OnFetch() { entry_->Fetch(); }

// Rows are added and deleted on detail sheets only; nothing is fetched, imported or saved into
// the read-only query book, nor into a sheet that did not load, whose cause panel 1 tells. Print,
// preview, export and 退出 stay.
void DataEntryWindow::SyncButtons()
{
    const bool rows = entry_->RowButtonsEnabled(), editable = entry_->Editable();
    Button(QStringLiteral("CMDIN"))->setEnabled(rows);
    Button(QStringLiteral("CMDDELETE"))->setEnabled(rows);
    for (const char* name : {"CMDQC", "CMDEXCELIN", "cmdSave"}) Button(QLatin1String(name))->setEnabled(editable);
    panels_[0]->setText(entry_->NotLoadedText());
}

void DataEntryWindow::PlacePicker(bool show, int col, int row)
{
    if (!show) {
        picSelect_->hide();
        return;
    }
    int left = 0, top = 0, right = 0, bottom = 0;
    cellMain_->GetCellRect(col, row, left, top, right, bottom);
    // The cell's rectangle is relative to the viewport, but the picker is a child of the dialog,
    // so the corner is mapped first. The button then sits inside the cell's bottom right corner:
    // for a corner at (300, 200) and a button 17 pixels square, at (283, 183).
    const QPoint corner = cellMain_->viewport()->mapTo(this, QPoint(right, bottom));
    picSelect_->move(corner.x() - picSelect_->width(), corner.y() - picSelect_->height());
    picSelect_->show();
    // The picker and the sheet are siblings, so it must be raised to lie above the sheet.
    picSelect_->raise();
}

// 退出, Escape and the title bar's close button all arrive here. When Close gives false the window
// stays, either for good or until the action under way ends and calls the close hook.
void DataEntryWindow::reject()
{
    if (entry_->Close()) QDialog::reject();
}

// The book is the controller's own result sheet, passed by reference, and the next check sets it
// up afresh.
void DataEntryWindow::ShowFindings(CellBook& result, int count) { AuditResultWindow::Show(result, count, this); }
