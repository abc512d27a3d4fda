/*
 * Wraps an eventfd counter: each Signal adds one and Drain reads it back to zero, so several
 * signals before a Drain make a single wake-up.
 */
#include "ClsWakeEvent.h"

#include <cstdint>
#include <stdexcept>
#include <sys/eventfd.h>
#include <unistd.h>

TWakeEvent::TWakeEvent() : fd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    if (fd < 0)
        throw std::runtime_error("eventfd failed");
}

TWakeEvent::~TWakeEvent() {
    ::close(fd);
}

void TWakeEvent::Signal() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(fd, &one, sizeof one);
}

void TWakeEvent::Drain() {
    // The descriptor is non-blocking, so draining without a signal returns at once.
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t read = ::read(fd, &count, sizeof count);
}
