/*
 * Runs an exchange as a state machine on the main thread, with a worker that only passes requests
 * on. Start leads to Begin, which puts one request into a one-place slot; the worker takes it and
 * hands it to the unit's TWriteProp. The result callbacks then move FStep and FBlock on and queue
 * the next request, until EndAccess and Rest finish the sequence and begin one that waited.
 * FRequest and FTerminate are shared with the worker under FLock, while the step state belongs to
 * the main thread.
 */
#include "ClsMaskExchange.h"

#include <QTimer>
#include <QVariant>

#include "ClsDeviceUnit.h"
#include "ClsTrace.h"
#include "ClsWriteProp.h"

TMaskExchange::TMaskExchange(TDeviceUnit* unit, int32_t accessRegister, int32_t accessCode, int32_t accessEnd,
                             QObject* timerOwner)
    : FUnit(unit), FAccessRegister(accessRegister), FAccessCode(accessCode), FAccessEnd(accessEnd) {
    // The timer is a child of timerOwner, and the destructor still calls it, so that owner must
    // outlive this exchange.
    TimerError = new QTimer(timerOwner);
    TimerError->setObjectName(QStringLiteral("TimerError"));
    TimerError->setSingleShot(true);
    TimerError->setInterval(ErrorDelayMs);
    QObject::connect(TimerError, &QTimer::timeout, TimerError, [this] {
        if (Hooks.Notice && FErrorText)
            Hooks.Notice(FErrorText);
        FErrorText = 0;
    });
    // Started last, when the timer and all members the worker reads are in place.
    FWorker = std::thread([this] { ThreadCommExecute(); });
}

// The worker is joined before Detach, since it could otherwise hand over one more request carrying
// closures to this object. The timer is stopped because its lambda holds this.
TMaskExchange::~TMaskExchange() {
    {
        std::lock_guard hold(FLock);
        FTerminate = true;
    }
    FWake.notify_all();
    if (FWorker.joinable())
        FWorker.join();
    TimerError->stop();
    TWriteProp* w = FUnit ? FUnit->WriteProp() : nullptr;
    if (!w)
        return;
    // Requests still queued on the unit's write thread never call back into this exchange.
    w->Detach(this);
    // An exchange cut short still ends the access, so the device is not left open for writes.
    if (FBusy && FAccessRegister >= 0 && FAccessCode >= 0 && FAccessEnd >= 0) {
        // This write carries no result closure, as the object is gone by the time it is answered.
        const uint16_t code = static_cast<uint16_t>(FAccessEnd);
        const uint8_t bytes[] = {static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code & 0xFF)};
        w->SetWriteOutMulti(nullptr, static_cast<int>(FUnit->FAddress), TimeoutMs, 0, {},
                            TWriteProp::wmForever, {}, bytes, 2, 2, FAccessRegister);
    }
}

void TMaskExchange::ThreadCommExecute() {
    for (;;) {
        TRequest request;
        {
            std::unique_lock hold(FLock);
            // The predicate covers spurious wake-ups and a request queued before the worker began
            // to wait.
            FWake.wait(hold, [this] { return FTerminate || FRequest.has_value(); });
            // Termination is tested before the request, so one still in the slot is dropped.
            if (FTerminate)
                return;
            // Taken out under the lock but sent after its release, so Queue is not held up by the
            // call into TWriteProp.
            request = std::move(*FRequest);
            FRequest.reset();
        }
        TWriteProp* w = FUnit ? FUnit->WriteProp() : nullptr;
        if (!w)
            continue;
        const int slave = static_cast<int>(FUnit->FAddress);
        if (request.Kind == TRequest::rqRead) {
            w->ReadDirect(3, request.Address, request.Count,
                          MakeClosure<TCommResultEvent, &TMaskExchange::OnProcResultOk>(this),
                          MakeClosure<TCommResultEvent, &TMaskExchange::OnProcResultFail>(this));
        } else {
            // A single register goes as function 6; the value is not traced.
            w->SetWriteOutMulti(nullptr, slave, TimeoutMs, 0, {}, TWriteProp::wmForever,
                                MakeClosure<TMBWriteResult, &TMaskExchange::OnSetWriteResult>(this),
                                request.Data.data(), static_cast<int>(request.Data.size()), 2,
                                request.Address, request.Secret);
        }
    }
}

// The slot holds one request and a second would replace it. That is enough because a sequence
// queues its next request only after the previous one was answered.
void TMaskExchange::Queue(TRequest request) {
    {
        std::lock_guard hold(FLock);
        FRequest = std::move(request);
    }
    FWake.notify_all();
}

void TMaskExchange::Start(int step, std::vector<TBlock> blocks) {
    if (FBusy) {
        FWaiting = std::make_pair(step, std::move(blocks));
        return;
    }
    Begin(step, std::move(blocks));
}

