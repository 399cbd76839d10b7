/*
 * Builds a fixed-size dialog in code and connects it to a BatchPrint object that does the work.
 * The constructor lays out the widgets, then fills a set of hooks through which BatchPrint writes
 * status text, picks a unit, prints, previews and asks for a PDF file. Clicks and check box
 * changes go the other way, from the widgets to batch_. The widgets must exist before batch_ is
 * made, and batch_ before the user can act.
 */
#include "windows/query/BatchPrintWindow.h"

#include "appui/FormHelpers.h"
#include "platform/RuntimeError.h"
#include "cellui/CellPrint.h"
#include "cellui/CellView.h"
#include "platformui/Modal.h"
#include "platformui/ProgressBarMeter.h"
#include "unitpickers/QuickUnitPicker.h"
#include "units/UnitGlobals.h"
#include "windows/common/FormControls.h"
#include "windows/common/WorkbookDialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>

namespace {

// The form in twips.
constexpr int kWidth = 6000, kHeight = 2535, kStatusHeight = 330;
constexpr QRect kLabel1{120, 195, 600, 255}, kTxtUnit{720, 135, 3975, 330}, kCmdSel{4815, 120, 1065, 375};
constexpr QRect kChkXZ{720, 600, 1095, 315}, kChkSY{1935, 600, 1095, 315};
constexpr QRect kPB{120, 1080, 5760, 255};
// Left, top, width, height. The buttons stand 120 twips apart: print ends at 1440 + 1335 = 2775
// and view starts at 2895.
constexpr QRect kCmdPrint{1440, 1560, 1335, 375}, kCmdView{2895, 1560, 1335, 375}, kCmdQuit{4350, 1560, 1335, 375};

std::pair<QString, QString> PickUnit()
{
    QuickUnitPicker& picker = QuickUnitPicker::Instance();
    ShowModal(picker);
    return {picker.GetUnitId(), picker.GetUnitName()};
}

}  // namespace

BatchPrintWindow::BatchPrintWindow(QWidget* parent) : QDialog(parent, kFixedDialogFlags)
{
    // Must come first: the meter, the hooks and batch_ below use pb_, panels_ and cellMain_, which
    // are null until the form is built.
    BuildForm();
    SetFormIcon(this);
    meter_ = std::make_unique<ProgressBarMeter>(*pb_);
    BatchPrint::Hooks hooks;
    hooks.status = [this](const QString& text) { panels_[1]->setText(text); };
    hooks.pickUnit = PickUnit;
    // The batch goes to the printer without a dialog per sheet.
    hooks.print = [this](const CellBook& book, int sheet, bool) {
        QString why;
        // Any outcome but Printed becomes an exception that carries the reason, so a return of
        // true means the sheet was printed.
        if (PrintCellSheet(book, sheet, false, this, &why) != PrintOutcome::Printed)
            throw RuntimeError(kErrInvalidCall, why);
        return true;
    };
    hooks.preview = [this](const std::vector<const CellBook*>& books, const std::function<bool()>& print) {
        std::vector<CellSheetRef> sheets;
        // One entry per book, its sheet 0, in the order given. The entries point to the books and
        // do not own them.
        for (const CellBook* book : books) sheets.push_back({book, 0});
        PreviewCellSheets(sheets, this, [&](QWidget*) { return print(); });
    };
    hooks.hasPrinter = PrinterInstalled;
    hooks.choosePdf = [this](const QString& fileName) { return ChoosePdfFile(this, fileName); };
    // batch_ works with *meter_ and is declared after it in the class, so it is destroyed first.
    batch_ = std::make_unique<BatchPrint>(*cellMain_->Book(), gCurUnit.Ref(), *meter_, std::move(hooks));
    txtUnit_->setText(batch_->UnitText());
}

// Defined here because the header only forward-declares ProgressBarMeter, and unique_ptr needs the
// complete type to delete it.
BatchPrintWindow::~BatchPrintWindow() = default;

void BatchPrintWindow::BuildForm()
{
    setObjectName(QStringLiteral("Rpt_报表打印"));
    setWindowTitle(QStringLiteral("报表打印"));
    setFixedSize(Px(kWidth), Px(kHeight));

    auto* label1 = NewLabel("Label1", QStringLiteral("单位："), this);
    label1->setGeometry(PxRect(kLabel1));
    txtUnit_ = new QLineEdit(this);
    txtUnit_->setObjectName(QStringLiteral("TxtUnit"));
    txtUnit_->setReadOnly(true);
    txtUnit_->setGeometry(PxRect(kTxtUnit));
    cmdSel_ = NewButton("CMDSEL", QStringLiteral("选择"), this);
    cmdSel_->setGeometry(PxRect(kCmdSel));
    chkXZ_ = NewCheck("ChkXZ", QStringLiteral("行政"), this);
    chkXZ_->setGeometry(PxRect(kChkXZ));
    // Checked before toggled is connected below: a signal now would reach batch_ while it is still
    // null.
    chkXZ_->setChecked(true);
    chkSY_ = NewCheck("ChkSY", QStringLiteral("事业"), this);
    chkSY_->setGeometry(PxRect(kChkSY));
    chkSY_->setChecked(true);
    pb_ = new QProgressBar(this);
    pb_->setObjectName(QStringLiteral("PB"));
    pb_->setGeometry(PxRect(kPB));
    // Empty until a run sets its range: a range of 0 to 0 would show a full (busy) bar.
    pb_->setRange(0, 1);
    pb_->setValue(0);
    cmdPrint_ = NewButton("cmdPrint", QStringLiteral("打印(&P)"), this);
    cmdPrint_->setGeometry(PxRect(kCmdPrint));
    cmdView_ = NewButton("CMDVIEW", QStringLiteral("预览(&V)"), this);
    cmdView_->setGeometry(PxRect(kCmdView));
    cmdQuit_ = NewButton("CmdQuit", QStringLiteral("退出(&Q)"), this);
    cmdQuit_->setGeometry(PxRect(kCmdQuit));
    sb_ = new QStatusBar(this);
    sb_->setObjectName(QStringLiteral("SB"));
    sb_->setSizeGripEnabled(false);
    sb_->setGeometry(0, Px(kHeight - kStatusHeight), Px(kWidth), Px(kStatusHeight));
    for (int i = 0; i < 2; ++i) {
        panels_[i] = new QLabel(sb_);
        panels_[i]->setObjectName(QStringLiteral("Panel%1").arg(i + 1));
        // The index is the stretch factor: panel 0 keeps its own width and panel 1, which the
        // status hook writes to, takes the rest.
        sb_->addWidget(panels_[i], i);
    }
    cellMain_ = new CellView(this);
    cellMain_->setObjectName(QStringLiteral("CellMain"));
    // Hidden explicitly, so that showing the dialog does not show this child with it.
    cellMain_->hide();

    connect(chkXZ_, &QCheckBox::toggled, this, [this](bool on) { batch_->SetAdministrative(on); });
    connect(chkSY_, &QCheckBox::toggled, this, [this](bool on) { batch_->SetInstitution(on); });
    connect(cmdSel_, &QPushButton::clicked, this, [this] {
        batch_->PickUnit();
        txtUnit_->setText(batch_->UnitText());
    });
    connect(cmdPrint_, &QPushButton::clicked, this, [this] { batch_->PrintRun(); });
    connect(cmdView_, &QPushButton::clicked, this, [this] { batch_->PreviewRun(); });
    connect(cmdQuit_, &QPushButton::clicked, this, &QDialog::reject);
}
