/*
 * Sends Modbus requests through a master object, one at a time, and brings each answer or failure
 * to the closures the request was made with. Queued sends leave the newest request in FHeld for a
 * worker thread, which locks the port, transmits and lets the main thread decide on retries.
 * Direct sends transmit on the calling thread without locking, so the caller has to hold SetLock.
 * Both meet in TransmitTo, which publishes the request in FOnWire for the read handlers. SetParent
 * and Connect come first, as sends are refused until FConnected is set. Where FMutex and a
 * request's Guard are held together, FMutex is taken first.
 */
#include "ClsMbmCommProc.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <utility>
#include <vector>

#include "ClsPropValue.h"
#include "PinzCodes.h"
#include "ClsTimeCounter.h"
#include "ClsTrace.h"
#include "QVMainThread.h"
#include "_HPinDevice.h"
#include "../QVpollDeck/Mbm/MbmError.h"
#include "../QVpollDeck/Mbm/TMbmRequest.h"

// One request with the closures it was sent with.
struct TMbmCommProc::TRequest {
    uint32_t Seq = 0;
    TMbmRequest Req;
    // Req.Data points into this buffer, so a request must stay where it was made; it is shared by
    // pointer and not copied.
    uint8_t Data[BufferSize] = {};
    bool Queued = false;
    std::thread::id AnswerHere; // the thread that takes the answer itself; none: the main thread
    bool AnyThread = false;     // the answer is taken on the thread that hears it
    // Changed only in OnRetry, which runs on the main thread, so it needs no lock.
    int Attempts = 0;
    TCommResultEvent OnResult;
    TCommResultEvent OnFail;
    TCommNextEvent OnNext;
    // Answer hand-over between the read handler and the sender; the closures are read and
    // cleared under it too.
    std::mutex Guard;
    std::condition_variable Done;
    bool Answered = false;
};

// Main-thread steps check this before they touch the engine.
struct TMbmCommProc::TAlive {};

namespace {
// A closure of the request as it is now (a receiver that went has cleared it).
template <class TEvent> TEvent Current(std::mutex& guard, const TEvent& event) {
    // The closure is copied out under the lock and called by the caller after it is released, so a
    // receiver may use the engine from inside its closure.
    std::lock_guard lock(guard);
    return event;
}

// The caller must hold the request's Guard. An event bound to another receiver is left alone.
template <class TEvent> void Forget(TEvent& event, const void* receiver) {
    if (event.Object == receiver)
        event = {};
}

// One value per thread, so a thread can match an answer with its own last direct send while others
// send too.
thread_local uint32_t LastDirectSeq = 0;

uint32_t NextSeq(std::atomic<uint32_t>& counter) {
    uint32_t seq = ++counter;
    // After 0xFFFFFFFF the counter wraps to 0 and is raised once more to 1. Zero thus stays free
    // to mean that a thread has sent nothing yet.
    if (seq == 0)
        seq = ++counter;
    return seq;
}
} // namespace

TMbmCommProc::TMbmCommProc()
    : FOwnCounter(std::make_unique<TTimeCounter>()), FAlive(std::make_shared<TAlive>()) {
    // The engine's own stopwatch serves until SetParent finds one at the port, so FTimeCounter is
    // never null.
    FTimeCounter = FOwnCounter.get();
    // Started last, since the thread uses the mutex and the signal at once.
    FWorker = std::thread([this] { ThreadCommExecute(); });
}

TMbmCommProc::~TMbmCommProc() {
    {
        std::lock_guard lock(FMutex);
        FStop = true;
        FRequestSignal = true;
        // Marking the request as answered ends a running wait now instead of after AnswerWaitMs,
        // and it keeps the worker from posting a retry.
        if (FOnWire) {
            std::lock_guard answer(FOnWire->Guard);
            FOnWire->Answered = true;
            FOnWire->Done.notify_all();
        }
    }
    // Steps already posted to the main thread hold only a weak reference to this, so they find it
    // gone and do nothing.
    FAlive.reset();
    FSignal.notify_all();
    // The worker must be finished before Disconnect, because it may still hold the port and use
    // the master.
    if (FWorker.joinable())
        FWorker.join();
    try {
        Disconnect();
    } catch (...) {
    }
}

