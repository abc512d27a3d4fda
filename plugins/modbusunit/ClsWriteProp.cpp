/*
 * Sends a unit's reads and writes from one worker thread and reports their results on the main
 * thread. The public calls build a TJob and queue it; ThreadCommExecute takes the front job once
 * it holds the port, and RunJob sends it and waits where an answer is due. OnAnswer and OnFailure
 * only fill the slot fields and wake that wait, and Finish posts the outcome to the caller's
 * closures. FMutex guards the queue and the slot, and must not be held when Finish, Drop or Send
 * is called. CodeParamWrite turns a parameter's text into register values beforehand.
 */
#include "ClsWriteProp.h"

#include <QVariant>
#include <QVariantList>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>

#include "ClsDeviceBase.h"
#include "ClsDeviceUnit.h"
#include "ClsMBParamList.h"
#include "ClsParamValue.h"
#include "ClsTrace.h"
#include "ClsValueActions.h"
#include "QVMainThread.h"
#include "QVNumText.h"
#include "../QVpollDeck/Mbm/MbmError.h"

// One request of the write thread and what its caller is told.
struct TWriteProp::TJob {
    // The kind decides which fields count: a read uses Quantity, a single write Value, and a block
    // write Bytes.
    enum TKind { jkRead, jkSingle, jkBlock };
    TKind Kind = jkRead;
    int Slave = 0;
    int Type = 0; // item type (read function for reads)
    int Address = 0;
    int Quantity = 0;
    uint16_t Value = 0;
    std::vector<uint8_t> Bytes;
    bool Secret = false;    // Bytes are masked in the master's dumps
    bool First = false;     // goes ahead of the queued jobs that do not
    bool Cancelled = false; // a stop came while it was taken: it is not sent once it gives its turn up
    int WaitMode = wmForever;
    int TimeoutMs = DefaultTimeoutMs;
    // These closures serve jobs without an Item. When Item is set, Finish calls the closures kept
    // in it instead, but Next is used for both sorts.
    TCommResultEvent Answer;
    TCommResultEvent Failure;
    TCommNextEvent Next;
    std::unique_ptr<TMbCommData> Item; // queued tag writes
};

namespace {
constexpr int BroadcastHoldMs = 80; // the longest a broadcast holds the queue (wait mode 3)

// A broadcast form (kinds 3 and 4) is answered by no slave.
bool AwaitsAnswer(int kind, int type, int waitMode) {
    // Types 3 and 4 mean broadcast for writes only. For a read (kind 0) the same numbers are read
    // functions, which do get an answer.
    return waitMode != TWriteProp::wmNone && (kind == 0 || (type != 3 && type != 4));
}
constexpr int ForeverBoundMs = 10000; // wait mode 1: the engine bounds the master; this bounds the hand-over

// Coil kinds (1, broadcast 3) as 1, register kinds (2, broadcast 4) as 2.
int ItemKind(int type) {
    return type == 3 ? 1 : type == 4 ? 2 : type;
}

int WaitMsOf(int mode, int timeoutMs) {
    // In this mode the job's own time-out is ignored. In the others a time-out of 0 or less is
    // replaced by the default.
    if (mode == TWriteProp::wmForever)
        return ForeverBoundMs;
    return timeoutMs > 0 ? timeoutMs : TWriteProp::DefaultTimeoutMs;
}
} // namespace

TWriteProp::TWriteProp(TDeviceUnit* owner, TUnitWriteContext* context)
    : FOwner(owner), FContext(context), FAlive(std::make_shared<int>(0)) {
    // The thread is started in the body, after the members are initialised, because it uses the
    // mutex and the queue at once.
    FWorker = std::thread([this] { ThreadCommExecute(); });
}

TWriteProp::~TWriteProp() {
    QV_TRACE(0, "TWriteProp::~TWriteProp", "%s, write prop destroy 1/5 : %d", FDeviceName.c_str(),
             FContext && FContext->Address ? int(*FContext->Address) : -1);
    {
        std::lock_guard lock(FMutex);
        FStop = true;
        // Jobs still queued are thrown away without calling their closures.
        FJobs.clear();
        UpdatePriority();
    }
    FWake.notify_all();
    if (FWorker.joinable())
        FWorker.join();
    // The token goes only after the join, since the worker copies it in Finish. Results already
    // posted to the main thread then find it expired and return without touching this object.
    FAlive.reset();
    QV_TRACE(0, "TWriteProp::~TWriteProp", "%s, write prop destroy 5/5", FDeviceName.c_str());
}

std::shared_ptr<TWriteProp::TJob> TWriteProp::NewJob(int kind, int slave, int type, int address) {
    auto job = std::make_shared<TJob>();
    job->Kind = static_cast<TJob::TKind>(kind);
    job->Slave = slave;
    job->Type = type;
    job->Address = address;
    return job;
}

int TWriteProp::Slave() const {
    return FContext && FContext->Address ? int(*FContext->Address) : 0;
}

