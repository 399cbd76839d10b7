/*
 * Lays out the fixed-size audit dialog and connects it to an AuditSession, which does the work.
 * The constructor's order matters: the form first, because the meter and the WindowRun take its
 * controls, then the hooks, then the session, which writes to the status panel at once. During a
 * run the session reports back through the hooks. A close asked for meanwhile is held by the
 * WindowRun until the command's handler has finished.
 */
#include "windows/audit/AuditDialog.h"

#include "appui/FormHelpers.h"
#include "platformui/Modal.h"
#include "platformui/ProgressBarMeter.h"
#include "unitpickers/UnitPicker.h"
#include "units/UnitGlobals.h"
#include "windows/common/AuditResultWindow.h"
#include "windows/common/FormControls.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>

namespace {

// The form in twips: client area, the unit and kind frame and its controls, the bar, the
// buttons, the status bar along the bottom.
constexpr int kWidth = 5400, kHeight = 2790;
constexpr QRect kFrame1{120, 60, 5160, 1335};
// This and the next three are measured from the corner of Frame1, whose children these controls
// are: Selunit ends at 3855 + 1185 = 5040, inside the frame's width of 5160.
constexpr QRect kTxtUnit{240, 300, 3495, 375};
constexpr QRect kSelunit{3855, 300, 1185, 375};
constexpr QRect kChkXZ{240, 840, 1215, 315};
constexpr QRect kChkSY{1560, 840, 1215, 315};
constexpr QRect kProgressBar1{120, 1515, 5160, 255};
constexpr QRect kCmdChk{2640, 1890, 1215, 375};
constexpr QRect kCmdQuit{4065, 1890, 1215, 375};
// The status bar starts at 2790 - 375 = 2415, below the buttons, which end at 1890 + 375 = 2265.
constexpr int kStatusHeight = 375;

// The picker as the audit prepares it: one unit, with the comment line, within the current
// unit's subtree, the upward step by the parent code.
bool PickUnit(QString& unitId, QString& unitName)
{
    // One shared picker serves its callers, so the mode is set before each showing here instead of
    // relying on what was left in it.
    UnitPicker& picker = UnitPicker::Instance();
    picker.SetInitValue(UnitPickerMode{.showComment = true, .withinCurrentUnit = true, .topFromInventory = true});
    // On a cancel both output texts stay untouched, and the false return tells the session to keep
    // its unit.
    if (ShowModal(picker) != QDialog::Accepted) return false;
    unitId = picker.GetUnitId();
    unitName = picker.GetUnitName();
    return true;
}

}  // namespace

AuditDialog::AuditDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint)
{
    BuildForm();
    SetFormIcon(this);
    meter_ = std::make_unique<ProgressBarMeter>(*progressBar1_);
    run_ = std::make_unique<WindowRun>(*this, std::initializer_list<const QWidget*>{progressBar1_, statusBar1_, panel1_});
    AuditSession::Hooks hooks;
    // Called already from the session's constructor, which clears the status text, so panel1_ must
    // exist by then.
    hooks.status = [this](const QString& text) { panel1_->setText(text); };
    // The verdict and the findings come after the run: a close asked during it waits for them.
    hooks.running = [this](bool running) { running ? run_->Begin() : run_->End(true); };
    hooks.focusKinds = [this] { chkXZ_->setFocus(); };
    hooks.pickUnit = [this](QString& id, QString& name) { return PickUnit(id, name); };
    hooks.showFindings = [this](CellBook& result, int count) { AuditResultWindow::Show(result, count, this); };
    // The session keeps a reference to the meter, which must outlive it. The member order sees to
    // that: members are destroyed in reverse, so session_ goes before meter_.
    session_ = std::make_unique<AuditSession>(gCurUnit.Ref(), *meter_, std::move(hooks));
    ShowUnit();
}

// Defined here because unique_ptr needs the complete types to delete them, and the header only
// declares the meter and the WindowRun.
AuditDialog::~AuditDialog() = default;

