/*
 * Runs a worker thread that works through a queue of register reads, holding the port lock for
 * each request. SetRun(true) signals ThreadExecute, which repeats Cycle until that returns false
 * or the run ends. Cycle sends the first item and sleeps on FWake; OnCommReadResult stores the
 * answer on the main thread, while a failure comes through OnCommReadFailResult on the worker
 * itself. Both report through flags under FMutex, and OneTimeCheck or RepeatCheck then decides
 * what follows.
 */
#include "ClsReadProp.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "ClsMBParamList.h"
#include "ClsParamValue.h"
#include "ClsRegisterCodec.h"
#include "ClsTrace.h"
#include "QVMainThread.h"
#include "../QVpollDeck/Mbm/MbmError.h"

namespace {
constexpr int BusyPollMs = 10;
constexpr int OneTimeAttempts = 3;

int64_t JoinBigEndian(const std::vector<uint8_t>& data) {
    return TRegisterCodec::Reversed(data.data(), static_cast<int>(data.size()), false);
}

// The stop values of a repeat item: every number that is followed by "/".
bool IsStopValue(const std::string& list, int64_t value) {
    // A number without a closing slash is not looked at: "3/7/" holds 3 and 7, "3/7" just 3. Empty
    // or partly numeric text becomes -1, which an answer shorter than 8 bytes cannot equal, since
    // it is read unsigned.
    size_t from = 0;
    for (size_t slash; (slash = list.find('/', from)) != std::string::npos; from = slash + 1) {
        const std::string item = list.substr(from, slash - from);
        char* end = nullptr;
        long n = std::strtol(item.c_str(), &end, 10);
        if (item.empty() || *end != 0)
            n = -1;
        if (int64_t(n) == value)
            return true;
    }
    return false;
}
} // namespace

TReadProp::TReadProp(TDeviceUnit* unit, TTList<TParamValue*>* values, TDeviceXML* device, TMbmCommProc* commProc)
    : FUnit(unit), FValues(values), FDevice(device), FCommProc(commProc), FAlive(std::make_shared<int>(0)) {
    FWorker = std::thread([this] { ThreadExecute(); });
}

TReadProp::~TReadProp() {
    {
        std::lock_guard lock(FMutex);
        FStop = true;
        FItems.clear();
    }
    FRunning = false;
    FWake.notify_all();
    if (FWorker.joinable())
        FWorker.join();
    // Steps still queued for the main thread hold a weak reference to this token and do nothing
    // once it is gone.
    FAlive.reset();
}

void TReadProp::AddReadItem(int function, int address, int quantity, int mode, int key, const std::string& name,
                            TParamValue* value) {
    std::lock_guard lock(FMutex);
    TItem item;
    item.Function = function;
    item.Address = address;
    item.Quantity = quantity;
    item.Mode = mode;
    item.Key = key;
    item.Name = name;
    item.Value = value;
    FItems.push_back(std::move(item));
}

bool TReadProp::SetRun(bool run) {
    std::lock_guard lock(FMutex);
    if (!run) {
        FRunning = false;
        FItems.clear();
        FRunSignal = false;
        FWake.notify_all();
        return false;
    }
    if (FItems.empty())
        return false;
    if (!FRunning) {
        FRunning = true;
        FOverrideMs = 0;
        FRunSignal = true;
        FWake.notify_all();
    }
    return true;
}

int TReadProp::GetCurrentKey() {
    std::lock_guard lock(FMutex);
    return FItems.empty() ? -1 : FItems.front().Key;
}

int TReadProp::ItemCount() {
    std::lock_guard lock(FMutex);
    return static_cast<int>(FItems.size());
}

void TReadProp::SetCommProc(TMbmCommProc* commProc) {
    std::lock_guard lock(FMutex);
    FCommProc = commProc;
    FLastSeq = 0; // sequences are the engine's
}

bool TReadProp::WaitStop(int ms) {
    std::unique_lock lock(FMutex);
    return FWake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return FStop || !FRunning; });
}

void TReadProp::ThreadExecute() {
    for (;;) {
        {
            std::unique_lock lock(FMutex);
            // The signal is a flag, not a bare notify, so a SetRun that comes while the worker is
            // leaving its last pass is not lost.
            FWake.wait(lock, [this] { return FStop || FRunSignal; });
            if (FStop)
                return;
            FRunSignal = false;
        }
        while (FRunning && Connected && !FStop) {
            try {
                if (!Cycle())
                    break;
            } catch (const std::exception& e) {
                QV_TRACE(2, "TReadProp::ThreadExecute", "read prop error : %s", e.what());
                break;
            }
        }
    }
}