void TWriteProp::Post(std::shared_ptr<TJob> job) {
    std::vector<std::shared_ptr<TJob>> dropped;
    {
        // Only the insertion happens under the lock. Drop comes after it, because it calls Finish,
        // which locks FMutex again.
        std::lock_guard lock(FMutex);
        dropped = Enqueue(std::move(job));
    }
    FWake.notify_all();
    Drop(dropped);
}

// Every job of the queue goes to the unit or, as a broadcast, to every unit, so a stop concerns
// all of them: a command written before it (a coil switched on, or the stop's own register) must
// not follow it onto the line. Parameter registers and coils switched off keep their place.
bool TWriteProp::CancelledBy(const TJob& stop, const TJob& queued) {
    // Reads change nothing in the unit and other stops must still arrive, so neither is cancelled.
    if (queued.First || queued.Kind == TJob::jkRead)
        return false;
    // The slave is not compared, and ItemKind treats a broadcast like the plain form. After a stop
    // on coil 5, a queued write to coil 5 is dropped with any value, coil 9 only if it is switched
    // on, and register 5 is kept.
    if (ItemKind(queued.Type) == ItemKind(stop.Type) && queued.Address == stop.Address)
        return true;
    if (ItemKind(queued.Type) != 1)
        return false;
    if (queued.Kind == TJob::jkSingle)
        return queued.Value != 0;
    // A block of coils is dropped whole as soon as one byte switches a coil on.
    return std::any_of(queued.Bytes.begin(), queued.Bytes.end(), [](uint8_t b) { return b != 0; });
}

std::vector<std::shared_ptr<TWriteProp::TJob>> TWriteProp::Enqueue(std::shared_ptr<TJob> job) {
    std::vector<std::shared_ptr<TJob>> dropped;
    // The caller holds FMutex and must hand the returned jobs to Drop after releasing it,
    // otherwise their callers would never hear of the cancellation.
    if (job->First) {
        const TJob& stop = *job;
        for (auto it = FJobs.begin(); it != FJobs.end();)
            if (CancelledBy(stop, **it)) {
                dropped.push_back(std::move(*it));
                it = FJobs.erase(it);
            } else {
                ++it;
            }
        // The job already taken cannot be pulled out of the queue. The mark takes effect only if
        // FrameWait makes that job give up its turn; otherwise it is sent.
        if (FInFlight && CancelledBy(stop, *FInFlight))
            FInFlight->Cancelled = true;
        // Jobs that go first form an unbroken run at the head of the queue, and a new one joins
        // the end of that run, so stops keep their own order. UpdatePriority relies on this when
        // it looks at the front job alone.
        auto at = std::find_if(FJobs.begin(), FJobs.end(), [](const auto& queued) { return !queued->First; });
        FJobs.insert(at, std::move(job));
    } else {
        FJobs.push_back(std::move(job));
    }
    UpdatePriority();
    return dropped;
}

void TWriteProp::Drop(const std::vector<std::shared_ptr<TJob>>& jobs) {
    for (const auto& job : jobs) {
        QV_TRACE(2, "TWriteProp::Drop", "%s, %d : command behind a stop not sent, %d, %d",
                 FDeviceName.c_str(), job->Slave, job->Type, job->Address);
        // The last argument keeps a cancelled command out of the retry counter, since it says
        // nothing about the state of the line.
        Finish(job, false, {}, 0, false);
    }
}

void TWriteProp::UpdatePriority() {
    // Call this with FMutex held after each change of FJobs, so that the flag always tells whether
    // a job that goes first is waiting. The announcement is made only when this state changes.
    const bool first = !FStop && !FJobs.empty() && FJobs.front()->First;
    if (first == FFirstAnnounced.load())
        return;
    if (first) {
        // The port is remembered so that the announcement is withdrawn from the same one, even if
        // the context has been given another CommProc by then. Without a port the flag stays off.
        FAnnouncedOn = FContext ? FContext->CommProc : nullptr;
        if (!FAnnouncedOn)
            return;
        FFirstAnnounced = true; // before the announcement, which wakes this thread's own wait
        FAnnouncedOn->AnnouncePriority(true);
    } else {
        FFirstAnnounced = false;
        if (FAnnouncedOn)
            FAnnouncedOn->AnnouncePriority(false);
        FAnnouncedOn = nullptr;
    }
}

void TWriteProp::ReadItem(const TMBParamList& p, TCommResultEvent answer, TCommResultEvent failure,
                          TCommNextEvent next) {
    // With AddrUpDown 1 the parameter's address is its last register: address 101 and size 2 are
    // read from 100.
    const int address = p.AddrUpDown == 1 ? p.Address - (p.Size - 1) : p.Address;
    ReadDirect(p.R, address, p.Size, answer, failure, next);
}

void TWriteProp::ReadDirect(int function, int address, int quantity, TCommResultEvent answer,
                            TCommResultEvent failure, TCommNextEvent next) {
    auto job = NewJob(TJob::jkRead, Slave(), function, address);
    job->Quantity = quantity;
    job->Answer = answer;
    job->Failure = failure;
    job->Next = next;
    Post(std::move(job));
}

