/*
 * Gives the tests real TCP peers on loopback, built directly on Linux sockets. A serving peer runs
 * one thread that polls a wake-up descriptor, the listener and its connections, and treats each
 * ready connection according to the peer's mode. Test threads share the connection list and the
 * listener with that thread under one mutex, and stopping wakes and joins it before the remaining
 * sockets are closed. The client has no thread: it blocks in the caller and uses poll to bound its
 * reads. A listener that cannot be set up throws, while a failed client connect just leaves the
 * client unconnected.
 */
#include "TcpTestPeer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
sockaddr_in Loopback(int port, const char* address = "127.0.0.1") {
    sockaddr_in result{};
    result.sin_family = AF_INET;
    result.sin_port = htons(std::uint16_t(port));
    ::inet_pton(AF_INET, address, &result.sin_addr);
    return result;
}

// Asks the system which port the socket got, which is how a bind to port 0 becomes a usable
// number.
int BoundPort(int fd) {
    sockaddr_in address{};
    socklen_t size = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    return ntohs(address.sin_port);
}

// reuse: the port may be taken again after a stop, while old connections linger.
int ListenOn(int port, int backlog, bool reuse) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    if (reuse)
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    const sockaddr_in address = Loopback(port);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, backlog) != 0) {
        ::close(fd);
        throw std::runtime_error("test peer cannot listen on port " + std::to_string(port));
    }
    return fd;
}

void ResetAndClose(int fd) {
    // Lingering switched on with zero seconds makes close drop unsent data and send a reset
    // instead of a normal end.
    const linger reset = {1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::close(fd);
}
} // namespace

int TTestPeer::Start(int wanted) {
    // Stopping first lets one peer be started again, even on its former port. The accepted count
    // is not cleared and runs on across restarts.
    Stop();
    listener = ListenOn(wanted, SOMAXCONN, true);
    port = BoundPort(listener);
    wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Cleared before the thread starts, or a flag left by an earlier CloseListener would make
    // Serve close the new listener on its first pass.
    closeListener = false;
    thread = std::thread(&TTestPeer::Serve, this);
    return port;
}

void TTestPeer::Stop() {
    // Not joinable means never started or already stopped, so repeated calls and the destructor do
    // nothing more.
    if (!thread.joinable())
        return;
    const std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(wake, &one, sizeof one);
    // Once joined, no serving thread uses the sockets, so they can be closed without the lock.
    thread.join();
    ::close(wake);
    if (listener >= 0)
        ::close(listener);
    listener = -1;
    for (const int fd : connections)
        ::close(fd);
    connections.clear();
}

void TTestPeer::CloseListener() {
    std::lock_guard guard(mutex);
    closeListener = true;
    // Shutting down wakes the poll in Serve, while the descriptor stays valid until that thread
    // closes it. Closing it here could let its number be reused during the poll.
    if (listener >= 0)
        ::shutdown(listener, SHUT_RDWR); // the serving thread sees it and closes it
}

bool TTestPeer::WaitForAccepted(int count, int boundMs) {
    std::unique_lock guard(mutex);
    return acceptedChanged.wait_for(guard, std::chrono::milliseconds(boundMs),
                                    [&] { return accepted >= count; });
}

void TTestPeer::SendToAll(const std::string& text) {
    std::lock_guard guard(mutex);
    // Accepted sockets do not block, so this cannot stall while holding the lock. Text that does
    // not fit the send buffer is not retried.
    for (const int fd : connections)
        ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
}

void TTestPeer::Serve() {
    for (;;) {
        // Slot 0 is the wake-up descriptor, slot 1 the listener, and connection n sits in slot n +
        // 2.
        std::vector<pollfd> fds = {{wake, POLLIN, 0}};
        {
            std::lock_guard guard(mutex);
            if (closeListener && listener >= 0) {
                ::close(listener);
                // poll skips negative descriptors, so slot 1 stays in place and the offset of 2
                // still holds.
                listener = -1;
            }
            fds.push_back({listener, POLLIN, 0});
            // With no events requested, poll still reports errors and hang-ups, so a NoRead
            // connection that breaks is noticed.
            const short events = mode == TPeerMode::Flood ? POLLOUT : mode == TPeerMode::NoRead ? 0 : POLLIN;
            for (const int fd : connections)
                fds.push_back({fd, events, 0});
        }
        // The lock is released while polling, so test threads can send or close the listener in
        // the meantime.
        if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR)
            return;
        if (fds[0].revents)
            return;
        if (fds[1].revents & POLLIN) {
            const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd >= 0) {
                std::lock_guard guard(mutex);
                connections.push_back(fd);
                ++accepted;
                acceptedChanged.notify_all();
            }
        }
        // Goes from the last connection to the first, because ServeConnection may erase one. With
        // three connections the order is 2, 1, 0, and erasing 1 moves only 2, which is already
        // done. One accepted in this pass waits for the next.
        for (std::size_t i = fds.size(); i-- > 2;)
            if (fds[i].revents)
                ServeConnection(i - 2, fds[i].revents);
    }
}