void AuditDialog::BuildForm()
{
    setObjectName(QStringLiteral("Check_审核"));
    setWindowTitle(QStringLiteral("数据审核"));
    setFixedSize(Px(kWidth), Px(kHeight));

    frame1_ = new QFrame(this);
    frame1_->setObjectName(QStringLiteral("Frame1"));
    frame1_->setFrameShape(QFrame::StyledPanel);
    frame1_->setGeometry(PxRect(kFrame1));
    txtUnit_ = new QLineEdit(frame1_);
    txtUnit_->setObjectName(QStringLiteral("TxtUnit"));
    txtUnit_->setReadOnly(true);
    txtUnit_->setGeometry(PxRect(kTxtUnit));
    selunit_ = new QPushButton(QStringLiteral("选择单位"), frame1_);
    selunit_->setObjectName(QStringLiteral("Selunit"));
    selunit_->setGeometry(PxRect(kSelunit));
    chkXZ_ = new QCheckBox(QStringLiteral("行政"), frame1_);
    chkXZ_->setObjectName(QStringLiteral("ChkXZ"));
    chkXZ_->setGeometry(PxRect(kChkXZ));
    // Both boxes start ticked to match the session's own defaults. This has to stay ahead of the
    // connect calls below, whose handlers use session_, still null while the form is built.
    chkXZ_->setChecked(true);
    chkSY_ = new QCheckBox(QStringLiteral("事业"), frame1_);
    chkSY_->setObjectName(QStringLiteral("ChkSY"));
    chkSY_->setGeometry(PxRect(kChkSY));
    chkSY_->setChecked(true);

    progressBar1_ = new QProgressBar(this);
    progressBar1_->setObjectName(QStringLiteral("ProgressBar1"));
    progressBar1_->setGeometry(PxRect(kProgressBar1));
    progressBar1_->setValue(progressBar1_->minimum());

    cmdChk_ = new QPushButton(QStringLiteral("审核(&O)"), this);
    cmdChk_->setObjectName(QStringLiteral("CmdChk"));
    cmdChk_->setGeometry(PxRect(kCmdChk));
    cmdChk_->setDefault(true);
    cmdQuit_ = new QPushButton(QStringLiteral("退出(&C)"), this);
    cmdQuit_->setObjectName(QStringLiteral("CmdQuit"));
    cmdQuit_->setGeometry(PxRect(kCmdQuit));

    statusBar1_ = new QStatusBar(this);
    statusBar1_->setObjectName(QStringLiteral("StatusBar1"));
    statusBar1_->setSizeGripEnabled(false);
    statusBar1_->setGeometry(0, Px(kHeight - kStatusHeight), Px(kWidth), Px(kStatusHeight));
    panel1_ = new QLabel(statusBar1_);
    panel1_->setObjectName(QStringLiteral("Panel1"));
    statusBar1_->addWidget(panel1_, 1);

    connect(chkXZ_, &QCheckBox::toggled, this, [this](bool on) { session_->SetAdministrative(on); });
    connect(chkSY_, &QCheckBox::toggled, this, [this](bool on) { session_->SetInstitution(on); });
    connect(selunit_, &QPushButton::clicked, this, [this] {
        session_->PickUnit();
        ShowUnit();
    });
    connect(cmdChk_, &QPushButton::clicked, this, [this] {
        session_->Run();
        // Run falls back on the current unit when the chosen name is blank, so the box is written
        // again.
        ShowUnit();
        // Comes last, so that the verdict and the findings have been shown before a close asked
        // for during the run takes effect.
        run_->CloseIfAsked();
    });
    connect(cmdQuit_, &QPushButton::clicked, this, &QDialog::reject);
}

void AuditDialog::reject()
{
    // Qt's close event also ends in reject, so the title bar's close box passes through here like
    // Esc and the button.
    if (!run_->CloseWaits()) QDialog::reject();
}

void AuditDialog::ShowUnit() { txtUnit_->setText(session_->UnitName()); }
