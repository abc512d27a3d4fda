/*
 * Carries requests from callers and from a worker thread to the port, one exchange at a time, and
 * matches what the port reports back with the request that waits for it. addSendData either queues
 * a record and wakes the worker, whose cycle handler can fetch it with TakeWrite, or hands it to
 * SendData on the caller's thread. SendData waits out the gap, transmits and sleeps until
 * CompleteReply, the time-out, a disconnect or the shutdown ends the wait. FLock guards the shared
 * state and is released before handlers, completions and port calls run, while FExchange is held
 * around the whole exchange.
 */
#include "ClsScriptComm.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>

#include "ClsUnitStopwatch.h"
#include "PinzCodes.h"
#include "SerialPlayConst.h"

// The port's handle on an engine: the key its closure carries, and the lock a notification holds
// while it runs in the engine.
struct TScriptReadGate {
    uint64_t Key = 0;
    std::mutex Call;
    // Read and cleared under Call; null once the engine has shut down.
    TScriptComm* Comm = nullptr;
};

namespace {

std::mutex& GateLock() {
    static std::mutex lock;
    return lock;
}
// Weak entries: the engine owns its gate, and the map alone does not keep one alive.
std::unordered_map<uint64_t, std::weak_ptr<TScriptReadGate>>& Gates() {
    static std::unordered_map<uint64_t, std::weak_ptr<TScriptReadGate>> gates;
    return gates;
}
// Starts at 1, so the closure's object, which carries the key, is not a null pointer.
std::atomic<uint64_t> NextGateKey{1};

// The read handler the port calls: finds the engine by its key; a closed gate takes nothing.
void GateRead(void* object, void* sender, int code, int length, const void* data) {
    // The pointer is only a number here and is never dereferenced, so a call that comes after the
    // engine's end does no harm by itself.
    const uint64_t key = reinterpret_cast<uintptr_t>(object);
    std::shared_ptr<TScriptReadGate> gate;
    {
        // Held for the lookup alone; a long notification of one engine does not block the others.
        // The shared pointer keeps the gate alive after this lock is released.
        std::lock_guard lock(GateLock());
        const auto found = Gates().find(key);
        if (found != Gates().end())
            gate = found->second.lock();
    }
    if (!gate)
        return;
    // Held through the whole notification, which is what Shutdown and WaitReceivers wait for.
    std::lock_guard call(gate->Call);
    if (!gate->Comm)
        return;
    // Exceptions end here and are traced, so none runs on into the port's thread.
    try {
        gate->Comm->OnReadEvent(sender, code, length, data);
    } catch (const std::exception& e) {
        SP_TRACE(2, "TScriptComm::OnReadEvent", "Script Comm Error! : %s", e.what());
    } catch (...) {
        SP_TRACE(2, "TScriptComm::OnReadEvent", "Script Comm Error! : %d, size=%d", code, length);
    }
}

// Adding and removing both build the closure here, so both carry the same function and key.
DoNotifyUpdate GateClosure(const TScriptReadGate& gate) {
    DoNotifyUpdate closure;
    closure.Function = &GateRead;
    closure.Object = reinterpret_cast<void*>(static_cast<uintptr_t>(gate.Key));
    return closure;
}

// Each byte as two upper-case hexadecimal digits and a blank.
std::string HexText(const std::vector<uint8_t>& bytes) {
    // The bytes 01 and AB give "01 AB " with a closing blank, three characters per byte; digits
    // has room for these and the terminator.
    std::string text;
    text.reserve(bytes.size() * 3);
    char digits[4];
    for (const uint8_t b : bytes) {
        std::snprintf(digits, sizeof digits, "%02X ", b);
        text += digits;
    }
    return text;
}

} // namespace

// The worker starts last, after the gate is filled in and listed. It finds no cycle handler until
// SetCycleHandler is called.
TScriptComm::TScriptComm() : FGate(std::make_shared<TScriptReadGate>()) {
    FGate->Key = NextGateKey.fetch_add(1);
    FGate->Comm = this;
    {
        std::lock_guard lock(GateLock());
        Gates()[FGate->Key] = FGate;
    }
    FWorker = std::thread([this] { ThreadBody(); });
}

TScriptComm::~TScriptComm() {
    Shutdown();
}