// True means that the write was queued, not that it succeeded; the outcome comes later through
// success or failure. When it returns false neither closure is called, and error, if given, holds
// the reason unless there is no owner.
bool TWriteProp::WriteParam(int paramIndex, const std::string& text, int choice, bool noRangeCheck,
                            TCommResultEvent success, TCommResultEvent failure, std::string* error) {
    if (!FOwner)
        return false;
    TParamValue* v = FOwner->ValueOf(paramIndex);
    TMBParamList* p = v ? v->Param : nullptr;
    if (!p || p->W == 0) {
        if (error)
            *error = "not writable";
        return false;
    }
    TParamWrite coded = CodeParamWrite(*p, *v, text, choice, noRangeCheck);
    int address = p->Address;
    if (coded.Ok && p->ParamType == dtBit && p->W == 1) {
        // A bit of a group of coils is a coil of its own: bit n of the group at address a is coil a + n.
        coded.Value = static_cast<uint16_t>(choice & 1);
        address += p->BitNo & 15;
    } else if (coded.Ok && p->ParamType == dtBit) {
        // The register holds this bit and its neighbours at the same address.
        uint16_t word = static_cast<uint16_t>((choice & 1) << (p->BitNo & 15));
        for (TParamValue* other : FOwner->FParamValues)
            if (other != v && other->Param && other->Param->ParamType == dtBit &&
                other->Param->Address == p->Address && other->Param->BitNo != p->BitNo)
                word |= static_cast<uint16_t>((other->Value & 1) << (other->Param->BitNo & 15));
        coded.Value = word;
    }
    if (!coded.Ok) {
        QV_TRACE(2, "TWriteProp::SetWriteParam", "%s : %s", p->Name.c_str(), coded.Error.c_str());
        if (error)
            *error = coded.Error;
        return false;
    }
    // A block's answer echoes only its address and size: the row keeps the number it sent.
    v->WriteValue = coded.Block ? coded.Number : coded.Value;
    auto job = NewJob(coded.Block ? TJob::jkBlock : TJob::jkSingle, Slave(), p->W, address);
    job->Value = coded.Value;
    job->Bytes = std::move(coded.Bytes);
    job->Answer = success;
    job->Failure = failure;
    Post(std::move(job));
    return true;
}

bool TWriteProp::SetWriteOut(TIOList* tag, int slave, int timeoutMs, int userValue, TFullResult full,
                             int waitMode, TMBWriteResult result, uint16_t value, int type, int address,
                             bool first) {
    // One lock covers both the search for an equal command and the insertion, so two callers
    // cannot queue the same write twice. For this reason Enqueue is called directly and not
    // through Post, which takes the lock itself.
    std::unique_lock lock(FMutex);
    for (const auto& queued : FJobs)
        if (queued->Item && !queued->Item->Block && queued->Slave == slave && queued->Address == address &&
            queued->Type == type && queued->Value == value) {
            QV_TRACE(2, "TWriteProp::SetWriteOut", "same command : %d/%d, %d, %d, %d, %d", int(FJobs.size()),
                     slave, address, type, value, waitMode);
            return false;
        }
    QV_TRACE(2, "TWriteProp::SetWriteOut", "modbus tag write : %d, %d, %d, %d, %d", slave, address, type,
             value, waitMode);
    auto job = NewJob(TJob::jkSingle, slave, type, address);
    job->Value = value;
    job->WaitMode = waitMode;
    job->TimeoutMs = timeoutMs;
    job->First = first;
    job->Item = std::make_unique<TMbCommData>();
    *job->Item = TMbCommData{tag, slave,  address, type,     1,         value,    false,
                             {},  result, full,    waitMode, userValue, timeoutMs};
    const std::vector<std::shared_ptr<TJob>> dropped = Enqueue(std::move(job));
    lock.unlock();
    FWake.notify_all();
    Drop(dropped);
    return true;
}

bool TWriteProp::SetWriteOutMulti(TIOList* tag, int slave, int timeoutMs, int userValue, TFullResult full,
                                  int waitMode, TMBWriteResult result, const uint8_t* data, int length,
                                  int type, int address, bool secret, bool first) {
    auto job = NewJob(TJob::jkBlock, slave, type, address);
    job->Secret = secret;
    job->First = first;
    job->WaitMode = waitMode;
    job->TimeoutMs = timeoutMs;
    // Types above 9 ask for a read through the same entry: type 13 becomes read function 3, and
    // length is then the quantity to read instead of a byte count.
    if (type > 9) {
        job->Kind = TJob::jkRead;
        job->Type = type - 10;
        job->Quantity = length;
    } else {
        if (data && length > 0)
            job->Bytes.assign(data, data + std::min(length, 1026));
        // String tags in swapped word order go out with the bytes of each pair exchanged.
        if (tag && tag->DataType == dtString && tag->Param && tag->Param->ValueInv == 1)
            for (size_t i = 0; i + 1 < job->Bytes.size(); i += 2)
                std::swap(job->Bytes[i], job->Bytes[i + 1]);
    }
    job->Item = std::make_unique<TMbCommData>();
    *job->Item = TMbCommData{tag,        slave,  address, type,     length,    0,        true,
                             job->Bytes, result, full,    waitMode, userValue, timeoutMs};
    Post(std::move(job));
    return true;
}

