/*
 * Each target unit is written by the write-items script of its model, in a chain of short
 * single-shot timer calls. Start takes the first target, SetWriteItemsStart opens the script and
 * hooks its events, and CallNext asks it for a step. The script answers through OnWriteItemsNext,
 * OnWriteItemsOk or OnWriteItemsFail, and OnStepWritten hands the write result back to it. Both
 * ways of ending a unit close the script, report the row and go on to NextUnit. FStep, FRetries
 * and FAnswered carry the state between these calls, and only one deferred call is pending at a
 * time.
 */
#include "ClsParamCopyRun.h"

#include <QTimer>
#include <QVariant>
#include <algorithm>
#include <utility>

#include "ClsCopyRequest.h"
#include "ClsDeviceBase.h"
#include "ClsDeviceUnit.h"
#include "ClsParamValue.h"
#include "ClsTrace.h"
#include "ClsWriteProp.h"
#include "QVLuaRunner.h"

void CopyParamValue(TParamValue& to, const TParamValue& from) {
    // Copying a record onto itself would empty CurList below before its entries were read.
    if (&to == &from)
        return;
    to.Use = from.Use;
    to.ActState = from.ActState;
    to.Enable = from.Enable;
    to.RWLock = from.RWLock;
    to.Visible = from.Visible;
    to.RWMode = from.RWMode;
    to.ListPos = from.ListPos;
    to.ListSelect = from.ListSelect;
    // The list is rebuilt from the same entry pointers, so both records then refer to the same
    // list entries.
    to.CurList.Clear();
    for (TListTypeValue* e : from.CurList)
        to.CurList.Add(e);
    to.RangeSet = from.RangeSet;
    to.Min = from.Min;
    to.Max = from.Max;
    to.Span = from.Span;
    to.Mask = from.Mask;
    to.Display = from.Display;
    to.Text1 = from.Text1;
    to.Text2 = from.Text2;
    to.RawValue = from.RawValue;
    to.Value = from.Value;
    to.WriteValue = from.WriteValue;
    to.Simple = from.Simple;
    to.Decimal = from.Decimal;
}

TParamCopyRun::TParamCopyRun(QObject* owner) {
    TimerWaitNext = new QTimer(owner);
    TimerWaitNext->setObjectName(QStringLiteral("TimerWaitNext"));
    TimerWaitNext->setSingleShot(true);
    TimerWaitNext->setInterval(WaitNextMs);
    // The unit counts as done only after this wait; its script stays open until then.
    connect(TimerWaitNext, &QTimer::timeout, this, [this] {
        TimerWaitNext->stop();
        if (Hooks.WaitNotice)
            Hooks.WaitNotice(false);
        Defer([this] { SetWriteItemsCompleted(); });
    });
    FDeferTimer = new QTimer(owner);
    FDeferTimer->setObjectName(QStringLiteral("TimerDefer"));
    FDeferTimer->setSingleShot(true);
    FDeferTimer->setInterval(DeferMs);
    connect(FDeferTimer, &QTimer::timeout, this, [this] {
        FDeferTimer->stop();
        // The pending call is taken out before it runs, because it may itself call Defer; clearing
        // FDeferred afterwards would lose that next call.
        std::function<void()> call = std::exchange(FDeferred, {});
        if (call)
            call();
    });
}

// The timers belong to the owner, so they are only stopped here. Detaching from every target's
// write object matters because queued writes carry a closure on this run.
TParamCopyRun::~TParamCopyRun() {
    FDeferTimer->stop();
    TimerWaitNext->stop();
    CloseScript();
    for (const TTarget& t : FTargets)
        if (t.Unit && t.Unit->WriteProp())
            t.Unit->WriteProp()->Detach(this);
}

void TParamCopyRun::SetSource(TTList<TParamValue*>* values, const std::vector<int32_t>* userGroups,
                              TDeviceBase* model) {
    FValues = values;
    FUserGroups = userGroups;
    FModel = model;
}

TDeviceUnit* TParamCopyRun::Current() const {
    return FCurrent < FTargets.size() ? FTargets[FCurrent].Unit : nullptr;
}