void TScriptComm::Shutdown() {
    if (FShutDown)
        return;
    FShutDown = true;
    SP_TRACE(0, "TScriptComm::destroyDAQThread", "DestroyDAQThread : %p, %p, %p, %p",
             static_cast<void*>(this), static_cast<void*>(&FGapCv), static_cast<void*>(&FReplyCv),
             static_cast<void*>(&FCycleCv));
    {
        // FStop changes under the lock, so a waiter cannot test its condition, miss the change and
        // then sleep through the notification. Queued records go without their completions being
        // called.
        std::lock_guard lock(FLock);
        FStop = true;
        FRunState = rsStopped;
        FCycleHandler = nullptr;
        FWriteList.clear();
        FStreams.clear();
    }
    FGapCv.notify_all();
    FReplyCv.notify_all();
    FCycleCv.notify_all();
    SP_TRACE(0, "TScriptComm::destroyDAQThread", "stop thread unit1");
    // Joined without FLock, which the worker needs to leave its loop. The read handler comes off
    // the port only afterwards, since a last exchange on the worker may still add it.
    if (FWorker.joinable())
        FWorker.join();
    SP_TRACE(0, "TScriptComm::destroyDAQThread", "stop thread unit2");
    RemoveReadHandler();
    {
        // Off the map first, then Comm cleared under Call: a new notification finds no gate, and
        // one that already holds the gate sees a null Comm.
        std::lock_guard lock(GateLock());
        Gates().erase(FGate->Key);
    }
    {
        std::lock_guard call(FGate->Call); // a notification running now ends first
        FGate->Comm = nullptr;
    }
    SP_TRACE(0, "TScriptComm::destroyDAQThread", "close thread unit");
}

void TScriptComm::ThreadBody() {
    FWorkerRunning = true;
    std::unique_lock lock(FLock);
    // A cycle is due when a wake was asked for or the deadline has passed, and only while running.
    // The time point max stands for no deadline and is kept out of the timed wait.
    const auto ready = [this] {
        return FStop ||
               (FRunState == rsRunning && (FWakeCycle || std::chrono::steady_clock::now() >= FNextCycle));
    };
    while (!FStop) {
        // Asleep until a run starts, a write is queued, the earliest unit is due or a stop comes.
        if (FRunState == rsRunning && !FWakeCycle &&
            FNextCycle != std::chrono::steady_clock::time_point::max())
            FCycleCv.wait_until(lock, FNextCycle, ready);
        else
            FCycleCv.wait(lock, [this] { return FStop || (FRunState == rsRunning && FWakeCycle); });
        if (FStop)
            break;
        // A stop does not notify the worker, so a timed wait can end after the run state has
        // changed; the loop then goes back to the untimed wait.
        if (!ready())
            continue;
        // Cleared before the handler runs, so a write queued during the cycle sets it again and
        // brings the next cycle at once.
        FWakeCycle = false;
        // Called from a copy with the lock released, so the handler may use the engine's own
        // locking methods. Replacing the handler does not end a call already running.
        const TCycleHandler handler = FCycleHandler;
        lock.unlock();
        double nextMs = -1;
        try {
            if (handler)
                nextMs = handler();
        } catch (const std::exception& e) {
            SP_TRACE(2, "TScriptComm::threadDAQCommExecute", "script daq cycle error : %s", e.what());
        }
        lock.lock();
        // Counted from the end of the cycle and rounded up to whole microseconds: 2.5 ms gives
        // 2500. A negative answer, or a handler that threw, leaves no deadline, and the next cycle
        // needs a wake.
        FNextCycle = nextMs < 0
                         ? std::chrono::steady_clock::time_point::max()
                         : std::chrono::steady_clock::now() +
                               std::chrono::microseconds(static_cast<int64_t>(std::ceil(nextMs * 1000)));
    }
    lock.unlock();
    SP_TRACE(0, "TScriptComm::threadDAQCommTerminate", "script daq thread terminate thread");
    SP_TRACE(0, "TScriptComm::threadDAQCommExecute", "script_device thread end : %d", 0);
    FWorkerRunning = false;
}

void TScriptComm::Wake() {
    {
        std::lock_guard lock(FLock);
        FWakeCycle = true;
    }
    FCycleCv.notify_all();
}