// One request of the first item and its mode check; false when the pass has nothing more to do.
bool TReadProp::Cycle() {
    if (Busy && *Busy == 1) {
        WaitStop(BusyPollMs);
        return true;
    }
    TMbmCommProc* comm = FCommProc.load();
    if (!comm)
        return false;
    comm->SetLock();
    struct TUnlock {
        TMbmCommProc* Comm;
        ~TUnlock() { Comm->SetUnLock(false); }
    } unlock{comm};
    // A busy-slave wait replaces the frame time instead of adding to it. With a frame time of 50
    // ms and 20 ms since the last transmission the thread sleeps 30 ms; after a busy answer it
    // sleeps 480. The port lock is already held, so no other holder can transmit in between.
    const int frame = FOverrideMs > 0 ? FOverrideMs : FrameTime ? int(*FrameTime) : 0;
    const double wait = frame - comm->ElapsedSinceTransmit();
    if (wait > 0)
        WaitStop(int(wait));
    TItem item;
    {
        // Works on a copy, because SetRun(false) may empty the list during the request. FSeq 0
        // tells OnCommReadResult that the request's number is not known yet.
        std::lock_guard lock(FMutex);
        if (FItems.empty() || !FRunning)
            return false;
        item = FItems.front();
        FAnswered = false;
        FFailed = false;
        FChanged = false;
        FSeq = 0;
    }
    const auto sentAt = std::chrono::steady_clock::now();
    comm->OnDirectResult = MakeClosure<TCommResultEvent, &TReadProp::OnCommReadResult>(this);
    comm->OnDirectFail = MakeClosure<TCommResultEvent, &TReadProp::OnCommReadFailResult>(this);
    // FMutex must be free here: a failure calls OnCommReadFailResult on this thread inside the
    // send, and that takes the mutex.
    const bool sent = comm->SendRead(int(Address), item.Function, item.Address, item.Quantity, true);
    {
        std::unique_lock lock(FMutex);
        // Kept per calling thread, so it has to be asked on the worker. If the answer came before
        // this point, the wait below ends at once.
        FSeq = TMbmCommProc::LastDirectSequence();
        if (!sent)
            FFailed = true;
        if (!FWake.wait_for(lock, std::chrono::milliseconds(AnswerWaitMs),
                            [this] { return FStop || FAnswered || FFailed; }))
            FFailed = true; // no answer at all: counted as a failed attempt
        // Closes the request: an answer with this number or a lower one is dropped from now on, so
        // one that arrives after the time-out is not taken for the next item's.
        FLastSeq = std::max(FLastSeq, FSeq);
        FSeq = 0;
        if (FStop)
            return false;
    }
    if (item.Mode == rmOneTime)
        return OneTimeCheck(item);
    if (item.Mode == rmRepeat)
        return RepeatCheck(item, sentAt);
    return false;
}

bool TReadProp::OneTimeCheck(const TItem& item) {
    bool done = false;
    {
        std::lock_guard lock(FMutex);
        if (FItems.empty())
            return false;
        TItem& first = FItems.front();
        // Counts in the queue's own item, since Cycle takes a fresh copy each time. Retry goes 0,
        // 1, 2; then 2 + 1 < 3 fails, so the third failure removes the item. A busy wait is kept
        // for the next attempt.
        if (FFailed && first.Retry + 1 < OneTimeAttempts) {
            ++first.Retry;
            FOverrideMs = FOverrideMs == BusyWaitMs ? BusyWaitMs : 0;
            return FRunning;
        }
        FItems.pop_front();
        done = FItems.empty();
        // Cleared before OnEnd is posted, so a handler that queues new items and calls
        // SetRun(true) starts a new pass instead of finding one still running.
        if (done)
            FRunning = false;
    }
    if (FFailed) {
        ++FailedCount;
        TParamValue* value = item.Value;
        PostMain([value] {
            if (value)
                value->ActState = 2;
        });
    }
    FOverrideMs = 0;
    if (done) {
        QV_TRACE(0, "TReadProp::SetModeCheck_OneTimeMode", "OneTime End ------------------------ : %p",
                 static_cast<void*>(this));
        PostMain([this] {
            if (OnEnd)
                OnEnd(this);
        });
        return false;
    }
    return true;
}

