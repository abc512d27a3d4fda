#include "ClsTcpConnection.h"

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>

TTcpConnection::TTcpConnection(TSocketFd socket, TPeerName peer)
    : socket(std::move(socket)), peer(std::move(peer)) {}

TTcpConnection::~TTcpConnection() {
    Stop();
    std::lock_guard guard(threadMutex);
    if (reader.joinable()) // only left when the owner let go of it on its own reader thread
        reader.detach();
}

bool TTcpConnection::Start(DataHandler onData, IdleHandler onIdle, EndHandler onEnd, int idleMs) {
    std::lock_guard guard(threadMutex);
    if (stopped || reader.joinable())
        return false;
    try {
        reader = std::thread(&TTcpConnection::ReadLoop, this, std::move(onData), std::move(onIdle),
                             std::move(onEnd), idleMs);
    } catch (const std::system_error&) {
        return false;
    }
    readerId = reader.get_id();
    return true;
}

void TTcpConnection::Stop() {
    std::thread ending;
    {
        std::lock_guard guard(threadMutex);
        stopped = true;
        stopping = true;
        wake.Signal();
        if (!OnReaderThread())
            ending = std::move(reader);
    }
    if (ending.joinable())
        ending.join();
}

void TTcpConnection::RequestStop() {
    stopping = true;
    wake.Signal();
}

void TTcpConnection::Shutdown() {
    ::shutdown(socket.Get(), SHUT_RDWR);
}

int TTcpConnection::Write(const void* data, int length, int timeoutMs) {
    std::lock_guard guard(writeMutex);
    return SendAll(socket.Get(), data, length, timeoutMs);
}

void TTcpConnection::ReadLoop(DataHandler onData, IdleHandler onIdle, EndHandler onEnd, int idleMs) {
    readerId = std::this_thread::get_id();
    if (!onEnd)
        onEnd = [](TTcpEnd, int) {};
    std::vector<std::uint8_t> block(ReadBlockSize);
    pollfd fds[2] = {{socket.Get(), POLLIN, 0}, {wake.Fd(), POLLIN, 0}};
    for (;;) {
        const int ready = ::poll(fds, 2, idleMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return onEnd(TTcpEnd::Failed, errno);
        if (fds[1].revents & POLLIN)
            return; // stopped
        if (ready == 0) {
            if (onIdle && !onIdle())
                return onEnd(TTcpEnd::Dropped, 0);
            continue;
        }
        const ssize_t n = ::recv(socket.Get(), block.data(), block.size(), 0);
        if (n > 0) {
            if (onData)
                onData(block.data(), int(n));
        } else if (n == 0) {
            return onEnd(TTcpEnd::PeerClosed, 0);
        } else if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
            return onEnd(TTcpEnd::Failed, errno);
        }
    }
}

void StopTaken(std::mutex& mutex, std::vector<std::shared_ptr<TTcpConnection>>& list) {
    std::vector<std::shared_ptr<TTcpConnection>> taken;
    {
        std::lock_guard guard(mutex);
        taken.swap(list);
    }
    for (const auto& connection : taken)
        connection->Stop();
}
