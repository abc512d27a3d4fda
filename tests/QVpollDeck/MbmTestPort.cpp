/*
 * Reads a descriptor on its own thread and hands each block to a callback, while writes go out on
 * the caller's thread. The reader and a requesting thread share the descriptor through the read
 * turn: whoever holds it reads, and both deliver to the same callback. Close ends this in a fixed
 * order.
 */
#include "MbmTestPort.h"

#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "QVReadTurn.h"

namespace {
constexpr int BlockSize = 4096;
constexpr int WriteWaitMs = 1000;
} // namespace

TTestPort::TTestPort(int fd, TOnRead onRead) : fd_(fd), onRead_(std::move(onRead)) {
    // Non-blocking, so that Write can bound its wait for room with poll.
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
    turn_ = std::make_unique<TReadTurn>(fd_, BlockSize);
    // Started last, because Read uses turn_ at once.
    reader_ = std::thread([this] { Read(); });
}

TTestPort::~TTestPort() {
    Close();
}

void TTestPort::Close() {
    if (turn_) {
        turn_->Stop();
        // A request may still hold the turn, so it has to come back before turn_ is destroyed. The
        // descriptor is closed only after the join, as the reader uses it until then. A second
        // call finds nothing left to do.
        turn_->AwaitGiven();
    }
    if (reader_.joinable())
        reader_.join();
    turn_.reset();
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
}

int TTestPort::Write(const uint8_t* data, int length) {
    int done = 0;
    while (fd_ >= 0 && done < length) {
        const ssize_t n = write(fd_, data + done, size_t(length - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd out = {fd_, POLLOUT, 0};
            if (poll(&out, 1, WriteWaitMs) > 0)
                continue;
        }
        // Also reached when poll saw no room within WriteWaitMs; bytes already sent are then
        // reported instead of -1.
        if (n <= 0)
            return done > 0 ? done : -1;
        done += int(n);
    }
    return fd_ >= 0 ? done : -1;
}

void TTestPort::Read() {
    uint8_t buffer[BlockSize];
    for (;;) {
        const TReadTurn::TReady ready = turn_->Wait(-1);
        if (ready != TReadTurn::TReady::Events)
            return;
        bool ended = false;
        turn_->Serve([&](int failure) { ended = failure != 0 || !ReadOnce(buffer, sizeof buffer); });
        if (ended)
            return; // the link ended
    }
}

bool TTestPort::ReadOnce(uint8_t* buffer, int size) {
    const ssize_t n = read(fd_, buffer, size_t(size));
    if (n > 0)
        onRead_(buffer, int(n));
    // Zero means the peer closed; an interrupted or empty read keeps the link.
    return n > 0 || (n < 0 && (errno == EINTR || errno == EAGAIN));
}

bool TTestPort::Take() {
    return turn_ && turn_->Take();
}

TDirectRead::TWait TTestPort::ReadUntil(TClock::time_point deadline) {
    return turn_->ReadUntil(deadline, onRead_);
}

void TTestPort::Give() {
    turn_->Give();
}

void TTestPort::Wake() {
    if (turn_)
        turn_->Wake();
}

int ConnectLoopback(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (fd >= 0)
            close(fd);
        return -1;
    }
    const int on = 1;
    // Sends small frames without Nagle's delay.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}