void TMbmCommProc::SetParent(TPinzQV* master) {
    FMaster = master;
    // The port decides which lock SetLock and SetUnLock use: the port's own, or FOwnLock when
    // there is none. The parent must therefore not change while a lock is held, or the wrong one
    // would be released.
    FPort = master ? master->Parent : nullptr;
    FRetryText = nullptr;
    if (FPort) {
        TPinDevice command(pcmTransmitStopwatch);
        PinzSendCommand(FPort, command);
        // If the port offers no stopwatch, the present one stays in use.
        if (TTimeCounter* counter = PinzReply<pcmTransmitStopwatch>(command)) {
            std::lock_guard lock(FCounterLock);
            FTimeCounter = counter;
            FTimeCounter->Start();
        }
    }
    // The row is read only when the list is long enough to have it; otherwise the retry text stays
    // null.
    if (master && master->PropList && master->PropList->count > RetryRow)
        FRetryText = (*master->PropList)[RetryRow]->Value;
}

double TMbmCommProc::ElapsedSinceTransmit() {
    // The lock covers the pointer as well as the stopwatch, as SetParent can exchange it while the
    // worker or a requesting thread measures.
    std::lock_guard lock(FCounterLock);
    return FTimeCounter->GetElapsed(false);
}

void TMbmCommProc::RestartTimeCounter() {
    std::lock_guard lock(FCounterLock);
    FTimeCounter->Start();
}

int TMbmCommProc::Connect() {
    if (!FMaster)
        return 0;
    if (FMaster->Connect(nullptr) == 1) {
        // The master's own state is taken over, and only after a successful call; the return value
        // is that state in either case.
        FConnected = FMaster->Connected != 0;
        RestartTimeCounter();
    }
    return FMaster->Connected;
}

void TMbmCommProc::Disconnect() {
    if (!FMaster || !FConnected)
        return;
    // The request on the wire stops waiting first: the master's close waits for the port, which
    // the requesting thread holds until its request ends.
    FConnected = false;
    WakeOnWire();
    FMaster->DAQStop(drFirst);
    FMaster->Disconnect();
    FConnected = FMaster->Connected != 0;
    WakeOnWire();
}

void TMbmCommProc::WakeOnWire() {
    std::lock_guard lock(FMutex);
    if (FOnWire) {
        // FConnected is changed without the Guard. Taking it here keeps the wake-up from falling
        // between the sender's test and its sleep, where it would be lost and the sender would
        // wait out its full time.
        std::lock_guard answer(FOnWire->Guard);
        FOnWire->Done.notify_all();
    }
}

bool TMbmCommProc::DAQRun(int type) {
    return FMaster ? FMaster->DAQRun(static_cast<TDaqRunType>(type)) : false;
}

int TMbmCommProc::DAQStop(int type) {
    return FMaster ? FMaster->DAQStop(static_cast<TDaqRunType>(type)) : 0;
}

// ---- lock ----

void TMbmCommProc::SetLock(const std::atomic<bool>* first) {
    // The owner passes straight through and no level is counted, so one SetUnLock undoes any
    // number of SetLock calls on a thread.
    if (IsCurrentThreadLocked())
        return;
    const auto self = std::this_thread::get_id();
    QV_TRACE(0, "TMbmCommProc::SetLock", "%zu, commbase Lock1 : %d", std::hash<std::thread::id>()(self),
             FLockCount.load());
    // The flag is read again at every test because it may turn true while this thread waits.
    // Whoever sets it has to call AnnouncePriority afterwards, or a thread sleeping at the gate
    // will not look.
    const auto mine = [first] { return first && first->load(); };
    for (;;) {
        // While a write that goes first waits for the port, the others wait for it to take it.
        if (!mine() && FPriority.load() > 0) {
            std::unique_lock gate(FPriorityGuard);
            FPriorityChanged.wait(gate, [&] { return mine() || FPriority.load() == 0; });
        }
        if (FPort)
            FPort->SetLock();
        else
            FOwnLock.lock();
        // A priority write may have been announced while this thread was blocked on the port. Say
        // FPriority was 0 at the gate and is 1 now: the port is given back and the loop returns to
        // the gate, so the write gets its turn.
        if (mine() || FPriority.load() == 0)
            break;
        if (FPort)
            FPort->SetUnLock();
        else
            FOwnLock.unlock();
    }
    // Stored only once the port is held, so the id here always belongs to a thread that got it.
    FOwner.exchange(self);
    ++FLockCount;
    QV_TRACE(0, "TMbmCommProc::SetLock", "%zu, commbase Lock2 : %d", std::hash<std::thread::id>()(self),
             FLockCount.load());
}

