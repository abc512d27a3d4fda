/*
 * Opens, connects and writes IPv4 TCP sockets without blocking inside the socket calls; where a
 * wait is needed, poll does it. ConnectTcp and ListenTcp build the socket in a local TSocketFd and
 * move it into the result only on success, so each early return closes it. Time limits become one
 * fixed deadline on the steady clock, and MsLeft works out the rest before each poll, so
 * interrupted or repeated waits do not extend them.
 */
#include "ClsTcpSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

TSocketFd& TSocketFd::operator=(TSocketFd&& other) noexcept {
    if (this != &other)
        Reset(other.Release());
    return *this;
}

int TSocketFd::Release() {
    const int old = fd;
    fd = -1;
    return old;
}

// newFd must not be the descriptor already held, since that one is closed first.
void TSocketFd::Reset(int newFd) {
    if (fd >= 0)
        ::close(fd);
    fd = newFd;
}

bool IsValidPort(int port) {
    return port >= ValidPortMin && port <= ValidPortMax;
}

int ResolveIPv4(const std::string& host, int port, sockaddr_in& address) {
    std::memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_port = htons(std::uint16_t(port));
    // Dotted text is taken as it is, without a name lookup. For a name, the first IPv4 address
    // found is used.
    if (::inet_pton(AF_INET, host.c_str(), &address.sin_addr) == 1)
        return 0;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (host.empty() || ::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found)
        return EINVAL;
    address.sin_addr = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
    ::freeaddrinfo(found);
    return 0;
}

bool SetNonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

namespace {
using TClock = std::chrono::steady_clock;

// Milliseconds left until deadline for poll: -1 without a deadline, never below 0.
int MsLeft(bool bounded, TClock::time_point deadline) {
    if (!bounded)
        return -1;
    // Fractions are cut off: 1500.7 ms left gives 1500, and 0.4 ms gives 0, which makes poll check
    // once without waiting.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now()).count();
    return left > 0 ? int(left) : 0;
}

int PendingError(int fd) {
    // SO_ERROR holds the outcome of a finished non-blocking connect; 0 means it is connected.
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
        return errno;
    return error;
}

// Waits for a non-blocking connect to finish: 0 or an errno value.
int FinishConnect(int fd, int timeoutMs, int wakeFd, const std::function<bool()>& cancelled) {
    const bool bounded = timeoutMs > 0;
    const auto deadline = TClock::now() + std::chrono::milliseconds(timeoutMs);
    pollfd fds[2] = {{fd, POLLOUT, 0}, {wakeFd, POLLIN, 0}};
    for (;;) {
        const int ready = ::poll(fds, wakeFd >= 0 ? 2 : 1, MsLeft(bounded, deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return errno;
        if (ready == 0)
            return ETIMEDOUT;
        // Checked before the socket, so a cancel wins when both are ready. If cancelled returns
        // false it must have read wakeFd, or the next poll returns at once and the loop spins.
        if (wakeFd >= 0 && (fds[1].revents & POLLIN) && (!cancelled || cancelled()))
            return ECANCELED;
        // Any event counts, not just POLLOUT: a refused connect can show as an error or hang-up,
        // and SO_ERROR then tells which.
        if (fds[0].revents)
            return PendingError(fd);
    }
}
} // namespace

TSocketResult ConnectTcp(const std::string& host, int port, int timeoutMs, int wakeFd,
                         const std::function<bool()>& cancelled) {
    TSocketResult result;
    sockaddr_in address;
    if (!IsValidPort(port))
        result.Error = EINVAL;
    else
        result.Error = ResolveIPv4(host, port, address);
    if (result.Error != 0)
        return result;
    TSocketFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!socket.Valid()) {
        result.Error = errno;
        return result;
    }
    // TCP_NODELAY sends small blocks at once instead of holding them back to be joined with later
    // ones. The connect goes on even if the option cannot be set.
    const int one = 1;
    ::setsockopt(socket.Get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (::connect(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // EINPROGRESS is the normal answer of a non-blocking connect that is still under way;
        // other errors are final.
        if (errno != EINPROGRESS) {
            result.Error = errno;
            return result;
        }
        if ((result.Error = FinishConnect(socket.Get(), timeoutMs, wakeFd, cancelled)) != 0)
            return result;
    }
    result.Socket = std::move(socket);
    return result;
}

TSocketResult ListenTcp(const std::string& address, int port) {
    TSocketResult result;
    sockaddr_in local;
    if (::inet_pton(AF_INET, address.c_str(), &local.sin_addr) != 1 || !IsValidPort(port)) {
        result.Error = EINVAL;
        return result;
    }
    local.sin_family = AF_INET;
    local.sin_port = htons(std::uint16_t(port));
    std::memset(local.sin_zero, 0, sizeof local.sin_zero);
    TSocketFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    const int one = 1;
    // The chain stops at the first failing call, so errno belongs to that call. SO_REUSEADDR has
    // to be set before bind, to let a port be reopened while old connections on it are still
    // timing out.
    if (!socket.Valid() || ::setsockopt(socket.Get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
        ::bind(socket.Get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
        ::listen(socket.Get(), SOMAXCONN) != 0) {
        result.Error = errno;
        return result;
    }
    result.Socket = std::move(socket);
    return result;
}

int SendAll(int fd, const void* data, int length, int timeoutMs) {
    const auto* bytes = static_cast<const char*>(data);
    const auto deadline = TClock::now() + std::chrono::milliseconds(timeoutMs);
    int sent = 0;
    while (sent < length) {
        // Sending is tried before waiting, so even timeoutMs 0 writes what fits. If 600 of 1000
        // bytes are taken, the next call sends 400 from offset 600. After an error or time-out,
        // part of the block may already be sent.
        const ssize_t n = ::send(fd, bytes + sent, std::size_t(length - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += int(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return errno;
        pollfd out = {fd, POLLOUT, 0};
        const int ready = ::poll(&out, 1, MsLeft(true, deadline));
        if (ready < 0 && errno != EINTR)
            return errno;
        if (ready == 0)
            return ETIMEDOUT;
    }
    return 0;
}

TPeerName PeerNameOf(int fd) {
    TPeerName name;
    sockaddr_in address{};
    socklen_t size = sizeof address;
    // On failure, or for a peer that is not IPv4, the name stays empty with port 0.
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0 || address.sin_family != AF_INET)
        return name;
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    name.Address = text;
    name.Port = ntohs(address.sin_port);
    return name;
}

std::string SocketErrorText(int error) {
    char buffer[256];
    // The GNU strerror_r returns the text, which need not lie in buffer, so its return value is
    // used.
    return ::strerror_r(error, buffer, sizeof buffer);
}
