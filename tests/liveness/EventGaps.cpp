/*
 * Each timer tick closes one gap and opens the next, keeping the longest seen on each clock.
 * Construction, ticks and Stop() belong on one thread, since the processor clock reads its caller.
 */
#include "EventGaps.h"

#include <algorithm>
#include <ctime>

namespace {

// The calling thread's processor time, in ns.
qint64 OwnNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

}  // namespace

void ThreadOwnClock::Start()
{
    startNs_ = OwnNs();
}

qint64 ThreadOwnClock::Elapsed() const
{
    return (OwnNs() - startNs_) / 1000000;
}

qint64 ThreadOwnClock::Restart()
{
    // One reading ends this gap and starts the next, so no time falls between them; 1999999 ns
    // gives 1 ms.
    const qint64 now = OwnNs(), ms = (now - startNs_) / 1000000;
    startNs_ = now;
    return ms;
}

EventGaps::EventGaps(std::function<void()> look, int intervalMs) : look_(std::move(look))
{
    timer_.setInterval(intervalMs);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        // Noted before look_ runs, so the time look_ takes counts in the next gap.
        Note();
        ++ticks_;
        if (look_) look_();
    });
    timer_.start();
    wall_.start();
    own_.Start();
}

void EventGaps::Stop()
{
    // A second call must not count the time since the first as a gap.
    if (!timer_.isActive()) return;
    Note();
    timer_.stop();
}

void EventGaps::Note()
{
    // The two maxima may come from different gaps.
    longestOwn_ = std::max(longestOwn_, own_.Restart());
    longestWall_ = std::max(longestWall_, wall_.restart());
}
