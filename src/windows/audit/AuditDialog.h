#pragma once
#include "windows/audit/AuditSession.h"

#include <QDialog>
#include <memory>

class ProgressBarMeter;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStatusBar;
class WindowRun;

// 数据审核: audits the saved declarations of a chosen unit (the current unit at first) for the
// ticked kinds, records the audit flags and lists the findings of a failed run. Its logic is
// AuditSession; the window builds the form and hands the user's actions over.
class AuditDialog : public QDialog {
    Q_OBJECT
public:
    explicit AuditDialog(QWidget* parent = nullptr);
    ~AuditDialog() override;

    AuditSession& Session() const { return *session_; }
    QPushButton* CmdChk() const { return cmdChk_; }
    // The close box, Esc and 退出: during a run the dialog closes when the run is over.
    void reject() override;

private:
    void BuildForm();
    void ShowUnit();

    QFrame* frame1_ = nullptr;
    QLineEdit* txtUnit_ = nullptr;
    QPushButton* selunit_ = nullptr;
    QCheckBox *chkXZ_ = nullptr, *chkSY_ = nullptr;
    QPushButton *cmdChk_ = nullptr, *cmdQuit_ = nullptr;
    QProgressBar* progressBar1_ = nullptr;
    QStatusBar* statusBar1_ = nullptr;
    QLabel* panel1_ = nullptr;
    std::unique_ptr<ProgressBarMeter> meter_;
    std::unique_ptr<AuditSession> session_;
    std::unique_ptr<WindowRun> run_;
};

using Check_审核 = AuditDialog;