void TScriptComm::SetParent(TPinzQV* parent) {
    // Must precede the change of FParent, because the handler is taken off whichever port FParent
    // names.
    RemoveReadHandler();
    FParent = parent;
    // While this stays null, PortElapsed and RestartPortWatch use FOwnWatch instead.
    FPortWatch = nullptr;
    if (!parent)
        return;
    TPinDevice command(pcmTransmitStopwatch);
    PinzSendCommand(parent, command);
    FPortWatch = PinzReply<pcmTransmitStopwatch>(command);
}

void TScriptComm::SetConnect(bool connected) {
    FConnected = connected;
    {
        std::lock_guard lock(FLock);
        FRunState = rsStopped;
        FWriteList.clear();
        FStreams.clear();
        FReceiver.reset();
        // The line is gone: the exchange in flight ends now, its completion told as a miss.
        if (!connected && FCurrent)
            FAborted = true;
    }
    // The woken sender sees FAborted and goes through TimedOut, which gives its completion (0, 0,
    // 0) unless a reply was claimed first. After a connect the flag is not set and a waiter sleeps
    // on.
    FReplyCv.notify_all();
    RemoveReadHandler();
}

void TScriptComm::SetDAQRun(bool run, int type) {
    if (!run) {
        {
            // Unlike SetConnect, a stop keeps the write list and does not abort the exchange in
            // flight; its sender waits until its time-out.
            std::lock_guard lock(FLock);
            FRunState = rsStopped;
            FStreams.clear();
            FReceiver.reset();
        }
        RemoveReadHandler();
        if (FParent)
            FParent->DAQStop(static_cast<TDaqRunType>(type));
        return;
    }
    if (type == drPause) {
        FRunState = rsArmed;
        return;
    }
    if (type == drResume) {
        {
            std::lock_guard lock(FLock);
            // Only an armed engine resumes; in any other state the call changes nothing.
            if (FRunState != rsArmed)
                return;
            FRunState = rsRunning;
            FNextCycle = std::chrono::steady_clock::now();
        }
        Wake();
        return;
    }
    // The first frame of the run keeps its full frame time from this moment.
    RestartPortWatch();
    {
        std::lock_guard lock(FLock);
        FRunState = rsRunning;
        FNextCycle = std::chrono::steady_clock::now();
    }
    if (FParent)
        FParent->DAQRun(static_cast<TDaqRunType>(type));
    // Comes after the port has been started: a worker in the untimed wait needs FWakeCycle, and
    // the run state alone does not start a cycle.
    Wake();
}

void TScriptComm::SetUnitCounterLookup(TUnitCounterLookup lookup) {
    std::lock_guard lock(FLock);
    FUnitCounterLookup = std::move(lookup);
}

void TScriptComm::SetCycleHandler(TCycleHandler handler) {
    std::lock_guard lock(FLock);
    FCycleHandler = std::move(handler);
}

int TScriptComm::QueuedWrites() const {
    std::lock_guard lock(FLock);
    return static_cast<int>(FWriteList.size());
}

// ---- requests

