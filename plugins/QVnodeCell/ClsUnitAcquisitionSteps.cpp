/*
 * Polls a unit on its own thread: ThreadDAQCommExecute waits until there is work, and RunStep
 * starts one read cycle chosen by FStep. The read cycles here send through Request, which holds
 * the port lock, waits out the frame time and blocks until OnAnswer or OnFailure sets FAnswerEvent
 * or the wait runs out. A sequence number, guarded by FAnswerLock, ties an answer to the request
 * still pending, so a late one is dropped. The handlers and the cycles share FRetry and
 * FCurrentIndex: the first tells a cycle to repeat its request, the second tells the handler which
 * I/O or group was asked for.
 */
#include "ClsUnitAcquisition.h"

#include <algorithm>
#include <chrono>

#include "ClsTrace.h"
#include "NodeCellConst.h"

namespace {
// The port lock of one request, released on every way out.
class TPortLock {
public:
    explicit TPortLock(TUnitLink& link) : FLink(link) { FLink.Lock(); }
    ~TPortLock() { Release(); }
    // FHeld makes a second call do nothing, so a request that gives the port up early is not
    // unlocked again by the destructor.
    void Release() {
        if (FHeld)
            FLink.Unlock();
        FHeld = false;
    }
    // Gives the lock up and takes it again, after a write that goes first has had it.
    void Relock() {
        Release();
        FLink.Lock();
        FHeld = true;
    }

private:
    TUnitLink& FLink;
    bool FHeld = true;
};
} // namespace

// ---- The worker thread ----

void TUnitAcquisition::DestroyDAQThread() {
    // With no step selected, a pass of the loop that is just beginning finds nothing to run in
    // RunStep.
    FStep = static_cast<int>(TStep::None);
    {
        // The flag is set under the lock that Sleep checks it with. Without that, the notification
        // could fall between Sleep's check and its wait, and the thread would sleep its full time.
        std::lock_guard lock(FSleepLock);
        FTerminate = true;
    }
    FSleepCond.notify_all();
    // The thread may be blocked in any of these waits: pacing or interval, an answer, or the top
    // of the loop. All are set before the join, which would otherwise last as long as the wait
    // does.
    FWakeEvent.Set();
    FAnswerEvent.Set();
    FRunEvent.Set();
    if (FThread.joinable())
        FThread.join();
    QV_TRACE(1, "ClsInterface::DestroyDAQThread", "%s, mb unit close thread unit", Head().c_str());
}

// Returns true when the full time has passed and false as soon as termination is asked for, so a
// caller can leave its loop on false.
bool TUnitAcquisition::Sleep(int ms) {
    std::unique_lock lock(FSleepLock);
    return !FSleepCond.wait_for(lock, std::chrono::milliseconds(ms), [this] { return FTerminate.load(); });
}

void TUnitAcquisition::ThreadDAQCommExecute() {
    QV_TRACE(1, "ClsInterface::ThreadDAQCommExecute", "mbunit thread start : %d", 0);
    while (true) {
        // While a run is on the wait is bounded: a give-up reaches the unit's state on the main
        // thread, after this thread may have looked.
        FRunEvent.Wait(RecoveryWanted()         ? RecoveryWaitMs()
                       : FDAQRuned != urStopped ? NodeCell::RecoveryProbeMs
                                                : -1);
        if (FTerminate) {
            QV_TRACE(1, "ClsInterface::ThreadDAQCommExecute", "%s, mbunit thread terminated", Head().c_str());
            break;
        }
        // Recovery goes ahead of the normal step, and only when its waiting time has run down to
        // zero on a connected branch. An exception ends this one probe, not the thread.
        if (RecoveryWanted() && RecoveryWaitMs() == 0 && FLink->BranchConnected()) {
            FInStep = true;
            try {
                RecoveryProbe();
            } catch (const std::exception& e) {
                QV_TRACE(4, "ClsInterface::ThreadDAQCommExecute", "%s, modbus unit thread error : %s",
                         Head().c_str(), e.what());
            }
            // Without a connected branch there is nothing to send. With one, a unit that is not
            // connected is still stepped while a check is armed, since that check is what can
            // bring the connection back.
            FInStep = false;
        } else if (!FLink || !FLink->BranchConnected() ||
                   (!FCheckArmed && FLink->ConnectState() != csPinConnectedOk)) {
            if (!Sleep(NodeCell::IdleSleepMs))
                break;
        } else {
            FInStep = true;
            try {
                RunStep();
            } catch (const std::exception& e) {
                QV_TRACE(4, "ClsInterface::ThreadDAQCommExecute", "%s, modbus unit thread error : %s",
                         Head().c_str(), e.what());
            }
            FInStep = false;
        }
        // Keeps the wait at the top from blocking while the unit runs. A paused or stopped unit
        // does not set the event here, so the loop falls back to its bounded or endless wait.
        if (FDAQRuned == urRunning)
            FRunEvent.Set();
    }
    QV_TRACE(1, "ClsInterface::ThreadDAQCommExecute", "%s, mbunit thread end : FDAQRuned=%d", Head().c_str(),
             FDAQRuned.load());
}