void TTestPeer::ServeConnection(std::size_t index, short events) {
    // Its initial 'F' bytes are what Flood sends. Each serving thread has its own copy, so an
    // echoing peer cannot overwrite a flooding one's data.
    static thread_local std::vector<char> buffer(65536, 'F');
    std::lock_guard guard(mutex);
    const int fd = connections[index];
    bool ended = false;
    if (mode == TPeerMode::Reset) {
        ResetAndClose(fd);
        connections.erase(connections.begin() + std::ptrdiff_t(index));
        return;
    }
    if (mode == TPeerMode::Flood) {
        // EAGAIN means that the send buffer is full, which is the normal state of a flood and no
        // reason to close.
        ended = (events & (POLLERR | POLLHUP)) ||
                (::send(fd, buffer.data(), buffer.size(), MSG_NOSIGNAL) < 0 && errno != EAGAIN);
    } else if (events & (POLLIN | POLLERR | POLLHUP)) {
        const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        ended = n == 0 || (n < 0 && errno != EAGAIN);
        if (n > 0 && mode == TPeerMode::Echo)
            ::send(fd, buffer.data(), std::size_t(n), MSG_NOSIGNAL);
    }
    if (ended) {
        ::close(fd);
        connections.erase(connections.begin() + std::ptrdiff_t(index));
    }
}

int FreeLoopbackPort() {
    const int fd = ListenOn(0, 1, false);
    const int port = BoundPort(fd);
    ::close(fd);
    return port;
}

// The port can be read from listener because the class declares listener first and members are
// initialised in that order. On Linux a backlog of 0 still lets one connection queue up.
TFullListener::TFullListener(bool filled) : listener(ListenOn(0, 0, false)), port(BoundPort(listener)) {
    if (!filled)
        return;
    filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = Loopback(port);
    if (::connect(filler, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("cannot fill the listener's queue");
}

TFullListener::~TFullListener() {
    if (filler >= 0)
        ::close(filler);
    ::close(listener);
}

TTestClient::TTestClient(int port, const char* source, const char* target) {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Local port 0 lets the system choose, while the source address decides which peer address the
    // server sees.
    const sockaddr_in local = Loopback(0, source);
    const sockaddr_in remote = Loopback(port, target);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
        ::connect(fd, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) != 0)
        Close();
    else
        localPort = BoundPort(fd);
}

TTestClient::~TTestClient() {
    Close();
}

void TTestClient::Close() {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

void TTestClient::Send(const std::string& text) {
    std::size_t sent = 0;
    while (fd >= 0 && sent < text.size()) {
        const ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        // A failure ends the send silently and keeps the socket open, so SeesEnd can still be
        // asked about it.
        if (n <= 0)
            return;
        sent += std::size_t(n);
    }
}

std::string TTestClient::Receive(std::size_t count, int timeoutMs) {
    std::string received;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    char buffer[4096];
    while (fd >= 0 && received.size() < count) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                .count();
        pollfd in = {fd, POLLIN, 0};
        // The time left is checked first because a negative timeout would make poll wait for ever.
        // The deadline covers the whole call, not each read.
        if (left <= 0 || ::poll(&in, 1, int(left)) <= 0)
            break;
        // Never reads past count, so later bytes stay for the next call. For 5000 bytes the first
        // read takes at most 4096.
        const ssize_t n = ::recv(fd, buffer, std::min(sizeof buffer, count - received.size()), 0);
        if (n <= 0)
            break;
        received.append(buffer, std::size_t(n));
    }
    return received;
}

bool TTestClient::SeesEnd(int timeoutMs) {
    pollfd in = {fd, POLLIN, 0};
    if (fd < 0 || ::poll(&in, 1, timeoutMs) <= 0)
        return false;
    char byte;
    // Peeking leaves a data byte in place. Both an orderly end (0) and a reset (-1) count as the
    // end, but unread data gives false.
    return ::recv(fd, &byte, 1, MSG_PEEK) <= 0;
}
