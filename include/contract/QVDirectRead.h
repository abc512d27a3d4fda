// A port's offer to the thread that waits for a reply: for the length of one wait that thread
// reads the port itself, and what it reads goes through the port's read handlers on that thread,
// as the port's reader thread would hand it on. The reader thread stands aside meanwhile and
// takes over again shortly after the turn is given back (or when the link ends). A port that
// offers it answers the command pcmDirectRead with the address of its object in the third
// parameter; the object lives as long as the port object.
#pragma once
#include <chrono>
#include <utility>

class TDirectRead {
public:
    using TClock = std::chrono::steady_clock;

    enum class TWait {
        Read,     // bytes were read and handed to the read handlers
        Deadline, // the deadline passed first
        Woken,    // Wake was called
        Ended,    // the link ended, failed or is being closed: the caller gives the turn back at
                  // once, and the reader thread reports the end as it always does
    };

    // Takes the turn for the calling thread; while the reader thread is handing a block on, waits a
    // little (a few milliseconds at most) for it. False when the port keeps it: not connected,
    // another thread holds it, that block takes longer, or the caller is the reader thread.
    virtual bool Take() = 0;
    // Waits for bytes until the deadline; only while holding the turn.
    virtual TWait ReadUntil(TClock::time_point deadline) = 0;
    // Gives the turn back; only while holding it. The port stays open until the turn is given.
    virtual void Give() = 0;
    // From any thread: the holder's ReadUntil in progress, or its next one, returns Woken.
    virtual void Wake() = 0;

protected:
    ~TDirectRead() = default;
};

// The turn of one scope: taken on construction when a port is given and takes it, given back as
// soon as a read ends with Ended, at the latest on destruction.
class TDirectTurn {
public:
    explicit TDirectTurn(TDirectRead* port) : port_(port && port->Take() ? port : nullptr) {}
    ~TDirectTurn() { Give(); }
    TDirectTurn(const TDirectTurn&) = delete;
    TDirectTurn& operator=(const TDirectTurn&) = delete;

    explicit operator bool() const { return port_ != nullptr; }
    TDirectRead::TWait ReadUntil(TDirectRead::TClock::time_point deadline) {
        const TDirectRead::TWait result = port_->ReadUntil(deadline);
        if (result == TDirectRead::TWait::Ended)
            Give();
        return result;
    }
    void Give() {
        if (port_)
            std::exchange(port_, nullptr)->Give();
    }

private:
    TDirectRead* port_;
};
