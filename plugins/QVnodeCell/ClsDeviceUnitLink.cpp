/*
 * Connects one device unit to the code that reads it: the constructor copies each tag into an
 * acquisition record, and results such as maps and decimals are written back to the tag with the
 * same index. FIOs, FSources and FActive run in parallel and must keep the same order. A read
 * needs Lock first, then SendRead, then Unlock. SendRead stores the callbacks, and the engine
 * answers through OnDirectResult or OnDirectFail, perhaps on another thread; FGuard protects the
 * request state and the sequence number tells a current answer from an old one.
 */
#include "ClsDeviceUnitLink.h"

#include <atomic>
#include <cstdlib>

#include "ClsDeviceBase.h"
#include "ClsDeviceUnit.h"
#include "ClsMBParamList.h"
#include "ClsMbmCommProc.h"
#include "ClsQzTrace.h"
#include "QVGuid.h"
#include "QVIOList.h"
#include "QVMainThread.h"
#include "_HPinDevice.h"

namespace {
constexpr const char* MessageSource = "MBM Unit";
} // namespace

// Keeps a reference to the unit and raw pointers to its tags and parameters, so these must outlive
// the link. Tags added to the unit later are not seen.
TDeviceUnitLink::TDeviceUnitLink(TDeviceUnit& unit) : FUnit(unit) {
    TDeviceBase* model = unit.FDeviceBase;
    // Sized once and not resized afterwards, because tags are given pointers to its elements.
    FActive.assign(static_cast<std::size_t>(unit.FIOList.count), 1);
    for (int i = 0; i < unit.FIOList.count; ++i) {
        TIOList* source = unit.FIOList[i];
        if (!source->HasGuid) {
            source->Guid = NewGuid(); // the map needs a name
            source->HasGuid = true;
        }
        // A tag without a flag of its own borrows one from this link, preset to 1, so it starts
        // active. The destructor takes it back.
        if (!source->Active)
            source->Active = &FActive[static_cast<std::size_t>(i)];
        TAcqIO io;
        const TMBParamList* p = source->Param;
        if (p) {
            io.Plan.Address = p->Address;
            io.Plan.Size = p->Size;
            io.Plan.R = p->R;
            io.Plan.UserGroup = p->UserGroup;
            io.Plan.AddrUpDown = p->AddrUpDown;
            io.ValueInv = p->ValueInv == 1;
            io.BitNo = p->BitNo;
            io.Param = p;
        }
        if (model)
            io.ModelParams = &model->Params;
        // The tag's own address is the default; a valid IONumber replaces it with the model's
        // entry. With 10 entries, IONumber 2 takes the address of entry 2, while -1 or 10 keeps
        // the tag's own.
        io.Plan.AddrEntry = io.Plan.Address;
        if (model && source->IONumber >= 0 && source->IONumber < model->IOUIList.UI.count)
            io.Plan.AddrEntry = model->IOUIList.UI[source->IONumber].Address;
        io.ParamType = source->DataType;
        io.Guid = source->Guid;
        io.SignalKind = source->SignalType;
        io.ValueList = source->ValueList;
        io.Source = source;
        CopySettings(io, *source);
        FIOs.push_back(std::move(io));
        FSources.push_back(source);
    }
    // Copies the model's checks, so a later change to its list does not reach this link.
    if (model)
        for (const auto& check : model->ParamChk)
            if (check)
                FChecks.push_back(TCheckParam{check->R, check->Address, check->Size, check->ParamType,
                                              check->DefaultNo, model->Check});
    if (unit.FCommProc) {
        unit.FCommProc->OnDirectResult =
            MakeClosure<TCommResultEvent, &TDeviceUnitLink::OnDirectResult>(this);
        unit.FCommProc->OnDirectFail = MakeClosure<TCommResultEvent, &TDeviceUnitLink::OnDirectFail>(this);
    }
}

// What the host's tag list and the identification may change between binding and a run.
void TDeviceUnitLink::CopySettings(TAcqIO& io, const TIOList& source) {
    io.Plan.ReadMode = source.ReadMode;
    io.Plan.Selected = source.InUse == 1;
    io.Guid = source.Guid; // a project read after binding names the maps
    io.Enabled = source.Use != 0;
    // A tag without a flag counts as active.
    io.Active = !source.Active || *source.Active != 0;
    io.Access = source.Access;
    io.Expression = source.ReadExpression;
    io.ReadDecimals = source.ReadDecimals;
    io.Decimals = io.ShownDecimals = source.Decimals;
    io.TagName = source.TagName;
    io.SourceName = source.SourceName;
    io.Unit = source.Unit;
    io.UserUnit = source.UserUnit;
    io.Description = source.Description;
}

