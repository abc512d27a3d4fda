// A byte link for the Modbus tests: a file descriptor (socket or pty) with a reader thread that
// hands every received block on, as a port plug-in's reader does, and that offers the reader's
// turn to a waiting request the way the port plug-ins do (TDirectRead).
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "QVDirectRead.h"

class TReadTurn;

class TTestPort final : public TDirectRead {
public:
    using TOnRead = std::function<void(const uint8_t* data, int length)>;

    // Takes over fd and starts reading it.
    TTestPort(int fd, TOnRead onRead);
    ~TTestPort();
    TTestPort(const TTestPort&) = delete;
    TTestPort& operator=(const TTestPort&) = delete;

    // Writes all bytes; the number written, -1 when the link is closed or fails.
    int Write(const uint8_t* data, int length);
    // Stops the reader and closes the link.
    void Close();
    int Fd() const { return fd_; }

    bool Take() override;
    TWait ReadUntil(TClock::time_point deadline) override;
    void Give() override;
    void Wake() override;

private:
    void Read();
    bool ReadOnce(uint8_t* buffer, int size);

    int fd_;
    TOnRead onRead_;
    std::unique_ptr<TReadTurn> turn_;
    std::thread reader_;
};

// A TCP connection to 127.0.0.1:port; -1 when it cannot be made.
int ConnectLoopback(int port);
