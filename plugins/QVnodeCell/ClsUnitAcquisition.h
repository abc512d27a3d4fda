// The acquisition of one Modbus unit: reads the unit on a worker thread of its own, turns the
// answers into value records, publishes them in one data map per I/O, checks the unit's connection
// and retries, recovers a unit given up, and keeps the unit's value log. No widgets: the plug-in's
// ClsInterface only hands it the host's calls and the device plug-in's commands.
//
// Threads: the worker runs the read steps, the failure handlers and the result handlers of the
// samples it reads (it decodes and stores them itself); the main thread runs the result handlers
// of the connection checks and of blocks the device script decodes, the commands, run and stop
// and the retry chain. They meet through the events and the atomic words below. Each request
// carries a number; an answer that arrives for a request the worker has already given up is
// dropped.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ClsIOAct.h"
#include "ClsReadPlan.h"
#include "ClsSampleRecord.h"
#include "ClsTimeCounter.h"
#include "ClsUnitEvent.h"
#include "ClsUnitLink.h"
#include "ClsUnitScript.h"
#include "_HPinDevice.h"

class QObject;
class TClsDaqMM;
class TSharedMem;

// FDAQRuned values.
enum TUnitRunState : int32_t { urRunning = 0, urStopped = 1, urPaused = 2 };

class TUnitAcquisition {
public:
    // Starts the worker thread.
    TUnitAcquisition();
    // Ends the worker thread and closes the maps.
    ~TUnitAcquisition();
    TUnitAcquisition(const TUnitAcquisition&) = delete;
    TUnitAcquisition& operator=(const TUnitAcquisition&) = delete;

    // The unit to read.
    void SetUnitLink(std::unique_ptr<TUnitLink> link);
    TUnitLink* Link() const { return FLink.get(); }

    void Connect();
    void Disconnect();
    bool DAQRun(TDaqRunType type);
    int DAQStop(TDaqRunType type);

    // What the device plug-in's commands ask.
    // The retry count and the stopped flag, read by the device plug-in through these pointers.
    int32_t* RetryWord() { return &RetryNum; }
    uint8_t* StoppedWord() { return &FStopped; }
    // A value-log command.
    void LogCommand(const TLogCommandRecord& record);
    // A connection check asked for (true) or called off.
    void SetCheck(bool armed);
    void Halt();
    // Word was written to the register of the I/O whose own record is source: its map gets the
    // record a read would give; the text the tag shows now, none when no I/O has that record.
    std::optional<std::string> Written(const void* source, uint16_t word);

    int RunState() const { return FDAQRuned.load(); }
    bool StoppedFlag() const { return std::atomic_ref<uint8_t>(const_cast<uint8_t&>(FStopped)).load() != 0; }
    int RetryCount() const { return std::atomic_ref<int32_t>(const_cast<int32_t&>(RetryNum)).load(); }
    int MapCount() const;
    // Answers that came for a request already given up, and were dropped.
    int DroppedAnswers() const { return FDropped.load(); }
    // Samples written into the data maps since construction.
    int64_t SampleCount() const { return FSamples.load(); }
    TClsIOAct& IOAct() { return FIOAct; }
    // The worker is inside a step (a stop does not wait for the step to end).
    bool Busy() const { return FInStep.load(); }
    // The steady clock in milliseconds.
    static int64_t TickMs();

private:
    enum class TStep : int { None, SingleIO, Block, UserGroups, ScriptGroups, Check };
    enum class TAnswerKind { SingleIO, Block, UserGroup, ScriptGroup, Check };

