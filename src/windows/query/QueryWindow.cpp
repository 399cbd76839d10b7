/*
 * Puts the query form on the screen and leaves the decisions to a DataQuery working on the book of
 * the sheet view. Edits in the filter controls are written straight into its Filters, while
 * buttons, tabs and double clicks call its methods. It answers through hooks for the status text,
 * the pickers, the file dialog, printing and the focus. After an action that can change the unit,
 * the asset text or the tab, SyncControls copies the logic's state back to the controls.
 */
#include "windows/query/QueryWindow.h"

#include "appui/FormHelpers.h"
#include "appui/SheetWindowSize.h"
#include "cellui/CellView.h"
#include "platformui/Modal.h"
#include "unitpickers/UnitPicker.h"
#include "units/UnitGlobals.h"
#include "windows/common/FormControls.h"
#include "windows/common/WorkbookDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>

namespace {

// The form in twips.
constexpr int kWidth = 11580, kHeight = 7080;
constexpr int kFrame2Height = 975, kTabHeight = 375, kFrame1Height = 495, kButtonWidth = 1095, kButtonHeight = 375;

// The place stays empty for the buttons of Frame1, which Relayout positions from the right edge
// instead.
struct Control {
    const char* name;
    const char* caption;
    QRect place;  // twips, inside Frame2
};
const Control kLabels[] = {
    {"Label1", "单位", {120, 150, 480, 255}},
    {"Label2", "损益类型", {120, 570, 840, 255}},
    {"Label3", "处理类型", {3000, 570, 840, 255}},
    {"Label4", "资产分类", {5880, 570, 840, 255}},
};
constexpr QRect kTxtUnit{660, 90, 4500, 330}, kCmdSellUnit{5280, 75, 1215, 375}, kCmdOk{6600, 75, 1215, 375};
constexpr QRect kCobPaltType{960, 510, 1900, 330}, kCobDplType{3840, 510, 1900, 330};
constexpr QRect kTxtAssets{6720, 510, 2400, 330}, kCmdSelAssets{9240, 495, 1455, 375};
// Where the units' clerks share the database: which units a summary unit's sheet sums.
constexpr QRect kLabel5{7935, 150, 840, 255}, kCobSummed{8775, 90, 2400, 330};

// Listed from left to right; the names are also the keys by which Button() finds them for the
// connections.
const Control kButtons[] = {
    {"CMDEXCELOUT", "Excel导出", {}}, {"CMDVIEW", "预览", {}}, {"CMDPRINT", "打印", {}}, {"CMDEXIT", "退出", {}}};

// The picker is one shared instance, so its mode is set again before each showing. The result is
// read however the dialog was closed: after a cancel it is whatever the picker still holds. An
// empty name makes the next Query fall back to the current unit.
std::pair<QString, QString> PickUnit()
{
    UnitPicker& picker = UnitPicker::Instance();
    picker.SetInitValue(UnitPickerMode{.showComment = true, .withinCurrentUnit = true, .topFromInventory = true});
    ShowModal(picker);
    return {picker.GetUnitId(), picker.GetUnitName()};
}

}  // namespace

QueryWindow::QueryWindow(QWidget* parent, AssetClassPicker pickAssetClass)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint)
{
    BuildForm();
    SetFormIcon(this);
    DataQuery::Hooks hooks;
    hooks.progress = [this](const QString& text) { lblTitle_->setText(text); };
    hooks.pickUnit = PickUnit;
    // Without a picker the hook stays empty, and DataQuery::PickAssetClass then does nothing.
    if (pickAssetClass)
        hooks.pickAssetClass = [pick = std::move(pickAssetClass)](const QString& kindText) -> std::optional<QString> {
            const std::optional<AssetClassChoice> choice = pick(kindText);
            if (!choice) return std::nullopt;
            // Only the name goes into the asset box; the next query looks up its code, just as for
            // typed text.
            return choice->name;
        };
    hooks.chooseWorkbook = [this](const QString& fileName) { return ChooseWorkbookFile(this, fileName, true); };
    hooks.printing = ScreenSheetPrinting(this);
    hooks.focusAssets = [this] { txtAssets_->setFocus(); };
    query_ = std::make_unique<DataQuery>(*cellMain_->Book(), gCurUnit.Ref(), std::move(hooks));
    query_->Open();
    SyncControls();
    // Wide enough for the sheet and for every tab.
    QSize whole = cellMain_->WholeSheetSize();
    // The sheet is wider than the tab bar by a fixed amount, the room of the two check boxes less
    // a margin. Adding that difference to the bar's size hint gives the sheet width at which every
    // tab fits: with a sheet of 760, a bar of 570 and a hint of 640, 760 - 570 + 640 = 830.
    whole.setWidth(std::max(whole.width(), cellMain_->width() - st_->width() + st_->sizeHint().width()));
    OpenSheetWindowSized(*this, *cellMain_, whole);
}

QueryWindow::~QueryWindow() = default;

