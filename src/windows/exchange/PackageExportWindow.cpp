/*
 * Builds the upload or backup dialog, the kind deciding which groups, titles and file filter
 * appear. What the user types or ticks goes straight into PackageExport, which holds the state;
 * ShowPath then copies the path back whenever the logic may have changed it. A run passes through
 * WindowRun, and progress returns through the meter and the hooks set in the constructor.
 * Construction order matters: meter, export, form, then the run wrapper, since each uses what came
 * before it.
 */
#include "windows/exchange/PackageExportWindow.h"

#include "appui/FormHelpers.h"
#include "appui/SheetWindowSize.h"
#include "platformui/FileDialogs.h"
#include "platformui/Modal.h"
#include "platformui/ProgressBarMeter.h"
#include "unitpickers/UnitPicker.h"
#include "units/UnitGlobals.h"
#include "windows/common/FormControls.h"
#include "windows/exchange/BrowseStart.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

PackageExportWindow::PackageExportWindow(PackageKind kind, QWidget* parent, int noAnswerMs)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), kind_(kind),
      browseStart_(new BrowseStart(this, noAnswerMs))
{
    SetFormIcon(this);
    // The bar first: the run's logic holds its meter.
    progressBar1_ = new QProgressBar;
    progressBar1_->setObjectName(QStringLiteral("ProgressBar1"));
    progressBar1_->setValue(0);
    meter_ = std::make_unique<ProgressBarMeter>(*progressBar1_);
    PackageExport::Hooks hooks;
    // The hooks capture the window and look up its widgets only when called. The panel, path box
    // and cancel button are still null here, so nothing may call a hook before BuildForm has run.
    hooks.step = [this](const QString& text) { statusPanel_->setText(text); };
    hooks.meter = meter_.get();
    hooks.focusPath = [this] { txtFilePath_->setFocus(); };
    hooks.focusCancel = [this] { cmdCancle_->setFocus(); };
    // Must exist before BuildForm, which reads the starting ticks of the check boxes from it.
    export_ = std::make_unique<PackageExport>(kind, gCurUnit.Ref(), std::move(hooks));
    BuildForm();
    // Made after BuildForm because the status bar and its panel are passed as pointers, which are
    // null until the form is built.
    run_ = std::make_unique<WindowRun>(*this, std::initializer_list<const QWidget*>{progressBar1_, statusBar1_, statusPanel_});
    txtUnitName_->setText(export_->UnitName());
    ShowPath();
}

// Defined here, where ProgressBarMeter and WindowRun are complete types, as the header only
// declares them and unique_ptr needs the full type to delete. Members go in reverse order of
// declaration, so the export is destroyed before the meter it points to, and the bar, a child
// widget, outlives both.
PackageExportWindow::~PackageExportWindow() = default;