void TScriptComm::addSendData(TScriptTxInfo request, int writeFlag) {
    // One shared record serves the queue, the sender and the read handler, so it lives until the
    // last of them lets go.
    auto record = std::make_shared<TScriptTxInfo>(std::move(request));
    std::vector<TScriptTx> dropped;
    // Called after FLock is released, because a completion may come back into the engine, for
    // instance through QueuedWrites.
    const auto tellDropped = [&dropped] {
        for (const TScriptTx& q : dropped) {
            TraceWrite(2, "motion text behind a stop not sent : %s, %d", q->Name.c_str(), q->Unit);
            if (q->Completion)
                q->Completion(0, TxDropped, QVariant());
        }
    };
    {
        std::unique_lock lock(FLock);
        if (writeFlag == 1) {
            // Unit and index decide, not the owner. Requests with index -1 are never taken for
            // duplicates, so several raw texts can wait together. A refused duplicate's completion
            // is not called.
            const bool queued = record->IoIndex >= 0 &&
                                std::any_of(FWriteList.begin(), FWriteList.end(), [&](const TScriptTx& q) {
                                    return q->Unit == record->Unit && q->IoIndex == record->IoIndex;
                                });
            if (queued)
                return; // the first request for that tag still waits
            if (FRunState == rsRunning) {
                if (record->Urgent) {
                    // A motion text the stop overtakes would start the axis again after it.
                    for (auto it = FWriteList.begin(); it != FWriteList.end();)
                        if ((*it)->Motion && !(*it)->Urgent && (*it)->Unit == record->Unit) {
                            dropped.push_back(std::move(*it));
                            it = FWriteList.erase(it);
                        } else {
                            ++it;
                        }
                    // Goes in before the first request that is not urgent. With an urgent A, a
                    // motion text of this unit and an ordinary B waiting, the motion text is
                    // dropped and the list becomes A, the new request, B.
                    FWriteList.insert(std::find_if(FWriteList.begin(), FWriteList.end(),
                                                   [](const TScriptTx& q) { return !q->Urgent; }),
                                      record);
                } else {
                    FWriteList.push_back(record);
                }
                FWakeCycle = true;
                FCycleCv.notify_all();
                lock.unlock();
                tellDropped();
                return;
            }
        }
    }
    TraceSetPlace(__LINE__, "TScriptComm::setSendData", __FILE_NAME__);
    TraceWrite(2, "send tx : %s, %d, %d, %d", record->Name.c_str(), writeFlag, record->FrameTime,
               record->Interval);
    SetSendingUnit(record->Unit);
    // Also reached with write flag 1 when the engine is not running. The -1 switches the interval
    // gate off, whatever the record's Interval holds.
    SendData(record, record->Name, std::string(), -1);
    SP_TRACE(0, "TScriptComm::setSendData",
             "%s, Add Tx %d : %d, %x, size=%d, frametiem =%d, timeout=%d, interval=%d, out=%d, index=%d",
             record->Name.c_str(), QueuedWrites(), record->IoIndex, static_cast<unsigned>(record->Unit),
             static_cast<int>(record->Bytes.size()), record->FrameTime, record->Timeout, record->Interval,
             writeFlag, record->IoIndex);
}

void TScriptComm::delSendData(int unit, int ioIndex) {
    std::lock_guard lock(FLock);
    // An index of 0 or more is queued at most once per unit, so the first match is the only one;
    // with -1 just the oldest goes. The completion is not called.
    const auto found = std::find_if(FWriteList.begin(), FWriteList.end(), [&](const TScriptTx& q) {
        return q->Unit == unit && q->IoIndex == ioIndex;
    });
    if (found != FWriteList.end())
        FWriteList.erase(found);
}

void TScriptComm::DropOwner(const void* owner) {
    {
        std::lock_guard lock(FLock);
        // First purge, then wait: a notification that copied the receivers earlier may still be
        // inside the owner's receive step, and WaitReceivers lets it finish. The owner may be
        // destroyed only after this returns.
        std::erase_if(FWriteList, [&](const TScriptTx& q) { return q->Owner == owner; });
        if (FReceiver && FReceiver->Owner == owner)
            FReceiver.reset();
        std::erase_if(FStreams, [&](const TScriptStreamReceiver& s) { return s.Owner == owner; });
    }
    WaitReceivers();
}

void TScriptComm::WaitReceivers() {
    // Taking the lock and giving it back is the whole wait. It must not be called from inside a
    // notification, which already holds this non-recursive lock on its own thread.
    std::lock_guard call(FGate->Call);
}

TScriptTx TScriptComm::TakeWrite() {
    std::lock_guard lock(FLock);
    if (FWriteList.empty())
        return nullptr;
    // Once off the list, the request is out of reach of delSendData and DropOwner's purge of the
    // queue.
    TScriptTx first = std::move(FWriteList.front());
    FWriteList.pop_front();
    return first;
}

// ---- one exchange

