#include "WaitFor.h"

#include <QObject>
#include <QTimer>
#include <chrono>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// A wait for what never comes ends at its deadline and fails the test by what it waited for; what
// an event brings ends the wait at once, without a failure.
TEST(WaitFor, EndsAtItsDeadlineNamingWhatItAwaited)
{
    bool held = true;
    EXPECT_NONFATAL_FAILURE(held = WaitFor("the sky to fall", [] { return false; }, 50ms),
                            "waited in vain for the sky to fall");
    EXPECT_FALSE(held);

    bool fired = false;
    QTimer::singleShot(0, [&] { fired = true; });
    EXPECT_TRUE(WaitFor("the queued event", [&] { return fired; }, 50ms));
}

// Without an event to bring it, the wait fails at once; events that keep coming without bringing
// it (a timer due at every pass) end at the deadline.
TEST(WaitFor, WhileEventsComeEndsWhenNoneBringsItOrAtTheDeadline)
{
    bool held = true;
    EXPECT_NONFATAL_FAILURE(held = WaitForWhileEventsCome("a quiet answer", [] { return false; }, 1h),
                            "waited in vain for a quiet answer (no event brought it)");
    EXPECT_FALSE(held);

    QTimer ticking;
    ticking.start(0);
    EXPECT_NONFATAL_FAILURE(held = WaitForWhileEventsCome("a busy answer", [] { return false; }, 50ms),
                            "waited in vain for a busy answer (the deadline passed)");
    EXPECT_FALSE(held);

    int ticks = 0;
    QObject::connect(&ticking, &QTimer::timeout, [&] { ++ticks; });
    EXPECT_TRUE(WaitForWhileEventsCome("three ticks", [&] { return ticks >= 3; }, 1h));
}

}  // namespace
