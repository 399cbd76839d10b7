#pragma once
#include "EventGaps.h"

#include <QWidget>
#include <gtest/gtest.h>
#include <functional>
#include <vector>

// The most work (the window thread's processor time) between two of a window's events that a live
// window stays under: it repaints several times a second of its own work, while a window that works
// a run of the tests' sizes without turning its event loop does far more between two. How long the
// clerk waits between them, on the wall clock, the benchmarks measure.
inline constexpr qint64 kLiveGapMs = 500;

// What a window showed at the ticks of its events while a long run lasted: the close box is pressed
// at the first tick, and the controls are looked at at every tick.
struct WatchedRun {
    qint64 longestMs = 0;  // of the window thread's processor time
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
    run.longestMs = gaps.LongestOwnMs();
    return run;
}

// The window's events kept coming, its controls were off throughout, and the close asked at the
// first tick waited for the run's end, when the window closed.
inline void ExpectAliveThroughout(const WatchedRun& run, const QWidget& window)
{
    EXPECT_LT(run.longestMs, kLiveGapMs) << "longest gap between the window's events, in ms of its thread's processor time";
    EXPECT_GT(run.looks, 0);
    EXPECT_EQ(run.enabledSeen, 0);
    EXPECT_EQ(run.closedSeen, 0);
    EXPECT_FALSE(window.isVisible());  // closed when the run was over
}
