#pragma once
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QWidget>
#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <vector>

// How many statement steps (rows read or written, statements run) the database library has taken in
// this process so far: a test executable that asks takes the library's calls before it does, and
// passes each on (StatementSteps.cpp).
qint64 StatementSteps();

// The turns of the event loop of the thread it is made on, set against the work done meanwhile, as
// work() counts it: a marker event is posted, and posted again each time it is delivered, so it is
// delivered once in each turn (an event posted while the loop delivers waits for its next turn).
// Counts, not times: a loaded machine gives the work more turns, never fewer, and work that does not
// turn the loop makes one gap of all it did.
class LoopTurns : public QObject {
public:
    LoopTurns(std::function<qint64()> work, std::function<void()> look = {}) : work_(std::move(work)), look_(std::move(look))
    {
        first_ = last_ = work_();
        QCoreApplication::postEvent(this, new QEvent(QEvent::User));
    }
    ~LoopTurns() override { Stop(); }
    // Ends the watch; the work since the last turn counts as a gap.
    void Stop()
    {
        if (stopped_) return;
        stopped_ = true;
        Note();
        QCoreApplication::removePostedEvents(this, QEvent::User);
    }
    int Turns() const { return turns_; }
    // Up to Stop once stopped.
    qint64 Work() const { return (stopped_ ? last_ : work_()) - first_; }
    // The most work between two turns, from the start to the first and from the last to Stop included.
    qint64 MostBetweenTurns() const { return most_; }

protected:
    bool event(QEvent* e) override
    {
        if (e->type() != QEvent::User || stopped_) return QObject::event(e);
        Note();
        ++turns_;
        if (look_) look_();
        if (!stopped_) QCoreApplication::postEvent(this, new QEvent(QEvent::User));
        return true;
    }

private:
    void Note()
    {
        const qint64 now = work_();
        most_ = std::max(most_, now - last_);
        last_ = now;
    }

    std::function<qint64()> work_;
    std::function<void()> look_;
    qint64 first_ = 0, last_ = 0, most_ = 0;
    int turns_ = 0;
    bool stopped_ = false;
};

// A live window's loop turns many times in a long run, however fast the machine: no gap between two
// of its turns holds more than this share of the run's work.
inline constexpr int kLiveShares = 4;

// Whether the work of a run came with turns of the loop all along: at least kLiveShares turns, none
// of the gaps between them holding more than a kLiveShares-th of the work.
inline void ExpectTurnsThroughout(qint64 work, qint64 mostBetweenTurns, int turns)
{
    EXPECT_GT(work, 0) << "the run did no work that the watch counts";
    EXPECT_GE(turns, kLiveShares) << "turns of the loop in a run of " << work;
    EXPECT_LE(mostBetweenTurns * kLiveShares, work)
        << "the most work between two turns of the loop, of " << work << " in " << turns << " turns";
}
inline void ExpectTurnsThroughout(const LoopTurns& turns)
{
    ExpectTurnsThroughout(turns.Work(), turns.MostBetweenTurns(), turns.Turns());
}

// What a window showed at the turns of its event loop while a long run lasted: the close box is
// pressed at the first turn, and the controls are looked at at every turn.
struct WatchedRun {
    qint64 work = 0, mostBetweenTurns = 0;
    int turns = 0, looks = 0, enabledSeen = 0, closedSeen = 0;
};

// Starts the run with start (a click that returns when the run is over) and watches the window, the
// run's work counted by work (the statement steps unless given).
inline WatchedRun WatchRun(QWidget& window, const std::vector<QWidget*>& controls, const std::function<void()>& start,
                           std::function<qint64()> work = StatementSteps)
{
    WatchedRun run;
    LoopTurns turns(std::move(work), [&] {
        for (QWidget* w : controls) run.enabledSeen += w->isEnabled();
        if (run.looks++ == 0) window.close();  // the close box
        run.closedSeen += !window.isVisible();
    });
    start();
    turns.Stop();
    run.work = turns.Work();
    run.mostBetweenTurns = turns.MostBetweenTurns();
    run.turns = turns.Turns();
    return run;
}

// The window's loop turned all through the run, its controls were off throughout, and the close
// asked at the first turn waited for the run's end, when the window closed.
inline void ExpectAliveThroughout(const WatchedRun& run, const QWidget& window)
{
    ExpectTurnsThroughout(run.work, run.mostBetweenTurns, run.turns);
    EXPECT_GT(run.looks, 0);
    EXPECT_EQ(run.enabledSeen, 0);
    EXPECT_EQ(run.closedSeen, 0);
    EXPECT_FALSE(window.isVisible());  // closed when the run was over
}