void TWriteProp::ClearQueue() {
    std::lock_guard lock(FMutex);
    // The removed jobs end silently, without a result. A job already taken by the worker is not
    // affected.
    FJobs.clear();
    UpdatePriority();
}

void TWriteProp::ClearQueueAndWake() {
    std::lock_guard lock(FMutex);
    FJobs.clear();
    UpdatePriority();
    // RunJob then finds neither an answer nor a failure in the slot and finishes the job as failed
    // with the time-out code.
    FAnswered = true; // a waiting step stops waiting
    FWake.notify_all();
}

int TWriteProp::QueueCount() {
    std::lock_guard lock(FMutex);
    return static_cast<int>(FJobs.size());
}

// Call this before an object that receives results goes away. The requests themselves stay queued
// and are still sent; only the closures bound to the object are emptied.
void TWriteProp::Detach(const void* object) {
    auto unbind = [object](auto& closure) {
        if (closure.Object == object)
            closure = {};
    };
    auto detach = [&](const std::shared_ptr<TJob>& job) {
        if (!job)
            return;
        unbind(job->Answer);
        unbind(job->Failure);
        unbind(job->Next);
        if (job->Item) {
            unbind(job->Item->Result);
            unbind(job->Item->FullResult);
        }
    };
    // A job can be in one of three places: waiting, taken by the worker, or finished and posted to
    // the main thread. The posted call looks at the closures only when it runs, so emptying them
    // in FDelivering still silences it.
    std::lock_guard lock(FMutex);
    for (const auto& job : FJobs)
        detach(job);
    detach(FInFlight);
    for (const auto& job : FDelivering)
        detach(job);
}

void TWriteProp::ThreadCommExecute() {
    for (;;) {
        TMbmCommProc* comm = nullptr;
        {
            std::unique_lock lock(FMutex);
            FWake.wait(lock, [this] { return FStop || !FJobs.empty(); });
            if (FStop)
                return;
            // The port pointer is copied under the lock and then used for the whole turn, so
            // locking and unlocking concern the same object.
            comm = FContext ? FContext->CommProc : nullptr;
        }
        // The job is taken once the port is held, so a write that went first meanwhile is the one sent.
        if (comm)
            comm->SetLock(&FFirstAnnounced);
        std::shared_ptr<TJob> job;
        {
            std::lock_guard lock(FMutex);
            // The queue may have been cleared while this thread waited for the port. The port is
            // then given back without sending, and the loop either waits again or ends on FStop.
            if (!FStop && !FJobs.empty()) {
                job = FJobs.front();
                FJobs.pop_front();
                // From here until Finish or FrameWait lets go of it, the job is reachable only
                // through FInFlight, which Enqueue uses to cancel it and Detach to unbind it.
                FInFlight = job;
                UpdatePriority();
            }
        }
        if (!job) {
            if (comm)
                comm->SetUnLock(false);
            continue;
        }
        try {
            RunJob(job, comm);
        } catch (const std::exception& e) {
            QV_TRACE(2, "TWriteProp::ThreadCommExecute", "%s, %d : write prop error, %s", FDeviceName.c_str(),
                     job->Slave, e.what());
        }
    }
}

// Keeps the required gap since the last transmission and returns true when the job may be sent.
// False means that the job has been put back or dropped, and RunJob must leave it alone.
bool TWriteProp::FrameWait(const std::shared_ptr<TJob>& job) {
    if (!FFrameTime || !FContext || !FContext->CommProc)
        return true;
    // With a frame time of 50 ms and 20 ms gone since the last transmission, 30 ms remain to wait.
    // A negative result means that the gap has already passed.
    const double wait = double(*FFrameTime) - FContext->CommProc->ElapsedSinceTransmit();
    std::unique_lock lock(FMutex);
    // A write that goes first and came meanwhile takes this one's turn: it goes back to the head
    // of the queue behind the writes that go first.
    const auto overtaken = [this, &job] { return !job->First && FFirstAnnounced.load(); };
    if (wait > 0)
        FWake.wait_for(lock, std::chrono::milliseconds(int(wait)), [&] { return FStop || overtaken(); });
    if (FStop || !overtaken())
        return true;
    if (job->Cancelled) {
        // The lock has to be released first because Drop reaches Finish, which takes it again.
        lock.unlock();
        Drop({job});
        return false;
    }
    // UpdatePriority is not needed here: the flag is on, so a job that goes first is at the front,
    // and this one is inserted behind it.
    auto at = std::find_if(FJobs.begin(), FJobs.end(), [](const auto& queued) { return !queued->First; });
    FJobs.insert(at, job);
    // The job belongs to the queue again, where a later stop or Detach will find it.
    if (FInFlight == job)
        FInFlight.reset();
    return false;
}

