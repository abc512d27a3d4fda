#include "ClsUnitAcquisition.h"

#include <QObject>
#include <QTimer>
#include <algorithm>
#include <iterator>
#include <optional>

#include "ClsDaqMM.h"
#include "ClsRegisterCodec.h"
#include "ClsTrace.h"
#include "NodeCellConst.h"
#include "QVDateTime.h"

namespace {
// The numeric check parameters: the bytes their value takes at the end of the answer, and its sign.
struct TCheckWidth {
    int32_t Type;
    int Bytes;
    bool Sign;
};
constexpr TCheckWidth CheckWidths[] = {{dtList, 4, true},    {dtInt8, 1, true},    {dtUInt8, 1, false},
                                       {dtInt16, 2, true},   {dtUInt16, 2, false}, {dtInt32, 8, true},
                                       {dtUInt32, 4, false}, {dtFloat, 4, true},   {dtBool, 4, true}};

// The value a numeric check parameter's register ends the answer with, big-endian; none for the
// other types.
std::optional<int64_t> CheckValue(int32_t type, const uint8_t* d, int n) {
    const auto* width = std::find_if(std::begin(CheckWidths), std::end(CheckWidths),
                                     [type](const TCheckWidth& w) { return w.Type == type; });
    if (width == std::end(CheckWidths))
        return std::nullopt;
    const int used = std::min(n, width->Bytes);
    const uint64_t v = TRegisterCodec::Ordered(d + (n - used), used, TWordOrder::ABCD);
    return width->Sign ? TRegisterCodec::SignExtend(v, 8 * used) : static_cast<int64_t>(v);
}
} // namespace

// ---- The connection check and recovery ----

void TUnitAcquisition::GetConnectCheckData() {
    if (!FCheckArmed)
        return;
    const bool quiet = FProbing;
    QV_TRACE(1, "ClsInterface::GetConnectCheckData", "%s, mbm unit connect check thread 1%s", Head().c_str(),
             quiet ? ", recovery" : "");
    // A unit given up is being checked again: its checks must be sent. A recovery check leaves
    // the state as it is until the unit answers.
    if (!quiet && FLink->ConnectState() == csPinConnectFail)
        FLink->SetConnectState(csPinConnecting);
    FCycleWatch.Start();
    const std::vector<TCheckParam>& params = FLink->CheckParams();
    if (!Identifies()) {
        // Nothing identifies the unit: its device answering a read of its first I/O is the check.
        const std::vector<TAcqIO>& ios = FLink->IOs();
        const auto first = std::find_if(ios.begin(), ios.end(), [](const TAcqIO& io) {
            return io.Enabled && io.Access != 1 && io.Plan.Selected && io.Plan.R != 0;
        });
        if (first != ios.end()) {
            FCheckIndex = -1;
            Request(TAnswerKind::Check, first->Plan.R, TReadPlan::RequestStart(first->Plan),
                    first->Plan.Size);
        }
    }
    for (int i = 0; Identifies() && i < static_cast<int>(params.size()); ++i) {
        if (quiet ? FProbeRefused.load() : FLink->ConnectState() == csPinConnectFail)
            break;
        const TCheckParam& param = params[static_cast<std::size_t>(i)];
        FCheckIndex = i;
        Request(TAnswerKind::Check, param.R, std::max(0, param.Address - 2), param.Size + 2);
        // A short settling pause between checks, on this thread, cut short by a stop.
        FWakeEvent.Wait(NodeCell::CheckSettleMs);
        if (!FCheckArmed || FTerminate)
            break;
    }
    // Never a burst of identification reads: a check that did not bring the unit back to reading
    // pauses it until the retry chain, a re-run, code 25 or the next recovery check asks again.
    const bool identified =
        FLink->ConnectState() == csPinConnectedOk && FStep.load() != static_cast<int>(TStep::Check);
    if (identified)
        return;
    if (FLink->ConnectState() == csPinConnectedOk && FDAQRuned != urStopped && MapCount() > 0) {
        // Identified while a run is on: the read step is set up on the main thread, which binds the
        // model's script.
        FCheckArmed = false;
        FDAQRuned = urPaused;
        Post([this] {
            if (FDAQRuned == urPaused && MapCount() > 0)
                setDaqRun();
        });
    } else if (FDAQRuned == urRunning) {
        FDAQRuned = urPaused;
    }
}

bool TUnitAcquisition::Identifies() const {
    const std::vector<TCheckParam>& params = FLink->CheckParams();
    return std::any_of(params.begin(), params.end(), [](const TCheckParam& p) { return p.R != 0; });
}

bool TUnitAcquisition::RecoveryWanted() const {
    return FLink && !FTerminate && FDAQRuned != urStopped && !FPausedByRun && !FCheckArmed &&
           FLink->ConnectState() != csPinConnectedOk && MapCount() > 0;
}

int TUnitAcquisition::RecoveryWaitMs() const {
    const int64_t left = NodeCell::RecoveryProbeMs - (TickMs() - FProbeAt.load());
    return static_cast<int>(std::clamp<int64_t>(left, 0, NodeCell::RecoveryProbeMs));
}