// Only the settings are read again; addresses, sizes and parameter pointers stay as they were at
// binding.
void TDeviceUnitLink::RefreshIOs() {
    for (std::size_t i = 0; i < FIOs.size(); ++i)
        CopySettings(FIOs[i], *FSources[i]);
}

TDeviceUnitLink::~TDeviceUnitLink() {
    // Answers of this link's reads that wait on the main thread reach nobody now.
    if (FUnit.FCommProc)
        FUnit.FCommProc->ForgetReceiver(this);
    // Only flags this link lent are cleared. A tag that points elsewhere by now keeps its pointer;
    // the others would be left pointing into freed memory.
    for (std::size_t i = 0; i < FSources.size(); ++i)
        if (FSources[i]->Active == &FActive[i])
            FSources[i]->Active = nullptr;
}

int TDeviceUnitLink::SlaveAddress() const {
    return static_cast<int>(FUnit.FAddress);
}

std::string TDeviceUnitLink::UnitName() const {
    return FUnit.FUnitName;
}

std::string TDeviceUnitLink::DeviceName() const {
    const TDeviceBase* model = FUnit.FDeviceBase;
    return model && model->DevInfo ? model->DevInfo->ProductName : std::string();
}

// The port is two levels up: the engine's parent is the master, and the master's parent is the
// port. A missing level gives an empty name.
std::string TDeviceUnitLink::PortName() const {
    TPinzQV* master = FUnit.FCommProc ? FUnit.FCommProc->GetParent() : nullptr;
    TPinzQV* port = master ? master->Parent : nullptr;
    return port ? std::string(port->Name) : std::string();
}

int TDeviceUnitLink::IntervalMs() const {
    return static_cast<int>(FUnit.FInterval);
}

int TDeviceUnitLink::FrameTimeMs() const {
    return static_cast<int>(FUnit.FFrameTime);
}

// The text must be a whole number: "5" gives 5 and "0" gives 0, while "5x", an empty text or no
// engine gives 3.
int TDeviceUnitLink::RetryLimit() const {
    const char* text = FUnit.FCommProc ? FUnit.FCommProc->GetRetryText() : nullptr;
    if (!text || !*text)
        return 3;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    return end && *end == '\0' ? static_cast<int>(value) : 3;
}

// The order is the precedence: a model that supports script reads wins over block reads, and both
// win over user groups. One tag with a nonzero group is enough to switch the whole unit to group
// reads.
TReadKind TDeviceUnitLink::ReadKind() const {
    const TDeviceBase* model = FUnit.FDeviceBase;
    if (model && model->Support_IORead)
        return TReadKind::ScriptGroups;
    if (model && model->Support_IOsAll)
        return TReadKind::Block;
    for (const TAcqIO& io : FIOs)
        if (io.Plan.UserGroup != 0)
            return TReadKind::UserGroups;
    return TReadKind::SingleIO;
}

TDeviceBase* TDeviceUnitLink::ScriptModel() const {
    return FUnit.FDeviceBase;
}

int TDeviceUnitLink::ConnectState() const {
    return FUnit.FConnectStatus.load();
}

void TDeviceUnitLink::SetConnectResult(int result, const std::string& text, int hw, int sw) {
    FUnit.SetConnectCheckResult(result, text, hw, sw);
}

// The state is stored before the repaint is asked for, so the repaint finds the new value.
void TDeviceUnitLink::SetConnectState(int state) {
    FUnit.FConnectStatus = state;
    Repaint();
}

bool TDeviceUnitLink::BranchConnected() const {
    TMbmCommProc* engine = FUnit.FCommProc;
    if (!engine || !engine->IsConnected())
        return false;
    // A port that is connecting or reconnecting (2 to 4) or has given up (-1) is not connected.
    for (const TPinzQV* node = engine->GetParent(); node; node = node->Parent)
        if (std::atomic_ref<const int32_t>(node->Connected).load() != 1)
            return false;
    return true;
}

// Called off the main thread this returns at once and the node is drawn later, so callers cannot
// count on the repaint being done.
void TDeviceUnitLink::Repaint() {
    TDeviceUnit* unit = &FUnit;
    if (IsMainThread()) {
        unit->RepaintNode();
        return;
    }
    // Not once this link is gone: the unit may be going too.
    PostToMainThread([alive = std::weak_ptr<const bool>(FAlive), unit] {
        if (alive.lock())
            unit->RepaintNode();
    });
}

void TDeviceUnitLink::Message(int kind, const std::string& text) {
    if (FUnit.FMsgLog)
        FUnit.FMsgLog->Send(kind, MessageSource, text);
}

void TDeviceUnitLink::Lock() {
    if (FUnit.FCommProc)
        FUnit.FCommProc->SetLock();
}

void TDeviceUnitLink::Unlock() {
    if (FUnit.FCommProc)
        FUnit.FCommProc->SetUnLock(false);
}