void TUnitAcquisition::RunStep() {
    switch (static_cast<TStep>(FStep.load())) {
    case TStep::SingleIO:
        GetReadIOData();
        break;
    case TStep::Block:
        GetReadIOsData();
        break;
    case TStep::UserGroups:
        GetReadUserGroupIoData();
        break;
    case TStep::ScriptGroups:
        GetReadIOsDataGroup();
        break;
    case TStep::Check:
        GetConnectCheckData();
        break;
    default:
        break;
    }
}

// Keeps the frame time between two transmissions on the port. A positive FFrameOverride replaces
// the link's own frame time until an answer or a time-out clears it. Adding 0.999 rounds a part of
// a millisecond up: with a frame of 50 and 12.4 ms gone, 37.6 becomes 38. FWakeEvent can end the
// wait early, so callers check the state again afterwards.
void TUnitAcquisition::Pace() {
    const int override = FFrameOverride.load();
    const int frame = override > 0 ? override : FLink->FrameTimeMs();
    const double wait = frame - FLink->SinceTransmitMs();
    if (wait > 0)
        FWakeEvent.Wait(static_cast<int>(wait + 0.999));
}

// A stop write that waits for the port while this request waits for its frame time goes out first.
template <class TLock> void TUnitAcquisition::PaceYielding(TLock& lock) {
    Pace();
    // The write that went first has used the line, so the frame time is waited out once more after
    // the lock is back. The loop repeats as long as another priority write is waiting.
    while (!FTerminate && FLink->PriorityWaiting()) {
        lock.Relock();
        Pace();
    }
}

void TUnitAcquisition::IntervalWait() {
    if (FTerminate)
        return;
    // The interval counts from the start of the cycle, not from its end: with an interval of 1000
    // ms and a cycle that took 300, 700 are waited. A cycle longer than the interval is followed
    // by the next one at once.
    const double wait = FLink->IntervalMs() - FCycleWatch.GetElapsed();
    if (wait > 0 && FDAQRuned == urRunning)
        FWakeEvent.Wait(static_cast<int>(wait + 0.999));
}

void TUnitAcquisition::RepaintCleared() {
    // The shown retry count is cleared only when no retry is under way, and the repaint is asked
    // for only when the number really changes. The atomic_ref gives atomic access to a plain
    // integer field.
    if (!FRetry && std::atomic_ref<int32_t>(RetryNum).load() > 0) {
        std::atomic_ref<int32_t>(RetryNum).store(0);
        FLink->Repaint();
    }
}