void TMbmCommProc::AnnouncePriority(bool on) {
    {
        // The count changes under the gate's mutex so that a waiter between its test and its sleep
        // cannot miss it. It is a count because several writes may be announced at once; each call
        // with true needs one with false, or the others wait for good.
        std::lock_guard gate(FPriorityGuard);
        if (on)
            FPriority.fetch_add(1);
        else
            FPriority.fetch_sub(1);
    }
    FPriorityChanged.notify_all();
}

bool TMbmCommProc::IsCurrentThreadLocked() const {
    // Another thread may change the owner at any moment, but only the calling thread stores its
    // own id, so the comparison holds for the caller.
    const std::thread::id owner = FOwner.load();
    return owner != std::thread::id() && owner == std::this_thread::get_id();
}

void TMbmCommProc::SetUnLock(bool force) {
    const auto self = std::this_thread::get_id();
    // Without force only the owner can release, and a stray call is just traced. With force the
    // owner is not checked, so the lock must really be held by someone.
    if (!force && !IsCurrentThreadLocked()) {
        QV_TRACE(2, "TMbmCommProc::SetUnLock", "%zu, commbase not UnLock2 : %d",
                 std::hash<std::thread::id>()(self), FLockCount.load());
        return;
    }
    --FLockCount;
    // Cleared before the port is released. Done afterwards, it could wipe out the id that the next
    // owner has just stored.
    FOwner.exchange(std::thread::id());
    if (FPort)
        FPort->SetUnLock();
    else
        FOwnLock.unlock();
    QV_TRACE(0, "TMbmCommProc::SetUnLock", force ? "%zu, commbase UnLock3 : %d" : "%zu, commbase UnLock1 : %d",
             std::hash<std::thread::id>()(self), FLockCount.load());
}

// ---- coding ----

int TMbmCommProc::ReadFunction(int itemType) {
    // For reading, the item type is the Modbus function itself, 1 to 4; anything else gives -1,
    // which the senders refuse.
    return itemType >= 1 && itemType <= 4 ? itemType : -1;
}

int TMbmCommProc::SingleWriteFunction(int itemType) {
    // Writing numbers its items differently from reading: 1 is a coil (function 5) and 2 a holding
    // register (function 6), while a read with 2 asks for discrete inputs.
    return itemType == 1 ? 5 : itemType == 2 ? 6 : -1;
}

uint16_t TMbmCommProc::SingleWriteValue(int itemType, uint16_t value) {
    // Modbus writes a coil as 0xFF00 for on and 0 for off. A 1 for a register, and any other
    // value, goes out unchanged.
    return itemType == 1 && value == 1 ? 0xFF00 : value;
}

// Works out function, data bytes and quantity from the item type and a length whose unit depends
// on the type: bytes for 2 and 4, bits for 1 and 3.
TMbmCommProc::TBlockCoding TMbmCommProc::BlockCoding(int itemType, int n) {
    // Bits are rounded up to whole bytes: 10 bits give 1 + 1 = 2 bytes, 16 bits give 2.
    const int bitBytes = n / 8 + (n % 8 ? 1 : 0);
    switch (itemType) {
    case 2:
        // Two bytes are one register and use function 6. Six bytes use function 16 with 6 data
        // bytes and a quantity of 3.
        return {n == 2 ? 6 : 16, n & 0xFF, n / 2};
    case 4:
        return {n == 2 ? 134 : 144, n & 0xFF, n / 2};
    case 1:
        // One coil uses function 5, whose value takes two bytes. Ten coils use function 15 with 2
        // data bytes and a quantity of 10.
        return {n == 1 ? 5 : 15, n == 1 ? 2 : bitBytes, n};
    case 3:
        return {n == 2 ? 133 : 143, n == 2 ? 2 : bitBytes, n};
    default:
        return {itemType, bitBytes, n};
    }
}

