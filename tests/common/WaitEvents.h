// Waits for a condition while the main thread's events run: the condition is asked every stepMs
// until it holds or ms have passed. Needs the application object.
#pragma once
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <functional>

inline bool WaitWithEvents(const std::function<bool()>& condition, int ms, int stepMs = 5) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QEventLoop pause;
        QTimer::singleShot(stepMs, &pause, &QEventLoop::quit);
        pause.exec();
    }
    return true;
}