// Sends one read and waits for its outcome. True means that the caller's cycle may go on, not that
// data arrived: after a time-out it is also true while the unit runs. False means that the cycle
// should end, because of a stop, a termination or a read that could not be sent. Checks are exempt
// from the running test, as they are made while the unit is not running.
bool TUnitAcquisition::Request(TAnswerKind kind, int function, int address, int quantity) {
    // A signal left over from an earlier request would end the wait below before this request has
    // its answer.
    FAnswerEvent.Reset();
    TPortLock lock(*FLink);
    if (FDAQRuned != urRunning && kind != TAnswerKind::Check)
        return false;
    PaceYielding(lock);
    // Taking the lock and pacing can both last long enough for a stop to come in, so the state is
    // tested after each of them, before anything goes out.
    if (FTerminate || (FDAQRuned != urRunning && kind != TAnswerKind::Check))
        return false;
    FRequestWatch.Start();
    if (kind != TAnswerKind::Check)
        RepaintCleared();
    uint64_t seq;
    {
        // The number is registered before sending, because an answer that came before SendRead
        // returned would otherwise be taken for a late one. The lock is given back first, since
        // OnAnswer and OnFailure take it themselves.
        std::lock_guard answer(FAnswerLock);
        seq = ++FSeq;
        FPendingSeq = seq;
    }
    // The answer callback reaches the unit through this token and does nothing once the token has
    // expired or holds null.
    std::weak_ptr<TUnitAcquisition*> alive = FAlive;
    const bool sent = FLink->SendRead(
        function, address, quantity,
        [alive, seq, kind](int count, const uint8_t* data) {
            if (auto self = alive.lock(); self && *self)
                (*self)->OnAnswer(seq, kind, count, data);
        },
        [this, seq, kind](int value, int code) { OnFailure(seq, kind, value, code); }, AnswerThread(kind));
    if (!sent) {
        {
            // Nothing is on its way, so no number stays pending. The port is then released before
            // the sleep, which leaves it to other users of the link in the meantime.
            std::lock_guard answer(FAnswerLock);
            FPendingSeq = 0;
        }
        lock.Release();
        Sleep(NodeCell::IdleSleepMs); // the master is not there: no busy loop
        // A check that could not be sent failed: the retry chain decides what comes next.
        if (kind == TAnswerKind::Check)
            OnCommReadFailResultCheckConnect(0);
        return false;
    }
    if (FDAQRuned != urRunning && kind != TAnswerKind::Check)
        return false;
    if (!FAnswerEvent.Wait(NodeCell::AnswerWaitMs)) {
        std::lock_guard answer(FAnswerLock);
        // The answer may have been accepted between the end of the wait and the taking of the
        // lock. Its number is then no longer pending, and the request counts as answered.
        if (FPendingSeq == seq) {
            // Given up: its answer, should it still come, is dropped.
            FPendingSeq = 0;
            QV_TRACE(3, "ClsInterface::Request", "%s, Timeout rx", "MBM Unit");
            FFrameOverride = 0;
            FRequestWatch.Start();
        }
    }
    lock.Release();
    // A check reports true whatever the run state is; for the other kinds, a stop during the wait
    // ends the caller's cycle.
    return kind == TAnswerKind::Check || FDAQRuned == urRunning;
}

// Samples are decoded and stored on this thread, where they were read. A check's answer changes
// the unit's state, and a block the device script decodes needs the script's runner: both go to
// the main thread.
TUnitLink::TAnswerThread TUnitAcquisition::AnswerThread(TAnswerKind kind) const {
    const bool main = kind == TAnswerKind::Check || (kind == TAnswerKind::Block && FScript.DecodesBlocks());
    return main ? TUnitLink::TAnswerThread::Main : TUnitLink::TAnswerThread::Requester;
}

// Reads the I/Os one request at a time, in list order. The index moves on only when the request
// needs no retry, so a failed read is repeated for the same I/O before the next one gets its turn.
void TUnitAcquisition::GetReadIOData() {
    if (FDAQRuned != urRunning)
        return;
    FRetry = false;
    FFailures = 0;
    FCycleWatch.Start();
    int requests = 0;
    std::vector<TAcqIO>& ios = FLink->IOs();
    for (int i = 0; i < static_cast<int>(ios.size());) {
        TAcqIO& io = ios[static_cast<std::size_t>(i)];
        if (!io.Readable()) {
            ++i;
            continue;
        }
        FCurrentIndex = i;
        if (!Request(TAnswerKind::SingleIO, io.Plan.R, TReadPlan::RequestStart(io.Plan), io.Plan.Size))
            return;
        // ReadMode 2 is good for one read: it drops to 0 once the request has gone through without
        // asking for a retry.
        if (!FRetry && io.Plan.ReadMode == 2)
            io.Plan.ReadMode = 0;
        if (FRetry)
            continue;
        // One answer can fill several I/Os, and the handler leaves the last of them in
        // FCurrentIndex. If I/O 4 shares its register with bits 5 and 6, the index comes back as 6
        // and the loop goes on with 7. The max keeps the loop from going backwards.
        i = std::max(i, FCurrentIndex.load()) + 1;
        ++requests;
    }
    // When the failures equal the requests, nothing in this cycle got through: the connection is
    // marked as failed and the unit pauses. A cycle that found nothing to read makes no request
    // and must not count as a failure, hence the test for at least one.
    if (requests >= 1 && requests == FFailures) {
        FLink->SetConnectResult(csPinConnectFail, {}, -1, -1);
        FDAQRuned = urPaused;
        MarkGivenUp();
        return;
    }
    IntervalWait();
}

