#pragma once
#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <source_location>
#include <string>

// How long a wait lasts at the most unless its test says otherwise: far beyond what a loaded machine
// takes for anything a test waits on, far below the suite's time limit, so a condition that never
// comes fails its own test, by name, instead of ending the whole run unsaid.
inline constexpr std::chrono::milliseconds kWaitDeadline = std::chrono::seconds(60);

namespace wait_for_detail {

inline void FailAt(const std::source_location& where, const std::string& what)
{
    ADD_FAILURE_AT(where.file_name(), int(where.line())) << "waited in vain for " << what;
}

}  // namespace wait_for_detail

// Lets the event loop run until done() holds or the deadline passes; at the deadline the test fails
// at the caller's line, naming what it waited for. Whether done() holds.
inline bool WaitFor(const std::string& what, const std::function<bool()>& done,
                    std::chrono::milliseconds deadline = kWaitDeadline,
                    std::source_location where = std::source_location::current())
{
    const QDeadlineTimer end(deadline);
    while (!done()) {
        if (end.hasExpired()) {
            wait_for_detail::FailAt(where, what + " (" + std::to_string(deadline.count()) + " ms)");
            return false;
        }
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
    return true;
}

// Lets the event loop run until done() holds, a pass finds no event to deliver, or the deadline
// passes; whether done() holds. For what the program's own events bring about: it is waited for
// however slowly they come, and one that none brings fails the test at once, naming what it
// waited for, instead of at the deadline.
inline bool WaitForWhileEventsCome(const std::string& what, const std::function<bool()>& done,
                                   std::chrono::milliseconds deadline = kWaitDeadline,
                                   std::source_location where = std::source_location::current())
{
    const QDeadlineTimer end(deadline);
    while (!done()) {
        if (end.hasExpired()) {
            wait_for_detail::FailAt(where, what + " (the deadline passed)");
            return false;
        }
        if (!QAbstractEventDispatcher::instance()->processEvents(QEventLoop::AllEvents) && !done()) {
            wait_for_detail::FailAt(where, what + " (no event brought it)");
            return false;
        }
    }
    return true;
}
