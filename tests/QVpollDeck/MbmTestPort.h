// A byte link for the Modbus tests: a file descriptor (socket or pty) with a reader thread that
// hands every received block on, as a port plug-in's reader does.
#pragma once
#include <cstdint>
#include <functional>
#include <thread>

class TTestPort {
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

private:
    void Read();

    int fd_;
    int stop_[2] = {-1, -1};
    TOnRead onRead_;
    std::thread reader_;
};

// A TCP connection to 127.0.0.1:port; -1 when it cannot be made.
int ConnectLoopback(int port);
