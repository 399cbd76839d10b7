#pragma once
#include "windows/exchange/BrowseStart.h"
#include "windows/exchange/PackageExport.h"

#include <QDialog>
#include <memory>

class ProgressBarMeter;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStatusBar;
class WindowRun;

// 上报 and 备份: the twin windows that write a package of the chosen unit (at first the current
// unit), an upload with the kinds and handling types the user ticks, a backup of everything. Their
// logic is PackageExport; the window builds the form and hands the user's actions over. Every
// control is disabled while a package is being written, and a close asked meanwhile waits for the
// run's end.
class PackageExportWindow : public QDialog {
    Q_OBJECT
public:
    // noAnswerMs: how long 浏览 waits for the folder of the path shown before the dialog opens
    // in the home folder instead.
    PackageExportWindow(PackageKind kind, QWidget* parent = nullptr, int noAnswerMs = BrowseStart::kNoAnswerMs);
    ~PackageExportWindow() override;

    PackageExport& Export() const { return *export_; }

    // The OK button: the run with every control disabled meanwhile.
    void OnOk();
    // The picker's button: picks a unit in the unit picker.
    void OnSelect();
    // The browse button: the save-file dialog for the path, once the folder it opens in is found
    // off the window's thread (BrowseStart).
    void OnBrowse();
    // Whether 浏览 waits for the folder its dialog opens in.
    bool Browsing() const;
    // The close box, Esc and 取消: during a run the window closes when the run is over.
    void reject() override;

private:
    void BuildForm();
    QGroupBox* BuildKinds();
    QGroupBox* BuildHandling();
    void ShowPath();
    void Browse(const QString& folder);

    PackageKind kind_;
    QLineEdit *txtUnitName_ = nullptr, *txtFilePath_ = nullptr;
    QPushButton *cmdSelect_ = nullptr, *cmdBrows_ = nullptr, *cmdOk_ = nullptr, *cmdCancle_ = nullptr;
    QCheckBox *chkXZ_ = nullptr, *chkSY_ = nullptr, *check1_ = nullptr, *check2_ = nullptr, *check3_ = nullptr;
    QProgressBar* progressBar1_ = nullptr;
    std::unique_ptr<ProgressBarMeter> meter_;  // the bar moves a unit at a time: painted a few times a second
    QStatusBar* statusBar1_ = nullptr;
    QLabel* statusPanel_ = nullptr;
    std::unique_ptr<PackageExport> export_;
    BrowseStart* browseStart_;
    std::unique_ptr<WindowRun> run_;
};

// 上报: the upload package (".KX") for the supervising unit; refused unless audited.
class UploadWindow : public PackageExportWindow {
public:
    explicit UploadWindow(QWidget* parent = nullptr) : PackageExportWindow(PackageKind::Upload, parent) {}
};
// 备份: the backup package (".VJ") of the unit's own data.
class BackupWindow : public PackageExportWindow {
public:
    explicit BackupWindow(QWidget* parent = nullptr) : PackageExportWindow(PackageKind::Backup, parent) {}
};

using Report_上报 = UploadWindow;
using Rpt_备份 = BackupWindow;