void TMaskExchange::Begin(int step, std::vector<TBlock> blocks) {
    FBusy = true;
    FPending = step;
    FBlocks = std::move(blocks);
    FBlock = 0;
    // A read counts as failed until Next has seen its last block answered; a write gets its real
    // outcome in Next or OnSetWriteResult.
    FOutcome = step == stReadMask || step == stReadUser ? ocReadFailed : ocRead;
    if (FAccessRegister < 0 || FAccessCode < 0) {
        FStep = FPending;
        Next();
        return;
    }
    FStep = stAccess;
    // Registers travel high byte first: a code of 4660 (0x1234) becomes the bytes 0x12, 0x34.
    const uint16_t code = static_cast<uint16_t>(FAccessCode);
    Queue({TRequest::rqWrite,
           FAccessRegister,
           1,
           {static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code & 0xFF)},
           true});
}

// The next data block of the sequence, or the access end once all are done.
void TMaskExchange::Next() {
    // With two blocks, FBlock goes 0, 1, 2 and the third call lands here; an empty block list gets
    // here at once. The outcome must be set before EndAccess, which overwrites FStep.
    if (FBlock >= static_cast<int>(FBlocks.size())) {
        if (FStep == stReadMask || FStep == stReadUser)
            FOutcome = ocRead;
        else if (FStep == stWriteMask || FStep == stWriteUser) {
            FOutcome = FStep == stWriteMask ? ocMaskWritten : ocUserWritten;
            if (Hooks.Written)
                Hooks.Written(FStep);
        }
        EndAccess();
        return;
    }
    const TBlock& b = FBlocks[static_cast<size_t>(FBlock)];
    if (FStep == stReadMask || FStep == stReadUser)
        Queue({TRequest::rqRead, b.Address, b.Count, {}});
    else
        Queue({TRequest::rqWrite, b.Address, b.Count, b.Data});
}

// Reached after success and after a failed data block alike; FOutcome already tells which, and
// Rest reports it once the end code is answered.
void TMaskExchange::EndAccess() {
    FStep = stAccessEnd;
    if (FAccessRegister < 0 || FAccessEnd < 0) {
        Rest();
        return;
    }
    const uint16_t code = static_cast<uint16_t>(FAccessEnd);
    Queue({TRequest::rqWrite,
           FAccessRegister,
           1,
           {static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code & 0xFF)}});
}

// The sequence has ended: its notice, then a sequence that waited.
void TMaskExchange::Rest() {
    FStep = stAccessEnd;
    FBusy = false;
    switch (FOutcome) {
    case ocMaskWritten:
        Fail(77);
        break;
    case ocUserWritten:
        Fail(78);
        break;
    case ocMaskWriteFailed:
        Fail(80);
        break;
    case ocUserWriteFailed:
        Fail(90);
        break;
    default:
        break;
    }
    if (Hooks.Ended)
        Hooks.Ended(FOutcome);
    // The waiting pair is moved out and cleared before Begin, so the same sequence is not started
    // twice.
    if (FWaiting) {
        auto next = std::move(*FWaiting);
        FWaiting.reset();
        Begin(next.first, std::move(next.second));
    }
}

// Also carries the success notices 77 and 78. Only one text is kept, and a new one within the 100
// ms replaces it and restarts the delay.
void TMaskExchange::Fail(int text) {
    FErrorText = text;
    TimerError->start();
}

void TMaskExchange::OnSetWriteResult(int length, int, const QVariant&) {
    QV_TRACE(2, "TfrmUserGroup::OnSetWriteResult", "SetWriteResult : %d", length);
    // A positive length means the write succeeded; zero or less is handled as a failure below.
    if (length > 0) {
        switch (FStep) {
        case stAccess:
            FStep = FPending;
            Next();
            return;
        case stAccessEnd:
            Rest();
            return;
        case stWriteMask:
        case stWriteUser:
            ++FBlock;
            Next();
            return;
        default:
            return;
        }
    }
    switch (FStep) {
    case stAccess:
    case stAccessEnd:
        // The access could not be opened or closed: the exchange ends here.
        FBusy = false;
        // A sequence that waited is dropped too, and its caller hears only the -1 below, which is
        // not a TOutcome value.
        FWaiting.reset();
        Fail(79);
        if (Hooks.Ended)
            Hooks.Ended(-1);
        return;
    case stWriteMask:
    case stWriteUser:
        // The access is still ended, so the device is not left open for writes.
        FOutcome = FStep == stWriteMask ? ocMaskWriteFailed : ocUserWriteFailed;
        EndAccess();
        return;
    default:
        return;
    }
}

void TMaskExchange::OnProcResultOk(int32_t length, const uint8_t* data, int32_t) {
    QV_TRACE(0, "TfrmUserGroup::OnProcResultOk", "Rx : %d", length);
    // An answer outside a read step is ignored, so it cannot advance FBlock.
    if (FStep != stReadMask && FStep != stReadUser)
        return;
    if (Hooks.Read)
        Hooks.Read(FStep, FBlock, data, length);
    ++FBlock;
    Next();
}

void TMaskExchange::OnProcResultFail(int32_t, const uint8_t*, int32_t) {
    if (FStep != stReadMask && FStep != stReadUser)
        return;
    // The remaining blocks are skipped. If block 1 fails, Hooks.Read has already delivered block
    // 0, so the form must wait for Ended to know whether the data is complete.
    FOutcome = ocReadFailed;
    EndAccess();
}