std::shared_ptr<TMbmCommProc::TRequest> TMbmCommProc::NewRequest(int slave, int function, int address,
                                                                    int quantity, bool wait) {
    auto r = std::make_shared<TRequest>();
    r->Seq = NextSeq(FSequence);
    // The values are cut to the width of the request's fields, so callers have to keep the ranges:
    // an address of 65536 would go out as 0.
    r->Req.SlaveAddr = static_cast<uint8_t>(slave);
    r->Req.Function = static_cast<uint8_t>(function);
    r->Req.RegAddr = static_cast<uint16_t>(address);
    r->Req.Quantity = static_cast<uint16_t>(quantity);
    r->Req.WaitAnswer = wait ? 1 : 0;
    return r;
}

void TMbmCommProc::Track(const std::shared_ptr<TRequest>& r) {
    std::lock_guard lock(FMutex);
    // The list holds weak references, so it does not keep requests alive, and each new entry
    // sweeps out the finished ones.
    std::erase_if(FRequests, [](const std::weak_ptr<TRequest>& made) { return made.expired(); });
    FRequests.push_back(r);
}

// Unbinds a receiver from the requests already made; events set on the engine itself are not
// touched and would bind the next request again. It must not be called from a closure running
// under AnyThread, which already holds that request's Guard.
void TMbmCommProc::ForgetReceiver(const void* receiver) {
    if (!receiver)
        return;
    std::vector<std::shared_ptr<TRequest>> made;
    {
        // The requests are collected first and FMutex is released before their Guards are taken. A
        // Guard can be held for as long as a receiver's closure runs, and the read handlers need
        // FMutex meanwhile.
        std::lock_guard lock(FMutex);
        for (const std::weak_ptr<TRequest>& request : FRequests)
            if (auto r = request.lock())
                made.push_back(std::move(r));
        FRequests.clear();
    }
    std::vector<std::weak_ptr<TRequest>> others;
    for (const std::shared_ptr<TRequest>& r : made) {
        std::lock_guard answer(r->Guard);
        // Tested before the events are cleared, as afterwards the link to the receiver can no
        // longer be seen.
        const bool bound =
            r->OnResult.Object == receiver || r->OnFail.Object == receiver || r->OnNext.Object == receiver;
        Forget(r->OnResult, receiver);
        Forget(r->OnFail, receiver);
        Forget(r->OnNext, receiver);
        if (!bound)
            others.push_back(r);
    }
    // The receiver's requests are not kept even weakly: they may come from a library that is
    // unloaded next.
    std::lock_guard lock(FMutex);
    // Added to the list instead of replacing it, since other threads may have tracked new requests
    // in the meantime.
    FRequests.insert(FRequests.end(), others.begin(), others.end());
}

namespace {
void SetSingle(TMbmRequest& req, uint8_t* data, uint16_t value) {
    // High byte first, as Modbus sends it: 0x1234 becomes 0x12, 0x34, and a coil set on becomes
    // 0xFF, 0x00.
    data[0] = static_cast<uint8_t>(value >> 8);
    data[1] = static_cast<uint8_t>(value & 0xFF);
    req.DataCount = 2;
    req.Data = data;
}

void SetBlock(TMbmRequest& req, uint8_t* data, const TMbmCommProc::TBlockCoding& c, const uint8_t* source,
              int length) {
    req.Function = static_cast<uint8_t>(c.Function);
    req.Quantity = static_cast<uint16_t>(c.Quantity);
    const int count = std::min(c.DataCount, TMbmCommProc::BufferSize);
    // The bytes are copied, so the source is free again once the send method returns. When fewer
    // are given than the function needs, the rest stays zero: a single coil given as the one byte
    // 0xFF goes out as 0xFF, 0x00.
    const int copied = std::min(count, source ? length : 0);
    if (copied > 0)
        std::memcpy(data, source, static_cast<size_t>(copied));
    req.DataCount = static_cast<uint8_t>(count);
    req.Data = data;
}
} // namespace

// ---- queued requests ----

bool TMbmCommProc::SendData(int slave, int itemType, int address, int quantity, TCommNextEvent next) {
    // True only says that the request was queued. Its outcome comes later, on the main thread,
    // through the closures.
    if (!FConnected || ReadFunction(itemType) < 0)
        return false;
    auto r = NewRequest(slave, itemType, address, quantity, true);
    r->OnNext = next;
    return Queue(std::move(r));
}

