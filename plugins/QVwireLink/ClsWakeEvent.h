// A wake-up descriptor for poll: Signal makes it readable until Drain; safe from any thread.
#pragma once

class TWakeEvent {
public:
    TWakeEvent();
    ~TWakeEvent();
    TWakeEvent(const TWakeEvent&) = delete;
    TWakeEvent& operator=(const TWakeEvent&) = delete;

    int Fd() const { return fd; }
    void Signal();
    void Drain();

private:
    int fd;
};
