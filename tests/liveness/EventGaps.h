#pragma once
#include <QElapsedTimer>
#include <QTimer>
#include <functional>

// The calling thread's own time since a start: the wall time less what the thread spent in the run
// queue, waiting for a processor that other work held. What remains is the thread's work and its
// blocked waits (a lock, a join, a sleep, a file on a share that does not answer): what the code
// does, which other processes on the machine do not move. Read on the thread it measures.
class ThreadOwnClock {
public:
    void Start();
    // Since Start (or the last Restart), in ms.
    qint64 Elapsed() const;
    qint64 Restart();
    // Whether the system tells the thread's run-queue time (Linux schedstat); without it the clock
    // is the thread's processor time, and a blocked wait does not count.
    static bool CountsBlockedWaits();

private:
    qint64 startNs_ = 0;
};

// Whether a window's events keep coming while a long run lasts: a timer on the window's thread with
// a short interval, the longest gap between its ticks (from the start to the first tick and from the
// last tick to Stop() included), and a look at the window at each tick. The gap is measured twice:
// on the thread's own clock (what the tests judge: a frozen or blocked window grows it, a loaded
// machine does not) and on the wall clock (what the clerk sees; the benchmarks print it).
class EventGaps {
public:
    explicit EventGaps(std::function<void()> look = {}, int intervalMs = 20);
    // Ends the measure; the gap since the last tick counts.
    void Stop();
    qint64 LongestOwnMs() const { return longestOwn_; }
    qint64 LongestWallMs() const { return longestWall_; }
    int Ticks() const { return ticks_; }

private:
    void Note();

    std::function<void()> look_;
    QTimer timer_;
    QElapsedTimer wall_;
    ThreadOwnClock own_;
    qint64 longestOwn_ = 0, longestWall_ = 0;
    int ticks_ = 0;
};