// Runs with the port held (comm's lock), which it gives back.
void TWriteProp::RunJob(const std::shared_ptr<TJob>& job, TMbmCommProc* comm) {
    if (!comm) {
        Finish(job, false, {}, 0);
        return;
    }
    // The guard gives the port back on each way out, including an exception from the send, which
    // ThreadCommExecute catches.
    struct TUnlock {
        TMbmCommProc* Comm;
        ~TUnlock() { Comm->SetUnLock(false); }
    } unlock{comm};
    if (!FrameWait(job))
        return;
    {
        // The slot is cleared before the send because the answer can arrive while Send is still
        // running. Clearing it afterwards could wipe out that answer and leave the wait to time
        // out.
        std::lock_guard lock(FMutex);
        FAnswered = false;
        FCurrentSeq = 0;
        FFailCode = 0;
        FFailed = false;
        FSlotSeq = 0;
    }
    comm->OnDirectResult = MakeClosure<TCommResultEvent, &TWriteProp::OnAnswer>(this);
    comm->OnDirectFail = MakeClosure<TCommResultEvent, &TWriteProp::OnFailure>(this);
    // The answer comes here, not through the main thread: a close there waits for the port.
    comm->DirectAnswerAnyThread = true;
    // FMutex is free here on purpose: OnFailure runs on this same thread inside the send and locks
    // it.
    const bool sent = Send(*job);
    comm->DirectAnswerAnyThread = false; // also when the engine refused it before the request
    if (!sent) {
        // Refused by the engine (not connected, item type): the caller hears of it at once.
        Finish(job, false, {}, 0);
        return;
    }
    // A frame that expects no answer ends without Finish once it is sent, so its result closures
    // are not called. A refusal by the engine was still reported above.
    if (!AwaitsAnswer(job->Kind, job->Type, job->WaitMode)) {
        comm->RestartTimeCounter();
        // A broadcast of wait mode 3 gives the slaves its time-out before the next frame; a write
        // that goes first cuts it short.
        if (job->WaitMode == wmTimeoutDrop) {
            std::unique_lock lock(FMutex);
            // The port stays held during this pause. A time-out of 500 is cut to 80 ms, and one of
            // 30 is used as it is.
            FWake.wait_for(lock, std::chrono::milliseconds(std::clamp(job->TimeoutMs, 0, BroadcastHoldMs)),
                           [&] { return FStop || (!job->First && FFirstAnnounced.load()); });
        }
        return;
    }
    std::vector<uint8_t> data;
    bool ok = false;
    uint8_t code = meTimeOut;
    {
        std::unique_lock lock(FMutex);
        // The sequence number is known only after the send. If the answer came first, it is
        // already in the slot and the condition below holds at once, without any waiting.
        FCurrentSeq = TMbmCommProc::LastDirectSequence();
        const bool done =
            FWake.wait_for(lock, std::chrono::milliseconds(WaitMsOf(job->WaitMode, job->TimeoutMs)),
                           [this] { return FStop || FFailed || FAnswered || FSlotSeq == FCurrentSeq; });
        // A stored answer wins over a failure flag. Sequence 0 means none, so two zeros, which
        // also satisfy the wait condition, do not count as an answer.
        if (FSlotSeq == FCurrentSeq && FCurrentSeq != 0) {
            ok = true;
            data = std::move(FSlotData);
        } else if (FFailed) {
            code = FFailCode;
        } else if (!done) {
            QV_TRACE(2, "TWriteProp::ThreadCommExecute", "%s, %d : Write Result 2 : time-out %d",
                     FDeviceName.c_str(), job->Slave, job->TimeoutMs);
        }
        // Together with the reset of FCurrentSeq this closes the request: OnAnswer refuses numbers
        // up to FLastSeq, so a late answer cannot be taken for that of the next job.
        FLastSeq = std::max(FLastSeq, FCurrentSeq);
        FCurrentSeq = 0; // an answer that comes later is dropped
    }
    Finish(job, ok, std::move(data), code);
}

bool TWriteProp::Send(TJob& job) {
    TMbmCommProc* comm = FContext->CommProc;
    // RunJob uses the same test after the send, so the engine and the worker agree on whether an
    // answer is expected.
    const bool wait = AwaitsAnswer(job.Kind, job.Type, job.WaitMode);
    switch (job.Kind) {
    case TJob::jkRead:
        return comm->SendRead(job.Slave, job.Type, job.Address, job.Quantity, wait);
    case TJob::jkSingle:
        return comm->SendData3(job.Slave, job.Type, job.Address, job.Value, wait);
    case TJob::jkBlock:
        return comm->SendData4(job.Slave, job.Type, job.Address, static_cast<int>(job.Bytes.size()),
                               job.Bytes.data(), wait, job.Secret);
    }
    return false;
}

