/*
 * Carries process signals into the Qt event loop through a pipe: OnSignalArrived writes one byte,
 * the notifier wakes the loop, and Drain reads the bytes and calls OnSignal. The pipe and Taken
 * are shared by the whole process, so one object at a time owns them.
 */
#include "ClsTermSignals.h"

#include <QSocketNotifier>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int Signals[] = {SIGTERM, SIGINT, SIGHUP};
int Pipe[2] = {-1, -1};
std::atomic<bool> Taken{false};

void OnSignalArrived(int number) {
    // write may change errno, which the interrupted code could be about to read.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t ignored = write(Pipe[1], &byte, 1);
    errno = saved;
}

} // namespace

TTerminationSignals::TTerminationSignals() {
    if (Taken.exchange(true))
        return;
    // Non-blocking, so a full pipe can't stall the handler and Drain's loop ends once the pipe is
    // empty.
    if (pipe2(Pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        Taken = false;
        return;
    }
    FNotifier = std::make_unique<QSocketNotifier>(Pipe[0], QSocketNotifier::Read);
    QObject::connect(FNotifier.get(), &QSocketNotifier::activated, [this] { Drain(); });
    struct sigaction action = {};
    action.sa_handler = OnSignalArrived;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : Signals)
        sigaction(number, &action, nullptr);
    FInstalled = true;
}

TTerminationSignals::~TTerminationSignals() {
    if (!FInstalled)
        return;
    for (const int number : Signals)
        signal(number, SIG_DFL);
    FNotifier.reset();
    close(Pipe[0]);
    close(Pipe[1]);
    Pipe[0] = Pipe[1] = -1;
    Taken = false;
}

void TTerminationSignals::Drain() {
    unsigned char byte;
    while (read(Pipe[0], &byte, 1) == 1)
        if (OnSignal)
            OnSignal(byte);
}
