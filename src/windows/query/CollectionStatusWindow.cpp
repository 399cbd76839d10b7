/*
 * Shows the list of units on a sheet and passes 查询, 打印 and 导出Excel to the CollectionStatus it
 * owns, which reaches back to the label, the printing and the save dialog through hooks. The form
 * is built first, then the logic on the view's book; then the template is opened and the window
 * sized to it. The second constructor runs all of this before it shows a ready-made list.
 */
#include "windows/query/CollectionStatusWindow.h"

#include "appui/FormHelpers.h"
#include "appui/SheetWindowSize.h"
#include "cellui/CellView.h"
#include "windows/common/FormControls.h"
#include "windows/common/WorkbookDialog.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

namespace {

// The form in twips; the window is never smaller than its design size.
constexpr int kMinWidth = 10755, kMinHeight = 7350;
constexpr int kTop = 120, kRowHeight = 375, kButtonWidth = 1335, kSheetTop = 660;

}  // namespace

CollectionStatusWindow::CollectionStatusWindow(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint)
{
    // The view must exist before the logic, which takes a reference to the view's book. The
    // handlers connected here use status_, which is still null until the form is finished.
    BuildForm();
    SetFormIcon(this);
    CollectionStatus::Hooks hooks;
    hooks.count = [this](const QString& text) { label1_->setText(text); };
    hooks.printing = ScreenSheetPrinting(this);
    hooks.saveDialog = [this] { cellMain_->SaveFileDialog(); };
    status_ = std::make_unique<CollectionStatus>(*cellMain_->Book(), std::move(hooks));
    status_->Open();
    // After Open, so that the size measured is that of the loaded template.
    OpenSheetWindowSized(*this, *cellMain_, cellMain_->WholeSheetSize());
    // The list is for reading: no in-place editor and no pop-up menu.
    connect(cellMain_->Book(), &CellBook::EditStart, this, [](int, int, int& allow) { allow = 0; });
    connect(cellMain_->Book(), &CellBook::MenuStart, this, [](int, int, int& allow) { allow = 0; });
}

CollectionStatusWindow::CollectionStatusWindow(const QString& title,
                                               const std::vector<std::pair<QString, QString>>& units, QWidget* parent)
    : CollectionStatusWindow(parent)
{
    setWindowTitle(title);
    for (QWidget* w : std::initializer_list<QWidget*>{option1_, option2_, cmdOk_}) w->hide();
    // Hiding 查询 takes away the button that Enter pressed until now, so 打印 becomes the default.
    cmdPrint_->setDefault(true);
    status_->ShowUnits(units);
}

CollectionStatusWindow::~CollectionStatusWindow() = default;

void CollectionStatusWindow::BuildForm()
{
    setObjectName(QStringLiteral("Rpt_单位统计查询"));
    setWindowTitle(QStringLiteral("单位上报情况查询"));
    setMinimumSize(Px(kMinWidth), Px(kMinHeight));
    resize(Px(kMinWidth), Px(kMinHeight));

    option1_ = new QRadioButton(QStringLiteral("未上报单位"), this);
    option1_->setObjectName(QStringLiteral("Option1"));
    option1_->setGeometry(Px(240), Px(kTop), Px(1500), Px(kRowHeight));
    // Checked before toggled is connected, so no handler meets the null status_; the logic starts
    // with the same choice.
    option1_->setChecked(true);
    option2_ = new QRadioButton(QStringLiteral("已上报单位"), this);
    option2_->setObjectName(QStringLiteral("Option2"));
    option2_->setGeometry(Px(1860), Px(kTop), Px(1500), Px(kRowHeight));
    const std::pair<QPushButton**, const char*> buttons[] = {
        {&cmdOk_, "cmdOk"}, {&cmdPrint_, "cmdPrint"}, {&cmdSave_, "cmdSave"}, {&cmdClose_, "cmdClose"}};
    const QString captions[] = {QStringLiteral("查询(&O)"), QStringLiteral("打印(&P)"), QStringLiteral("导出Excel(&S)"),
                                QStringLiteral("关闭(&C)")};
    for (int i = 0; i < 4; ++i) {
        auto* b = NewButton(buttons[i].second, captions[i], this);
        // The step is 1335 + 120 = 1455 twips: the buttons start at 3600, 5055, 6510 and 7965, and
        // the last ends at 9300, inside the minimum width of 10755.
        b->setGeometry(Px(3600 + i * (kButtonWidth + 120)), Px(kTop), Px(kButtonWidth), Px(kRowHeight));
        *buttons[i].first = b;
    }
    cmdOk_->setDefault(true);
    cellMain_ = new CellView(this);
    cellMain_->setObjectName(QStringLiteral("CellMain"));
    label1_ = new QLabel(this);
    label1_->setObjectName(QStringLiteral("Label1"));

    // One connection serves both choices: radio buttons with the same parent exclude each other,
    // so picking Option2 switches Option1 off and delivers false.
    connect(option1_, &QRadioButton::toggled, this, [this](bool on) { status_->SetNotCollected(on); });
    connect(cmdOk_, &QPushButton::clicked, this, [this] { status_->Query(); });
    connect(cmdPrint_, &QPushButton::clicked, this, [this] { status_->Print(); });
    connect(cmdSave_, &QPushButton::clicked, this, [this] { status_->Save(); });
    connect(cmdClose_, &QPushButton::clicked, this, &QDialog::reject);
    Relayout();
}

void CollectionStatusWindow::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    Relayout();
}

void CollectionStatusWindow::Relayout()
{
    cellMain_->setGeometry(Px(120), Px(kSheetTop), std::max(0, width() - Px(400)), std::max(0, height() - Px(1500) + Px(400)));
    // QRect::bottom() is the last row inside the sheet, so the + 1 gives the first row below it.
    label1_->setGeometry(Px(120), cellMain_->geometry().bottom() + 1 + Px(100), Px(4000), Px(kRowHeight));
}
