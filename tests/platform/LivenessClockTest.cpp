#include "Liveness.h"
#include "WaitFor.h"

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

// Work on this thread until its own clock says ms have gone by.
void WorkFor(qint64 ms)
{
    ThreadOwnClock clock;
    clock.Start();
    static volatile unsigned sink = 0;
    while (clock.Elapsed() < ms)
        for (int i = 0; i < 1000; ++i) sink = sink + unsigned(i);
}

// The ms of processor time this thread has used.
qint64 ProcessorMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Pins the calling thread to one processor; false where the system does not let it.
bool PinTo(int cpu)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    return pthread_setaffinity_np(pthread_self(), sizeof set, &set) == 0;
}

}  // namespace

// The window thread working or waiting inside one turn of its event loop makes a gap as long as the
// work or the wait: the check fails on a frozen window, and on one blocked on a lock, a join or a share.
TEST(LivenessClockTest, WorkOrAWaitInsideOneTurnIsAGap)
{
    struct Case {
        const char* what;
        std::function<void()> turn;
    };
    const Case cases[] = {
        {"work", [] { WorkFor(2 * kLiveGapMs); }},
        {"a blocked wait", [] { QThread::msleep(2 * kLiveGapMs); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (std::string(c.what) != "work" && !ThreadOwnClock::CountsBlockedWaits())
            GTEST_SKIP() << "this system does not tell a thread's run-queue time (/proc/thread-self/schedstat)";
        EventGaps gaps;
        // The turn as the thread's own clock counts it: the gap holds it whole, whatever the
        // machine's load made of the wall time. Both are differences of readings of one clock that
        // never goes back, the turn's taken inside the gap's, so no load can make the turn longer.
        qint64 turnMs = -1;
        QTimer::singleShot(0, [&] {
            ThreadOwnClock turn;
            turn.Start();
            c.turn();
            turnMs = turn.Elapsed();
        });
        WaitFor("three ticks after the turn", [&] { return turnMs >= 0 && gaps.Ticks() >= 3; });
        gaps.Stop();
        EXPECT_GE(gaps.LongestOwnMs(), turnMs);
    }
}

// Time spent waiting for a processor that other work holds is left out: a thread that shares its
// processor with busy threads has a wall time several times its own, and its own stays its work,
// never going back when a preemption falls between the readings it is made of.
TEST(LivenessClockTest, WaitingForAProcessorIsNoGap)
{
    if (!ThreadOwnClock::CountsBlockedWaits())
        GTEST_SKIP() << "this system does not tell a thread's run-queue time (/proc/thread-self/schedstat)";
    const int cpu = sched_getcpu();
    std::atomic<bool> stop = false;
    std::atomic<int> started = 0, pinned = 0;
    std::vector<std::thread> busy;
    for (int i = 0; i < 3; ++i)
        busy.emplace_back([&] {
            pinned += PinTo(cpu);
            ++started;
            while (!stop) {
            }
        });
    bool mine = false;
    std::thread measured([&] {
        while (started < 3) std::this_thread::yield();
        if (!(mine = pinned == 3 && PinTo(cpu))) return;
        ThreadOwnClock own;
        QElapsedTimer wall;
        const qint64 processor = ProcessorMs();
        rusage before{};
        getrusage(RUSAGE_THREAD, &before);
        own.Start();
        wall.start();
        // Work as WorkFor does, reading the clock often: a reading taken across a preemption must
        // not fall behind the one before it.
        static volatile unsigned sink = 0;
        qint64 last = 0, fellBackMs = 0;
        for (qint64 now = 0; now < 100; now = own.Elapsed()) {
            fellBackMs = std::max(fellBackMs, last - now);
            last = now;
            for (int i = 0; i < 1000; ++i) sink = sink + unsigned(i);
        }
        const qint64 ownMs = own.Elapsed(), wallMs = wall.elapsed(), workMs = ProcessorMs() - processor;
        EXPECT_EQ(fellBackMs, 0) << "a reading of the own clock fell behind the one before it";
        rusage after{};
        getrusage(RUSAGE_THREAD, &after);
        EXPECT_GT(after.ru_nivcsw, before.ru_nivcsw) << "the busy threads did not take the processor from it";
        // The own clock is the processor time, not the wall time: nearer the one than the other,
        // however long the run queue made the wall time.
        EXPECT_LT(std::abs(ownMs - workMs), std::abs(wallMs - ownMs))
            << "own " << ownMs << " ms, processor " << workMs << " ms, wall " << wallMs << " ms";
    });
    measured.join();
    stop = true;
    for (std::thread& t : busy) t.join();
    if (!mine) GTEST_SKIP() << "threads cannot be pinned to a processor here";
}
