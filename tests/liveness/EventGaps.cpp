#include "EventGaps.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

qint64 Ns(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The thread's time in the run queue so far, in ns (the second figure of its schedstat), or -1.
qint64 RunQueueNs()
{
    FILE* f = std::fopen("/proc/thread-self/schedstat", "r");
    if (!f) return -1;
    unsigned long long onCpu = 0, waiting = 0;
    const bool read = std::fscanf(f, "%llu %llu", &onCpu, &waiting) == 2;
    std::fclose(f);
    return read ? qint64(waiting) : -1;
}

// The wall time less the run queue's; without schedstat, the thread's processor time. The run
// queue's figure grows only when the thread is given a processor again, so a wait for one that falls
// between reading the wall clock and reading the figure would count as the thread's own time, or be
// taken off twice. The wall clock is therefore read between two readings of the figure, and kept only
// when they agree: then the thread was not preempted in between, and the two belong to one moment.
qint64 OwnNs()
{
    static const bool counted = RunQueueNs() >= 0;
    if (!counted) return Ns(CLOCK_THREAD_CPUTIME_ID);
    for (qint64 before = RunQueueNs();;) {
        const qint64 wall = Ns(CLOCK_MONOTONIC), after = RunQueueNs();
        if (after == before) return wall - after;
        before = after;
    }
}

}  // namespace

bool ThreadOwnClock::CountsBlockedWaits()
{
    return RunQueueNs() >= 0;
}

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
    const qint64 now = OwnNs(), ms = (now - startNs_) / 1000000;
    startNs_ = now;
    return ms;
}

EventGaps::EventGaps(std::function<void()> look, int intervalMs) : look_(std::move(look))
{
    timer_.setInterval(intervalMs);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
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
    if (!timer_.isActive()) return;
    Note();
    timer_.stop();
}

void EventGaps::Note()
{
    longestOwn_ = std::max(longestOwn_, own_.Restart());
    longestWall_ = std::max(longestWall_, wall_.restart());
}