bool TMbmCommProc::SendData2(int slave, int itemType, int address, uint16_t value, TCommNextEvent next,
                             bool wait) {
    const int function = SingleWriteFunction(itemType);
    if (!FConnected || function < 0)
        return false;
    // A request made with wait off gets no retry, as SendHeld does not look for an answer to it.
    auto r = NewRequest(slave, function, address, 1, wait);
    SetSingle(r->Req, r->Data, SingleWriteValue(itemType, value));
    r->OnNext = next;
    return Queue(std::move(r));
}

bool TMbmCommProc::SendDataBlock(int slave, int itemType, int address, int length, const uint8_t* data,
                                 TCommNextEvent next) {
    if (!FConnected || length <= 0)
        return false;
    // Function and quantity are placeholders here; SetBlock replaces both with the coded values.
    auto r = NewRequest(slave, itemType, address, 0, true);
    SetBlock(r->Req, r->Data, BlockCoding(itemType, length), data, length);
    r->OnNext = next;
    return Queue(std::move(r));
}

bool TMbmCommProc::Queue(std::shared_ptr<TRequest> r) {
    r->Queued = true;
    // The events are copied when the request is made, so later changes to the engine's events do
    // not affect it. They are set before Track, so that ForgetReceiver finds them as soon as the
    // request is listed.
    r->OnResult = OnResult;
    r->OnFail = OnFail;
    Track(r);
    {
        std::lock_guard lock(FMutex);
        // There is one slot and no line of waiting requests: a newer request takes the place of
        // one not yet sent or still being retried, and the older one is not retried any more.
        FHeld = std::move(r);
        FRequestSignal = true;
    }
    FSignal.notify_all();
    return true;
}

void TMbmCommProc::ThreadCommExecute() {
    for (;;) {
        std::shared_ptr<TRequest> request;
        {
            std::unique_lock lock(FMutex);
            FSignal.wait(lock, [this] { return FRequestSignal || FStop; });
            if (FStop)
                return;
            FRequestSignal = false;
            // FHeld keeps the request after it is taken, because OnRetry compares against it and a
            // new signal sends the same object again.
            request = FHeld;
        }
        if (request)
            SendHeld(request);
    }
}

void TMbmCommProc::SendHeld(const std::shared_ptr<TRequest>& r) {
    // The port stays locked over both the transmission and the wait, so no other request can get
    // between a question and its answer.
    SetLock();
    {
        std::lock_guard lock(r->Guard);
        // A retry sends the same object again, so the mark of the last attempt has to go, or the
        // wait would end at once.
        r->Answered = false;
    }
    const bool answered = TransmitTo(r, true);
    SetUnLock(false);
    if (!r->Req.WaitAnswer || answered)
        return;
    // No answer within the wait: a failed attempt, retried like a reported failure.
    QV_TRACE(2, "TMbmCommProc::ThreadCommExecute", "mbcomm base thread timeout");
    PostMain([this, r] { OnRetry(r); });
}

// Hands the request to the master and waits (bounded) for its answer when it expects one. True when
// a read handler took the answer.
bool TMbmCommProc::TransmitTo(const std::shared_ptr<TRequest>& request, bool queued) {
    TRequest& r = *request;
    // The same closure is used to add and to remove the handler, so removal finds exactly what was
    // added.
    const DoNotifyUpdate handler = queued
                                       ? MakeClosure<DoNotifyUpdate, &TMbmCommProc::OnReadEvent>(this)
                                       : MakeClosure<DoNotifyUpdate, &TMbmCommProc::OnDirectReadEvent>(this);
    {
        // Set before the handler is added and the data sent, as the master may answer while
        // SendData is still running. There is one slot, so two transmissions must not overlap; the
        // port lock sees to that.
        std::lock_guard lock(FMutex);
        FOnWire = request;
    }
    FMaster->SetAddReadEvent(nullptr, handler);
    TMbmSendRecord record;
    record.Request = &r.Req;
    try {
        FMaster->SendData(&record, static_cast<int>(sizeof(record)));
    } catch (const std::exception& e) {
        QV_TRACE(2, "TMbmCommProc::SendData4", "send data4 error : %s", e.what());
    }
    // A request that expects no answer counts as answered.
    bool answered = true;
    if (r.Req.WaitAnswer) {
        std::unique_lock lock(r.Guard);
        // An answer that came during SendData ends the wait immediately. A closed line ends it
        // too, but then Answered is still false and so is the result.
        answered = r.Done.wait_for(lock, std::chrono::milliseconds(AnswerWaitMs), [&] {
            return r.Answered || !FConnected;
        }) && r.Answered;
    }
    {
        std::lock_guard lock(FMutex);
        FOnWire.reset(); // a late answer finds no request and is dropped
    }
    FMaster->SetDelReadEvent(nullptr, handler);
    return answered;
}

