#pragma once
#include "upgrade/UpgradeRun.h"

#include <QWidget>

class QLabel;
class QProgressBar;

// 补丁: the upgrade program's only window. The run starts when the window is first shown and the
// window closes when it ends, which ends the program.
class UpgradeWindow : public QWidget, public UpgradeView {
    Q_OBJECT
public:
    explicit UpgradeWindow(QString packageFolder, QWidget* parent = nullptr);

    void SetCaption(const QString& caption) override;
    void SetStep(int value, const QString& status) override;

    // The run, as the first showing starts it; true when the upgrade was applied whole.
    bool RunOnce();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString package_;
    QLabel* label1_ = nullptr;
    QLabel* lblTitle_ = nullptr;
    QProgressBar* progressBar1_ = nullptr;
    bool started_ = false;
};

using MainForm = UpgradeWindow;