void PackageExportWindow::BuildForm()
{
    const bool upload = kind_ == PackageKind::Upload;
    setObjectName(upload ? QStringLiteral("Report_上报") : QStringLiteral("Rpt_备份"));
    setWindowTitle(upload ? QStringLiteral("上报") : QStringLiteral("备份"));
    resize(Px(6600), upload ? Px(5200) : Px(3000));
    auto* layout = new QVBoxLayout(this);

    auto* unitRow = new QHBoxLayout;
    auto* label1 = new QLabel(QStringLiteral("单位"));
    label1->setObjectName(QStringLiteral("Label1"));
    txtUnitName_ = new QLineEdit;
    txtUnitName_->setObjectName(QStringLiteral("TxtUnitName"));
    txtUnitName_->setReadOnly(true);
    cmdSelect_ = NewButton("Cmd_select", QStringLiteral("选择(&S)"), this);
    unitRow->addWidget(label1);
    unitRow->addWidget(txtUnitName_, 1);
    unitRow->addWidget(cmdSelect_);
    if (upload) {
        auto* frame1 = new QGroupBox(QStringLiteral("上报范围"));
        frame1->setObjectName(QStringLiteral("Frame1"));
        // A layout can have only one parent, so the unit row goes either into this frame or, for a
        // backup, directly into the window's layout.
        frame1->setLayout(unitRow);
        layout->addWidget(frame1);
        auto* kinds = new QHBoxLayout;
        kinds->addWidget(BuildKinds());
        kinds->addWidget(BuildHandling());
        layout->addLayout(kinds);
    } else {
        layout->addLayout(unitRow);
    }

    auto* pathRow = new QHBoxLayout;
    auto* label2 = new QLabel(QStringLiteral("文件存放地址"));
    label2->setObjectName(QStringLiteral("Label2"));
    txtFilePath_ = new QLineEdit;
    txtFilePath_->setObjectName(QStringLiteral("txtFilePath"));
    cmdBrows_ = NewButton("cmdBrows", QStringLiteral("浏览(&B).."), this);
    pathRow->addWidget(label2);
    pathRow->addWidget(txtFilePath_, 1);
    pathRow->addWidget(cmdBrows_);
    layout->addLayout(pathRow);

    auto* buttons = new QHBoxLayout;
    cmdOk_ = NewButton("Cmd_OK", QStringLiteral("确定(&O)"), this);
    cmdCancle_ = NewButton("CmdCancle", QStringLiteral("取消(&C)"), this);
    buttons->addStretch(1);
    buttons->addWidget(cmdOk_);
    buttons->addWidget(cmdCancle_);
    layout->addLayout(buttons);

    layout->addWidget(progressBar1_);
    statusBar1_ = new QStatusBar;
    statusBar1_->setObjectName(QStringLiteral("StatusBar1"));
    statusBar1_->setSizeGripEnabled(false);
    statusPanel_ = new QLabel(statusBar1_);
    statusPanel_->setObjectName(QStringLiteral("Panel1"));
    statusBar1_->addWidget(statusPanel_, 1);
    layout->addWidget(statusBar1_);

    // textEdited fires for the user's typing but not for setText, so ShowPath can refill the box
    // without the text coming back here as an edit.
    connect(txtFilePath_, &QLineEdit::textEdited, this, [this](const QString& text) { export_->SetFilePath(text); });
    connect(cmdSelect_, &QPushButton::clicked, this, &PackageExportWindow::OnSelect);
    connect(cmdBrows_, &QPushButton::clicked, this, &PackageExportWindow::OnBrowse);
    connect(cmdOk_, &QPushButton::clicked, this, &PackageExportWindow::OnOk);
    connect(cmdCancle_, &QPushButton::clicked, this, &PackageExportWindow::reject);
    // A window closed while 浏览 waits for its folder opens no dialog after.
    connect(this, &QDialog::finished, browseStart_, &BrowseStart::Cancel);
}

QGroupBox* PackageExportWindow::BuildKinds()
{
    auto* frame2 = new QGroupBox(QStringLiteral("上报类型"));
    frame2->setObjectName(QStringLiteral("Frame2"));
    auto* box = new QVBoxLayout(frame2);
    chkXZ_ = NewCheck("ChkXZ", QStringLiteral("行政数据"), frame2);
    chkSY_ = NewCheck("ChkSY", QStringLiteral("事业数据"), frame2);
    // The ticks are set before the signals are connected. Otherwise a changed tick would call
    // ShowPath while the path box is still null, as BuildForm creates it after these groups.
    chkXZ_->setChecked(export_->XZ());
    chkSY_->setChecked(export_->SY());
    box->addWidget(chkXZ_);
    box->addWidget(chkSY_);
    connect(chkXZ_, &QCheckBox::toggled, this, [this](bool on) {
        export_->SetXZ(on);
        ShowPath();
    });
    connect(chkSY_, &QCheckBox::toggled, this, [this](bool on) {
        export_->SetSY(on);
        ShowPath();
    });
    return frame2;
}