void TUnitAcquisition::MarkGivenUp() {
    FCheckArmed = false;
    FProbeAt = TickMs();
}

void TUnitAcquisition::RecoveryProbe() {
    FProbeRefused = false;
    FProbing = true;
    FCheckArmed = true;
    FStep = static_cast<int>(TStep::Check);
    GetConnectCheckData();
    // Not identified: the unit stays given up until the next recovery check.
    if (FProbing.exchange(false) && FStep.load() == static_cast<int>(TStep::Check))
        FCheckArmed = false;
    FProbeAt = TickMs();
}

// ---- Failures and retries ----

void TUnitAcquisition::OnCommReadFailResult(TAnswerKind kind, int value, int code) {
    const int index = FCurrentIndex;
    if (kind == TAnswerKind::ScriptGroup) {
        QV_TRACE(3, "ClsInterface::OnCommReadFailResult", "%s, unit OnCommReadFailResult fail : %d, %d, %d",
                 Head().c_str(), value, code, FDAQRuned.load());
        if (value == 0 || FDAQRuned != urRunning)
            return;
        std::vector<uint8_t> failure{static_cast<uint8_t>(code)};
        auto hold = FScript.Hold();
        FScript.Ok(failure);
    } else {
        QV_TRACE(3, "ClsInterface::OnCommReadFailResult", "%s, unit OnCommReadFailResult fail : %d, %d, %d",
                 Head().c_str(), index, value, code);
    }
    if (code == 6) {
        FFrameOverride = NodeCell::BusyFrameTimeMs;
        if (std::atomic_ref<int32_t>(RetryNum).load() > 0) {
            std::atomic_ref<int32_t>(RetryNum).store(0);
            FLink->Repaint();
        }
        FRetry = false;
        return;
    }
    const int retries = std::atomic_ref<int32_t>(RetryNum).fetch_add(1) + 1;
    FLink->Repaint();
    if (kind != TAnswerKind::SingleIO)
        FFrameOverride = 0;
    const int limit = FLink->RetryLimit();
    if (retries == 1 && FDAQRuned == urRunning) {
        // The device did not answer within the master's time-out: what was read before is no
        // longer shown as current while the request is tried again.
        if (kind == TAnswerKind::SingleIO && index >= 0 && index < static_cast<int>(FLink->IOs().size()))
            StoreFailure(index);
        else if (kind != TAnswerKind::SingleIO)
            MarkNoSample();
    }
    if (limit == -1 || retries < limit) {
        FRetry = true;
        QV_TRACE(3, "ClsInterface::OnCommReadFailResult", "%s, unit retry : %d", Head().c_str(), retries);
        FLink->Message(3, Head() + ", Unit Retry : " + std::to_string(retries) + "/" + std::to_string(limit) +
                              ", " + FLink->UnitName());
        return;
    }
    FRetry = false;
    ++FFailures;
    QV_TRACE(3, "ClsInterface::OnCommReadFailResult", "%s, unit retry fail : %d", Head().c_str(), retries);
    if (kind == TAnswerKind::SingleIO) {
        StoreFailure(index);
        TAcqIO& io = FLink->IOs()[static_cast<std::size_t>(index)];
        io.Active = false;
        io.ErrorMark = 1;
    } else {
        // A group read given up pauses the whole unit, so every I/O it reads is marked. A script's
        // request may carry no I/O of its own (the part of a group before its values), so the I/Os
        // of the failed request alone would leave the group's I/Os showing their last sample.
        MarkNoSample();
    }
    FLink->SetConnectResult(csPinConnectFail, {}, -1, -1);
    FDAQRuned = urPaused;
    MarkGivenUp();
}

void TUnitAcquisition::MarkNoSample() {
    std::vector<TAcqIO>& ios = FLink->IOs();
    for (int i = 0; i < static_cast<int>(ios.size()); ++i)
        if (ios[static_cast<std::size_t>(i)].Readable())
            StoreFailure(i);
}

void TUnitAcquisition::StoreFailure(int index) {
    TDAQData record;
    record.State = dsNoSample;
    record.Time = DateTimeNow();
    FIOAct.Append(index, record);
    // Written here, before the unit pauses, as the samples are: a reader that sees the unit paused
    // finds the mark in the map. Run and stop close the maps under the same lock.
    TAcqIO& io = FLink->IOs()[static_cast<std::size_t>(index)];
    std::lock_guard lock(FMapLock);
    if (io.Map)
        io.Map->SetData(DAQRecordBytes, &record);
}