// The master's thread, as it hears the answer of a direct request.
void TWriteProp::OnAnswer(int32_t length, const uint8_t* data, int32_t sequence) {
    std::lock_guard lock(FMutex);
    // While FCurrentSeq is 0 the send may still be running, and a number above FLastSeq is
    // accepted. With FLastSeq at 41, a late 41 is dropped and 42 is stored; once FCurrentSeq is
    // 42, only 42 passes.
    if (uint32_t(sequence) <= FLastSeq || (FCurrentSeq != 0 && uint32_t(sequence) != FCurrentSeq))
        return; // not the request that waits
    FSlotSeq = static_cast<uint32_t>(sequence);
    FSlotData.assign(data, data + std::max(length, 0));
    FWake.notify_all();
}

// The worker itself, inside the send: the master's failure.
void TWriteProp::OnFailure(int32_t length, const uint8_t* data, int32_t) {
    std::lock_guard lock(FMutex);
    FFailed = true;
    // The master passes its error code as a single byte. Any other form is reported as a time-out.
    FFailCode = length == 1 && data ? *data : uint8_t(meTimeOut);
    FWake.notify_all();
}

void TWriteProp::Finish(const std::shared_ptr<TJob>& job, bool ok, std::vector<uint8_t> data, uint8_t code,
                        bool counted) {
    // Counts failures in a row: a success sets it back to 0, and a failure adds one unless the
    // caller asked not to count it.
    if (FRetryCounter && counted)
        *FRetryCounter = ok ? 0 : *FRetryCounter + 1;
    std::weak_ptr<int> alive = FAlive;
    const bool connected = !FContext || !FContext->ConnectStatus || FContext->ConnectStatus->load() != 0;
    {
        std::lock_guard lock(FMutex);
        // The job moves from FInFlight to FDelivering under one lock, so Detach cannot miss it
        // between the two.
        if (FInFlight == job)
            FInFlight.reset();
        FDelivering.push_back(job);
    }
    PostToMainThread([this, alive, job, ok, data = std::move(data), code, connected] {
        // The unit may have gone before the main thread gets here, so the token is tested before
        // any member is used. The job itself lives on through the captured pointer.
        if (!alive.lock())
            return;
        if (TMbCommData* item = job->Item.get()) {
            // FullResult takes precedence and is given Result to pass on. With Result alone, a
            // failure is told by length 0 and an empty QVariant.
            if (item->FullResult) {
                item->FullResult(item->Tag, ok ? 1 : 0, ok ? item : nullptr, QVariant(), item->Result);
            } else if (item->Result) {
                QVariantList bytes;
                for (uint8_t b : data)
                    bytes.append(int(b));
                item->Result(ok ? static_cast<int>(data.size()) : 0, item->UserValue,
                             ok ? QVariant(bytes) : QVariant());
            }
        } else if (ok) {
            if (job->Answer)
                job->Answer(static_cast<int32_t>(data.size()), data.data(), 0);
        } else if (job->Failure) {
            job->Failure(1, &code, 0);
        }
        // Next is called after a success as well as after a failure, but not if the connection was
        // already down when the job finished.
        if (connected && job->Next)
            job->Next(0);
        if (alive.lock()) { // a closure may have ended the unit
            std::lock_guard lock(FMutex);
            std::erase(FDelivering, job);
        }
    });
}

// ---- coding of parameter writes ----

