/*
 * Answers calendar clock reads from a stored moment while a ClockAt lives. Both functions look at
 * gStill first and read gMoment only when it is set. Other reads go on to the function NextSymbol
 * finds.
 */
#include "SystemClock.h"

#include "NextSymbol.h"

#include <atomic>
#include <sys/time.h>
#include <time.h>

namespace {

std::atomic<bool> gStill{false};
std::atomic<qint64> gMoment{0};  // milliseconds since the epoch

}  // namespace

extern "C" int clock_gettime(clockid_t clock, struct timespec* at) noexcept
{
    if (gStill && (clock == CLOCK_REALTIME || clock == CLOCK_REALTIME_COARSE)) {
        const qint64 ms = gMoment;
        at->tv_sec = time_t(ms / 1000);
        at->tv_nsec = long(ms % 1000) * 1000000;
        return 0;
    }
    static const auto real = NextSymbol<int (*)(clockid_t, struct timespec*)>("clock_gettime");
    return real(clock, at);
}

extern "C" int gettimeofday(struct timeval* at, void* zone) noexcept
{
    if (gStill) {
        const qint64 ms = gMoment;
        at->tv_sec = time_t(ms / 1000);
        at->tv_usec = suseconds_t(ms % 1000) * 1000;
        return 0;
    }
    static const auto real = NextSymbol<int (*)(struct timeval*, void*)>("gettimeofday");
    return real(at, zone);
}

ClockAt::ClockAt(const QDateTime& moment)
{
    // The moment goes in before the flag, so no thread reads a still clock with an old moment.
    Set(moment);
    gStill = true;
}

ClockAt::~ClockAt() { gStill = false; }

void ClockAt::Set(const QDateTime& moment) { gMoment = moment.toMSecsSinceEpoch(); }
