// The receive side of one descriptor, shared by its reader thread and the threads that wait for
// replies. A requester may take the turn for one reply wait: it then reads the descriptor itself
// and hands each block to the port's handler on its own thread, while the reader thread's wait no
// longer watches the descriptor, so a reply wakes only the requester. Once no turn was held for
// RewatchMs the reader thread watches the descriptor again and finds whatever came meanwhile; a
// requester that polls faster finds it standing aside still, which costs neither side a call. Either way a
// block is read by one thread and handed on before the next one is read, so nothing is lost,
// doubled or reordered at a hand-over.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "QVDirectRead.h"

class TReadTurn {
public:
    using TDeliver = std::function<void(const uint8_t* data, int length)>;

    // fd stays the caller's, must be non-blocking and must stay open for the turn's life.
    // blockSize: the most a requester reads at once. Throws std::system_error.
    TReadTurn(int fd, size_t blockSize);
    ~TReadTurn();
    TReadTurn(const TReadTurn&) = delete;
    TReadTurn& operator=(const TReadTurn&) = delete;

    // ---- the reader thread
    enum class TReady {
        Events,  // the descriptor has something (Events() says what), or a requester left a failure
        Idle,    // timeoutMs passed
        Stopped, // Stop was called
        Failed,  // the wait itself failed; errno says why
    };
    // Sleeps until one of those; timeoutMs -1 waits without limit.
    TReady Wait(int timeoutMs);
    // The epoll events of the descriptor that the last Wait returned with.
    uint32_t Events() const { return events_; }
    // Runs serve(failure) to read the descriptor once and hand on what came, while no requester
    // may take the turn; failure is the error a requester met reading since (its own read would
    // have met it), 0 when none. When a turn was taken since the last Wait began, first waits until
    // it is given back (or Stop) and returns false without serving: the reader waits again.
    template <typename Work> bool Serve(Work&& serve) {
        int failure = 0;
        if (!BeginServing(failure))
            return false;
        struct TEnd {
            TReadTurn& Turn;
            ~TEnd() { Turn.EndServing(); }
        } end{*this};
        serve(failure);
        return true;
    }

    // ---- any thread
    // Ends the reader's Wait and every turn's ReadUntil for good; no turn is taken after it.
    void Stop();
    bool Stopping() const { return stopping_; }
    // The holder's ReadUntil in progress, or its next one, returns Woken.
    void Wake();

    // The pause after a turn before the reader watches the descriptor again.
    static constexpr int RewatchMs = 50;

    // ---- a requesting thread
    // While the reader thread hands a block on, waits for it at most TakeWaitMs.
    static constexpr int TakeWaitMs = 20;
    bool Take();
    // Reads and delivers one block, or returns what else happened first. On Ended the caller
    // gives the turn back at once (the reader thread then reports the end).
    TDirectRead::TWait ReadUntil(TDirectRead::TClock::time_point deadline, const TDeliver& deliver);
    void Give();
    // Waits until no thread holds the turn (after Stop, before the descriptor is closed).
    void AwaitGiven();

private:
    bool BeginServing(int& failure);
    void EndServing();
    using TClock = std::chrono::steady_clock;
    bool Watch(uint32_t events);
    int WaitMs(TClock::time_point until);
    int HolderWait(struct epoll_event* ready, const struct timespec& left);
    void GiveLocked();
    TDirectRead::TWait EndTurn(int failure);

    const int fd_;
    int epoll_ = -1;             // the reader thread's set: fd_ (while no turn is held), stop_, kick_
    int holder_ = -1;            // the holder's set: fd_ and wake_
    int stop_ = -1;              // readable for good once stopped
    int kick_ = -1;              // wakes the reader to report a requester's failure
    int wake_ = -1;              // wakes the holder, also to see a stop
    std::vector<uint8_t> block_; // the holder's read buffer
    std::atomic<std::thread::id> reader_{};
    uint32_t events_ = 0;

    std::mutex mutex_;              // held_, serving_, failure_; never held while bytes are handed on
    std::condition_variable given_; // held_ or serving_ cleared, or stopped
    bool held_ = false;
    bool serving_ = false;         // the reader thread reads and hands on
    bool watched_ = true;          // the reader's set watches fd_ for input
    TClock::time_point givenAt_{}; // when the last turn was given back
    int failure_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<uint32_t> generation_{0}; // turns taken
    uint32_t seen_ = 0;                   // turns taken when the reader's last Wait began
};
