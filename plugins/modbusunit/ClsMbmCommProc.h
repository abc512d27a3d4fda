// The one channel of a device plug-in object to the Modbus master above it: the port lock, one
// queued request carried out by a worker thread with up to three attempts, and direct requests
// carried out on the caller's thread. Answers are delivered on the main thread.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "QVClosure.h"

class TPinzQV;
class TTimeCounter;

// (length, data, sequence): a result carries the answer's data bytes (length > 0); a fail call
// carries length 1 and the master's error-code byte (direct requests) or length -1 and no data
// (a queued request given up). The third value is the request's sequence number (never 0); the
// data are the receiver's own copy, valid during the call.
using TCommResultEvent = TClosure<void(int32_t length, const uint8_t* data, int32_t sequence)>;
// Next step of a queued request; called with 0.
using TCommNextEvent = TClosure<void(int32_t reserved)>;

class TMbmCommProc {
public:
    static constexpr int BufferSize = 1024;
    static constexpr int MaxAttempts = 3;
    static constexpr int AnswerWaitMs = 1000;
    static constexpr int RetryRow = 7; // the master's "Retry" row

    // Function code, data byte count and quantity of a block write.
    struct TBlockCoding {
        int Function = 0;
        int DataCount = 0;
        int Quantity = 0;
    };

    TMbmCommProc();
    ~TMbmCommProc();
    TMbmCommProc(const TMbmCommProc&) = delete;
    TMbmCommProc& operator=(const TMbmCommProc&) = delete;

    // Binds the master; fetches the port's frame stopwatch (command 39) and the "Retry" text.
    void SetParent(TPinzQV* master);
    TPinzQV* GetParent() const { return FMaster; }
    // The value text of the master's "Retry" row; null without one.
    const char* GetRetryText() const { return FRetryText; }
    // Milliseconds on the port's frame stopwatch since its last restart; a large number without one.
    double ElapsedSinceTransmit();
    void RestartTimeCounter();

    int Connect();
    void Disconnect();
    bool IsConnected() const { return FConnected.load(); }
    bool DAQRun(int type);
    int DAQStop(int type);

    // The port lock (the port object's lock; the engine's own without a port). Re-entry by the
    // owner is a no-op; the owner's first SetUnLock releases. Never taken on the main thread.
    // While a write that goes first is announced, a caller waits until that write's thread has
    // taken the lock; first names the flag by which that thread knows itself.
    void SetLock(const std::atomic<bool>* first = nullptr);
    // A write that goes ahead of every other request waits for the port (on), or has it (off).
    void AnnouncePriority(bool on);
    bool PriorityWaiting() const { return FPriority.load() > 0; }
    void SetUnLock(bool force = false);
    bool IsCurrentThreadLocked() const;
    int LockCount() const { return FLockCount.load(); }

    // Queued requests (one held at a time; a new one replaces it). False when the master is not
    // connected or the item type is refused.
    bool SendData(int slave, int itemType, int address, int quantity, TCommNextEvent next);
    bool SendData2(int slave, int itemType, int address, uint16_t value, TCommNextEvent next, bool wait);
    // A queued block write, coded as SendData4.
    bool SendDataBlock(int slave, int itemType, int address, int length, const uint8_t* data,
                       TCommNextEvent next);

    // Direct requests, on the caller's thread, which holds the lock. True once the master had the
    // request; OnDirectResult reaches the main thread (a read with answerHere: the caller, before
    // this returns), OnDirectFail is called at once. A request that stays unanswered fails with
    // the master's time-out code.
    bool SendRead(int slave, int itemType, int address, int quantity, bool wait, bool answerHere = false);
    bool SendData3(int slave, int itemType, int address, uint16_t value, bool wait);
    // secret: the data (an access code) are masked wherever the master dumps the frames.
    bool SendData4(int slave, int itemType, int address, int length, const uint8_t* data, bool wait,
                   bool secret = false);
    // Sequence number of the last direct request of the calling thread.
    static uint32_t LastDirectSequence();

    // Function codes by item type; -1 when refused.
    static int ReadFunction(int itemType);
    static int SingleWriteFunction(int itemType);
    // The value a single write sends (a coil's 1 goes out as 0xFF00).
    static uint16_t SingleWriteValue(int itemType, uint16_t value);
    static TBlockCoding BlockCoding(int itemType, int length);

    // Queued requests: set before each request; copied with it.
    TCommResultEvent OnResult;
    TCommResultEvent OnFail;
    // Direct requests: set (under the lock) before each request; copied with it.
    TCommResultEvent OnDirectResult;
    TCommResultEvent OnDirectFail;
    // Set before a direct request whose caller waits for its answer without the main thread (the
    // write thread, which holds the port while a close on the main thread waits for it): the
    // answer reaches OnDirectResult on the thread that hears it, under the request's lock.
    // Cleared by the request.
    bool DirectAnswerAnyThread = false;
    // A receiver that goes before the engine: no closure bound to it is called any more by the
    // requests already made, whose answers may wait on the main thread, and the engine keeps no
    // reference to its requests. Called on the main thread, once the receiver's own requesting
    // threads have ended; the fields above are set anew before each request.
    void ForgetReceiver(const void* receiver);

private:
    struct TRequest;
    struct TAlive;

    bool Queue(std::shared_ptr<TRequest> request);
    // The request may call its closures from now on.
    void Track(const std::shared_ptr<TRequest>& request);
    bool Direct(std::shared_ptr<TRequest> request);
    std::shared_ptr<TRequest> NewRequest(int slave, int function, int address, int quantity, bool wait);
    void ThreadCommExecute();
    void SendHeld(const std::shared_ptr<TRequest>& request);
    void OnReadEvent(void* sender, int code, int length, const void* data);
    void OnDirectReadEvent(void* sender, int code, int length, const void* data);
    void OnRetry(const std::shared_ptr<TRequest>& request);
    void DeliverFail(const std::shared_ptr<TRequest>& request);
    // Wakes the thread that waits for the answer of the request on the wire.
    void WakeOnWire();
    void PostMain(std::function<void()> step);
    bool TransmitTo(const std::shared_ptr<TRequest>& request, bool queued);

    TPinzQV* FMaster = nullptr;
    TPinzQV* FPort = nullptr;
    TTimeCounter* FTimeCounter = nullptr; // the port's, not owned
    std::unique_ptr<TTimeCounter> FOwnCounter;
    std::mutex FCounterLock;
    const char* FRetryText = nullptr;
    std::atomic<bool> FConnected{false};
    std::recursive_mutex FOwnLock;
    std::atomic<int> FLockCount{0};
    std::atomic<int> FPriority{0}; // announced writes that go first
    std::mutex FPriorityGuard;
    std::condition_variable FPriorityChanged;
    std::atomic<std::thread::id> FOwner{};
    std::atomic<uint32_t> FSequence{0};

    std::mutex FMutex; // held request, the request on the wire, worker signals
    std::shared_ptr<TRequest> FHeld;
    std::shared_ptr<TRequest> FOnWire;
    // Every request made that still exists: held, on the wire, or awaited by a main-thread step.
    std::vector<std::weak_ptr<TRequest>> FRequests;
    std::condition_variable FSignal;
    bool FRequestSignal = false;
    bool FStop = false;
    std::shared_ptr<TAlive> FAlive;
    std::thread FWorker;
};
