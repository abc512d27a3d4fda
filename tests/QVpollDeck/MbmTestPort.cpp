#include "MbmTestPort.h"

#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

TTestPort::TTestPort(int fd, TOnRead onRead) : fd_(fd), onRead_(std::move(onRead)) {
    if (pipe(stop_) != 0)
        stop_[0] = stop_[1] = -1;
    reader_ = std::thread([this] { Read(); });
}

TTestPort::~TTestPort() {
    Close();
}

void TTestPort::Close() {
    if (reader_.joinable()) {
        const char c = 0;
        (void)!write(stop_[1], &c, 1);
        reader_.join();
    }
    for (int* fd : {&fd_, &stop_[0], &stop_[1]}) {
        if (*fd >= 0)
            close(*fd);
        *fd = -1;
    }
}

int TTestPort::Write(const uint8_t* data, int length) {
    int done = 0;
    while (fd_ >= 0 && done < length) {
        const ssize_t n = write(fd_, data + done, size_t(length - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return done > 0 ? done : -1;
        done += int(n);
    }
    return fd_ >= 0 ? done : -1;
}

void TTestPort::Read() {
    uint8_t buffer[4096];
    for (;;) {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0 && errno == EINTR)
            continue;
        if (fds[1].revents)
            return;
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = read(fd_, buffer, sizeof buffer);
            if (n > 0)
                onRead_(buffer, int(n));
            else if (n == 0 || (errno != EINTR && errno != EAGAIN))
                return; // the link ended
        }
    }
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
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}