bool TReadProp::RepeatCheck(const TItem& item, std::chrono::steady_clock::time_point sentAt) {
    // Failures of a repeat item have no attempt limit and skip the interval pause.
    if (FFailed)
        return FRunning;
    if (FChanged) {
        const int key = item.Key;
        PostMain([this, key] {
            if (OnAction)
                OnAction(key);
        });
        return false; // idle until the owner stops the thread
    }
    // The interval counts from the send: with 1000 ms and an answer after 120 ms the pause is 880
    // ms.
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sentAt);
    if (RepeatIntervalMs - spent.count() > 0)
        WaitStop(int(RepeatIntervalMs - spent.count()));
    return FRunning;
}

void TReadProp::PostMain(std::function<void()> step) {
    std::weak_ptr<int> alive = FAlive;
    PostToMainThread([alive, step = std::move(step)] {
        if (alive.lock())
            step();
    });
}

// Main thread: stores the answer and wakes the worker.
void TReadProp::OnCommReadResult(int32_t length, const uint8_t* data, int32_t sequence) {
    TItem item;
    {
        std::lock_guard lock(FMutex);
        // While FSeq is 0 the first test alone decides: with FLastSeq 41, answer 41 is dropped and
        // 42 is taken even before the worker has noted its number.
        if (uint32_t(sequence) <= FLastSeq || (FSeq != 0 && uint32_t(sequence) != FSeq))
            return; // a late answer of an earlier request
        if (length <= 0 || FItems.empty()) {
            FFailed = true;
            FAnswered = true;
            FWake.notify_all();
            return;
        }
        item = FItems.front();
        FOverrideMs = 0;
    }
    // FMutex is free while storing, because the decoder and OnValue are the owner's code and may
    // call methods that lock it.
    std::vector<uint8_t> bytes(data, data + length);
    const bool changed = item.Mode == rmOneTime ? StoreOneTime(item, bytes) : StoreRepeat(item, bytes);
    std::lock_guard lock(FMutex);
    // Set after the value is stored, so the worker does not move on to the next item earlier.
    FChanged = changed;
    FAnswered = true;
    FWake.notify_all();
}

bool TReadProp::StoreOneTime(const TItem& item, const std::vector<uint8_t>& bytes) {
    TParamValue* v = item.Value;
    if (!v)
        return false;
    const int64_t value = JoinBigEndian(bytes);
    if (!ForceStore && v->ActState == 1 && value == v->Value && value == v->RawValue)
        return false;
    int key = item.Key;
    if (!Decoder || !Decoder(static_cast<int>(bytes.size()), bytes.data(), false, &key, v)) {
        v->Value = value;
        v->RawValue = value;
        v->ActState = 1;
    }
    if (OnValue)
        OnValue(v->Param ? v->Param->ParamIndex : -1);
    return true;
}

bool TReadProp::StoreRepeat(const TItem& item, const std::vector<uint8_t>& bytes) {
    TParamValue* v = item.Value;
    const int64_t value = JoinBigEndian(bytes);
    // Checked first, so a stop value ends the run and reports a change even when the stored value
    // already equals it.
    if (IsStopValue(StopValues, value)) {
        QV_TRACE(2, "TReadProp::SetRepeateMode", "Repeat Stop Condition : %d, %p", item.Key, static_cast<void*>(this));
        FRunning = false;
        if (v && v->Value != value) {
            v->Value = value;
            v->RawValue = value;
        }
        return true;
    }
    if (v && v->Value != value) {
        v->Value = value;
        v->RawValue = value;
        return true;
    }
    return false;
}

// The worker itself, inside the send: the master's failure.
void TReadProp::OnCommReadFailResult(int32_t length, const uint8_t* data, int32_t) {
    const int code = length == 1 && data ? *data : -1;
    QV_TRACE(2, "TReadProp::OnCommReadFailResult", "unit OnCommReadFailResult fail : %d, %d", length, code);
    std::lock_guard lock(FMutex);
    // Holds for the following attempts until a good answer or the end of the item clears it.
    if (code == meSlaveBusy)
        FOverrideMs = BusyWaitMs;
    FFailed = true;
    FWake.notify_all();
}
