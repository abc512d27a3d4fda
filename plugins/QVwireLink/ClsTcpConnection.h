// One TCP connection with its own reader thread: the thread waits on the socket and a stop signal
// and hands every block it reads to the data handler as it was read (at most ReadBlockSize bytes, so
// a flooding peer costs no more memory than one block). A requester may take the reader's turn for
// one reply wait (QVReadTurn.h): it then reads the socket and calls the data handler on its own
// thread while the reader stands aside.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "ClsTcpSocket.h"
#include "QVDirectRead.h"

class TReadTurn;

// How a reader ended by itself (Stop ends it without a report).
enum class TTcpEnd {
    PeerClosed, // the peer closed its side
    Failed,     // a socket error, for example a reset
    Dropped,    // the idle handler asked to end the connection
};

class TTcpConnection {
public:
    static constexpr int ReadBlockSize = 65536;

    using DataHandler = std::function<void(const std::uint8_t* data, int length)>;
    // Called when no byte arrived for idleMs; false ends the connection (TTcpEnd::Dropped).
    using IdleHandler = std::function<bool()>;
    // Called on the reader thread as its last act; error is the errno value for TTcpEnd::Failed.
    using EndHandler = std::function<void(TTcpEnd end, int error)>;

    TTcpConnection(TSocketFd socket, TPeerName peer);
    ~TTcpConnection();
    TTcpConnection(const TTcpConnection&) = delete;
    TTcpConnection& operator=(const TTcpConnection&) = delete;

    // Starts the reader thread; idleMs < 0 never calls the idle handler. False when the connection has
    // been stopped already or the thread cannot start.
    bool Start(DataHandler onData, IdleHandler onIdle, EndHandler onEnd, int idleMs);
    // Ends the reader without a report and joins it; on the reader thread itself it only asks the
    // thread to end (the owner joins it later, from another thread).
    void Stop();
    // Asks the reader to end without a report and returns at once; Stop joins it later.
    void RequestStop();
    bool Stopping() const { return stopping; }
    // Shuts the socket down both ways: the peer sees the end, the reader reports it.
    void Shutdown();

    // Writes the whole block within timeoutMs; 0 or the errno value. Writers take turns, so blocks of
    // two writers never mix.
    int Write(const void* data, int length, int timeoutMs);

    // A requester's turn at the socket, only once the reader has started; ReadTurn delivers to the
    // data handler. See TDirectRead for what they return.
    bool TakeTurn();
    TDirectRead::TWait ReadTurn(TDirectRead::TClock::time_point deadline);
    void GiveTurn();
    void WakeTurn();

    const TPeerName& Peer() const { return peer; }
    bool OnReaderThread() const { return std::this_thread::get_id() == readerId; }

private:
    struct TEnd {
        bool Ended = false;
        TTcpEnd End = TTcpEnd::PeerClosed;
        int Error = 0;
    };

    void ReadLoop(IdleHandler onIdle, EndHandler onEnd, int idleMs);
    TEnd ReadOnce(std::vector<std::uint8_t>& block, int failure);

    TSocketFd socket;
    TPeerName peer;
    std::unique_ptr<TReadTurn> turn;
    DataHandler onData;               // set by Start, before the reader runs
    std::atomic<bool> started{false}; // onData is set
    std::mutex writeMutex;
    std::mutex threadMutex; // guards the thread object and stopped
    std::thread reader;
    std::atomic<std::thread::id> readerId;
    bool stopped = false;
    std::atomic<bool> stopping{false};
};

// Takes every connection out of list under mutex, then stops and joins each.
void StopTaken(std::mutex& mutex, std::vector<std::shared_ptr<TTcpConnection>>& list);