// A second call before the timer fires replaces the first and restarts the wait of 10 ms.
void TParamCopyRun::Defer(std::function<void()> call) {
    FDeferred = std::move(call);
    FDeferTimer->start();
}

// Also returns false while a run is in progress, whose targets and position then stay as they are.
bool TParamCopyRun::Start(std::vector<TTarget> targets) {
    const int count = static_cast<int>(targets.size());
    if (Hooks.OverallBar)
        Hooks.OverallBar(0, count, "0/" + std::to_string(count));
    if (count == 0 || FBusy)
        return false;
    FTargets = std::move(targets);
    FCurrent = 0;
    FDone = 0;
    FBusy = true;
    SetWriteItemsStart();
    return true;
}

// Unit 5 at step 2 of 8 gives the product name followed by ">>5 : 2/8"; without a model the
// product name is empty.
std::string TParamCopyRun::BarText(int step) const {
    const TDeviceUnit* unit = Current();
    const TDeviceBase* model = unit ? unit->FDeviceBase : nullptr;
    const std::string product = model && model->DevInfo ? model->DevInfo->ProductName : "";
    return product + ">>" + std::to_string(unit ? unit->FAddress : 0) + " : " + std::to_string(step) + "/" +
           std::to_string(FSteps);
}

QVLua_Runner* TParamCopyRun::Runner() const {
    return FOpen && FOpenModel ? FOpenModel->GetLuaRunner() : nullptr;
}

void TParamCopyRun::SetWriteItemsStart() {
    TDeviceUnit* unit = Current();
    FStep = 0;
    FRetries = 0;
    FSteps = 0;
    if (Hooks.UnitStarted)
        Hooks.UnitStarted(FTargets[FCurrent].Row);
    if (Hooks.UnitBar)
        Hooks.UnitBar(true, 0, 1, "");
    TDeviceBase* model = unit ? unit->FDeviceBase : nullptr;
    if (!unit || !model || !model->Support_WriteItems || unit->FConnectStatus != TDeviceUnit::csConnectedOk) {
        QV_TRACE(2, "TfrmPropCopy::SetWriteItemsStart", "WriteItems Stop! unit %d cannot be written",
                 unit ? int(unit->FAddress) : -1);
        // Failing through the timer instead of directly keeps a row of unwritable units from
        // nesting ever deeper through NextUnit and back into this method.
        Defer([this] { SetWriteItemsFailCompleted(); });
        return;
    }
    // The result is the number of steps, used for the bar; a negative one means the script did not
    // open. FOpen is set before that check, so CloseScript also runs for a failed opening.
    FSteps = model->SetOpenWriteItems(true, unit->FModelName, 0);
    FOpen = true;
    FOpenModel = model;
    QVLua_Runner* runner = model->GetLuaRunner();
    if (!runner || FSteps < 0) {
        QV_TRACE(2, "TfrmPropCopy::SetWriteItemsStart", "the write-items script of unit %d does not open",
                 int(unit->FAddress));
        Defer([this] { SetWriteItemsFailCompleted(); });
        return;
    }
    if (Hooks.UnitBar)
        Hooks.UnitBar(true, 0, std::max(FSteps, 1), "");
    runner->OnWriteItemsNext = QVLua_Runner::TOnWriteItemsNext::Of<&TParamCopyRun::OnWriteItemsNext>(this);
    runner->OnItemsOk.Object = this;
    // The runner reports its status as an enum while OnWriteItemsOk takes an int, hence the small
    // adapter instead of a direct closure.
    runner->OnItemsOk.Code = [](void* o, int step, QVLua_Runner::TReadItemsStatus status) {
        static_cast<TParamCopyRun*>(o)->OnWriteItemsOk(step, status);
    };
    runner->OnItemsFail = QVLua_Runner::TOnItemsFail::Of<&TParamCopyRun::OnWriteItemsFail>(this);
    CallNext(false);
}