void QueryWindow::BuildForm()
{
    setObjectName(QStringLiteral("Rpt_报表查询"));
    setWindowTitle(QStringLiteral("数据查询"));
    resize(Px(kWidth), Px(kHeight));

    frame2_ = new QFrame(this);
    frame2_->setObjectName(QStringLiteral("Frame2"));
    frame2_->setFrameShape(QFrame::StyledPanel);
    for (const Control& c : kLabels) {
        auto* label = NewLabel(c.name, QString::fromUtf8(c.caption), frame2_);
        label->setGeometry(PxRect(c.place));
    }
    txtUnit_ = new QLineEdit(frame2_);
    txtUnit_->setObjectName(QStringLiteral("TxtUnit"));
    txtUnit_->setReadOnly(true);
    txtUnit_->setGeometry(PxRect(kTxtUnit));
    cmdSellUnit_ = NewButton("CmdSellUnit", QStringLiteral("选择单位"), frame2_);
    cmdSellUnit_->setGeometry(PxRect(kCmdSellUnit));
    cmdOk_ = NewButton("CmdOk", QStringLiteral("查询(&O)"), frame2_);
    cmdOk_->setGeometry(PxRect(kCmdOk));
    cmdOk_->setDefault(true);
    cobPaltType_ = new QComboBox(frame2_);
    cobPaltType_->setObjectName(QStringLiteral("CobPaltType"));
    // The first item added becomes the current one, here 全部, which is also what Filters starts
    // with. Nothing is connected yet, so filling the list calls no handler.
    cobPaltType_->addItems(DataQuery::PalTypeItems());
    cobPaltType_->setGeometry(PxRect(kCobPaltType));
    cobDplType_ = new QComboBox(frame2_);
    cobDplType_->setObjectName(QStringLiteral("CobDplType"));
    cobDplType_->addItems(DataQuery::DplTypeItems());
    cobDplType_->setGeometry(PxRect(kCobDplType));
    txtAssets_ = new QLineEdit(frame2_);
    txtAssets_->setObjectName(QStringLiteral("TxtAssets"));
    txtAssets_->setGeometry(PxRect(kTxtAssets));
    cmdSelAssets_ = NewButton("CmdSelAssets", QStringLiteral("选择资产分类"), frame2_);
    cmdSelAssets_->setGeometry(PxRect(kCmdSelAssets));
    auto* label5 = NewLabel("Label5", QStringLiteral("汇总范围"), frame2_);
    label5->setGeometry(PxRect(kLabel5));
    cobSummed_ = new QComboBox(frame2_);
    cobSummed_->setObjectName(QStringLiteral("CobSummed"));
    // The enum value travels as item data, so the handler does not depend on the order of the
    // list. The first choice must match the initial Filters::summed, since no signal reports it.
    for (const SummedUnits summed : DataQuery::SummedUnitsChoices())
        cobSummed_->addItem(SummedUnitsCaption(summed), int(summed));
    cobSummed_->setGeometry(PxRect(kCobSummed));
    label5->setVisible(DataQuery::SummedUnitsOffered());
    cobSummed_->setVisible(DataQuery::SummedUnitsOffered());

    st_ = new QTabBar(this);
    st_->setObjectName(QStringLiteral("ST"));
    st_->setExpanding(false);
    // Adding the first tab already emits currentChanged. The connection has to come later, because
    // its handler uses query_, which is null until BuildForm returns.
    for (const DataQuery::Tab& t : DataQuery::Tabs()) st_->addTab(t.caption);
    chkUnit_ = NewCheck("ChkUnit", QStringLiteral("显示单位"), this);
    chkUnit_->setChecked(true);
    chkDplType_ = NewCheck("ChkDplType", QStringLiteral("显示处理类型"), this);
    chkDplType_->setChecked(true);

    cellMain_ = new CellView(this);
    cellMain_->setObjectName(QStringLiteral("CellMain"));
    cellMain_->setToolTip(QStringLiteral("双击标题栏可按内容排序"));

    frame1_ = new QFrame(this);
    frame1_->setObjectName(QStringLiteral("Frame1"));
    for (const Control& c : kButtons) {
        auto* button = NewButton(c.name, QString::fromUtf8(c.caption), frame1_);
        button->resize(Px(kButtonWidth), Px(kButtonHeight));
        buttons_.push_back(button);
    }
    lblTitle_ = new QLabel(this);
    lblTitle_->setObjectName(QStringLiteral("LblTitle"));

    // Tabs were added in the order of DataQuery::Tabs(), so the bar's index is the logic's index.
    // The controls follow afterwards, because the new tab decides whether the filters are enabled.
    connect(st_, &QTabBar::currentChanged, this, [this](int tab) {
        query_->SelectTab(tab);
        SyncControls();
    });
    // A query without a unit name takes the current unit, so the unit box has to be refreshed
    // afterwards.
    connect(cmdOk_, &QPushButton::clicked, this, [this] {
        query_->Query();
        SyncControls();
    });
    connect(cmdSellUnit_, &QPushButton::clicked, this, [this] {
        query_->PickUnit();
        SyncControls();
    });
    connect(cmdSelAssets_, &QPushButton::clicked, this, [this] {
        query_->PickAssetClass();
        SyncControls();
    });
    connect(cobPaltType_, &QComboBox::currentTextChanged, this, [this](const QString& t) { query_->Filter().palType = t; });
    connect(cobDplType_, &QComboBox::currentTextChanged, this, [this](const QString& t) { query_->Filter().dplType = t; });
    connect(cobSummed_, &QComboBox::currentIndexChanged, this,
            [this] { query_->Filter().summed = SummedUnits(cobSummed_->currentData().toInt()); });
    // textEdited reports only the user's typing, unlike textChanged, so the setText in
    // SyncControls is not written back into the filter.
    connect(txtAssets_, &QLineEdit::textEdited, this, [this](const QString& t) { query_->Filter().assets = t; });
    connect(chkUnit_, &QCheckBox::toggled, this, [this](bool on) { query_->SetShowUnit(on); });
    connect(chkDplType_, &QCheckBox::toggled, this, [this](bool on) { query_->SetShowDplType(on); });
    connect(cellMain_->Book(), &CellBook::DblClick, this, [this](int col, int row) { query_->DoubleClick(col, row); });
    connect(Button(QStringLiteral("CMDEXCELOUT")), &QPushButton::clicked, this, [this] { query_->ExportWorkbook(); });
    connect(Button(QStringLiteral("CMDVIEW")), &QPushButton::clicked, this, [this] { query_->Print(true); });
    connect(Button(QStringLiteral("CMDPRINT")), &QPushButton::clicked, this, [this] { query_->Print(false); });
    connect(Button(QStringLiteral("CMDEXIT")), &QPushButton::clicked, this, &QDialog::reject);
    Relayout();
}

