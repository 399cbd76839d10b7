#pragma once
#include <QAbstractEventDispatcher>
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

// Lets the event loop run until done() holds or a pass finds no event to deliver; whether done()
// holds then. For what the program's own events bring about: it is waited for however slowly
// they come, and one that none brings fails at once instead of waiting for the run's time limit.
inline bool WaitForWhileEventsCome(const std::function<bool()>& done)
{
    while (!done())
        if (!QAbstractEventDispatcher::instance()->processEvents(QEventLoop::AllEvents)) return done();
    return true;
}
