#include "platform/ProgressText.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QThread>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int kStepsPerClockLook = 16;
QElapsedTimer gSinceRepaint;  // the windows' thread only

bool IsUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease: return true;
    default: return false;
    }
}

// Input that reaches the application while the windows repaint (events posted to it; the window
// system's own input is left queued by the event loop) is held back and posted again afterwards,
// in its order, for the event loop after the operation.
class HeldInput : public QObject {
public:
    HeldInput() { QCoreApplication::instance()->installEventFilter(this); }
    ~HeldInput() override
    {
        QCoreApplication::instance()->removeEventFilter(this);
        for (auto& [target, event] : held_)
            if (target) QCoreApplication::postEvent(target, event.release());
    }
    bool eventFilter(QObject* target, QEvent* event) override
    {
        if (!IsUserInput(event->type())) return false;
        held_.emplace_back(QPointer<QObject>(target), std::unique_ptr<QEvent>(event->clone()));
        return true;
    }

private:
    std::vector<std::pair<QPointer<QObject>, std::unique_ptr<QEvent>>> held_;
};

}  // namespace

void ShowProgress(const ProgressText& progress, const QString& text)
{
    if (!progress) return;
    progress(text);
    RepaintDuringWork();
}

void RepaintDuringWork()
{
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) return;
    HeldInput hold;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    gSinceRepaint.start();
}

void RepaintWhenDue()
{
    thread_local int steps = 0;
    if (++steps < kStepsPerClockLook) return;
    steps = 0;
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) return;
    if (gSinceRepaint.isValid() && gSinceRepaint.elapsed() < kRepaintDueMs) return;
    RepaintDuringWork();
}

void RunWhileRepainting(const std::function<void()>& work)
{
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        work();
        return;
    }
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::thread worker([&] {
        work();
        const std::lock_guard lock(mutex);
        done = true;
        ended.notify_all();
    });
    {
        std::unique_lock lock(mutex);
        WaitRepainting(lock, ended, [&] { return done; });
    }
    worker.join();
}

void WaitRepainting(std::unique_lock<std::mutex>& lock, std::condition_variable& changed,
                    const std::function<bool()>& done)
{
    while (!changed.wait_for(lock, std::chrono::milliseconds(kRepaintDueMs), done)) {
        lock.unlock();
        RepaintDuringWork();
        lock.lock();
    }
}