void TUnitAcquisition::OnCommReadResultCheckConnect(int n, const uint8_t* d) {
    FRetry = false;
    if (!FCheckArmed) {
        FLink->SetConnectResult(csPinNotConnected, {}, -1, -1);
        return;
    }
    QV_TRACE(2, "ClsInterface::OnCommReadResultCheckConnect", "%s, modbus unit CheckConnect ok %d : %d",
             Head().c_str(), FCheckIndex.load(), n);
    if (n <= 0)
        return;
    std::atomic_ref<int32_t>(RetryNum).store(0);
    const std::vector<TCheckParam>& params = FLink->CheckParams();
    if (!Identifies()) {
        // A unit without identification: its device answers, so it is there again.
        FLink->SetConnectState(csPinConnectedOk);
        if (FDAQRuned != urStopped && MapCount() > 0) {
            FCheckArmed = false;
            setDaqRun();
            FLink->Message(2, Head() + ", unit answers again, reading resumed, " + FLink->UnitName());
        }
        return;
    }
    const bool quiet = FProbing;
    const int index = FCheckIndex;
    if (index < 0 || index >= static_cast<int>(params.size()))
        return;
    const TCheckParam& param = params[static_cast<std::size_t>(index)];
    const int type = param.ParamType;
    if (const std::optional<int64_t> value = CheckValue(type, d, n)) {
        if (*value != param.Default)
            return;
        if (quiet)
            FProbeRefused = true; // still given up: said once already
        else
            FLink->SetConnectResult(csPinConnectFail, {}, -1, -1);
        return;
    }
    if (type != dtString)
        return;
    const int hw = n >= 2 ? (d[0] << 8) | d[1] : -1;
    const int sw = n >= 4 ? (d[2] << 8) | d[3] : -1;
    std::string text;
    for (int i = 4; i < n; ++i) {
        const uint8_t c = d[i] == 0xFF ? 0 : d[i];
        if (c == 0)
            break;
        text += static_cast<char>(c);
    }
    const auto first = text.find_first_not_of(' ');
    text = first == std::string::npos ? std::string()
                                      : text.substr(first, text.find_last_not_of(' ') - first + 1);
    FDeviceText = text;
    QV_TRACE(2, "ClsInterface::OnCommReadResultCheckConnect", "%s, check device : %s, %s", Head().c_str(),
             text.c_str(), param.ExpectedText.c_str());
    if (param.ExpectedText.empty()) {
        FLink->SetConnectResult(csPinConnectedOk, text, hw, sw);
    } else if (quiet && text.find(param.ExpectedText) == std::string::npos) {
        FProbeRefused = true;
    } else if (text.find(param.ExpectedText) != std::string::npos) {
        FLink->SetConnectResult(csPinConnectedOk, text, hw, sw);
        // Identified: a running or paused unit goes back to reading.
        if (FDAQRuned != urStopped && MapCount() > 0) {
            FCheckArmed = false;
            setDaqRun();
        }
    } else {
        FLink->SetConnectResult(csPinConnectFail, text, hw, sw);
    }
}

void TUnitAcquisition::OnCommReadFailResultCheckConnect(int value) {
    QV_TRACE(3, "ClsInterface::OnCommReadFailResultCheckConnect",
             "%s, unit OnCommReadFailResultCheckConnect fail : %d, %d", Head().c_str(),
             FCheckArmed.load() ? 1 : 0, value);
    if (FProbing) {
        FProbeRefused = true; // a recovery check not answered: the unit stays given up
        return;
    }
    if (FCheckArmed)
        Post([this] { QTimer::singleShot(10, FTimerContext.get(), [this] { OnRetryTimer(); }); });
    else
        FLink->SetConnectResult(csPinNotConnected, {}, -1, -1);
}

void TUnitAcquisition::OnRetryTimer() {
    if (!FCheckArmed) {
        FLink->SetConnectResult(csPinNotConnected, {}, -1, -1);
        return;
    }
    int newState = csPinReConnecting;
    const int retries = std::atomic_ref<int32_t>(RetryNum).fetch_add(1) + 1;
    FLink->Repaint();
    if (!FLink->BranchConnected()) {
        MarkGivenUp(); // checked again once the port is back
        return;
    }
    const int limit = FLink->RetryLimit();
    if (limit != -1 && retries >= limit) {
        FLink->SetConnectResult(csPinConnectFail, {}, -1, -1);
        MarkGivenUp();
        return;
    }
    if (limit == -1)
        newState = csPinReConnecting2;
    // The pause between checks is a timer, not a wait on the main thread.
    const int wait = std::max(0, NodeCell::RetryPauseMs - static_cast<int>(FCycleWatch.GetElapsed()));
    QV_TRACE(2, "ClsInterface::OnRetryTimer", "%s, OnRetryTimer : %d, RetryNum=%d", Head().c_str(), wait,
             retries);
    QTimer::singleShot(wait, FTimerContext.get(), [this, newState] { RetryCheck(newState); });
}

void TUnitAcquisition::RetryCheck(int newState) {
    if (!FCheckArmed)
        return;
    FLink->SetConnectState(newState);
    const int retries = RetryCount();
    QV_TRACE(2, "ClsInterface::OnRetryTimer", "%s, Retry Connect Check : %d, %d", Head().c_str(), retries,
             FLink->RetryLimit());
    FLink->Message(3, Head() + ", Retry Connect Check : " + std::to_string(retries) + "/" +
                          std::to_string(FLink->RetryLimit()) + ", " + FLink->UnitName());
    FStep = static_cast<int>(TStep::Check);
    FRunEvent.Set();
}
