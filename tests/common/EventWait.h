// A bounded wait on the main thread's events for a condition.
#pragma once
#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>

// Runs the main thread's events until done holds; false when it does not within ms. done is
// asked once a round, so it may consume what it checks.
inline bool WaitForEvents(const std::function<bool()>& done, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}
