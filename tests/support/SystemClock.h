#pragma once
#include <QDateTime>

// For a scope, the system's calendar clock (CLOCK_REALTIME, and the time of day) stands still at a moment of the test's
// choosing: a test executable that uses it takes the calls that read the clock before the C library
// does. The clocks that measure spans (CLOCK_MONOTONIC and the others) run on, so timers, waits and
// deadlines are untouched. The program reads the time as it always does and knows nothing of it.
class ClockAt {
public:
    explicit ClockAt(const QDateTime& moment);
    ~ClockAt();
    ClockAt(const ClockAt&) = delete;
    ClockAt& operator=(const ClockAt&) = delete;
    // The clock jumps to another moment and stands there.
    void Set(const QDateTime& moment);
};
