#include "Liveness.h"
#include "WaitFor.h"

#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Work on this thread until its own clock says ms of it have been done.
void WorkFor(qint64 ms)
{
    ThreadOwnClock clock;
    clock.Start();
    static volatile unsigned sink = 0;
    while (clock.Elapsed() < ms)
        for (int i = 0; i < 1000; ++i) sink = sink + unsigned(i);
}

}  // namespace

// The window thread working inside one turn of its event loop makes a gap of at least that work:
// the check fails on a frozen window. Both are its processor time, the turn's taken inside the
// gap's, so no load on the machine can make the turn the longer.
TEST(LivenessClockTest, WorkInsideOneTurnIsAGap)
{
    EventGaps gaps;
    qint64 turnMs = -1;
    QTimer::singleShot(0, [&] {
        ThreadOwnClock turn;
        turn.Start();
        WorkFor(2 * kLiveGapMs);
        turnMs = turn.Elapsed();
    });
    WaitFor("three ticks after the turn", [&] { return turnMs >= 0 && gaps.Ticks() >= 3; });
    gaps.Stop();
    EXPECT_GE(gaps.LongestOwnMs(), turnMs);
}
