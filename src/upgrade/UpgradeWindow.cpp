/*
 * Shows the upgrade's progress and starts it from the first show event. RunOnce passes the window
 * itself to UpgradeRun as its view, so the run reports back through SetCaption and SetStep.
 */
#include "upgrade/UpgradeWindow.h"

#include "platform/ProgressText.h"
#include "platform/Twips.h"
#include "platformui/Modal.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

UpgradeWindow::UpgradeWindow(QString packageFolder, QWidget* parent) : QWidget(parent), package_(std::move(packageFolder))
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("补丁"));
    setWindowFlags(kFixedDialogFlags);
    setFixedSize(Px(6000), Px(1800));
    auto* layout = new QVBoxLayout(this);
    label1_ = new QLabel(QStringLiteral("正在打补丁...."), this);
    label1_->setObjectName(QStringLiteral("Label1"));
    lblTitle_ = new QLabel(this);
    lblTitle_->setObjectName(QStringLiteral("LblTitle"));
    progressBar1_ = new QProgressBar(this);
    progressBar1_->setObjectName(QStringLiteral("ProgressBar1"));
    progressBar1_->setRange(0, UpgradeRun::kMaxProgress);
    layout->addWidget(label1_);
    layout->addWidget(lblTitle_);
    layout->addWidget(progressBar1_);
}

void UpgradeWindow::SetCaption(const QString& caption) { setWindowTitle(caption); }

void UpgradeWindow::SetStep(int value, const QString& status)
{
    progressBar1_->setValue(value);
    lblTitle_->setText(status);
    // The run is called from a timer callback and holds the event loop until it returns, so the
    // new status must be painted here.
    RepaintDuringWork();
}

bool UpgradeWindow::RunOnce()
{
    // Set before the run, so a second call returns false without starting another.
    if (started_) return false;
    started_ = true;
    UpgradeRun run(package_, *this, ShortcutFolders::OfThisUser());
    return run.Run();
}

void UpgradeWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (started_) return;
    // The zero timer lets the show event return before the run begins, and the call is dropped if
    // the window is destroyed first.
    QTimer::singleShot(0, this, [this] {
        RunOnce();
        close();
    });
}