QPushButton* QueryWindow::Button(const QString& name) const
{
    for (QPushButton* b : buttons_)
        if (b->objectName() == name) return b;
    return nullptr;
}

// The logic's state shown: the unit queried, the asset box, the filters on the detail tabs only.
void QueryWindow::SyncControls()
{
    txtUnit_->setText(query_->UnitName());
    txtAssets_->setText(query_->Filter().assets);
    // Depends on the chosen unit and the database but not on the tab, so it is kept apart from the
    // six filters below.
    cobSummed_->setEnabled(query_->SummedUnitsApply());
    const bool on = query_->FiltersEnabled();
    for (QWidget* w : std::initializer_list<QWidget*>{cobPaltType_, cobDplType_, txtAssets_, cmdSelAssets_, chkUnit_, chkDplType_})
        w->setEnabled(on);
}

void QueryWindow::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    Relayout();
}

// The filters on top, the tabs and the column boxes below them, the sheet taking the rest and the
// buttons right-aligned under it with the status text on their left.
void QueryWindow::Relayout()
{
    const int w = width(), h = height();
    const int inner = std::max(Px(2000), w - Px(140));
    frame2_->setGeometry(Px(60), Px(50), inner, Px(kFrame2Height));
    const int tabTop = Px(50 + kFrame2Height + 50);
    const int boxes = Px(3000);
    // The tab bar gives up 3000 twips on its right for the check boxes: 显示单位 takes 100 to 1400 of
    // them and 显示处理类型 1450 to 3000.
    st_->setGeometry(Px(60), tabTop, std::max(0, inner - boxes), Px(kTabHeight));
    chkUnit_->setGeometry(Px(60) + inner - boxes + Px(100), tabTop, Px(1300), Px(kTabHeight));
    chkDplType_->setGeometry(Px(60) + inner - boxes + Px(1450), tabTop, Px(1550), Px(kTabHeight));
    const int sheetTop = tabTop + Px(kTabHeight + 50);
    const int frameTop = h - Px(kFrame1Height + 60);
    // At the design height of 7080 the button row starts at 7080 - 555 = 6525 and the sheet at
    // 1500, which leaves 6525 - 1500 - 60 = 4965 twips for it.
    cellMain_->setGeometry(Px(70), sheetTop, std::max(0, inner - Px(20)), std::max(0, frameTop - sheetTop - Px(60)));
    frame1_->setGeometry(Px(70), frameTop, std::max(0, inner - Px(20)), Px(kFrame1Height));
    // Walks the buttons backwards so that the last, 退出, ends at the right edge. With a frame of
    // 11420 twips they land at 10325, 9180, 8035 and 6890. What remains in right, 6840, is where
    // the status text must end, so the label is placed after the loop.
    int right = frame1_->width();
    for (auto it = buttons_.rbegin(); it != buttons_.rend(); ++it) {
        right -= Px(kButtonWidth);
        (*it)->move(right, Px(60));
        right -= Px(50);
    }
    lblTitle_->setGeometry(Px(240), frameTop + Px(60), std::max(0, right - Px(240)), Px(kButtonHeight));
}
