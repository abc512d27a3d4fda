// SIGTERM, SIGINT and SIGHUP as requests on the main thread: the handler only writes the signal's
// number into a pipe, and the main thread's event loop hands it to OnSignal.
#pragma once
#include <functional>
#include <memory>

class QSocketNotifier;

class TTerminationSignals {
public:
    // Installs the handlers; one object a process (a second one installs nothing).
    TTerminationSignals();
    ~TTerminationSignals();
    TTerminationSignals(const TTerminationSignals&) = delete;
    TTerminationSignals& operator=(const TTerminationSignals&) = delete;

    bool Installed() const { return FInstalled; }

    // Runs on the main thread, once a signal.
    std::function<void(int signal)> OnSignal;

private:
    void Drain();

    bool FInstalled = false;
    std::unique_ptr<QSocketNotifier> FNotifier;
};
