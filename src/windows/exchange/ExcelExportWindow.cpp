/*
 * Puts a dialog in front of ExcelExport. Changes of folder and of the empty-tables box are passed
 * on as they happen, so the OK button has only the unit text to hand over. The unit box is filled
 * back from ExcelExport after each step that may change the unit. The constructor's order is
 * binding: bar, meter, export logic, form, and only then the first folder, whose signal already
 * reaches the logic.
 */
#include "windows/exchange/ExcelExportWindow.h"

#include "appui/FormHelpers.h"
#include "platformui/Modal.h"
#include "platformui/ProgressBarMeter.h"
#include "unitpickers/UnitPicker.h"
#include "units/UnitGlobals.h"
#include "windows/common/FormControls.h"
#include "windows/exchange/FolderLists.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QVBoxLayout>

ExcelExportWindow::ExcelExportWindow(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    SetFormIcon(this);
    // The bar first: the run's logic holds its meter.
    progressBar1_ = new QProgressBar;
    progressBar1_->setObjectName(QStringLiteral("ProgressBar1"));
    progressBar1_->setValue(0);
    meter_ = std::make_unique<ProgressBarMeter>(*progressBar1_);
    // Code and name are taken once, as strings, so a current unit changed later does not reach an
    // open window. gCurUnit must be set before the window is made.
    export_ = std::make_unique<ExcelExport>(SheetUnit{gCurUnit->UnitID().toString(), gCurUnit->UnitName().toString()},
                                            ExcelExport::StartFolder(), kXlsxMaxRows, meter_.get());
    BuildForm();
    run_ = std::make_unique<WindowRun>(*this, std::initializer_list<const QWidget*>{progressBar1_});
    txtUnit_->setText(export_->Unit().name);
    // This comes back through FolderChanged, so ExcelExport ends up with the cleaned absolute path
    // that the lists show.
    folders_->SetFolder(export_->Folder());
}

// Defined here because the header only declares the meter and run types, and unique_ptr needs them
// complete to delete them. The members go before QDialog deletes its child widgets, so the meter
// never outlives the bar it refers to.
ExcelExportWindow::~ExcelExportWindow() = default;

void ExcelExportWindow::BuildForm()
{
    setObjectName(QStringLiteral("Excel_导入"));
    setWindowTitle(QStringLiteral("Excel导出"));
    resize(Px(5400), Px(6000));
    auto* layout = new QVBoxLayout(this);

    auto* unitFrame = new QGroupBox(QStringLiteral("选择单位"), this);
    auto* unitRow = new QHBoxLayout(unitFrame);
    txtUnit_ = new QLineEdit(unitFrame);
    txtUnit_->setObjectName(QStringLiteral("TxtUnit"));
    // Not typed into: the text comes from ExcelExport's unit alone.
    txtUnit_->setReadOnly(true);
    selunit_ = NewButton("Selunit", QStringLiteral("选择单位"), unitFrame);
    unitRow->addWidget(txtUnit_, 1);
    unitRow->addWidget(selunit_);
    layout->addWidget(unitFrame);

    auto* pathFrame = new QGroupBox(QStringLiteral("选择文件路径"), this);
    auto* pathBox = new QVBoxLayout(pathFrame);
    folders_ = new FolderLists(pathFrame);
    pathBox->addWidget(folders_->Drive1());
    pathBox->addWidget(folders_->Dir1(), 1);
    layout->addWidget(pathFrame, 1);

    check1_ = NewCheck("Check1", QStringLiteral("只导空表"), this);
    layout->addWidget(check1_);
    auto* buttons = new QHBoxLayout;
    cmdExcelOut_ = NewButton("CMDEXCELOUT", QStringLiteral("确定(&O)"), this);
    cmdQuit_ = NewButton("CmdQuit", QStringLiteral("取消(&C)"), this);
    buttons->addStretch(1);
    buttons->addWidget(cmdExcelOut_);
    buttons->addWidget(cmdQuit_);
    layout->addLayout(buttons);
    // The bar was made without a parent; the layout gives it to this window, which then owns it.
    layout->addWidget(progressBar1_);

    connect(folders_, &FolderLists::FolderChanged, this, [this](const QString& folder) { export_->SetFolder(folder); });
    connect(check1_, &QCheckBox::toggled, this, [this](bool on) { export_->SetTemplatesOnly(on); });
    connect(selunit_, &QPushButton::clicked, this, &ExcelExportWindow::OnSelunit);
    connect(cmdExcelOut_, &QPushButton::clicked, this, &ExcelExportWindow::OnExcelOut);
    connect(cmdQuit_, &QPushButton::clicked, this, &ExcelExportWindow::reject);
}

void ExcelExportWindow::reject()
{
    // When CloseWaits returns true the dialog stays open for now; otherwise it closes in the
    // ordinary way.
    if (!run_->CloseWaits()) QDialog::reject();
}

void ExcelExportWindow::SetFolder(const QString& folder) { folders_->SetFolder(folder); }

void ExcelExportWindow::OnSelunit()
{
    UnitPicker& picker = UnitPicker::Instance();
    UnitPickerMode mode;
    mode.showComment = true;
    mode.withinCurrentUnit = true;
    // The picker is a shared instance, so its mode is set before each showing.
    picker.SetInitValue(mode);
    ShowModal(picker);
    export_->ChooseUnit(picker.GetUnitId(), picker.GetUnitName());
    // If the picker reports an empty name the box turns empty, and the next run then falls back to
    // the current unit.
    txtUnit_->setText(export_->Unit().name);
}

void ExcelExportWindow::OnExcelOut()
{
    run_->Run([&] { export_->Run(txtUnit_->text()); });
    // Run may have gone back to the current unit on an empty box, so the name is shown again. Its
    // result is not needed, as the outcome has been told in a message.
    txtUnit_->setText(export_->Unit().name);
}