void TMbmCommProc::OnReadEvent(void*, int, int length, const void* data) {
    std::shared_ptr<TRequest> r;
    {
        std::lock_guard lock(FMutex);
        r = FOnWire;
        if (!r)
            return; // nothing waits for it: a late answer
    }
    {
        std::lock_guard answer(r->Guard);
        // Only the first report of an attempt counts; the master may report more than once.
        if (r->Answered)
            return;
        r->Answered = true;
    }
    if (length > 0) {
        // The closures run later on the main thread, when the master's buffer may no longer hold
        // these bytes, so up to BufferSize of them are copied.
        std::vector<uint8_t> copy(static_cast<const uint8_t*>(data),
                                  static_cast<const uint8_t*>(data) + std::min(length, BufferSize));
        PostMain([this, r, copy = std::move(copy)] {
            if (const TCommResultEvent result = Current(r->Guard, r->OnResult))
                result(static_cast<int32_t>(copy.size()), copy.data(), static_cast<int32_t>(r->Seq));
            // The next closure gets a step of its own, after the result has been delivered. The
            // stopwatch restarts just before it, and it is skipped if the line was closed in
            // between.
            PostMain([this, r] {
                RestartTimeCounter();
                if (const TCommNextEvent next = Current(r->Guard, r->OnNext); FConnected && next)
                    next(0);
            });
        });
    } else {
        // A length of zero or less is a reported failure and takes the same way as a time-out.
        PostMain([this, r] { OnRetry(r); });
    }
    r->Done.notify_all();
}

void TMbmCommProc::OnRetry(const std::shared_ptr<TRequest>& r) {
    if (!FConnected)
        return;
    {
        std::lock_guard lock(FMutex);
        if (FHeld != r)
            return; // replaced by a newer request
    }
    // The first transmission counts too: with a limit of 3, the third failure brings Attempts to 3
    // and the request fails after three transmissions.
    ++r->Attempts;
    QV_TRACE(2, "TMbmCommProc::OnRetryTimer", "retry proc : %d", r->Attempts);
    if (r->Attempts >= MaxAttempts) {
        {
            // The slot is emptied before the failure is delivered, since the closures may queue a
            // new request that must not be cleared.
            std::lock_guard lock(FMutex);
            if (FHeld == r)
                FHeld.reset();
        }
        DeliverFail(r);
        return;
    }
    {
        std::lock_guard lock(FMutex);
        // The worker finds the same request in FHeld and sends it again.
        FRequestSignal = true;
    }
    FSignal.notify_all();
}

void TMbmCommProc::DeliverFail(const std::shared_ptr<TRequest>& r) {
    if (const TCommResultEvent fail = Current(r->Guard, r->OnFail))
        fail(-1, nullptr, static_cast<int32_t>(r->Seq));
    // The next closure is called after a failure as well, so that a chain of requests goes on.
    if (const TCommNextEvent next = Current(r->Guard, r->OnNext))
        next(0);
}

void TMbmCommProc::PostMain(std::function<void()> step) {
    // The check and the step run together on the main thread. The engine should therefore be
    // destroyed on that thread too, so that it cannot vanish between them.
    std::weak_ptr<TAlive> alive = FAlive;
    PostToMainThread([alive, step = std::move(step)] {
        if (alive.lock())
            step();
    });
}

// ---- direct requests ----

uint32_t TMbmCommProc::LastDirectSequence() {
    return LastDirectSeq;
}

bool TMbmCommProc::SendRead(int slave, int itemType, int address, int quantity, bool wait, bool answerHere) {
    if (!FConnected || ReadFunction(itemType) < 0)
        return false;
    auto r = NewRequest(slave, itemType, address, quantity, wait);
    // This works only when the master reports on this same thread; an answer heard on another
    // thread still goes to the main thread.
    if (answerHere)
        r->AnswerHere = std::this_thread::get_id();
    return Direct(std::move(r));
}

