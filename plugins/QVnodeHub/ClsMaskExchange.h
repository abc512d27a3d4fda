// The exchanges of the mask form with its unit: every read or write of the mask words or the user
// group goes access code -> block request(s) -> access-end code, through the unit's write thread,
// queued from a worker of its own. A write that fails still ends the access; a failed access-code
// write ends the exchange there. Closing (destruction) ends the worker first, detaches every
// request still queued and, when an exchange was cut short, still ends the access. The access code
// is never traced or shown: its write goes out marked secret, so the master masks it in its dumps.
// Main thread, except the worker.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class QObject;
class QTimer;
class QVariant;
class TDeviceUnit;

class TMaskExchange {
public:
    enum TStep {
        stAccess = 0,
        stAccessEnd = 1,
        stReadMask = 2,
        stWriteMask = 3,
        stReadUser = 4,
        stWriteUser = 5
    };
    enum TOutcome {
        ocReadFailed = 0,
        ocRead = 1,
        ocMaskWritten = 3,
        ocUserWritten = 5,
        ocMaskWriteFailed = 6,
        ocUserWriteFailed = 7
    };
    static constexpr int TimeoutMs = 2000;
    static constexpr int ErrorDelayMs = 100;

    // One block of a sequence: a register address and, for writes, its bytes.
    struct TBlock {
        int32_t Address = 0;
        int Count = 0;             // registers
        std::vector<uint8_t> Data; // writes only
    };
    // What the form hears; all on the main thread.
    struct THooks {
        // A block read answered (step 2 or 4): the block's index and its bytes.
        std::function<void(int step, int block, const uint8_t* data, int length)> Read;
        // The data blocks of a write were written (before the access end).
        std::function<void(int step)> Written;
        // The exchange rests: the outcome of its sequence, after the access end.
        std::function<void(int outcome)> Ended;
        // A notice of the plug-in's texts (77, 78, 79, 80, or 90 for a failed user-group write),
        // shown after 100 ms unless a message box is on screen.
        std::function<void(int text)> Notice;
    };

    // accessRegister < 0 or accessCode < 0: the device has no access control; accessEnd < 0: no
    // access end is written.
    TMaskExchange(TDeviceUnit* unit, int32_t accessRegister, int32_t accessCode, int32_t accessEnd,
                  QObject* timerOwner);
    ~TMaskExchange();
    TMaskExchange(const TMaskExchange&) = delete;
    TMaskExchange& operator=(const TMaskExchange&) = delete;

    // Starts a sequence: read (step 2 or 4) or write (3 or 5) of the blocks. One that comes while
    // another runs waits until that one has ended (the last one asked for wins).
    void Start(int step, std::vector<TBlock> blocks);
    bool Busy() const { return FBusy; }
    int Step() const { return FStep; }
    int Outcome() const { return FOutcome; }

    THooks Hooks;

private:
    struct TRequest {
        enum TKind { rqWrite, rqRead } Kind = rqWrite;
        int32_t Address = 0;
        int Count = 0;
        std::vector<uint8_t> Data;
        bool Secret = false; // the access code: masked in the master's dumps
    };
    void Begin(int step, std::vector<TBlock> blocks);
    void Next();
    void Queue(TRequest request);
    void ThreadCommExecute();
    void OnSetWriteResult(int length, int flag, const QVariant& bytes);
    void OnProcResultOk(int32_t length, const uint8_t* data, int32_t sequence);
    void OnProcResultFail(int32_t length, const uint8_t* data, int32_t sequence);
    void EndAccess();
    void Rest();
    void Fail(int text);

    TDeviceUnit* FUnit;
    int32_t FAccessRegister;
    int32_t FAccessCode;
    int32_t FAccessEnd;
    int FStep = stAccess;
    int FPending = stReadMask; // the sequence's data step
    int FOutcome = ocRead;
    int FBlock = 0;
    std::vector<TBlock> FBlocks;
    bool FBusy = false;
    std::optional<std::pair<int, std::vector<TBlock>>> FWaiting;
    QTimer* TimerError = nullptr;
    int FErrorText = 0;

    std::mutex FLock;
    std::condition_variable FWake;
    std::optional<TRequest> FRequest;
    bool FTerminate = false;
    std::thread FWorker;
};
