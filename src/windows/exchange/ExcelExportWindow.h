#pragma once
#include "windows/exchange/ExcelExport.h"

#include <QDialog>
#include <memory>

class FolderLists;
class ProgressBarMeter;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class WindowRun;

// Excel导出: the four declaration sheets of the chosen unit (at first the current unit) written
// as workbooks into the folder of the lists, a bar under the buttons moving as they are written.
// Its logic is ExcelExport; the window builds the form and hands the user's actions over. The
// window stays open for a further export.
class ExcelExportWindow : public QDialog {
    Q_OBJECT
public:
    explicit ExcelExportWindow(QWidget* parent = nullptr);
    ~ExcelExportWindow() override;

    ExcelExport& Export() const { return *export_; }

    // Moves the lists to the target folder.
    void SetFolder(const QString& folder);
    // The unit button: one unit chosen in the unit picker.
    void OnSelunit();
    // The OK button: the export, with every control disabled meanwhile.
    void OnExcelOut();
    // The close box, Esc and 取消: during a run the window closes when the run is over.
    void reject() override;

private:
    void BuildForm();

    QLineEdit* txtUnit_ = nullptr;
    QPushButton *selunit_ = nullptr, *cmdExcelOut_ = nullptr, *cmdQuit_ = nullptr;
    FolderLists* folders_ = nullptr;
    QCheckBox* check1_ = nullptr;
    QProgressBar* progressBar1_ = nullptr;
    std::unique_ptr<ProgressBarMeter> meter_;  // painted a few times a second
    std::unique_ptr<ExcelExport> export_;
    std::unique_ptr<WindowRun> run_;
};

using Excel_导入 = ExcelExportWindow;