QGroupBox* PackageExportWindow::BuildHandling()
{
    auto* frame3 = new QGroupBox(QStringLiteral("处理类型"));
    frame3->setObjectName(QStringLiteral("Frame3"));
    auto* box = new QVBoxLayout(frame3);
    check1_ = NewCheck("Check1", QStringLiteral("单位自处理"), frame3);
    check2_ = NewCheck("Check2", QStringLiteral("部门处理"), frame3);
    check3_ = NewCheck("Check3", QStringLiteral("财政部处理"), frame3);
    check1_->setChecked(export_->UnitHandles());
    check2_->setChecked(export_->DepartmentHandles());
    // Rows handled by the ministry always travel: the box shows it and cannot be changed.
    check3_->setTristate(true);
    check3_->setCheckState(Qt::PartiallyChecked);
    // Mouse and keyboard focus are both kept away instead of disabling the box, so it isn't drawn
    // greyed out.
    check3_->setAttribute(Qt::WA_TransparentForMouseEvents);
    check3_->setFocusPolicy(Qt::NoFocus);
    box->addWidget(check1_);
    box->addWidget(check2_);
    box->addWidget(check3_);
    // Unlike the kinds, the handling types play no part in the default file name, so no ShowPath
    // follows.
    connect(check1_, &QCheckBox::toggled, this, [this](bool on) { export_->SetUnitHandles(on); });
    connect(check2_, &QCheckBox::toggled, this, [this](bool on) { export_->SetDepartmentHandles(on); });
    return frame3;
}

void PackageExportWindow::ShowPath()
{
    txtFilePath_->setText(export_->FilePath());
    // Measured after setText and in the box's own font, so the width belongs to the path now
    // shown.
    WidenToShowWhole(*this, *txtFilePath_, txtFilePath_->fontMetrics().horizontalAdvance(txtFilePath_->text()));
}

void PackageExportWindow::OnOk()
{
    // Stops a second call before it reaches WindowRun, so the wrapper is never entered again
    // during a run.
    if (export_->Running()) return;
    run_->Run([&] { export_->Run(); });
    ShowPath();
}

// Esc, the close box and the cancel button all arrive here. When the close need not wait,
// QDialog::reject emits finished, which also cancels a pending folder search.
void PackageExportWindow::reject()
{
    if (!run_->CloseWaits()) QDialog::reject();
}

void PackageExportWindow::OnSelect()
{
    UnitPicker& picker = UnitPicker::Instance();
    // The picker is one shared instance, so code, name and title are set anew each time and
    // nothing from an earlier use shows.
    picker.SetUnitID(gCurUnit->UnitID().toString());
    picker.SetUnitName(gCurUnit->UnitName().toString());
    picker.setWindowTitle(QStringLiteral("选择单位"));
    ShowModal(picker);
    export_->ChooseUnit(picker.GetUnitId(), picker.GetUnitName());
    txtUnitName_->setText(export_->UnitName());
    ShowPath();
}

void PackageExportWindow::OnBrowse()
{
    // The dialog opens from the callback, not from this call, so the path can still be edited
    // while the folder is being looked for.
    browseStart_->Find(export_->BrowseFolder(), [this](const QString& folder) { Browse(folder); });
}

bool PackageExportWindow::Browsing() const { return browseStart_->Finding(); }

void PackageExportWindow::Browse(const QString& folder)
{
    const QString ext = PackageExtension(kind_);
    // For a backup with extension VJ this gives "报表备份数据 *.VJ (*.VJ)": Qt takes the pattern in
    // brackets as the filter, the rest is the label.
    const QString filter = (kind_ == PackageKind::Upload ? QStringLiteral("报表上报数据") : QStringLiteral("报表备份数据")) +
                           QStringLiteral(" *.") + ext + QStringLiteral(" (*.") + ext + QLatin1Char(')');
    QFileDialog dialog(this, QStringLiteral("选择文件夹"), folder, filter);
    dialog.setObjectName(QStringLiteral("CommonDialog1"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Accepts a name that doesn't exist yet, as a new package usually has none on disk.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // The run asks before it replaces a package; the dialog asking too would ask twice.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    const QString name = export_->BrowseName();
    // A folder opened in the dialog keeps the name, unless the clerk has typed another.
    connect(&dialog, &QFileDialog::directoryEntered, &dialog, [&dialog, name] {
        // With the name field empty, Qt reports the folder itself as the selection, hence the
        // isDir test. If the proposed name is a.VJ and the clerk typed b.VJ, the selection is a
        // file path and b.VJ stays.
        const QStringList files = dialog.selectedFiles();
        if (files.isEmpty() || QFileInfo(files.first()).isDir()) dialog.selectFile(name);
    });
    const QString path = ChosenFile(dialog, name);
    if (path.isEmpty()) return;
    // The logic may complete the answer, for example with the extension, so the box is refilled
    // from the export and not from this path.
    export_->TakeBrowsed(path);
    ShowPath();
}