// Reads the whole block with one request per cycle. FRetry is not cleared at the start, so a
// failed read keeps its retry state into the next cycle, which sends the same block again; the
// answer handler clears it.
void TUnitAcquisition::GetReadIOsData() {
    const TBlockPlan block = Plan()->Block;
    if (FDAQRuned != urRunning || block.StartIndex < 0)
        return;
    FCycleWatch.Start();
    const TAcqIO& first = FLink->IOs()[static_cast<std::size_t>(block.StartIndex)];
    Request(TAnswerKind::Block, first.Plan.R, block.Start, block.Quantity);
    if (FRetry)
        QV_TRACE(2, "ClsInterface::GetReadIOsData", "%s, GetReadIOsData RetryIO : %d, %d, %d", Head().c_str(),
                 RetryCount(), block.Start, block.Quantity);
    IntervalWait();
}

// Reads one request per user group. FCurrentIndex holds the number of the group here, not of an
// I/O, and OnUserGroupResult reads it that way.
void TUnitAcquisition::GetReadUserGroupIoData() {
    if (FLink->ConnectState() != csPinConnectedOk || FDAQRuned != urRunning)
        return;
    FRetry = false;
    FFailures = 0;
    FCycleWatch.Start();
    std::vector<TAcqIO>& ios = FLink->IOs();
    // Held for the whole cycle, because the groups used below are references into this plan.
    const auto requests = Plan();
    const std::vector<TUserGroupIO>& groups = requests->UserGroups;
    for (int g = 0; g < static_cast<int>(groups.size());) {
        const TUserGroupIO& group = groups[static_cast<std::size_t>(g)];
        std::vector<int> readOnce;
        bool wanted = false;
        // A group is requested if at least one member has mode 1 or 2. The members with mode 2 are
        // noted before the request, so one that is switched to mode 2 while the answer is awaited
        // keeps it for the next cycle.
        for (int m : group.Members) {
            const int mode = ios[static_cast<std::size_t>(m)].Plan.ReadMode;
            if (mode == 2)
                readOnce.push_back(m);
            wanted = wanted || mode == 1 || mode == 2;
        }
        if (!wanted) {
            QV_TRACE(1, "ClsInterface::GetReadUserGroupIoData", "skip user group : %d/%d", g,
                     static_cast<int>(groups.size()));
            ++g;
            continue;
        }
        FCurrentIndex = g;
        const TAcqIO& start = ios[static_cast<std::size_t>(group.StartIndex)];
        if (!Request(TAnswerKind::UserGroup, start.Plan.R, start.Plan.AddrEntry, group.Quantity))
            return;
        if (FRetry)
            continue;
        // Reached only without a retry: on a retry the members keep mode 2, so the group is still
        // wanted when it is asked for again.
        for (int m : readOnce)
            ios[static_cast<std::size_t>(m)].Plan.ReadMode = 0;
        ++g;
    }
    IntervalWait();
}

