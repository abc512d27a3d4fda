// A bounded wait on the main thread's events for a condition.
#pragma once
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <functional>

// Runs the main thread's events until done holds; false when it does not within ms. done is
// asked once a round, so it may consume what it checks. Between rounds the thread sleeps until an
// event comes, or at the latest for two milliseconds (what another thread or process makes true
// sends no event): a wait does not take the processor from the threads and processes it waits on.
inline bool WaitForEvents(const std::function<bool()>& done, int ms = 10000) {
    QElapsedTimer clock;
    clock.start();
    const bool eventThread =
        QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
    QTimer wake;
    if (eventThread)
        wake.start(2);
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        if (eventThread)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        else
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}