bool TDeviceUnitLink::PriorityWaiting() const {
    return FUnit.FCommProc && FUnit.FCommProc->PriorityWaiting();
}

double TDeviceUnitLink::SinceTransmitMs() {
    // Without an engine the last transmission counts as 1e9 ms ago, over eleven days, so a wait
    // for a pause since then is over at once.
    return FUnit.FCommProc ? FUnit.FCommProc->ElapsedSinceTransmit() : 1e9;
}

void TDeviceUnitLink::PublishMap(int index, void* writer) {
    if (index >= 0 && index < static_cast<int>(FSources.size()))
        FSources[static_cast<std::size_t>(index)]->DataMap = writer;
}

// The new name goes to the tag only; the record in FIOs takes it over with the next RefreshIOs.
// HasGuid keeps a later link from making up another name.
void TDeviceUnitLink::RenameMap(int index, const GUID& guid) {
    if (index < 0 || index >= static_cast<int>(FSources.size()))
        return;
    FSources[static_cast<std::size_t>(index)]->Guid = guid;
    FSources[static_cast<std::size_t>(index)]->HasGuid = true;
}

void TDeviceUnitLink::PublishDecimals(int index, int decimals) {
    if (index >= 0 && index < static_cast<int>(FSources.size()))
        FSources[static_cast<std::size_t>(index)]->Decimals = decimals;
}

// Holds one request at a time: a new call replaces the callbacks of the one before. False means
// that the request was not sent.
bool TDeviceUnitLink::SendRead(int function, int address, int quantity, TResult result, TFailure failure,
                               TAnswerThread answerOn) {
    TMbmCommProc* engine = FUnit.FCommProc;
    if (!engine)
        return false;
    const bool here = answerOn == TAnswerThread::Requester;
    {
        // All of this is set before sending, because the answer can arrive while the engine's
        // SendRead is still running. FExpected 0 marks the number as not yet known, and an empty
        // thread id means that no requester takes the answer itself.
        std::lock_guard lock(FGuard);
        FResult = std::move(result);
        FFailure = std::move(failure);
        FExpected = 0;
        FEarly = false;
        FRequester = here ? std::this_thread::get_id() : std::thread::id();
    }
    // The engine's closures are set under the port lock, which the caller holds.
    engine->OnDirectResult = MakeClosure<TCommResultEvent, &TDeviceUnitLink::OnDirectResult>(this);
    engine->OnDirectFail = MakeClosure<TCommResultEvent, &TDeviceUnitLink::OnDirectFail>(this);
    if (!engine->SendRead(static_cast<int>(FUnit.FAddress), function, address, quantity, true, here))
        return false;
    std::lock_guard lock(FGuard);
    FExpected = TMbmCommProc::LastDirectSequence();
    // Say the request got number 7 and the main thread saw answer 7 while FExpected was still 0:
    // the kept bytes are now posted to the callback. A kept answer numbered 6 belongs to an
    // earlier request and is dropped. An answer already taken by the requester has left FResult
    // empty, so it is not delivered twice.
    if (FEarly && FEarlySeq == FExpected && FResult) {
        // The answer reached the main thread before its number was known here.
        PostToMainThread(
            [result = FResult, data = FEarlyData] { result(static_cast<int>(data.size()), data.data()); });
        FResult = nullptr;
    }
    FEarly = false;
    return true;
}

void TDeviceUnitLink::OnDirectResult(int32_t length, const uint8_t* data, int32_t sequence) {
    TResult result;
    {
        std::lock_guard lock(FGuard);
        const uint32_t seq = static_cast<uint32_t>(sequence);
        // The requester takes its answer while its request runs, when the engine's number is known
        // on its thread; the main thread may get the answer before the requester knows the number.
        const bool requester = FRequester != std::thread::id() && FRequester == std::this_thread::get_id();
        if (!requester && FExpected == 0 && FResult) {
            FEarly = true;
            FEarlySeq = seq;
            // The bytes are copied because SendRead uses them after this call has returned; a
            // negative length counts as zero.
            FEarlyData.assign(data, data + std::max(length, 0));
            return;
        }
        if (seq != (requester ? TMbmCommProc::LastDirectSequence() : FExpected) || !FResult)
            return; // an answer of an earlier request
        // Taken out under the lock and called after it is released, so the callback can start the
        // next SendRead, which locks FGuard itself. Clearing FResult makes a second answer with
        // the same number fall through.
        result = std::move(FResult);
        FResult = nullptr;
    }
    result(length, data);
}

void TDeviceUnitLink::OnDirectFail(int32_t length, const uint8_t* data, int32_t) {
    TFailure failure;
    {
        std::lock_guard lock(FGuard);
        failure = FFailure;
        // With no result callback left, an answer that still arrives for this request is ignored.
        FResult = nullptr;
    }
    if (failure)
        failure(1, length > 0 && data ? data[0] : -1);
}