// A script that neither asks for a request nor reports the step has let it fail.
void TParamCopyRun::CallNext(bool retry) {
    QVLua_Runner* runner = Runner();
    if (!runner) {
        SetWriteItemsFailCompleted();
        return;
    }
    // Must be cleared before the call, since the script's answer arrives through the event
    // handlers while WriteItems_Next is still running.
    FAnswered = false;
    runner->WriteItems_Next(FStep, retry);
    if (!FAnswered)
        OnWriteItemsFail();
}

void TParamCopyRun::OnWriteItemsNext(int step, int function, int address, int size, int* positions,
                                     int dataCount, int* data, int positionCount) {
    // Set before any check, so that a refusal below, which already arranges its own failure, is
    // not counted a second time by the caller.
    FAnswered = true;
    TDeviceUnit* unit = Current();
    if (!unit || unit->FConnectStatus != TDeviceUnit::csConnectedOk) {
        QV_TRACE(0, "TfrmPropCopy::OnWriteItemsNext", "WriteItems Stop!");
        Defer([this] { SetWriteItemsFailCompleted(); });
        return;
    }
    // The script decides the step number; a retry asks again for the step stored here.
    FStep = step;
    if (Hooks.UnitBar)
        Hooks.UnitBar(true, step, std::max(FSteps, 1), BarText(step));
    if (function == 16 && dataCount == 0)
        QV_TRACE(0, "TfrmPropCopy::OnWriteItemsNext", "cur_step = %d", step);
    // Empty lists stand in when SetSource gave none, so the builder always gets valid references.
    static const TTList<TParamValue*> none;
    static const std::vector<int32_t> noGroups;
    const TCopyStep s{function, size, positions, positionCount, data, dataCount};
    const TCopyRequest r =
        TCopyRequestBuilder::Build(s, FValues ? *FValues : none, FUserGroups ? *FUserGroups : noGroups);
    if (!r.Ok) {
        QV_TRACE(2, "TfrmPropCopy::OnWriteItemsNext", "step %d of unit %d : %s", step, int(unit->FAddress),
                 r.Error.c_str());
        if (Hooks.StepRefused)
            Hooks.StepRefused(r.Error);
        OnWriteItemsFail();
        return;
    }
    // The unit's own group list is updated when the step is built, before the write is queued and
    // its outcome known.
    if (r.UserGroup)
        unit->FUserGroups = FUserGroups ? *FUserGroups : std::vector<int32_t>{};
    TWriteProp* w = unit->WriteProp();
    const auto result = MakeClosure<TMBWriteResult, &TParamCopyRun::OnStepWritten>(this);
    const int slave = static_cast<int>(unit->FAddress);
    // A block goes out as bytes with a length, anything else as one value. The outcome comes back
    // through OnStepWritten; a request that cannot be queued counts as a failed try at once.
    const bool queued = r.Block ? w->SetWriteOutMulti(nullptr, slave, TimeoutMs, 0, {}, TWriteProp::wmForever,
                                                      result, r.Bytes.data(), r.Length, r.Type, address)
                                : w->SetWriteOut(nullptr, slave, TimeoutMs, 0, {}, TWriteProp::wmForever,
                                                 result, r.Value, r.Type, address);
    if (!queued)
        OnWriteItemsFail();
}

// The write thread's outcome of a step, handed to the script.
void TParamCopyRun::OnStepWritten(int length, int, const QVariant& bytes) {
    QVLua_Runner* runner = Runner();
    // A result that arrives after the script was closed or the run ended is dropped.
    if (!runner || !FBusy)
        return;
    FAnswered = false;
    // The script takes a 16-bit length, so the value is limited first: -1 becomes 0 and 40000
    // becomes 32767.
    runner->OnSetWriteResult(static_cast<int16_t>(std::clamp(length, 0, 32767)), bytes, 0);
    if (!FAnswered)
        OnWriteItemsFail();
}