    // Worker thread.
    void ThreadDAQCommExecute();
    void RunStep();
    void GetReadIOData();
    void GetReadIOsData();
    void GetReadUserGroupIoData();
    void GetReadIOsDataGroup();
    // The script's part of a group answer, on the worker thread; the values are stored on the
    // main thread.
    void DecodeGroupAnswer(const TIODataInfoLua& request, const std::vector<TIOSourceInfo>& sources);
    void GetConnectCheckData();
    // A unit given up while its acquisition runs: its device is checked again now and then, quietly,
    // until it answers. Due when the last check or the give-up is RecoveryProbeMs ago.
    bool RecoveryWanted() const;
    // Whether a check parameter identifies the unit: the model's two check rows are there also
    // when the file has none, with no read function.
    bool Identifies() const;
    int RecoveryWaitMs() const;
    void RecoveryProbe();
    // The unit was given up (or a check gave it up): the next recovery check is a while away.
    void MarkGivenUp();
    // I/Os given up in the last cycles are read again.
    void ReviveGivenUpIOs();
    // The common request sequence; false when the step is to end (stopped or paused).
    bool Request(TAnswerKind kind, int function, int address, int quantity);
    TUnitLink::TAnswerThread AnswerThread(TAnswerKind kind) const;
    void Pace();
    // Pace, then the port lock is given up and taken again while a write that goes first waits.
    template <class TLock> void PaceYielding(TLock& lock);
    void IntervalWait();
    // Waits without blocking the thread's end; false when the thread is to end.
    bool Sleep(int ms);

    // Answers and failures (worker thread; answers of checks and script blocks on the main thread)
    // of the request numbered seq.
    void OnAnswer(uint64_t seq, TAnswerKind kind, int count, const uint8_t* data);
    void OnFailure(uint64_t seq, TAnswerKind kind, int value, int code);
    void OnCommReadResult(int count, const uint8_t* data);
    void OnCommReadResultIOs(int count, const uint8_t* data);
    void OnUserGroupResult(int count, const uint8_t* data);
    void OnReadIODataGroupResult(int count, const uint8_t* data);
    void OnCommReadResultCheckConnect(int count, const uint8_t* data);
    void OnCommReadFailResult(TAnswerKind kind, int value, int code);
    void OnCommReadFailResultCheckConnect(int value);
    void OnRetryTimer();
    void RetryCheck(int newState);
    // Runs the function on the main thread later, unless this object is gone by then.
    void Post(std::function<void()> function);

    // Decoding and storing (worker thread; main thread for a block the script decodes).
    // Register bytes of one I/O (a discrete input among them: a run of bits in the registers' order).
    int SetReadIODataGroupResult(int index, int count, const uint8_t* data);
    int DecodeBitRun(int index, int count, const uint8_t* data);
    // A user group of coils or discrete inputs: one bit per member, by its address.
    void DecodeBitGroup(const TUserGroupIO& group, int count, const uint8_t* data);
    // Bit k of the answer of a read of `quantity` coils or discrete inputs as the I/O's sample;
    // false when the answer does not hold it.
    bool StorePackedBit(int index, int k, int quantity, int count, const uint8_t* data);
    // Where the I/O's coil or discrete input lies in an answer read from address start: its
    // address's distance, and for a bit of a bit group its bit number on top (bit n of a group at
    // address a is the coil a + n).
    static int PackedBitOf(const TAcqIO& io, int32_t address, int32_t start);
    // One bit as the I/O's sample, through its read expression.
    void StoreBit(int index, int bit);
    int DecodeWordBits(int index, int count, const uint8_t* data);
    void StoreSample(TAcqIO& io, int index, TDAQData& record, bool log = true);
    // Each I/O of a block at its own distance from the block's start.
    void DecodeBlock(int count, const uint8_t* data);
    // A block answer decoded by the device script.
    void GetLuaDataIO(int count, const uint8_t* data);
    // A script group's answer of a read with the given function and quantity.
    void StoreGroup(const std::vector<uint8_t>& bytes, const std::vector<TDAQDataLua>& values,
                    const std::vector<TIOSourceInfo>& sources, int function, int quantity);
    void StoreScriptValue(int index, const TDAQDataLua& value);
    void saveDAQMM(TAcqIO& io, TDAQData& record);
    // The read expression of the I/O on a decoded record; its decimals become the I/O's (a floating
    // point sample keeps the I/O's decimals).
    void ApplyReadExpression(TAcqIO& io, TDAQData& record, bool floatSample);
    // The record a read of the register would give after word was written to it: decoded by the
    // parameter's type and byte order, through its value actions and read expression. False for a
    // parameter the word holds only a part of.
    bool RecordOfWrittenWord(const TAcqIO& source, uint16_t word, TDAQData& record);
    // A record as the tag shows it: the value with its decimals, or its text.
    static std::string ShownText(const TDAQData& record);
    // A given-up request of an I/O: a record without a sample in its log and its map.
    void StoreFailure(int index);
    // The same for every I/O the unit reads.
    void MarkNoSample();

