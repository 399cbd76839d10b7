#pragma once
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <functional>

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