namespace {
bool NumericText(const std::string& text, double& number) {
    // The character test comes first because strtod would also accept "1e5", "0x10", "inf" or
    // leading blanks. Texts such as "1.2.3" or "-" pass it and are refused by the end pointer.
    if (text.empty() || text.find_first_not_of("-.0123456789") != std::string::npos)
        return false;
    char* end = nullptr;
    number = std::strtod(text.c_str(), &end);
    return end && *end == 0 && std::isfinite(number);
}

// Adds 0.1 away from zero and cuts the fraction.
int64_t Nudged(double x) {
    // A number slightly below an integer through binary rounding is not cut to the one beneath it:
    // 2.95 gives 3, while 2.5 gives 2.
    return static_cast<int64_t>(x > 0 ? x + 0.1 : x - 0.1);
}

int64_t Scaled(double x, int decimals) {
    // The added step is a tenth of the last decimal. For 1.15 and two decimals, 1.151 * 100 is cut
    // to 115, where 1.15 * 100 in binary falls just short and would give 114.
    const double step = 1.0 / std::pow(10.0, decimals + 1);
    return static_cast<int64_t>((x > 0 ? x + step : x - step) * std::pow(10.0, decimals));
}

void PutWords(std::vector<uint8_t>& bytes, uint64_t value, int words, bool highFirst) {
    for (int w = 0; w < words; ++w) {
        // Only the word order changes; within a word the high byte is first. 0x12345678 goes out
        // as 12 34 56 78 with highFirst, else as 56 78 12 34.
        const int word = highFirst ? words - 1 - w : w;
        const uint16_t reg = static_cast<uint16_t>(value >> (16 * word));
        bytes.push_back(static_cast<uint8_t>(reg >> 8));
        bytes.push_back(static_cast<uint8_t>(reg & 0xFF));
    }
}

// The components of a dotted text, the last first.
std::vector<std::string> DotsFromRight(const std::string& text) {
    std::vector<std::string> parts;
    size_t end = text.size();
    for (;;) {
        // The test for 0 keeps end - 1 from wrapping when the text begins with a dot: ".5" gives
        // "5" and then an empty part.
        const size_t dot = end == 0 ? std::string::npos : text.rfind('.', end - 1);
        if (dot == std::string::npos) {
            parts.push_back(text.substr(0, end));
            return parts;
        }
        parts.push_back(text.substr(dot + 1, end - dot - 1));
        end = dot;
    }
}

// A version text by its format: each component of the format gives the largest number of that
// component and, by its width, its place ("9.99.99" and "1.2.3" give 10203).
std::optional<int64_t> VersionValue(const std::string& format, const std::string& text) {
    const std::vector<std::string> limits = DotsFromRight(format);
    const std::vector<std::string> parts = DotsFromRight(text);
    // A text may have fewer components than the format and is then matched from the right: "2.3"
    // in "9.99.99" gives 203. More components than the format has are refused.
    if (parts.size() > limits.size() || parts.size() > 10)
        return std::nullopt;
    int64_t value = 0;
    int64_t place = 1;
    for (size_t i = 0; i < limits.size() && i < 10; ++i) {
        if (i < parts.size()) {
            const std::string& part = parts[i];
            if (part.empty() || part.size() > 9 || part.find_first_not_of("0123456789") != std::string::npos)
                return std::nullopt;
            const int64_t n = std::stoll(part);
            // The component in the format is a limit as well as a width, so "10.2.3" is refused by
            // "9.99.99" because 10 is above 9.
            if (n > TextToIntDef(limits[i], 0))
                return std::nullopt;
            value += n * place;
        }
        for (size_t w = 0; w < limits[i].size(); ++w)
            place *= 10;
    }
    return value;
}

// A dotted four-part text a.b.c.d: low word a * 256 + b, high word c * 256 + d.
int64_t DottedValue(const std::string& text) {
    const std::vector<std::string> parts = DotsFromRight(text);
    auto byte = [&parts](size_t i) -> uint32_t {
        if (i >= parts.size())
            return 0;
        if (i == 3 && parts.size() > 4)
            return 0; // more than four parts: the rest is no number
        // Each part keeps its low 8 bits only, so 300 counts as 44.
        return static_cast<uint32_t>(TextToIntDef(parts[i], 0)) & 0xFF;
    };
    const uint32_t low = byte(3) << 8 | byte(2);
    const uint32_t high = byte(1) << 8 | byte(0);
    return static_cast<int64_t>(high << 16 | low);
}

// The two numbers of a two-part text: the first before sep1, the second between sep1 and sep2
// (to the end when sep2 is empty); non-numbers count 0.
std::pair<int32_t, int32_t> TwoParts(const std::string& text, const std::string& sep1,
                                     const std::string& sep2) {
    const size_t a = sep1.empty() ? std::string::npos : text.find(sep1);
    // Without the first separator the whole text is the first number and the second is 0.
    if (a == std::string::npos)
        return {TextToIntDef(text, 0), 0};
    const size_t from = a + sep1.size();
    const size_t b = sep2.empty() ? std::string::npos : text.find(sep2, from);
    const std::string second = b == std::string::npos ? text.substr(from) : text.substr(from, b - from);
    return {TextToIntDef(text.substr(0, a), 0), TextToIntDef(second, 0)};
}

uint16_t Joined(std::pair<int32_t, int32_t> parts) {
    // The first number takes the high byte: 12 and 34 give 12 * 256 + 34 = 3106.
    return static_cast<uint16_t>(parts.first * 256 + parts.second);
}
} // namespace