void TParamCopyRun::OnWriteItemsOk(int next, int status) {
    FAnswered = true;
    FRetries = 0;
    // The copy's whole value list goes into the unit after each confirmed step, not only the
    // parameters of that step.
    if (TDeviceUnit* unit = Current())
        PutUnitValues(*unit);
    if (status == QVLua_Runner::risEnd) {
        if (Hooks.WaitNotice)
            Hooks.WaitNotice(true);
        TimerWaitNext->start();
        return;
    }
    FStep = next;
    Defer([this] { CallNext(false); });
}

void TParamCopyRun::OnWriteItemsFail() {
    FAnswered = true;
    // With three attempts, the first and second failure in a row (FRetries 1 and 2) repeat the
    // step, and the third ends the unit as failed. A confirmed step sets the count back to 0.
    if (++FRetries < Attempts) {
        Defer([this] { CallNext(true); });
        return;
    }
    FRetries = 0;
    Defer([this] { SetWriteItemsFailCompleted(); });
}

void TParamCopyRun::PutUnitValues(TDeviceUnit& unit) {
    // Positions mean the same parameters only in units of the values' own model.
    if (!FValues || unit.FDeviceBase != FModel)
        return;
    // Stops at the end of the shorter list and skips positions where either side has no record.
    for (int i = 0; i < FValues->count && i < unit.FParamValues.count; ++i)
        if ((*FValues)[i] && unit.FParamValues[i])
            CopyParamValue(*unit.FParamValues[i], *(*FValues)[i]);
}

// May be called again without effect, as FOpen guards it. Each event is released only if it still
// points to this run, so hooks set by another object stay in place.
void TParamCopyRun::CloseScript() {
    if (!FOpen)
        return;
    FOpen = false;
    if (QVLua_Runner* runner = FOpenModel ? FOpenModel->GetLuaRunner() : nullptr) {
        if (runner->OnWriteItemsNext.Object == this)
            runner->OnWriteItemsNext = {};
        if (runner->OnItemsOk.Object == this)
            runner->OnItemsOk = {};
        if (runner->OnItemsFail.Object == this)
            runner->OnItemsFail = {};
    }
    if (FOpenModel)
        FOpenModel->SetOpenWriteItems(false, {}, 0);
    FOpenModel = nullptr;
}

void TParamCopyRun::SetWriteItemsCompleted() {
    if (Hooks.UnitBar)
        Hooks.UnitBar(false, FSteps, std::max(FSteps, 1), BarText(FSteps));
    QV_TRACE(2, "TfrmPropCopy::SetWriteItemsCompleted", "Get Write Items Completed!");
    // Closing comes before NextUnit because the next target may use the same model and runner,
    // which must be free to open again.
    CloseScript();
    if (Hooks.RowResult)
        Hooks.RowResult(FTargets[FCurrent].Row, rsDone);
    NextUnit(true);
}

void TParamCopyRun::SetWriteItemsFailCompleted() {
    if (Hooks.UnitBar)
        Hooks.UnitBar(false, FSteps, std::max(FSteps, 1), BarText(FSteps));
    QV_TRACE(2, "TfrmPropCopy::SetWriteItemsFailCompleted", "Get Write Items Failed!");
    CloseScript();
    if (Hooks.RowResult)
        Hooks.RowResult(FTargets[FCurrent].Row, rsFailed);
    NextUnit(false);
}

// With two targets, the first end gives FDone 1, shows "1/2" and moves FCurrent to 1; the second
// gives FDone 2 and ends the run. A failed unit does not stop the run, and Finished receives the
// result of the last unit only.
void TParamCopyRun::NextUnit(bool done) {
    const int count = static_cast<int>(FTargets.size());
    ++FDone;
    if (FDone >= count) {
        // Cleared before Finished is called, so that its handler can start a new run.
        FBusy = false;
        if (Hooks.OverallBar)
            Hooks.OverallBar(count, count, std::to_string(count) + "/" + std::to_string(count));
        if (Hooks.Finished)
            Hooks.Finished(done);
        return;
    }
    if (Hooks.OverallBar)
        Hooks.OverallBar(FDone, count, std::to_string(FDone) + "/" + std::to_string(count));
    ++FCurrent;
    SetWriteItemsStart();
}
