#include "EventDelay.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>

// Collects a repeating timer's lateness in a local event loop that a single-shot timer ends.
std::vector<double> ProbeEventDelay(int seconds, int periodMs) {
    std::vector<double> lateness;
    QElapsedTimer clock;
    clock.start();
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    const qint64 period = qint64(periodMs) * 1000000;
    qint64 expected = period;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        lateness.push_back(double(std::max<qint64>(0, now - expected)) / 1e6);
        // Counted from the actual firing: at 13 ms with a 10 ms period, 3 is recorded and 23 ms
        // expected next.
        expected = now + period;
    });
    probe.start(periodMs);
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    return lateness;
}
