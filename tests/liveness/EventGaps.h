#pragma once
#include <QElapsedTimer>
#include <QTimer>
#include <functional>

// The calling thread's own work since a start: its processor time, which neither other processes
// on the machine nor its own waits (for a processor, a disk, a server) move. Read on the thread it
// measures.
class ThreadOwnClock {
public:
    void Start();
    // Since Start (or the last Restart), in ms.
    qint64 Elapsed() const;
    qint64 Restart();

private:
    qint64 startNs_ = 0;
};

// How long a window's events wait while a long run lasts, for the benchmarks: a timer on the window's
// thread with a short interval, the longest gap between its ticks (from the start to the first tick
// and from the last tick to Stop() included), and a look at the window at each tick. The gap is
// measured twice: in the work the thread did between two ticks (which a loaded machine does not
// move) and on the wall clock (what the clerk sees).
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
