// The transmit engine of the scripted serial devices: one per plug-in object, below one port plug-in.
// It owns the communication thread, which runs the cycle handler while acquisition runs, the list of
// write requests queued for the next cycle, and the routine that puts one request on the wire: the
// unit's interval gate, the frame-time gap on the port's transmit stopwatch, the request's pre-send
// step, the bytes through the port, and, when a reply is awaited, the wait for it.
//
// Threads. The communication thread (the cycle and the queued writes), the port's reader thread (the
// read handler) and the callers' threads (writes while stopped, direct sends) meet in one hand-over
// lock that guards the run state, the write list, the exchange in flight and the receivers. A request
// lives in a shared record until neither the sender nor the read handler uses it, so a reply that
// races the time-out never touches a freed record, and its outcome is decided once under the lock:
// either the reply or the time-out reaches the completion. One exchange is on the wire at a time.
//
// The read handler reaches the port as a closure whose object is a key, not this object: a late call
// of the port after the engine is gone finds no engine. The engine's handler leaves the port at a
// time-out, at stop, at disconnect and at destruction.
#pragma once
#include <QVariant>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ClsTimeCounter.h"
#include "QVScriptValue.h"
#include "_HPinDevice.h"

class TUnitStopwatch;
struct TScriptReadGate;

// The request's steps: before the bytes leave (its tag index), a received byte or CAN record
// (unit handle, data; 0 or more: the reply is complete), the reply's value once it is complete.
using TTxPreSend = std::function<void(int ioIndex)>;
using TTxReceive = std::function<int(int unit, const QVScriptValue& data)>;
using TTxResultValue = std::function<QVScriptValue()>;
// The outcome: (1, 0, reply value) after a reply, (0, 0, 0) after the time-out, (0, TxDropped, 0)
// when an urgent request of its unit overtook it in the write list and it was not sent.
constexpr int TxDropped = 1;
using TTxCompletion = std::function<void(int status, int detail, const QVariant& value)>;

// One transmit request.
struct TScriptTxInfo {
    int Unit = 0;                // the unit's handle
    const void* Owner = nullptr; // the device that made it; its requests go with it
    std::string Name;            // shown in traces
    int IoIndex = -1;            // tag or property index; -1 for none
    std::vector<uint8_t> Bytes;
    TTxPreSend PreSend;
    TTxReceive Receive;
    TTxResultValue ResultValue;
    int FrameTime = 0; // ms since the port's last traffic
    int Timeout = 0;   // ms of the reply wait; 0 or less: no reply awaited
    int Interval = -1; // ms since the unit's last completed exchange; 0 or less: no gate
    TTxCompletion Completion;
    bool Urgent = false; // queued ahead of every ordinary write (behind earlier urgent ones)
    bool Motion = false; // a motion text: dropped when an urgent request of its unit overtakes it
};
using TScriptTx = std::shared_ptr<TScriptTxInfo>;
// How a raw text is queued: behind the others, as a motion text, or ahead of them (a stop).
enum class TRawTxKind { Ordinary, Motion, Urgent };

// A device that takes the continuous stream: its receive step and the units with continuous tags.
struct TScriptStreamReceiver {
    const void* Owner = nullptr;
    TTxReceive Receive;
    std::vector<int> Units;    // handles; the first one stands for the device
    bool ResultTraces = false; // it has tags read continuously with a result call
};

class TScriptComm {
public:
    // The run states.
    enum TRunState : int { rsRunning = 0, rsStopped = 1, rsArmed = 2 };

    TScriptComm();
    virtual ~TScriptComm();
    TScriptComm(const TScriptComm&) = delete;
    TScriptComm& operator=(const TScriptComm&) = delete;

    // The port plug-in object the bytes go through; asks it for its transmit stopwatch (code 39).
    void SetParent(TPinzQV* parent);
    TPinzQV* Parent() const { return FParent; }
    void SetHostBlock(void* block) { FHostBlock = block; }

    // Connect or disconnect: stopped, the queued writes dropped, the read handler off the port.
    void SetConnect(bool connected);
    bool Connected() const { return FConnected; }
    // Stop (run false), arm (type 2), start what was armed (type 3) or start (other types).
    void SetDAQRun(bool run, int type);
    int RunState() const { return FRunState.load(); }

    // A request of a script: with write flag 1 while running it waits in the write list for the
    // next cycle (a second one for the same unit and index is dropped); otherwise it leaves at once
    // on the caller's thread, which waits for its reply or time-out. An urgent request (Urgent set)
    // waits ahead of every ordinary write, so it is the next frame once the exchange on the wire ends;
    // the queued motion requests (Motion set) of its unit are dropped and their completions told so.
    void addSendData(TScriptTxInfo request, int writeFlag);
    // Puts one request on the wire: 1 when sent, 0 when the interval gate held it back. fallback
    // hears (-1, 0, 0) after a time-out when the request has no completion of its own.
    int SendData(const TScriptTx& request, const std::string& name, const std::string& detail, int interval,
                 const TTxCompletion& fallback = {});
    // Drops the queued request of that unit and index.
    void delSendData(int unit, int ioIndex);
    // Drops everything a device left behind: its queued requests, its exchange's receiver, its
    // stream; returns once no read handler call runs any more.
    void DropOwner(const void* owner);
    // Returns once the read handler call running now (if any) has ended.
    void WaitReceivers();

