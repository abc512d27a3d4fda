/*
 * Reads a socket on a thread of its own and hands the blocks to one data handler. ReadLoop waits
 * on the turn object, and when there is something to read ReadOnce receives one block under the
 * turn. A requester on another thread can go through TakeTurn, ReadTurn and GiveTurn instead,
 * which deliver to the same handler. A connection runs once: after Stop, Start refuses.
 */
#include "ClsTcpConnection.h"

#include <cerrno>
#include <sys/socket.h>

#include "QVReadTurn.h"

TTcpConnection::TTcpConnection(TSocketFd socket, TPeerName peer)
    : socket(std::move(socket)), peer(std::move(peer)),
      turn(std::make_unique<TReadTurn>(this->socket.Get(), ReadBlockSize)) {}

TTcpConnection::~TTcpConnection() {
    Stop();
    // Stop leaves reader joinable when it runs on the reader thread, and destroying a joinable
    // std::thread ends the program.
    std::lock_guard guard(threadMutex);
    if (reader.joinable()) // only left when the owner let go of it on its own reader thread
        reader.detach();
}

bool TTcpConnection::Start(DataHandler onData, IdleHandler onIdle, EndHandler onEnd, int idleMs) {
    std::lock_guard guard(threadMutex);
    if (stopped || reader.joinable())
        return false;
    this->onData = std::move(onData);
    try {
        reader = std::thread(&TTcpConnection::ReadLoop, this, std::move(onIdle), std::move(onEnd), idleMs);
    } catch (const std::system_error&) {
        return false;
    }
    readerId = reader.get_id();
    started = true;
    return true;
}

// The stop is signalled outside the thread lock: a handler on the reader thread may call Stop while
// it holds the turn, which another Stop waits for.
void TTcpConnection::Stop() {
    std::thread ending;
    {
        std::lock_guard guard(threadMutex);
        stopped = true;
        stopping = true;
        // Moving the thread out under the lock leaves it to one caller to join; a second Stop
        // finds nothing joinable and returns.
        if (!OnReaderThread())
            ending = std::move(reader);
    }
    turn->Stop();
    if (ending.joinable())
        ending.join();
}

void TTcpConnection::RequestStop() {
    stopping = true;
    turn->Stop();
}

void TTcpConnection::Shutdown() {
    ::shutdown(socket.Get(), SHUT_RDWR);
}

int TTcpConnection::Write(const void* data, int length, int timeoutMs) {
    // The lock is held for the whole block. Waiting for it does not count towards timeoutMs, as
    // SendAll sets its deadline only when it begins.
    std::lock_guard guard(writeMutex);
    return SendAll(socket.Get(), data, length, timeoutMs);
}

bool TTcpConnection::TakeTurn() {
    return started && turn->Take();
}

TDirectRead::TWait TTcpConnection::ReadTurn(TDirectRead::TClock::time_point deadline) {
    return turn->ReadUntil(deadline, onData);
}

void TTcpConnection::GiveTurn() {
    turn->Give();
}

void TTcpConnection::WakeTurn() {
    turn->Wake();
}

void TTcpConnection::ReadLoop(IdleHandler onIdle, EndHandler onEnd, int idleMs) {
    // Start stores the same id after creating the thread; storing it here too makes OnReaderThread
    // right for handlers that run before Start gets that far.
    readerId = std::this_thread::get_id();
    // Calling an empty std::function throws, so a missing end handler becomes one that does
    // nothing.
    if (!onEnd)
        onEnd = [](TTcpEnd, int) {};
    std::vector<std::uint8_t> block(ReadBlockSize);
    for (;;) {
        switch (turn->Wait(idleMs)) {
        case TReadTurn::TReady::Stopped:
            return;
        case TReadTurn::TReady::Failed:
            return onEnd(TTcpEnd::Failed, errno);
        case TReadTurn::TReady::Idle:
            if (onIdle && !onIdle())
                return onEnd(TTcpEnd::Dropped, 0);
            continue;
        case TReadTurn::TReady::Events:
            break;
        }
        TEnd end;
        turn->Serve([&](int failure) { end = ReadOnce(block, failure); });
        if (end.Ended)
            return onEnd(end.End, end.Error);
    }
}

// One read; an error a requester met while it held the turn counts as this read's.
TTcpConnection::TEnd TTcpConnection::ReadOnce(std::vector<std::uint8_t>& block, int failure) {
    if (failure != 0)
        return {true, TTcpEnd::Failed, failure};
    const ssize_t n = ::recv(socket.Get(), block.data(), block.size(), 0);
    if (n > 0) {
        if (onData)
            onData(block.data(), int(n));
        return {};
    }
    if (n == 0)
        return {true, TTcpEnd::PeerClosed, 0};
    // These three errors only mean that nothing could be read now, so the loop goes back to
    // waiting.
    if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)
        return {true, TTcpEnd::Failed, errno};
    return {};
}

void StopTaken(std::mutex& mutex, std::vector<std::shared_ptr<TTcpConnection>>& list) {
    std::vector<std::shared_ptr<TTcpConnection>> taken;
    {
        // The list is emptied under the lock but stopped outside it: Stop joins a reader that may
        // itself need this mutex to finish.
        std::lock_guard guard(mutex);
        taken.swap(list);
    }
    for (const auto& connection : taken)
        connection->Stop();
}
