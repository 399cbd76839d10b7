#pragma once
#include <QElapsedTimer>
#include <QString>
#include <condition_variable>
#include <functional>
#include <mutex>

// Where a long operation tells the user what it is doing: the window passes what shows the text
// (a status-bar panel, a label); an empty function shows nothing. Tests pass a recorder.
using ProgressText = std::function<void(const QString& text)>;

// A repaint is due this long after the last one: the windows repaint about ten times a second,
// and a step of a loop rarely takes so long that the gap grows past a tenth of a second.
inline constexpr int kRepaintDueMs = 60;
// A wait at the start of work (after the windows' event loop last waited for events) runs no
// events before it has lasted this long: most statements answer sooner.
inline constexpr int kShortWaitMs = kRepaintDueMs / 3;
// RepaintWhenDue looks at the clock once in this many steps.
inline constexpr int kStepsPerClockLook = 16;

// Shows the text, then lets the windows repaint (RepaintDuringWork) so that the text is on screen
// before the next step.
void ShowProgress(const ProgressText& progress, const QString& text);

// The one place where a long operation lets the windows repaint. User input is not taken here: it
// waits until the operation is over, so no menu or button starts other database work inside the
// operation's transaction. On a thread other than the windows' it does nothing.
void RepaintDuringWork();
// For a loop of many small steps (lines of a file, rows of a query, blocks of an archive):
// RepaintDuringWork when the last repaint lies some time back, so that the windows repaint several
// times a second however long the loop runs. Cheap enough for every step: the clock is read every
// few calls. On a thread other than the windows' it does nothing.
void RepaintWhenDue();
// Empties a container of many elements (the records of a province) one element at a time, the
// windows repainting when due: freeing tens of thousands of records at once is a long step of its
// own.
template <class Container>
void ClearRepainting(Container& elements)
{
    if constexpr (requires { elements.pop_back(); }) {
        while (!elements.empty()) {
            elements.pop_back();
            RepaintWhenDue();
        }
    } else {
        for (auto it = elements.begin(); it != elements.end();) {
            it = elements.erase(it);
            RepaintWhenDue();
        }
    }
}
// For a wait that repaints (on a socket, a condition), begun when `waited` started: how long it may
// wait before it repaints (RepaintDuringWork), in ms; 0 once it should. It waits no longer than until
// a repaint is due, so that the gap does not grow by the wait's own slice; a short wait at the start
// of work (a statement or commit of a few rows after the clerk's click) runs no events, as every
// other short step. kRepaintDueMs on a thread other than the windows'.
qint64 MsBeforeWaitRepaints(const QElapsedTimer& waited);
// The clerk's action under way, as a number that changes each time the windows' event loop has
// waited for the clerk's input (what he does next is another action). Off the windows' thread, or
// without an application, each call gives a new number.
quint64 CurrentAction();
// For one long step with no loop of ours to call RepaintWhenDue from (a library writing a whole
// file): runs work on a thread of its own and lets the windows repaint meanwhile, as often as
// RepaintWhenDue would. work must touch neither the windows nor the database. Returns when work
// has ended; off the windows' thread, or without an application, work simply runs.
void RunWhileRepainting(const std::function<void()>& work);
// Waits on `changed`, whose mutex `lock` holds, until `done` gives true, letting the windows repaint
// as often as RepaintWhenDue would meanwhile, the mutex let go while they do.
void WaitRepainting(std::unique_lock<std::mutex>& lock, std::condition_variable& changed,
                    const std::function<bool()>& done);

// A wait that the clerk may stop (a statement on the server): once one has lasted a moment, the
// windows take Esc, and input to the control that stops waits (whose property kStopsWaitProperty is
// set: the status bar's 取消), as the request to stop it; every other input still waits until the
// operation is over. A wait inside another is the same wait.
inline constexpr char kStopsWaitProperty[] = "quorvelStopsWait";
class StoppableWait {
public:
    StoppableWait();
    ~StoppableWait();
    StoppableWait(const StoppableWait&) = delete;
    StoppableWait& operator=(const StoppableWait&) = delete;
    // Whether the clerk asked to stop it; once it has lasted a moment, the control that stops
    // waits is shown (SetStopControlShown).
    bool StopRequested();

private:
    bool outer_;
};
// Asks the wait under way, if any, to stop: what the control that stops waits does.
void StopTheWait();
// How the windows show and hide the control that stops waits; none: no control, Esc still stops.
void SetStopControlShown(std::function<void(bool shown)> show);
// Whether input the window system gives a window (a mouse click) is meant for the control that
// stops waits, which then takes it; the windows know where the control lies.
class QEvent;
class QObject;
void SetStopControlTakes(std::function<bool(QObject* target, const QEvent* event)> takes);
