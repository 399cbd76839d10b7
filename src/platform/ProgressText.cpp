#include "platform/ProgressText.h"

#include <QAbstractEventDispatcher>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Since the last repaint during work; invalid once the windows' event loop has waited for events
// since (the windows were live then): the work under way began after it. The windows' thread only.
QElapsedTimer gSinceRepaint;
// How often the windows' event loop has waited for events since it was first watched.
std::atomic<quint64> gIdleWaits{0};

// Lets the windows' event loop say when it waits for events. Once per dispatcher.
void WatchIdleLoop(const QCoreApplication* app)
{
    static QPointer<QAbstractEventDispatcher> watched;
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(app->thread());
    if (!dispatcher || dispatcher == watched) return;
    watched = dispatcher;
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [] {
        gSinceRepaint.invalidate();
        ++gIdleWaits;
    });
}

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

// The stoppable wait under way (the windows' thread only): whether there is one, whether its stop
// was asked for, since when it lasts, whether its control is shown.
struct StoppableState {
    bool active = false;
    bool stop = false;
    bool shown = false;
    QElapsedTimer since;
    std::function<void(bool)> show;
    std::function<bool(QObject*, const QEvent*)> takes;
};
StoppableState& Stoppable()
{
    static StoppableState state;
    return state;
}
// A wait that has lasted this long shows the control that stops it.
constexpr qint64 kShowStopAfterMs = 1000;

bool IsStopKey(const QEvent* event)
{
    return event->type() == QEvent::KeyPress && static_cast<const QKeyEvent*>(event)->key() == Qt::Key_Escape;
}

// Input that reaches the application while the windows repaint (events posted to it; the window
// system's own input is left queued by the event loop, but during a stoppable wait) is held back
// and posted again afterwards, in its order, for the event loop after the operation; so is a
// window's close. During a stoppable wait Esc and a close ask to stop it, and the control that
// stops waits takes its input.
class HeldClose : public QCloseEvent {};

class HeldInput : public QObject {
public:
    explicit HeldInput(bool takesInput) : takesInput_(takesInput) { QCoreApplication::instance()->installEventFilter(this); }
    ~HeldInput() override
    {
        QCoreApplication::instance()->removeEventFilter(this);
        for (auto& [target, event] : held_)
            if (target) QCoreApplication::postEvent(target, event.release());
    }
    bool eventFilter(QObject* target, QEvent* event) override
    {
        // A window closed by the clerk would end the program's work beneath the operation: the
        // close waits for the operation's end, and asks a stoppable wait to stop.
        // The window system's close counts as its input, left queued but in a wait that takes input;
        // posted again, it is told by its own type.
        const bool closed = event->type() == QEvent::Close &&
                            ((takesInput_ && event->spontaneous()) || dynamic_cast<const HeldClose*>(event));
        if (closed) {
            if (Stoppable().active) Stoppable().stop = true;
            held_.emplace_back(QPointer<QObject>(target), std::make_unique<HeldClose>());
            return true;
        }
        if (!IsUserInput(event->type())) return false;
        if (Stoppable().active) {
            if (target->property(kStopsWaitProperty).toBool() || (Stoppable().takes && Stoppable().takes(target, event)))
                return false;
            if (IsStopKey(event)) {
                Stoppable().stop = true;
                return true;
            }
        }
        held_.emplace_back(QPointer<QObject>(target), std::unique_ptr<QEvent>(event->clone()));
        return true;
    }

private:
    const bool takesInput_;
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
    // A wait the clerk may stop takes the window system's input too once it has lasted a moment, so
    // that Esc and the control reach it; the rest is held back all the same. A short statement
    // leaves the input queued, as every other step does.
    const bool stoppable = Stoppable().active && Stoppable().since.elapsed() >= kShowStopAfterMs;
    HeldInput hold(stoppable);
    // Only here the clock starts: watched from the first repaint on, the loop's idle waits are all
    // that can make it stale.
    WatchIdleLoop(app);
    QCoreApplication::processEvents(stoppable ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
    gSinceRepaint.start();
}

StoppableWait::StoppableWait() : outer_(!Stoppable().active)
{
    if (!outer_) return;
    StoppableState& state = Stoppable();
    state.active = true;
    state.stop = false;
    state.shown = false;
    state.since.start();
}

StoppableWait::~StoppableWait()
{
    if (!outer_) return;
    StoppableState& state = Stoppable();
    state.active = false;
    state.stop = false;
    if (state.shown && state.show) state.show(false);
    state.shown = false;
}

bool StoppableWait::StopRequested()
{
    StoppableState& state = Stoppable();
    if (!state.shown && state.show && state.since.elapsed() >= kShowStopAfterMs) {
        state.shown = true;
        state.show(true);
    }
    return state.stop;
}

void StopTheWait()
{
    if (Stoppable().active) Stoppable().stop = true;
}

void SetStopControlShown(std::function<void(bool shown)> show) { Stoppable().show = std::move(show); }

void SetStopControlTakes(std::function<bool(QObject* target, const QEvent* event)> takes)
{
    Stoppable().takes = std::move(takes);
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

qint64 MsBeforeWaitRepaints(const QElapsedTimer& waited)
{
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) return kRepaintDueMs;
    // Inside work that repaints, a wait begun past the repaint's time repaints at once: the windows
    // have waited long enough. A wait of work begun since the loop was idle runs no events while it
    // is short, as every other short step.
    if (gSinceRepaint.isValid()) return std::max<qint64>(kRepaintDueMs - gSinceRepaint.elapsed(), 0);
    return std::max<qint64>(kShortWaitMs - waited.elapsed(), 0);
}

quint64 CurrentAction()
{
    const QCoreApplication* app = QCoreApplication::instance();
    // Without the windows' loop every call is an action of its own.
    if (!app || QThread::currentThread() != app->thread()) return ++gIdleWaits;
    WatchIdleLoop(app);
    return gIdleWaits.load();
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
    QElapsedTimer waited;
    waited.start();
    while (!changed.wait_for(lock, std::chrono::milliseconds(std::max<qint64>(MsBeforeWaitRepaints(waited), 1)), done)) {
        if (MsBeforeWaitRepaints(waited) > 0) continue;
        lock.unlock();
        RepaintDuringWork();
        lock.lock();
    }
}
