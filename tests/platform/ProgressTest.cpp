#include "WaitFor.h"
#include "platform/ProgressText.h"
#include "platformui/ProgressBarMeter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QProgressBar>
#include <QTimer>
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Counts the paints of a widget.
struct PaintCounter : QObject {
    bool eventFilter(QObject*, QEvent* event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
    int paints = 0;
};

// Notes an event delivered to it, on the thread it lives on.
struct Receiver : QObject {
    explicit Receiver(bool& seen) : seen_(seen) {}
    bool event(QEvent*) override { return seen_ = true; }
    bool& seen_;
};

// Work that takes about a microsecond, which the compiler cannot leave out.
void SmallStep()
{
    static volatile unsigned sink = 0;
    for (int i = 0; i < 200; ++i) sink = sink + unsigned(i);
}

}  // namespace

// A run that steps its bar 200,000 times paints it a few times a second, not at every step, and the
// value of its last step is shown once the events run; the ends of the range are shown at once.
TEST(ProgressTest, TheBarOnScreenPaintsAFewTimesASecondAndShowsTheLastValue)
{
    QProgressBar bar;
    bar.show();
    ProgressBarMeter meter(bar);
    meter.SetRange(0, 200000);
    meter.SetValue(0);
    QCoreApplication::processEvents();
    PaintCounter counter;
    bar.installEventFilter(&counter);
    // The turns the loop gives the events: a timer of no interval runs once in each.
    int turns = 0;
    QTimer turn;
    QObject::connect(&turn, &QTimer::timeout, [&] { ++turns; });
    turn.start(0);
    constexpr int kSteps = 199998;
    for (int value = 1; value <= kSteps; ++value) {
        meter.SetValue(value);
        EXPECT_EQ(meter.Value(), value);
        SmallStep();
        RepaintWhenDue();
    }
    turn.stop();
    meter.SetValue(199999);
    // The bar paints at most once a turn, however many steps the turn saw, and the loop gives the
    // events a turn only now and then: how often by the clock, the benchmarks' gaps tell.
    EXPECT_LE(counter.paints, 3 + turns) << turns << " turns";
    EXPECT_LE(turns, kSteps / kStepsPerClockLook + 1) << "turns in " << kSteps << " steps";
    WaitFor("the bar to show the last value set", [&] { return bar.value() == 199999; });
    meter.SetValue(200000);
    EXPECT_EQ(bar.value(), 200000);
    meter.SetValue(0);
    EXPECT_EQ(bar.value(), 0);
    meter.SetValue(200001);  // out of range, as the bar itself ignores it
    EXPECT_EQ(meter.Value(), 0);
}

// A loop of small steps that asks RepaintWhenDue at each lets the events run once a repaint is
// due, within one look at the clock's worth of steps, however loaded the machine; asked on another
// thread, it runs nothing there.
TEST(ProgressTest, RepaintWhenDueKeepsTheEventsComingOnTheWindowsThreadOnly)
{
    // An event waits for an object of the other thread: events run there would deliver it.
    bool delivered = false;
    std::thread([&] {
        Receiver receiver(delivered);
        QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
        for (int i = 0; i < 100000; ++i) RepaintWhenDue();
        QCoreApplication::removePostedEvents(&receiver);
    }).join();
    EXPECT_FALSE(delivered);

    // The wait only makes the last repaint old enough to be due again: a loaded machine can only
    // lengthen it. Then the steps are counted, not timed.
    RepaintDuringWork();
    QElapsedTimer since;
    since.start();
    while (since.elapsed() <= kRepaintDueMs) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    Receiver receiver(delivered);
    QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
    int steps = 0;
    while (!delivered && steps < kStepsPerClockLook) {
        SmallStep();
        RepaintWhenDue();
        ++steps;
    }
    EXPECT_TRUE(delivered) << "no events in " << steps << " steps after a repaint fell due";
    QCoreApplication::removePostedEvents(&receiver);
}

// A wait inside work that repaints, begun once a repaint is due, repaints at once: the windows
// have waited long enough. A wait of work begun after the event loop last waited for events (the
// clerk's click) runs none while it is short, however long ago the last work repainted.
TEST(ProgressTest, AWaitRepaintsAtOnceOnlyInsideWorkThatIsDue)
{
    const auto sleepPastDue = [] {
        QElapsedTimer since;
        since.start();
        while (since.elapsed() <= kRepaintDueMs) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    RepaintDuringWork();
    sleepPastDue();
    QElapsedTimer waited;
    waited.start();
    EXPECT_EQ(MsBeforeWaitRepaints(waited), 0);

    QEventLoop idle;
    QTimer::singleShot(20, &idle, &QEventLoop::quit);
    idle.exec();
    sleepPastDue();
    waited.start();
    const qint64 before = MsBeforeWaitRepaints(waited);
    // Read after the answer: a machine that held this thread back meanwhile makes the wait long.
    if (waited.elapsed() < kShortWaitMs) {
        EXPECT_GT(before, 0);
    }
}

// One long step run beside the windows (a library writing a whole file) keeps their events coming
// while the windows' thread waits for it: the step here lasts until the windows' thread has run
// three ticks of its timer, which it does only if it runs its events meanwhile (the deadline only
// ends a hang).
TEST(ProgressTest, RunWhileRepaintingKeepsTheEventsComingWhileTheStepRuns)
{
    std::atomic<int> ticks = 0;
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start();
    bool seen = false;
    RunWhileRepainting([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (ticks < 3 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        seen = ticks >= 3;
    });
    EXPECT_TRUE(seen) << ticks << " ticks while the step ran";
}