int TScriptComm::SendData(const TScriptTx& request, const std::string& name, const std::string& detail,
                          int interval, const TTxCompletion& fallback) {
    if (!request)
        return 0;
    // Held to the end, through the gap, the pre-send step, the reply wait and the time-out's
    // completion. None of these callbacks may call SendData on the same thread, as the lock is not
    // recursive.
    std::lock_guard exchange(FExchange);
    TUnitCounterLookup lookup;
    {
        std::lock_guard lock(FLock);
        lookup = FUnitCounterLookup;
    }
    if (interval > 0) {
        const TUnitStopwatch* unitWatch = lookup ? lookup(*request) : nullptr;
        // Whole milliseconds count: with an interval of 100, 98.5 ms elapsed leaves 1 and the
        // request is held back, while 99.4 ms leaves 0 and it goes. Without a stopwatch there is
        // no gate.
        if (unitWatch && std::trunc(interval - unitWatch->ElapsedMs()) > 0)
            return 0;
    }
    WaitGap(request->FrameTime);
    // Runs after the gap, right before the bytes leave. An exception is traced and the frame is
    // still sent.
    if (request->PreSend) {
        try {
            request->PreSend(request->IoIndex);
        } catch (const std::exception& e) {
            SP_TRACE(2, "TScriptComm::SendData", "%s, pre-send error : %s", name.c_str(), e.what());
        }
    }
    const std::string hex = HexText(request->Bytes);
    if (request->Timeout <= 0) {
        {
            std::lock_guard lock(FLock);
            // Takes off the receive step of the previous exchange, which otherwise would get the
            // bytes that come in after this frame.
            FReceiver.reset();
        }
        Transmit(*request);
        SP_TRACE(0, "TScriptComm::SendData", ">>>>>--------------%s, Tx %s : %d, %d, %s", name.c_str(),
                 detail.c_str(), interval, request->Timeout, hex.c_str());
        RestartPortWatch();
        return 1;
    }
    {
        // All of this is set before the handler is added and the bytes leave. A reply that arrives
        // before WaitReply begins has then set FSignalled, and the wait ends at once.
        std::lock_guard lock(FLock);
        FCurrent = request;
        FReceiver = request;
        FReplied = false;
        FSignalled = false;
        FAborted = false;
    }
    AddReadHandler();
    Transmit(*request);
    SP_TRACE(0, "TScriptComm::SendData", "%s, Tx %s, %d, %d, %d, %s", name.c_str(), detail.c_str(),
             request->IoIndex, interval, request->Timeout, hex.c_str());
    RestartPortWatch();
    // A true answer from WaitReply also covers a disconnect, hence the second test.
    if (!WaitReply(request, request->Timeout) || Aborted())
        TimedOut(request, name, detail, fallback);
    // FReceiver stays after a reply, so later bytes still reach that receive step until another
    // exchange replaces it; DropOwner therefore checks it too.
    ClearCurrent();
    return 1;
}

void TScriptComm::Transmit(const TScriptTxInfo& request) {
    ++FTransmissions;
    if (FParent)
        FParent->SendData(request.Bytes.data(), static_cast<int>(request.Bytes.size()));
}

void TScriptComm::WaitGap(int frameTime) {
    // With a frame time of 20 and 12.7 ms elapsed, 12 count and the wait is 8 ms. Cutting the
    // fraction can lengthen the gap by less than a millisecond but not shorten it.
    const double gap = frameTime - std::trunc(PortElapsed()); // whole milliseconds elapsed count
    if (gap <= 0)
        return;
    std::unique_lock lock(FLock);
    FGapCv.wait_for(lock, std::chrono::milliseconds(static_cast<int64_t>(gap)), [this] { return FStop; });
}

bool TScriptComm::WaitReply(const TScriptTx& request, int timeoutMs) {
    std::unique_lock lock(FLock);
    // False means that the time ran out with nothing decided; the caller then has TimedOut settle
    // it.
    return FReplyCv.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return FStop || FCurrent != request || FSignalled || FAborted; });
}

bool TScriptComm::Aborted() const {
    std::lock_guard lock(FLock);
    return FAborted;
}

