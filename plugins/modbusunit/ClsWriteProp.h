// The write thread of a unit: one worker that sends the unit's row reads, direct reads, parameter
// writes and queued tag writes one at a time, each under the port lock and after the unit's frame
// time since the port's last transmission. Every outcome reaches its caller on the main thread.
// Writes that go first (stop commands) are queued ahead of every other, in their own order, and
// take the port before the other requests of the unit's engine; a write still waiting for its
// frame time gives its turn up to them, so that only the frame on the wire is ahead of them. The
// commands queued before a stop (coil writes, writes of the stop's register) are not sent after
// it: they are dropped and their callers told they failed.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ClsMbmCommProc.h"
#include "QVIOList.h"

class TDeviceUnit;
class TMBParamList;
class TParamValue;
struct TUnitWriteContext;

class TWriteProp {
public:
    static constexpr int DefaultTimeoutMs = 2000;
    // Wait modes: 1 without limit (bounded by the engine's own time-out), 2 up to the time-out,
    // 3 the time-out then drop, other: drop at once. A broadcast (kinds 3 and 4) awaits no answer:
    // in mode 3 it holds the queue for its time-out, at most 80 ms, or until a write that goes first.
    enum : int { wmNone = 0, wmForever = 1, wmTimeout = 2, wmTimeoutDrop = 3 };

    struct TMbCommData;
    // (tag, 1 ok / 0 failed, the job or null, empty value, caller's result closure).
    using TFullResult =
        TClosure<void(TIOList* tag, int ok, TMbCommData* item, const QVariant& value, TMBWriteResult result)>;

    // One queued tag write or block read.
    struct TMbCommData {
        TIOList* Tag = nullptr;
        int Slave = 0;
        int Address = 0;
        int Type = 0; // 1 coil, 2 register; 11 to 14 a read of type - 10
        int Length = 0;
        uint16_t Value = 0;
        bool Block = false;
        std::vector<uint8_t> Data;
        TMBWriteResult Result;
        TFullResult FullResult;
        int WaitMode = wmForever;
        int UserValue = 0;
        int TimeoutMs = DefaultTimeoutMs;
    };

    // A parameter value coded for writing; Ok false with the reason when it is refused.
    struct TParamWrite {
        bool Ok = false;
        std::string Error;
        bool Block = false;
        uint16_t Value = 0;
        std::vector<uint8_t> Bytes;
        int64_t Number = 0; // the whole number a block of a 32-bit row carries
    };

    TWriteProp(TDeviceUnit* owner, TUnitWriteContext* context);
    ~TWriteProp();
    TWriteProp(const TWriteProp&) = delete;
    TWriteProp& operator=(const TWriteProp&) = delete;

    void SetDeviceName(const std::string& name) { FDeviceName = name; }
    void SetFrameTime(const uint32_t* frameTime) { FFrameTime = frameTime; }
    void SetRetryCounter(int32_t* counter) { FRetryCounter = counter; }
    std::atomic<uint8_t> DAQRun{0};

    // Reads one parameter (its read function, its start address, Size registers) and then calls
    // next on the main thread.
    void ReadItem(const TMBParamList& p, TCommResultEvent answer, TCommResultEvent failure, TCommNextEvent next);
    void ReadDirect(int function, int address, int quantity, TCommResultEvent answer, TCommResultEvent failure,
                    TCommNextEvent next = {});
    // Writes one parameter from its row text (or choice); the value is checked before it is queued.
    // False (nothing queued, failure not called) when it is refused.
    bool WriteParam(int paramIndex, const std::string& text, int choice, bool noRangeCheck,
                    TCommResultEvent success, TCommResultEvent failure, std::string* error = nullptr);
    // Queued tag writes; false when nothing was queued (a duplicate single write). first: the
    // write goes ahead of every queued one that does not.
    bool SetWriteOut(TIOList* tag, int slave, int timeoutMs, int userValue, TFullResult full, int waitMode,
                     TMBWriteResult result, uint16_t value, int type, int address, bool first = false);
    // secret: the bytes (an access code) are masked wherever the master dumps the frames.
    bool SetWriteOutMulti(TIOList* tag, int slave, int timeoutMs, int userValue, TFullResult full,
                          int waitMode, TMBWriteResult result, const uint8_t* data, int length, int type,
                          int address, bool secret = false, bool first = false);
    void ClearQueue();
    void ClearQueueAndWake();
    int QueueCount();
    // Unbinds every closure on object from the requests still queued, the one on the wire and the
    // outcomes not yet delivered, so that none of them calls into object any more; the requests
    // themselves stay. Main thread.
    void Detach(const void* object);

    static TParamWrite CodeParamWrite(const TMBParamList& p, const TParamValue& v, const std::string& text,
                                      int choice, bool noRangeCheck);

private:
    struct TJob;
    static std::shared_ptr<TJob> NewJob(int kind, int slave, int type, int address);
    int Slave() const;
    void Post(std::shared_ptr<TJob> job);
    // FMutex held; the commands a stop cancels, for Drop once FMutex is free.
    std::vector<std::shared_ptr<TJob>> Enqueue(std::shared_ptr<TJob> job);
    static bool CancelledBy(const TJob& stop, const TJob& queued);
    void Drop(const std::vector<std::shared_ptr<TJob>>& jobs);
    void UpdatePriority(); // FMutex held
    void ThreadCommExecute();
    void RunJob(const std::shared_ptr<TJob>& job, TMbmCommProc* comm);
    bool Send(TJob& job);
    void OnAnswer(int32_t length, const uint8_t* data, int32_t sequence);
    void OnFailure(int32_t length, const uint8_t* data, int32_t sequence);
    // The rest of the frame time; false when a write that goes first took the job's turn (the job
    // is queued again).
    bool FrameWait(const std::shared_ptr<TJob>& job);
    // counted: a failure counts as a retry of the line.
    void Finish(const std::shared_ptr<TJob>& job, bool ok, std::vector<uint8_t> data, uint8_t code,
                bool counted = true);

    TDeviceUnit* FOwner;
    TUnitWriteContext* FContext;
    std::string FDeviceName;
    const uint32_t* FFrameTime = nullptr;
    int32_t* FRetryCounter = nullptr;

    std::mutex FMutex;
    std::condition_variable FWake;
    std::deque<std::shared_ptr<TJob>> FJobs;
    std::shared_ptr<TJob> FInFlight;                // taken by the worker, not yet finished
    std::vector<std::shared_ptr<TJob>> FDelivering; // finished, outcome not yet delivered
    uint32_t FCurrentSeq = 0; // the direct request that waits
    uint32_t FSlotSeq = 0;    // the answer handed over for it
    uint32_t FLastSeq = 0;    // the last request that is over
    std::vector<uint8_t> FSlotData;
    bool FFailed = false;
    uint8_t FFailCode = 0;
    bool FAnswered = false;
    bool FStop = false;
    std::atomic<bool> FFirstAnnounced{false}; // the queue's head goes first and is announced
    TMbmCommProc* FAnnouncedOn = nullptr;
    std::shared_ptr<int> FAlive;
    std::thread FWorker;
};