// Lets the device script name each request. The port is taken and the frame time waited out before
// the script is asked, and its answer is decoded only after the port is free again. FGroupCount is
// read once, so a change during the cycle takes effect in the next one.
void TUnitAcquisition::GetReadIOsDataGroup() {
    if (FLink->ConnectState() != csPinConnectedOk) {
        Sleep(1);
        return;
    }
    if (FDAQRuned != urRunning)
        return;
    FRetry = false;
    FFailures = 0;
    FCycleWatch.Start();
    const int groups = FGroupCount;
    for (int g = 0; g < groups;) {
        // Request takes the port lock again on this same thread while this one is held, so the
        // link's lock has to allow nesting.
        TPortLock lock(*FLink);
        FCurrentIndex = g;
        if (FDAQRuned != urRunning)
            return;
        PaceYielding(lock);
        if (FTerminate || FDAQRuned != urRunning) {
            QV_TRACE(2, "ClsInterface::GetReadIOsDataGroup",
                     "%s, mbm unit daq stoped ------: ", Head().c_str());
            return;
        }
        TIODataInfoLua request;
        bool next = false;
        try {
            // The hold ends with this block, so the script is not kept busy while the answer is
            // awaited; DecodeGroupAnswer takes it anew. The run state is tested under the hold
            // because waiting for it may have taken time.
            auto hold = FScript.Hold();
            next = FDAQRuned == urRunning && FScript.Next(request);
        } catch (const std::exception& e) {
            QV_TRACE(4, "ClsInterface::GetReadIOsDataGroup", "%s, ios data group error ------: %d, %s",
                     Head().c_str(), g, e.what());
        }
        if (!next) {
            lock.Release();
            QV_TRACE(4, "ClsInterface::GetReadIOsDataGroup",
                     "%s, mbm unit lua error ------: ", Head().c_str());
            return;
        }
        const std::vector<TIOSourceInfo> sources(request.IOIdx.begin(), request.IOIdx.end());
        {
            // Empties the slot that OnReadIODataGroupResult fills. If this request fails or times
            // out, the flag stays false and no bytes of an earlier answer are decoded in its
            // place.
            std::lock_guard answer(FAnswerLock);
            FGroupAnswer.clear();
            FGroupAnswered = false;
        }
        if (!Request(TAnswerKind::ScriptGroup, request.Mode, request.Addr, request.Size))
            return;
        lock.Release();
        DecodeGroupAnswer(request, sources);
        // The script may want another request before its group is complete.
        if (FRetry || !request.IOData)
            continue;
        ++g;
    }
    // Reached only when every group of the cycle was completed; the early returns above leave
    // without it.
    FScript.EndCycle();
    IntervalWait();
}

void TUnitAcquisition::DecodeGroupAnswer(const TIODataInfoLua& request,
                                         const std::vector<TIOSourceInfo>& sources) {
    // The bytes are moved out under the lock and decoded after it is released, so the lock is not
    // held while the script works.
    std::vector<uint8_t> bytes;
    {
        std::lock_guard answer(FAnswerLock);
        if (!FGroupAnswered)
            return; // failed, timed out or came after a stop
        FGroupAnswered = false;
        bytes.swap(FGroupAnswer);
    }
    // The run state is read after the hold is obtained, since a stop may come while waiting for
    // the script.
    auto hold = FScript.Hold();
    if (FDAQRuned != urRunning)
        return;
    std::vector<TDAQDataLua> values;
    // If the script does not decode groups, values stays empty, and StoreGroup then cuts the
    // samples out of the raw bytes with the help of sources.
    if (FScript.DecodesGroups()) {
        if (!FScript.DecodeGroup(bytes, values))
            return;
        QV_TRACE(1, "ClsInterface::OnReadIODataGroupResult", "%s, ReadIOs_RxBuff count : %d", Head().c_str(),
                 static_cast<int>(values.size()));
    }
    // Stored here, as the other samples are.
    if (FDAQRuned != urStopped)
        StoreGroup(bytes, values, sources, request.Mode, request.Size);
    FScript.Ok(bytes);
}

// ---- Answers and failures ----