    // Run and stop.
    bool setDaqRun();
    bool addRunIO(TAcqIO& io);
    void ClearMemoryMap();
    void DestroyDAQThread();
    void RepaintCleared();
    std::string Head() const; // "port, address" of the trace lines
    void LogDescribe(int index, TLogChannel& channel);

    std::unique_ptr<TUnitLink> FLink;
    TClsIOAct FIOAct;
    TExpressionCache FExpressions; // the I/Os' read expressions, compiled once
    TUnitScript FScript;
    std::atomic<int> FGroupCount{0};
    std::string FDeviceText;

    int32_t RetryNum = 0; // read by the device plug-in through code 10's pointer
    uint8_t FStopped = 1; // read by the device plug-in through code 74's pointer
    std::atomic<int> FDAQRuned{urStopped};
    std::atomic<bool> FRetry{false};
    std::atomic<bool> FCheckArmed{false};
    std::atomic<bool> FProbing{false};      // the check running is a recovery check
    std::atomic<bool> FProbeRefused{false}; // a recovery check's answer did not identify the unit
    std::atomic<bool> FPausedByRun{false};  // paused by run type 2: the pauser resumes it
    std::atomic<int64_t> FProbeAt{0};       // tick of the give-up or the last recovery check's end
    std::atomic<int> FFrameOverride{0};
    std::atomic<int> FFailures{0};
    std::atomic<int> FStep{static_cast<int>(TStep::None)};
    std::atomic<int> FConnected{0};
    std::atomic<int> FDropped{0};
    std::atomic<int64_t> FSamples{0};
    std::atomic<int> FCurrentIndex{0};
    std::atomic<int> FCheckIndex{0};

    TUnitEvent FRunEvent, FAnswerEvent, FWakeEvent;
    std::mutex FSleepLock;
    std::condition_variable FSleepCond;
    std::atomic<bool> FTerminate{false};
    std::atomic<bool> FInStep{false};
    std::thread FThread;

    // The request in flight: its number, 0 when none is awaited.
    std::mutex FAnswerLock;
    uint64_t FSeq = 0;
    uint64_t FPendingSeq = 0;
    // The answer of a group request, taken by the worker for the script.
    std::vector<uint8_t> FGroupAnswer;
    bool FGroupAnswered = false;

    TTimeCounter FCycleWatch;
    TTimeCounter FRequestWatch;

    mutable std::mutex FMapLock; // the map lists and the I/Os' writer pointers
    int FRenamedMaps = 0; // maps of this run made under a GUID of their own (main thread)
    int FOtherWriter = 0; // the process that writes the maps of their project GUIDs
    std::vector<std::unique_ptr<TSharedMem>> FMaps;
    std::vector<std::unique_ptr<TClsDaqMM>> FWriters;
    // The requests of the block and user-group steps, made at run; the worker and the answers
    // each use the set that was current when they began.
    struct TRequestPlan {
        TBlockPlan Block;
        std::vector<TUserGroupIO> UserGroups;
    };
    std::shared_ptr<const TRequestPlan> Plan() const;
    mutable std::mutex FPlanLock;
    std::shared_ptr<const TRequestPlan> FPlan = std::make_shared<TRequestPlan>();

    std::unique_ptr<QObject> FTimerContext; // main-thread context of the retry chain
    std::shared_ptr<TUnitAcquisition*> FAlive;
};
