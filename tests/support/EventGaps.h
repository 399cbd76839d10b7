#pragma once
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <vector>

// Whether a window's events keep coming while a long run lasts: a timer on the window's thread
// with a short interval, the longest gap between its ticks (from the start to the first tick and
// from the last tick to Stop() included), and a look at the window at each tick. A liveness
// check, not a speed target: a slow machine makes the run longer, not its gaps; the tests that use
// it run alone (tests/CMakeLists.txt), as other suites' load would lengthen them.
class EventGaps {
public:
    explicit EventGaps(std::function<void()> look = {}, int intervalMs = 20) : look_(std::move(look))
    {
        timer_.setInterval(intervalMs);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            Note();
            ++ticks_;
            if (look_) look_();
        });
        timer_.start();
        since_.start();
    }
    // Ends the measure; the gap since the last tick counts.
    void Stop()
    {
        if (!timer_.isActive()) return;
        Note();
        timer_.stop();
    }
    qint64 LongestMs() const { return longest_; }
    int Ticks() const { return ticks_; }

private:
    void Note() { longest_ = std::max(longest_, since_.restart()); }

    std::function<void()> look_;
    QTimer timer_;
    QElapsedTimer since_;
    qint64 longest_ = 0;
    int ticks_ = 0;
};

// What a window showed at the ticks of its events while a long run lasted: the close box is pressed
// at the first tick, and the controls are looked at at every tick.
struct WatchedRun {
    qint64 longestMs = 0;
    int looks = 0, enabledSeen = 0, closedSeen = 0;
};

// Starts the run with start (a click that returns when the run is over) and watches the window.
inline WatchedRun WatchRun(QWidget& window, const std::vector<QWidget*>& controls, const std::function<void()>& start)
{
    WatchedRun run;
    EventGaps gaps([&] {
        for (QWidget* w : controls) run.enabledSeen += w->isEnabled();
        if (run.looks++ == 0) window.close();  // the close box
        run.closedSeen += !window.isVisible();
    });
    start();
    gaps.Stop();
    run.longestMs = gaps.LongestMs();
    return run;
}

// The window's events kept coming, its controls were off throughout, and the close asked at the
// first tick waited for the run's end, when the window closed.
inline void ExpectAliveThroughout(const WatchedRun& run, const QWidget& window)
{
    EXPECT_LT(run.longestMs, 250) << "longest gap between the window's events, in ms";
    EXPECT_GT(run.looks, 0);
    EXPECT_EQ(run.enabledSeen, 0);
    EXPECT_EQ(run.closedSeen, 0);
    EXPECT_FALSE(window.isVisible());  // closed when the run was over
}