bool TMbmCommProc::SendData3(int slave, int itemType, int address, uint16_t value, bool wait) {
    const int function = SingleWriteFunction(itemType);
    if (!FConnected || function < 0)
        return false;
    auto r = NewRequest(slave, function, address, 1, wait);
    SetSingle(r->Req, r->Data, SingleWriteValue(itemType, value));
    return Direct(std::move(r));
}

bool TMbmCommProc::SendData4(int slave, int itemType, int address, int length, const uint8_t* data, bool wait,
                             bool secret) {
    if (!FConnected)
        return false;
    auto r = NewRequest(slave, itemType, address, 0, wait);
    SetBlock(r->Req, r->Data, BlockCoding(itemType, length), data, length);
    if (secret)
        r->Req.Reserved |= MbmSecretData;
    return Direct(std::move(r));
}

bool TMbmCommProc::Direct(std::shared_ptr<TRequest> r) {
    r->OnResult = OnDirectResult;
    r->OnFail = OnDirectFail;
    // The switch is good for one request: it is read and turned off in one go, so it has to be set
    // again before each direct send that needs it.
    r->AnyThread = std::exchange(DirectAnswerAnyThread, false);
    Track(r);
    // Stored before the transmission, so a closure that runs on this thread during it can already
    // compare the number.
    LastDirectSeq = r->Seq;
    const bool answered = TransmitTo(r, false);
    if (r->Req.WaitAnswer && !answered) {
        // The master never reported: the request failed with a time-out, or with the link when the
        // line was closed meanwhile.
        RestartTimeCounter();
        // The failure is delivered here on the requesting thread, with one byte of error code.
        // True is returned all the same: it means the request was sent, not that it succeeded.
        const uint8_t code = FConnected ? meTimeOut : meLinkDropped;
        if (const TCommResultEvent fail = Current(r->Guard, r->OnFail))
            fail(1, &code, static_cast<int32_t>(r->Seq));
    }
    return true;
}

void TMbmCommProc::OnDirectReadEvent(void*, int, int length, const void* data) {
    // The master calls this handler, so exceptions from the closures end here and do not run on
    // into its code.
    try {
        std::shared_ptr<TRequest> r;
        {
            std::lock_guard lock(FMutex);
            r = FOnWire;
            if (!r)
                return;
        }
        {
            std::lock_guard answer(r->Guard);
            if (r->Answered)
                return;
            r->Answered = true;
        }
        RestartTimeCounter();
        if (length > 0 && r->AnyThread) {
            // Called under the request's lock: a receiver that is being forgotten waits for it.
            std::lock_guard answer(r->Guard);
            if (r->OnResult)
                r->OnResult(std::min(length, BufferSize), static_cast<const uint8_t*>(data),
                            static_cast<int32_t>(r->Seq));
        } else if (length > 0 && r->AnswerHere == std::this_thread::get_id()) {
            // The master reports on the requesting thread: the answer is taken before it returns.
            if (const TCommResultEvent result = Current(r->Guard, r->OnResult))
                result(std::min(length, BufferSize), static_cast<const uint8_t*>(data),
                       static_cast<int32_t>(r->Seq));
        } else if (length > 0) {
            // The answer is handed over to the main thread, so the bytes are copied for the same
            // reason as in OnReadEvent.
            std::vector<uint8_t> copy(static_cast<const uint8_t*>(data),
                                      static_cast<const uint8_t*>(data) + std::min(length, BufferSize));
            // Checked when it runs: the receiver may have gone meanwhile.
            PostMain([r, copy = std::move(copy)] {
                if (const TCommResultEvent result = Current(r->Guard, r->OnResult))
                    result(static_cast<int32_t>(copy.size()), copy.data(), static_cast<int32_t>(r->Seq));
            });
        } else {
            // The first byte of a failure report is the error code, and a report without data
            // counts as a time-out. Direct requests are not retried: the closure is called at once
            // on the reporting thread.
            const uint8_t code = data ? *static_cast<const uint8_t*>(data) : uint8_t(meTimeOut);
            if (const TCommResultEvent fail = Current(r->Guard, r->OnFail))
                fail(1, &code, static_cast<int32_t>(r->Seq));
        }
        r->Done.notify_all();
    } catch (...) {
    }
}
