#pragma once
#include <QDialog>
#include <QPixmap>
#include <functional>

class RuntimeError;

// The exit code of a run whose start-up failed.
constexpr int kStartupFailed = 1;

// The start-up window: a picture while the program checks its surroundings, opens the database,
// creates the tables of an empty database and loads its caches.
class StartupWindow : public QDialog {
    Q_OBJECT
public:
    explicit StartupWindow(QWidget* parent = nullptr);

    // Called after the checks succeeded and the window closed (the current-unit dialog).
    void SetHandOver(std::function<void()> handOver) { handOver_ = std::move(handOver); }

    // The start-up checks and initialisation; true when the start-up may go on.
    bool InitSystem();
    // What the first activation does: InitSystem, close, and hand over on success.
    void RunFirstActivation();

    bool HasOwnPicture() const { return !picture_.isNull(); }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool InitSystemSteps();
    static void ReportStartupError(const RuntimeError& error);

    QPixmap picture_;
    bool firstActivation_ = false;
    std::function<void()> handOver_;
};

using INT_初始化 = StartupWindow;
