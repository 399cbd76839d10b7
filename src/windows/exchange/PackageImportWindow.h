#pragma once
#include "platform/FolderListing.h"
#include "windows/exchange/PackageImport.h"

#include <QDialog>
#include <memory>

class FolderLists;
class ProgressBarMeter;
struct FolderContent;
class QComboBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTextEdit;
class WindowRun;

// 收集 and 恢复: the twin windows that take packages in, the upload packages of subordinate units
// (several at a time) or a backup of the unit's own (one). The user picks a folder, previews a
// package's header by clicking it and confirms. Their logic is PackageImport; every control is
// disabled while packages are taken in, and a close asked meanwhile waits for the run's end. No folder, remembered or chosen, is looked at on the
// window's thread: its packages are listed off it, "正在读取…" stands in the file list meanwhile
// and "文件夹不能访问" while the folder cannot be read or does not answer, so a share that has
// stopped answering keeps no window from showing, from closing, or from choosing another folder.
class PackageImportWindow : public QDialog {
    Q_OBJECT
public:
    // noAnswerMs: how long a folder's listing may take before the lists say it cannot be accessed.
    PackageImportWindow(PackageKind kind, QWidget* parent = nullptr, int noAnswerMs = FolderListing::kNoAnswerMs);
    ~PackageImportWindow() override;

    PackageImport& Import() const { return *import_; }
    QListWidget* File1() const { return file1_; }

    // Moves the lists to a folder; its packages follow when its listing answers.
    void SetFolder(const QString& folder);
    // A click on a package: its header in the preview box.
    void OnFileClicked(const QString& entry);
    // The three selection buttons: select, clear or invert every entry.
    void SelectAll(bool on);
    void InvertSelection();
    // The OK button: the selected packages in list order, with every control disabled meanwhile.
    void OnOk();
    // The close box, Esc and 取消: during a run the window closes when the run is over.
    void reject() override;

private:
    void BuildForm(int noAnswerMs);
    void ShowPackages(const FolderContent& content);
    // The entries of File1 that are packages, not the words that stand for the folder's state.
    QList<QListWidgetItem*> Packages() const;

    PackageKind kind_;
    FolderLists* folders_ = nullptr;
    QListWidget* file1_ = nullptr;
    QTextEdit* comment_ = nullptr;
    QPushButton *cmdSelectAll_ = nullptr, *cmdUnselectAll_ = nullptr, *cmdRevSelect_ = nullptr;
    QPushButton *cmdOk_ = nullptr, *cmdCancle_ = nullptr;
    QProgressBar* progressBar1_ = nullptr;
    QStatusBar* statusBar1_ = nullptr;
    QLabel* statusPanel_ = nullptr;
    std::unique_ptr<ProgressBarMeter> meter_;
    std::unique_ptr<PackageImport> import_;
    std::unique_ptr<WindowRun> run_;
};

// 收集: the upload packages (".KX") of subordinate units, at a summary unit.
class CollectWindow : public PackageImportWindow {
public:
    explicit CollectWindow(QWidget* parent = nullptr) : PackageImportWindow(PackageKind::Upload, parent) {}
};
// 恢复: a backup package (".VJ") back into the database.
class RestoreWindow : public PackageImportWindow {
public:
    explicit RestoreWindow(QWidget* parent = nullptr) : PackageImportWindow(PackageKind::Backup, parent) {}
};

using Collect_收集 = CollectWindow;
using Rpt_恢复 = RestoreWindow;