    // Given a request, the interval stopwatch of its unit, or null.
    using TUnitCounterLookup = std::function<TUnitStopwatch*(const TScriptTxInfo& request)>;
    void SetUnitCounterLookup(TUnitCounterLookup lookup);
    // Run once per cycle on the communication thread; answers the ms until the next cycle is due
    // (below 0: none is, the thread sleeps until a write is queued or a run starts).
    using TCycleHandler = std::function<double()>;
    void SetCycleHandler(TCycleHandler handler);

    // What the engine has done: frames put on the wire, requests waiting in the write list.
    uint64_t Transmissions() const { return FTransmissions.load(); }
    int QueuedWrites() const;
    bool WorkerRunning() const { return FWorkerRunning.load(); }

    // The read handler the engine registers with the port (code 0 bytes, code 20 CAN records).
    virtual void OnReadEvent(void* sender, int code, int length, const void* data) = 0;

protected:
    // Ends the thread and takes the handler off the port; the derived class calls it first in its
    // destructor, so neither runs its code while it is destroyed. Runs once.
    void Shutdown();

    // The receive side's view of the exchange, read once per notification.
    struct TRxView {
        TScriptTx Current;  // the request whose reply is awaited, or null
        TScriptTx Receiver; // the request whose receive step takes the bytes, or null
        std::vector<TScriptStreamReceiver> Streams;
        int SendingUnit = 0;
    };
    TRxView RxView();
    // Claims the reply of the exchange in flight for current: true when current is still that
    // exchange and its time-out has not been decided; its completion may then hear the reply.
    bool ClaimReply(const TScriptTx& current);
    // A reply completed: the unit's interval stopwatch restarts and the waiting sender wakes.
    void CompleteReply(const TScriptTx& current, int unit);
    void RestartUnitWatch(int unit, const void* owner);
    void RestartPortWatch();
    // Milliseconds since the port's last traffic; 0 while another sender holds the port.
    double PortElapsed();

    // The first queued write, taken off the list; null when none waits.
    TScriptTx TakeWrite();
    // The continuous stream: receivers replace the former ones; the handler joins the port.
    void SetStreams(std::vector<TScriptStreamReceiver> receivers);
    void ClearCurrent();
    int SendingUnit() const { return FSendingUnit.load(); }
    void SetSendingUnit(int unit) { FSendingUnit.store(unit); }
    void AddReadHandler();
    void RemoveReadHandler();
    // Stopping: the run state left 0.
    bool Stopping() const { return FRunState.load() != rsRunning; }

    void* FHostBlock = nullptr;

private:
    void ThreadBody();
    void WaitGap(int frameTime);
    bool WaitReply(const TScriptTx& request, int timeoutMs);
    // The exchange in flight was ended by a disconnect.
    bool Aborted() const;
    // After the wait: false when the reply had come (or the engine stops), else the time-out is
    // reported to the request's completion (or fallback).
    bool TimedOut(const TScriptTx& request, const std::string& name, const std::string& detail,
                  const TTxCompletion& fallback);
    void Transmit(const TScriptTxInfo& request);
    void Wake();

    TPinzQV* FParent = nullptr;
    bool FConnected = false;
    std::atomic<int> FRunState{rsStopped};
    std::atomic<int> FSendingUnit{0};
    std::atomic<uint64_t> FTransmissions{0};
    std::atomic<bool> FWorkerRunning{false};

    // The port's transmit stopwatch, read and restarted under the port's lock; or one of our own
    // when the port gives none.
    TTimeCounter* FPortWatch = nullptr;
    TTimeCounter FOwnWatch;
    std::mutex FOwnWatchLock;

    TUnitCounterLookup FUnitCounterLookup;
    TCycleHandler FCycleHandler;

    // The hand-over lock and what it guards.
    mutable std::mutex FLock;
    std::condition_variable FCycleCv;
    std::condition_variable FReplyCv;
    std::condition_variable FGapCv;
    std::deque<TScriptTx> FWriteList;
    TScriptTx FCurrent;
    TScriptTx FReceiver;
    bool FReplied = false;   // a reply of the exchange in flight was claimed
    bool FSignalled = false; // the reply is complete: the sender may go on
    bool FAborted = false;   // a disconnect ended the exchange in flight
    bool FWakeCycle = false;
    bool FStop = false;
    std::chrono::steady_clock::time_point FNextCycle = std::chrono::steady_clock::time_point::max();
    std::vector<TScriptStreamReceiver> FStreams;

    std::mutex FExchange; // one exchange on the wire at a time
    std::shared_ptr<TScriptReadGate> FGate;
    std::thread FWorker;
    bool FShutDown = false;
};