// Only checks and codes the text; nothing is queued here. On success the result is either one
// register in Value or, with Block set, the Bytes of several; on refusal Error holds the reason.
TWriteProp::TParamWrite TWriteProp::CodeParamWrite(const TMBParamList& p, const TParamValue& v,
                                                   const std::string& text, int choice, bool noRangeCheck) {
    TParamWrite out;
    const int type = p.EffectiveType();
    auto refuse = [&out](std::string why) {
        out.Ok = false;
        out.Error = std::move(why);
        return out;
    };
    auto inRange = [&](double value, bool integral) {
        if (noRangeCheck || !v.RangeSet)
            return true;
        // Integer types are compared with the bounds cut to whole numbers, and bounds given in the
        // wrong order are exchanged first.
        double lo = integral ? std::trunc(v.Min) : v.Min;
        double hi = integral ? std::trunc(v.Max) : v.Max;
        if (lo > hi)
            std::swap(lo, hi);
        if (value < lo || value > hi) {
            QV_TRACE(2, "TWriteProp::SetWriteParam", "range error : %f, %f, %d", lo, hi, int(value));
            return false;
        }
        return true;
    };
    if (p.ActionKind == 7) {
        // Two numbers in one register, separated as the format rule shows them.
        const auto* rules = p.ValueActions ? p.ValueActions->FormatChange.get() : nullptr;
        if (!rules || rules->count == 0)
            return refuse("no format");
        const TValueActions::TActionFormatChange& f = (*rules)[0];
        const auto value = TwoParts(text, f.Format1, f.Format2);
        const auto max = TwoParts(p.Max.Display, f.Format1, f.Format2);
        const auto min = TwoParts(p.Min.Display, f.Format1, f.Format2);
        // The second part has a maximum of its own, so with a maximum of 12:59 the text 11:60 is
        // refused although its joined value is lower. The minimum is compared as one joined
        // number. These limits apply even with noRangeCheck.
        const char* error = value.second > max.second     ? "포멧 하위 최대값 에러"
                            : value.first > max.first     ? "포멧 상위 최대값 에러"
                            : Joined(value) < Joined(min) ? "포멧 최소값 에러"
                                                          : nullptr;
        if (error) {
            QV_TRACE(2, "TWriteProp::SetWriteParam", "%s", error);
            return refuse(error);
        }
        out.Value = Joined(value);
        out.Ok = true;
        return out;
    }
    const bool scaled = v.Decimal >= 1 && !p.AutoDecimal;
    double x = 0;
    switch (type) {
    case dtList: {
        // The choice counts from the start of the whole list, "-" entries included.
        if (choice < 0 || choice >= p.ValueList.count)
            return refuse("no choice");
        out.Value = static_cast<uint16_t>(p.ValueList[choice].Value);
        break;
    }
    case dtInt8:
    case dtUInt8:
    case dtInt16:
    case dtUInt16: {
        if (!NumericText(text, x))
            return refuse("not a number");
        // Only dtInt16 moves the decimal point: with one decimal "12.3" becomes 123. The other
        // types of this group keep 12.
        const int64_t n = type == dtInt16 && scaled ? Scaled(x, v.Decimal) : Nudged(x);
        // A scaled value is compared as typed, since its bounds are in the same unit; the others
        // are compared as the integer to be sent.
        if (p.CheckRange && !inRange(type == dtInt16 && scaled ? x : double(n), !(type == dtInt16 && scaled)))
            return refuse("range error");
        // A negative dtInt8 is sign-extended over the register: -2 is sent as 0xFFFE.
        out.Value = type == dtInt8 ? static_cast<uint16_t>(int16_t(int8_t(n))) : static_cast<uint16_t>(n);
        break;
    }
    case dtInt32:
    case dtUInt32:
    case dtInt24: {
        int64_t n = 0;
        // Decimal also selects a text form here: -2 is a version read by the format in Text2, and
        // -3 a dotted text. Neither goes through the range check.
        if (type != dtUInt32 && v.Decimal == -2) {
            const auto version = VersionValue(v.Text2, text);
            if (!version)
                return refuse("version format");
            n = *version;
        } else if (type != dtUInt32 && v.Decimal == -3) {
            n = DottedValue(text);
        } else {
            if (!NumericText(text, x))
                return refuse("not a number");
            // Without decimals a fraction is refused rather than cut, so that "12.5" is not
            // written as 12.
            if (type != dtUInt32 && !scaled && std::trunc(x) != x)
                return refuse("not an integer");
            n = type == dtUInt32 ? Nudged(x) : scaled ? Scaled(x, v.Decimal) : static_cast<int64_t>(x);
            if (type != dtUInt32 && p.CheckRange && !inRange(scaled ? x : double(n), false))
                return refuse("range error");
        }
        if (type == dtInt24)
            n &= 0xFFFFFF;
        if (p.Size == 1) {
            // A parameter of one register sends just the low 16 bits, as a single write.
            out.Value = static_cast<uint16_t>(n);
        } else if (p.Size == 2) {
            out.Block = true;
            out.Number = n;
            PutWords(out.Bytes, static_cast<uint64_t>(n), 2, p.ValueInv == 1);
        } else {
            return refuse("size");
        }
        break;
    }
    case dtString: {
        out.Block = true;
        const size_t size = static_cast<size_t>(std::max(p.Size, 1)) * 2;
        // The buffer is zeroed over its full size, so a shorter text also overwrites the rest of
        // the old one: "AB" in three registers is followed by four zero bytes. A longer text is
        // cut, and one that fills the buffer has no closing zero.
        out.Bytes.assign(size, 0);
        std::memcpy(out.Bytes.data(), text.data(), std::min(size, text.size()));
        break;
    }
    case dtBool: {
        if (!NumericText(text, x) || std::trunc(x) != x)
            return refuse("not an integer");
        // Any whole number other than 0 counts as on.
        out.Value = x != 0 ? 1 : 0;
        break;
    }
    case dtBit:
        // This holds the row's own bit alone; WriteParam replaces it with a coil value or with the
        // word that includes the neighbouring bits.
        out.Value = static_cast<uint16_t>((choice & 1) << (p.BitNo & 15));
        break;
    default:
        return refuse("no write rule");
    }
    out.Ok = true;
    return out;
}