void TUnitAcquisition::OnAnswer(uint64_t seq, TAnswerKind kind, int count, const uint8_t* data) {
    // The lock stays held while the handler stores the data. A request whose wait runs out
    // meanwhile blocks on it and then finds the answer accepted, so it does not give up a read
    // that is just being stored.
    std::lock_guard answer(FAnswerLock);
    if (seq != FPendingSeq) {
        // A late answer of a request already given up: it must not land on the next one.
        ++FDropped;
        QV_TRACE(3, "ClsInterface::OnAnswer", "%s, late answer dropped : %llu", Head().c_str(),
                 static_cast<unsigned long long>(seq));
        return;
    }
    FPendingSeq = 0;
    try {
        switch (kind) {
        case TAnswerKind::SingleIO:
            OnCommReadResult(count, data);
            break;
        case TAnswerKind::Block:
            OnCommReadResultIOs(count, data);
            break;
        case TAnswerKind::UserGroup:
            OnUserGroupResult(count, data);
            break;
        case TAnswerKind::ScriptGroup:
            OnReadIODataGroupResult(count, data);
            break;
        case TAnswerKind::Check:
            OnCommReadResultCheckConnect(count, data);
            break;
        }
    } catch (const std::exception& e) {
        QV_TRACE(4, "ClsInterface::OnAnswer", "%s, set read io data group result error : %s", Head().c_str(),
                 e.what());
    }
    // Also reached after an exception in a handler: the requester must be woken, or it would wait
    // out its full time for an answer that has already been consumed.
    FAnswerEvent.Set();
}

// Unlike OnAnswer, it runs the handler after giving the lock back. The event comes last, so the
// handler has finished with the retry state before the waiting cycle looks at it. A failure of a
// request already given up changes nothing and wakes nobody.
void TUnitAcquisition::OnFailure(uint64_t seq, TAnswerKind kind, int value, int code) {
    {
        std::lock_guard answer(FAnswerLock);
        if (seq != FPendingSeq)
            return;
        FPendingSeq = 0;
    }
    if (kind == TAnswerKind::Check)
        OnCommReadFailResultCheckConnect(value);
    else
        OnCommReadFailResult(kind, value, code);
    FAnswerEvent.Set();
}

void TUnitAcquisition::OnCommReadResult(int count, const uint8_t* data) {
    // An answer, even an empty one, ends the retry state and the changed frame time; only then is
    // it decided whether there is data to store.
    FRetry = false;
    FFrameOverride = 0;
    FRequestWatch.Start();
    if (count <= 0 || FDAQRuned != urRunning)
        return;
    const int index = FCurrentIndex;
    std::vector<TAcqIO>& ios = FLink->IOs();
    if (index >= 0 && index < static_cast<int>(ios.size()) &&
        TReadPlan::BitKind(ios[static_cast<std::size_t>(index)].Plan.R)) {
        // A coil or discrete input read alone: its bit lies at its address's distance from the
        // request's first one.
        const TAcqIO& io = ios[static_cast<std::size_t>(index)];
        const TPlanIO& plan = io.Plan;
        if (!StorePackedBit(index, PackedBitOf(io, plan.AddrEntry, TReadPlan::RequestStart(plan)), plan.Size,
                            count, data))
            QV_TRACE(3, "ClsInterface::OnCommReadResult", "%s, io %d outside the answer : %d", Head().c_str(),
                     index, count);
        return;
    }
    // Hands the last I/O filled by this answer back to GetReadIOData, which goes on behind it.
    FCurrentIndex = SetReadIODataGroupResult(index, count, data);
}

void TUnitAcquisition::OnCommReadResultIOs(int count, const uint8_t* data) {
    FRetry = false;
    FFrameOverride = 0;
    QV_TRACE(1, "ClsInterface::OnCommReadResultIOs", "%s, modbus unit OnCommReadResultIOs ok : %d",
             Head().c_str(), count);
    if (count <= 0 || FDAQRuned != urRunning)
        return;
    if (FScript.DecodesBlocks())
        GetLuaDataIO(count, data);
    else
        DecodeBlock(count, data);
}

void TUnitAcquisition::GetLuaDataIO(int count, const uint8_t* data) {
    std::vector<TDAQDataLua> values;
    try {
        if (!FScript.DecodeBlock(FLink->DeviceName(), data, count, values))
            return; // no runner: nothing to store
        std::vector<TAcqIO>& ios = FLink->IOs();
        // Script values are matched to I/Os by position, value i to I/O i. With a different number
        // of values that match is lost, so the block is decoded by address instead.
        if (values.size() != ios.size()) {
            DecodeBlock(count, data);
            return;
        }
        for (std::size_t i = 0; i < ios.size(); ++i)
            if (ios[i].Readable())
                StoreScriptValue(static_cast<int>(i), values[i]);
    } catch (const std::exception& e) {
        QV_TRACE(4, "ClsInterface::GetLuaDataIO", "%s, modbus unit GetLuaDataIO error : %s", Head().c_str(),
                 e.what());
    }
}