bool TScriptComm::TimedOut(const TScriptTx& request, const std::string& name, const std::string& detail,
                           const TTxCompletion& fallback) {
    bool streaming = false;
    {
        std::lock_guard lock(FLock);
        // A reply claimed but not yet completed wins here. The sender goes on without waiting for
        // it, and CompleteReply later finds FCurrent changed and leaves the flags alone.
        if (FStop || FReplied || FCurrent != request)
            return false; // the reply came after all, or the engine ends
        FCurrent.reset(); // no late reply reaches the completion now
        FReceiver.reset();
        streaming = !FStreams.empty();
    }
    SP_TRACE(2, "TScriptComm::SendData", ">>>>>--------------%s, Timeout1 : %s, %d", name.c_str(),
             detail.c_str(), request->Timeout);
    // Continuous receivers still need the handler, so it stays on the port while there are
    // streams.
    if (!streaming)
        RemoveReadHandler();
    SP_TRACE(2, "TScriptComm::SendData", ">>>>>--------------%s, Timeout2 : %s, %d", name.c_str(),
             detail.c_str(), request->Timeout);
    // FLock is free here, but FExchange is still held by SendData.
    if (request->Completion)
        request->Completion(0, 0, QVariant(0));
    else if (fallback)
        fallback(-1, 0, QVariant(0));
    return true;
}

void TScriptComm::ClearCurrent() {
    std::lock_guard lock(FLock);
    FCurrent.reset();
}

// ---- receive side

TScriptComm::TRxView TScriptComm::RxView() {
    // The copies keep the records alive through the notification, even if the sender gives up
    // meanwhile.
    std::lock_guard lock(FLock);
    return TRxView{FCurrent, FReceiver, FStreams, FSendingUnit.load()};
}

bool TScriptComm::ClaimReply(const TScriptTx& current) {
    std::lock_guard lock(FLock);
    // Compares records, not contents: once TimedOut has cleared FCurrent, a late reply fails here
    // and its completion must not be called.
    if (!current || FCurrent != current)
        return false;
    FReplied = true;
    return true;
}

void TScriptComm::CompleteReply(const TScriptTx& current, int unit) {
    // Both stopwatches restart even when current is null or no longer in flight, and before FLock
    // is taken, because RestartUnitWatch locks it itself.
    RestartUnitWatch(unit, current ? current->Owner : nullptr);
    RestartPortWatch(); // a delivered answer is the port's last traffic
    {
        std::lock_guard lock(FLock);
        if (!current || FCurrent != current)
            return;
        FReplied = true;
        FSignalled = true;
    }
    FReplyCv.notify_all();
}

void TScriptComm::RestartUnitWatch(int unit, const void* owner) {
    TUnitCounterLookup lookup;
    {
        std::lock_guard lock(FLock);
        lookup = FUnitCounterLookup;
    }
    if (!lookup || unit == 0)
        return;
    // Only Unit and Owner are filled in, so the lookup must find the stopwatch from these two.
    TScriptTxInfo probe;
    probe.Unit = unit;
    probe.Owner = owner;
    if (TUnitStopwatch* watch = lookup(probe))
        watch->Start();
}

double TScriptComm::PortElapsed() {
    if (FPortWatch && FParent) {
        // The port's watch is read under the port's lock; a sender holding the port is inside an
        // exchange, which counts as traffic now.
        std::unique_lock port(FParent->Lock, std::try_to_lock);
        // When the port is held, 0 makes WaitGap wait the full frame time.
        return port.owns_lock() ? FPortWatch->GetElapsed(false) : 0.0;
    }
    std::lock_guard lock(FOwnWatchLock);
    return FOwnWatch.GetElapsed(false);
}

void TScriptComm::RestartPortWatch() {
    if (FPortWatch && FParent) {
        std::unique_lock port(FParent->Lock, std::try_to_lock);
        // When the port is held the restart is left out; PortElapsed answers 0 for as long as that
        // lasts.
        if (port.owns_lock())
            FPortWatch->Start();
        return;
    }
    std::lock_guard lock(FOwnWatchLock);
    FOwnWatch.Start();
}

void TScriptComm::SetStreams(std::vector<TScriptStreamReceiver> receivers) {
    bool any = false;
    {
        std::lock_guard lock(FLock);
        // Replaces the whole list. An empty one ends the streams but does not take the handler off
        // the port.
        FStreams = std::move(receivers);
        any = !FStreams.empty();
    }
    if (any)
        AddReadHandler();
}

void TScriptComm::AddReadHandler() {
    if (FParent)
        FParent->SetAddReadEvent(nullptr, GateClosure(*FGate));
}

void TScriptComm::RemoveReadHandler() {
    // Called without a record of whether the handler was added, for example by SetParent and
    // SetConnect before any exchange.
    if (FParent)
        FParent->SetDelReadEvent(nullptr, GateClosure(*FGate));
}
