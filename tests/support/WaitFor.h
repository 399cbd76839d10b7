#pragma once
#include <QCoreApplication>
#include <QThread>
#include <functional>

// Lets the event loop run until done() holds. No deadline of its own: a busy machine only makes
// it slower, and a condition that never comes is ended by the test run's time limit.
inline void WaitFor(const std::function<bool()>& done)
{
    while (!done()) {
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
}