void TUnitAcquisition::DecodeBlock(int count, const uint8_t* data) {
    // Each I/O's registers lie at its own distance from the block's start.
    const TBlockPlan block = Plan()->Block;
    std::vector<TAcqIO>& ios = FLink->IOs();
    if (block.StartIndex < 0 || block.StartIndex >= static_cast<int>(ios.size()))
        return;
    // A block of coils or discrete inputs holds one bit per address, eight to a byte: each I/O of
    // the block's table gets the bit at its distance.
    const int32_t function = ios[static_cast<std::size_t>(block.StartIndex)].Plan.R;
    const bool bits = TReadPlan::BitKind(function);
    for (int i = 0; i < static_cast<int>(ios.size()); ++i) {
        const TAcqIO& io = ios[static_cast<std::size_t>(i)];
        if (!io.Readable())
            continue;
        if (bits) {
            if (io.Plan.R == function)
                StorePackedBit(i, PackedBitOf(io, io.Plan.Address, block.Start), block.Quantity, count, data);
            continue;
        }
        // Registers are two bytes wide. In a block starting at 100, an I/O at address 104 with
        // size 2 begins at byte 8 and takes 4 bytes, so the answer needs at least 12. An I/O that
        // lies before the block or runs past the answer is left out.
        const int offset = 2 * (io.Plan.Address - block.Start);
        const int bytes = 2 * io.Plan.Size;
        if (offset >= 0 && offset + bytes <= count)
            SetReadIODataGroupResult(i, bytes, data + offset);
    }
}

void TUnitAcquisition::OnUserGroupResult(int count, const uint8_t* data) {
    FRetry = false;
    FFrameOverride = 0;
    FRequestWatch.Start();
    const int g = FCurrentIndex;
    const auto requests = Plan();
    if (count <= 0 || FDAQRuned != urRunning || g < 0 || g >= static_cast<int>(requests->UserGroups.size()))
        return;
    const TUserGroupIO& group = requests->UserGroups[static_cast<std::size_t>(g)];
    std::vector<TAcqIO>& ios = FLink->IOs();
    if (TReadPlan::BitKind(ios[static_cast<std::size_t>(group.StartIndex)].Plan.R)) {
        DecodeBitGroup(group, count, data);
        return;
    }
    for (std::size_t k = 0; k < group.Members.size(); ++k) {
        const int m = group.Members[k];
        const TAcqIO& io = ios[static_cast<std::size_t>(m)];
        const int offset = 2 * (io.Plan.Address - group.StartAddress);
        const int bytes = 2 * io.Plan.Size;
        if (offset < 0 || offset + bytes > count)
            continue; // beyond what the answer holds
        // A bit I/O can store its neighbours in the same register too, and r is then the last one
        // stored. For m = 5 and r = 7, k moves on by 2 and the loop's own step passes the run.
        // This counts on the members of a run standing side by side in the group, in list order.
        const int r = SetReadIODataGroupResult(m, bytes, data + offset);
        if (r > m)
            k += static_cast<std::size_t>(r - m);
    }
}

void TUnitAcquisition::OnReadIODataGroupResult(int count, const uint8_t* data) {
    FRetry = false;
    FFrameOverride = 0;
    FRequestWatch.Start();
    if (count <= 0 || FDAQRuned != urRunning) {
        QV_TRACE(2, "ClsInterface::OnReadIODataGroupResult",
                 "%s, modbus unit OnCommReadResult escape %d/%d : %d, %d", Head().c_str(),
                 FCurrentIndex.load(), FGroupCount.load(), count, FDAQRuned.load());
        return;
    }
    // OnAnswer holds the answer lock.
    FGroupAnswer.assign(data, data + count);
    FGroupAnswered = true;
}
