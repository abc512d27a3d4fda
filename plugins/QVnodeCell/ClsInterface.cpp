#include "ClsInterface.h"

#include <QObject>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "ClsDaqMM.h"
#include "ClsMBParamList.h"
#include "ClsDeviceUnit.h"
#include "ClsDeviceUnitLink.h"
#include "ClsSampleDecode.h"
#include "ClsSampleRecord.h"
#include "ClsSharedMem.h"
#include "ClsTrace.h"
#include "NodeCellConst.h"
#include "PinzQV.h"
#include "QVDateTime.h"
#include "QVIOList.h"
#include "QVMainThread.h"

namespace {
int64_t TickMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The port lock of one request, released on every way out.
class TPortLock {
public:
    explicit TPortLock(TUnitLink& link) : FLink(link) { FLink.Lock(); }
    ~TPortLock() { Release(); }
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

ClsInterface::ClsInterface()
    : FTimerContext(std::make_unique<QObject>()), FAlive(std::make_shared<ClsInterface*>(this)) {
    FThread = std::thread([this] { ThreadDAQCommExecute(); });
}

ClsInterface::~ClsInterface() {
    *FAlive = nullptr;
    ReadEvents.Clear();
    DestroyDAQThread();
    ClearMemoryMap();
}

std::string ClsInterface::Head() const {
    return FLink ? FLink->PortName() + ", " + std::to_string(FLink->SlaveAddress()) : std::string(", 0");
}

void ClsInterface::Post(std::function<void()> function) {
    std::weak_ptr<ClsInterface*> alive = FAlive;
    PostToMainThread([alive, function = std::move(function)] {
        if (auto self = alive.lock(); self && *self)
            function();
    });
}

void ClsInterface::SetUnitLink(std::unique_ptr<TUnitLink> link) {
    FLink = std::move(link);
    if (!FLink)
        return;
    FIOAct.SetAddress(FLink->SlaveAddress());
    FIOAct.SetChannels(static_cast<int>(FLink->IOs().size()),
                       [this](int index, TLogChannel& channel) { LogDescribe(index, channel); });
}

void ClsInterface::LogDescribe(int index, TLogChannel& channel) {
    const TAcqIO& io = FLink->IOs()[static_cast<std::size_t>(index)];
    channel.KindID = NodeCell::KindID;
    channel.Address = FLink->SlaveAddress();
    channel.DeviceName = FLink->DeviceName();
    channel.SourceName = io.SourceName;
    channel.TagName = io.TagName;
    channel.Unit = io.UserUnit.empty() ? io.Unit : io.UserUnit;
    channel.Description = io.Description;
    channel.SignalKind = io.SignalKind;
    channel.DataType = io.ParamType;
    channel.Decimals = io.Decimals;
    channel.ValueList = io.ValueList;
    channel.IO = io.Source ? io.Source : const_cast<TAcqIO*>(&io);
}

void ClsInterface::SetDynamicID(int id) {
    if (Owner)
        Owner->Reserved2 = static_cast<int32_t>(TickMs());
}

TPropChangeResult ClsInterface::PropertyChange(TPropValue* item, int index, TPropChangeType type,
                                               void* buff) {
    return OnPropChangeResult ? OnPropChangeResult(item, index, type, buff) : crSuccess;
}

int ClsInterface::Connect(void*) {
    std::atomic_ref<uint8_t>(FStopped).store(1);
    FDAQRuned = urStopped;
    FPausedByRun = false;
    TLogCommandRecord stop;
    stop.Command = lcStop;
    FIOAct.SetSaveDataFile(stop);
    QV_TRACE(2, "ClsInterface::Connect", "%s, MbUnit : connect", Head().c_str());
    FConnected = 1;
    return 1;
}

void ClsInterface::Disconnect() {
    FConnected = 0;
    DAQStop(drFirst);
    QV_TRACE(2, "ClsInterface::Disconnect", "%s, MbUnit : disconnect", Head().c_str());
    ReadEvents.Clear();
}

void ClsInterface::Command(TPinDevice& command) {
    switch (command.Code) {
    case NodeCell::CodeSetUnit:
        if (auto* unit = static_cast<TDeviceUnit*>(command.Param3)) {
            SetUnitLink(std::make_unique<TDeviceUnitLink>(*unit));
            FMsgLog = unit->FMsgLog;
        }
        command.Param3 = &RetryNum;
        break;
    case NodeCell::CodeLog:
        if (auto* record = static_cast<TLogCommandRecord*>(command.Param3)) {
            if (record->Command != lcSave)
                FWakeEvent.Set();
            FIOAct.SetSaveDataFile(*record);
        }
        break;
    case NodeCell::CodeCheck:
        if (command.Text == "1") {
            std::atomic_ref<int32_t>(RetryNum).store(0);
            FCheckArmed = true;
            FStep = static_cast<int>(TStep::Check);
            FRunEvent.Set();
        } else {
            FCheckArmed = false;
        }
        break;
    case NodeCell::CodeHalt:
        FDAQRuned = urStopped;
        FCheckArmed = false;
        QV_TRACE(2, "ClsInterface::SendParam", "%s, unit DAQStop", Head().c_str());
        break;
    case NodeCell::CodeStoppedFlag:
        command.Param3 = &FStopped;
        break;
    case NodeCell::CodeWritten: {
        if (!FLink)
            break;
        const auto word = static_cast<uint16_t>(PinInt(command.Param1) & 0xFFFF);
        for (TAcqIO& io : FLink->IOs())
            if (io.Source && io.Source == command.Param3) {
                TDAQData record;
                if (!RecordOfWrittenWord(io, word, record))
                    record.Value = word;
                // Only an I/O being acquired has a map; the answer tells what the tag shows now.
                if (io.Map)
                    saveDAQMM(io, record);
                command.Text = ShownText(record);
            }
        break;
    }
    default:
        break;
    }
}

// ---- Run and stop ----

std::shared_ptr<const ClsInterface::TRequestPlan> ClsInterface::Plan() const {
    std::lock_guard lock(FPlanLock);
    return FPlan;
}

int ClsInterface::MapCount() const {
    std::lock_guard lock(FMapLock);
    return static_cast<int>(FWriters.size());
}

bool ClsInterface::DAQRun(TDaqRunType type) {
    if (!FLink)
        return false;
    FLink->Message(2, Head() + ", unit DAQRun start, run mode=" + std::to_string(type) + ", DAQRuned=" +
                          std::to_string(FDAQRuned.load()) + ", CreateMaps=" + std::to_string(MapCount()));
    if (type == drPause) {
        const bool wasRunning = FDAQRuned == urRunning;
        FDAQRuned = urPaused;
        FPausedByRun = true;
        FWakeEvent.Set(); // a pacing or interval wait ends
        // Paused because the port's link is down: the unit waits for it to come back, and its maps
        // say that the values stopped.
        if (!FLink->BranchConnected() && MapCount() > 0) {
            if (FLink->ConnectState() != csPinNotConnected)
                FLink->SetConnectState(csPinReConnecting);
            if (wasRunning)
                MarkNoSample();
        }
        return true;
    }
    FPausedByRun = false;
    if (type == drResume || MapCount() > 0) {
        std::atomic_ref<int32_t>(RetryNum).store(0);
        QV_TRACE(2, "ClsInterface::DAQRun", "%s, DAQReRun : %d, FConnected=%d", Head().c_str(), type,
                 FConnected.load());
        const int state = FLink->ConnectState();
        if (state == csPinConnecting || state == csPinConnectFail || state == csPinReConnecting ||
            state == csPinReConnecting2) {
            FProbing = false; // a recovery check under way becomes this check
            FCheckArmed = true;
            FStep = static_cast<int>(TStep::Check);
            FRunEvent.Set();
        } else if (FDAQRuned == urPaused && MapCount() > 0) {
            // The read step is set up again: I/Os given up before the pause are read again.
            setDaqRun();
        }
        return true;
    }
    FLink->RefreshIOs();
    std::vector<TAcqIO>& ios = FLink->IOs();
    QV_TRACE(2, "ClsInterface::DAQRun", "%s, DAQRun 1 : DAQRuned=%d, io=%d", Head().c_str(), FDAQRuned.load(),
             static_cast<int>(ios.size()));
    if (ios.empty())
        return false;
    FIOAct.SetChannels(static_cast<int>(ios.size()),
                       [this](int index, TLogChannel& channel) { LogDescribe(index, channel); });
    int added = 0;
    for (TAcqIO& io : ios) {
        if (io.Access == 1 || !io.Plan.Selected)
            continue;
        if (!addRunIO(io)) {
            FLink->Message(4, Head() + ", unit DAQRun fail -> add memory map fail, " + io.TagName);
            QV_TRACE(4, "ClsInterface::DAQRun", "%s, unit DAQRun fail -> add memory map fail, %s, %d/%d, %s",
                     Head().c_str(), FLink->UnitName().c_str(), static_cast<int>(&io - ios.data()),
                     static_cast<int>(ios.size()), io.TagName.c_str());
            ClearMemoryMap();
            return false;
        }
        ++added;
    }
    if (added == 0) {
        ClearMemoryMap();
        FLink->Message(4, Head() + ", unit DAQRun fail, ");
        QV_TRACE(4, "ClsInterface::DAQRun", "%s, unit DAQRun fail : %s", Head().c_str(),
                 FLink->UnitName().c_str());
        return false;
    }
    return setDaqRun();
}

bool ClsInterface::addRunIO(TAcqIO& io) {
    io.TagState = 0;
    TDAQMapHeader header = TDAQMapHeader::Make(io.Guid, NodeCell::KindID, DAQRingNodeCell);
    auto map = std::make_unique<TSharedMem>();
    if (!map->MakeOrReuseMapFile(header)) {
        QV_TRACE(4, "ClsInterface::addRunIO", "%s, unit MakeMapFile fail! : %s, %s, error=%d", Head().c_str(),
                 io.TagName.c_str(), GuidToText(io.Guid).c_str(), map->LastError());
        FLink->Message(4, Head() + ", unit MakeMapFile fail , " + io.TagName);
        return false;
    }
    if (map->Reused())
        QV_TRACE(2, "ClsInterface::addRunIO", "%s, unit map of the last run taken again : %s, %s",
                 Head().c_str(), io.TagName.c_str(), GuidToText(io.Guid).c_str());
    auto writer = std::make_unique<TClsDaqMM>();
    writer->SetNoBuffer(true);
    // A map taken again keeps its records: the new ones follow them.
    if (!writer->SetOpenMemory(!map->Reused(), io.Guid)) {
        QV_TRACE(4, "ClsInterface::addRunIO", "%s, unit SetOpenMemory fail!", Head().c_str());
        FLink->Message(4, Head() + ", unit SetOpenMemory fail , " + io.TagName);
        map->CloseMapFile();
        return false;
    }
    std::lock_guard lock(FMapLock);
    io.Map = writer.get();
    FLink->PublishMap(static_cast<int>(&io - FLink->IOs().data()), writer.get());
    FMaps.push_back(std::move(map));
    FWriters.push_back(std::move(writer));
    FLink->Message(2, Head() + ", unit IO DAQRun , " + io.TagName);
    QV_TRACE(2, "ClsInterface::addRunIO", "%s, unit IO : %s, %s, %s", Head().c_str(),
             FLink->UnitName().c_str(), io.TagName.c_str(), GuidToText(io.Guid).c_str());
    return true;
}

bool ClsInterface::setDaqRun() {
    std::atomic_ref<uint8_t>(FStopped).store(0);
    FFrameOverride = 0;
    FGroupCount = 0;
    QV_TRACE(2, "ClsInterface::setDaqRun", "%s, unit DAQRun Ok, %s, %d", Head().c_str(),
             FLink->UnitName().c_str(), FLink->SlaveAddress());
    ReviveGivenUpIOs();
    std::vector<TAcqIO>& ios = FLink->IOs();
    std::vector<TPlanIO> plan;
    for (const TAcqIO& io : ios)
        plan.push_back(io.Plan);
    auto requests = std::make_shared<TRequestPlan>();
    if (!FScript.SetModel(FLink->ScriptModel()))
        QV_TRACE(4, "ClsInterface::setDaqRun", "%s, the script of the last run does not return",
                 Head().c_str());
    TStep step;
    switch (FLink->ReadKind()) {
    case TReadKind::Block:
        requests->Block = TReadPlan::Block(plan);
        step = TStep::Block;
        break;
    case TReadKind::ScriptGroups: {
        std::vector<int> addresses;
        for (const TAcqIO& io : ios)
            if (io.Enabled && io.Active && io.Access != 1 && io.Plan.Selected)
                addresses.push_back(TReadPlan::RequestStart(io.Plan));
        FGroupCount = FScript.Open(addresses);
        QV_TRACE(1, "ClsInterface::setDaqRun", "%s, script groups : %d, %d", Head().c_str(),
                 FGroupCount.load(), static_cast<int>(addresses.size()));
        step = TStep::ScriptGroups;
        break;
    }
    case TReadKind::UserGroups:
        QV_TRACE(1, "ClsInterface::setDaqRun", "%s, UserGroup: Start to Collect items by UserGroup",
                 Head().c_str());
        requests->UserGroups = TReadPlan::UserGroups(plan);
        step = TStep::UserGroups;
        break;
    default:
        step = TStep::SingleIO;
        break;
    }
    // A check asked for by a connect that has not ended yet comes first: the identified unit then
    // sets the read step up again.
    if (FCheckArmed && FLink->ConnectState() != csPinConnectedOk)
        step = TStep::Check;
    FStep = static_cast<int>(step);
    {
        std::lock_guard lock(FPlanLock);
        FPlan = std::move(requests);
    }
    FDAQRuned = urRunning;
    FRunEvent.Set();
    return true;
}

void ClsInterface::ReviveGivenUpIOs() {
    for (TAcqIO& io : FLink->IOs()) {
        if (io.ErrorMark == 1)
            io.Active = true;
        io.ErrorMark = 0;
    }
}

int ClsInterface::DAQStop(TDaqRunType) {
    std::atomic_ref<uint8_t>(FStopped).store(0);
    FDAQRuned = urStopped;
    FCheckArmed = false;
    FPausedByRun = false;
    QV_TRACE(2, "ClsInterface::DAQStop",
             "%s, unit DAQStop =========================================", Head().c_str());
    {
        // An answer still on its way belongs to no request any more.
        std::lock_guard answer(FAnswerLock);
        FPendingSeq = 0;
    }
    FWakeEvent.Set();
    FRunEvent.Reset();
    if (FGroupCount > 0) {
        // The runner is released only once the worker has left it.
        if (FScript.WaitIdle(NodeCell::AnswerWaitMs))
            FScript.Close();
        else
            QV_TRACE(4, "ClsInterface::DAQStop", "%s, unit DAQStop : the script does not return, runner kept",
                     Head().c_str());
        FGroupCount = 0;
    }
    ClearMemoryMap();
    QV_TRACE(2, "ClsInterface::DAQStop", "%s, unit DAQStop Ok!", Head().c_str());
    std::atomic_ref<uint8_t>(FStopped).store(1);
    return 1;
}

void ClsInterface::ClearMemoryMap() {
    std::lock_guard lock(FMapLock);
    QV_TRACE(1, "ClsInterface::ClearMemoryMap", "%s, mb unit clear memory map 1 : %d, %d", Head().c_str(),
             static_cast<int>(FWriters.size()), static_cast<int>(FMaps.size()));
    // No I/O keeps a pointer to a writer that is gone.
    if (FLink)
        for (std::size_t i = 0; i < FLink->IOs().size(); ++i) {
            FLink->IOs()[i].Map = nullptr;
            FLink->PublishMap(static_cast<int>(i), nullptr);
        }
    while (!FWriters.empty()) {
        FWriters.back()->CloseMap();
        FWriters.pop_back();
    }
    while (!FMaps.empty()) {
        FMaps.back()->CloseMapFile();
        FMaps.pop_back();
    }
}

// ---- The worker thread ----

void ClsInterface::DestroyDAQThread() {
    FStep = static_cast<int>(TStep::None);
    {
        std::lock_guard lock(FSleepLock);
        FTerminate = true;
    }
    FSleepCond.notify_all();
    FWakeEvent.Set();
    FAnswerEvent.Set();
    FRunEvent.Set();
    if (FThread.joinable())
        FThread.join();
    QV_TRACE(1, "ClsInterface::DestroyDAQThread", "%s, mb unit close thread unit", Head().c_str());
}

bool ClsInterface::Sleep(int ms) {
    std::unique_lock lock(FSleepLock);
    return !FSleepCond.wait_for(lock, std::chrono::milliseconds(ms), [this] { return FTerminate.load(); });
}

void ClsInterface::ThreadDAQCommExecute() {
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
        if (RecoveryWanted() && RecoveryWaitMs() == 0 && FLink->BranchConnected()) {
            FInStep = true;
            try {
                RecoveryProbe();
            } catch (const std::exception& e) {
                QV_TRACE(4, "ClsInterface::ThreadDAQCommExecute", "%s, modbus unit thread error : %s",
                         Head().c_str(), e.what());
            }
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
        if (FDAQRuned == urRunning)
            FRunEvent.Set();
    }
    QV_TRACE(1, "ClsInterface::ThreadDAQCommExecute", "%s, mbunit thread end : FDAQRuned=%d", Head().c_str(),
             FDAQRuned.load());
}

void ClsInterface::RunStep() {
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

void ClsInterface::Pace() {
    const int override = FFrameOverride.load();
    const int frame = override > 0 ? override : FLink->FrameTimeMs();
    const double wait = frame - FLink->SinceTransmitMs();
    if (wait > 0)
        FWakeEvent.Wait(static_cast<int>(wait + 0.999));
}

// A stop write that waits for the port while this request waits for its frame time goes out first.
template <class TLock> void ClsInterface::PaceYielding(TLock& lock) {
    Pace();
    while (!FTerminate && FLink->PriorityWaiting()) {
        lock.Relock();
        Pace();
    }
}

void ClsInterface::IntervalWait() {
    if (FTerminate)
        return;
    const double wait = FLink->IntervalMs() - FCycleWatch.GetElapsed();
    if (wait > 0 && FDAQRuned == urRunning)
        FWakeEvent.Wait(static_cast<int>(wait + 0.999));
}

void ClsInterface::RepaintCleared() {
    if (!FRetry && std::atomic_ref<int32_t>(RetryNum).load() > 0) {
        std::atomic_ref<int32_t>(RetryNum).store(0);
        FLink->Repaint();
    }
}

bool ClsInterface::Request(TAnswerKind kind, int function, int address, int quantity) {
    FAnswerEvent.Reset();
    TPortLock lock(*FLink);
    if (FDAQRuned != urRunning && kind != TAnswerKind::Check)
        return false;
    PaceYielding(lock);
    if (FTerminate || (FDAQRuned != urRunning && kind != TAnswerKind::Check))
        return false;
    FRequestWatch.Start();
    if (kind != TAnswerKind::Check)
        RepaintCleared();
    uint64_t seq;
    {
        std::lock_guard answer(FAnswerLock);
        seq = ++FSeq;
        FPendingSeq = seq;
    }
    std::weak_ptr<ClsInterface*> alive = FAlive;
    const bool sent = FLink->SendRead(
        function, address, quantity,
        [alive, seq, kind](int count, const uint8_t* data) {
            if (auto self = alive.lock(); self && *self)
                (*self)->OnAnswer(seq, kind, count, data);
        },
        [this, seq, kind](int value, int code) { OnFailure(seq, kind, value, code); }, AnswerThread(kind));
    if (!sent) {
        {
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
        if (FPendingSeq == seq) {
            // Given up: its answer, should it still come, is dropped.
            FPendingSeq = 0;
            QV_TRACE(3, "ClsInterface::Request", "%s, Timeout rx", "MBM Unit");
            FFrameOverride = 0;
            FRequestWatch.Start();
        }
    }
    lock.Release();
    return kind == TAnswerKind::Check || FDAQRuned == urRunning;
}

// Samples are decoded and stored on this thread, where they were read. A check's answer changes
// the unit's state, and a block the device script decodes needs the script's runner: both go to
// the main thread.
TUnitLink::TAnswerThread ClsInterface::AnswerThread(TAnswerKind kind) const {
    const bool main = kind == TAnswerKind::Check || (kind == TAnswerKind::Block && FScript.DecodesBlocks());
    return main ? TUnitLink::TAnswerThread::Main : TUnitLink::TAnswerThread::Requester;
}

void ClsInterface::GetReadIOData() {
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
        if (!FRetry && io.Plan.ReadMode == 2)
            io.Plan.ReadMode = 0;
        if (FRetry)
            continue;
        i = std::max(i, FCurrentIndex.load()) + 1;
        ++requests;
    }
    if (requests >= 1 && requests == FFailures) {
        FLink->SetConnectResult(csPinConnectFail, {}, -1, -1);
        FDAQRuned = urPaused;
        MarkGivenUp();
        return;
    }
    IntervalWait();
}

void ClsInterface::GetReadIOsData() {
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

void ClsInterface::GetReadUserGroupIoData() {
    if (FLink->ConnectState() != csPinConnectedOk || FDAQRuned != urRunning)
        return;
    FRetry = false;
    FFailures = 0;
    FCycleWatch.Start();
    std::vector<TAcqIO>& ios = FLink->IOs();
    const auto requests = Plan();
    const std::vector<TUserGroupIO>& groups = requests->UserGroups;
    for (int g = 0; g < static_cast<int>(groups.size());) {
        const TUserGroupIO& group = groups[static_cast<std::size_t>(g)];
        std::vector<int> readOnce;
        bool wanted = false;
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
        for (int m : readOnce)
            ios[static_cast<std::size_t>(m)].Plan.ReadMode = 0;
        ++g;
    }
    IntervalWait();
}

void ClsInterface::GetReadIOsDataGroup() {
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
            std::lock_guard answer(FAnswerLock);
            FGroupAnswer.clear();
            FGroupAnswered = false;
        }
        if (!Request(TAnswerKind::ScriptGroup, request.Mode, request.Addr, request.Size))
            return;
        lock.Release();
        DecodeGroupAnswer(sources);
        // The script may want another request before its group is complete.
        if (FRetry || !request.IOData)
            continue;
        ++g;
    }
    FScript.EndCycle();
    IntervalWait();
}

void ClsInterface::DecodeGroupAnswer(const std::vector<TIOSourceInfo>& sources) {
    std::vector<uint8_t> bytes;
    {
        std::lock_guard answer(FAnswerLock);
        if (!FGroupAnswered)
            return; // failed, timed out or came after a stop
        FGroupAnswered = false;
        bytes.swap(FGroupAnswer);
    }
    auto hold = FScript.Hold();
    if (FDAQRuned != urRunning)
        return;
    std::vector<TDAQDataLua> values;
    if (FScript.DecodesGroups()) {
        if (!FScript.DecodeGroup(bytes, values))
            return;
        QV_TRACE(1, "ClsInterface::OnReadIODataGroupResult", "%s, ReadIOs_RxBuff count : %d", Head().c_str(),
                 static_cast<int>(values.size()));
    }
    // Stored here, as the other samples are.
    if (FDAQRuned != urStopped)
        StoreGroup(bytes, values, sources);
    FScript.Ok(bytes);
}

void ClsInterface::GetConnectCheckData() {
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

bool ClsInterface::Identifies() const {
    const std::vector<TCheckParam>& params = FLink->CheckParams();
    return std::any_of(params.begin(), params.end(), [](const TCheckParam& p) { return p.R != 0; });
}

bool ClsInterface::RecoveryWanted() const {
    return FLink && !FTerminate && FDAQRuned != urStopped && !FPausedByRun && !FCheckArmed &&
           FLink->ConnectState() != csPinConnectedOk && MapCount() > 0;
}

int ClsInterface::RecoveryWaitMs() const {
    const int64_t left = NodeCell::RecoveryProbeMs - (TickMs() - FProbeAt.load());
    return static_cast<int>(std::clamp<int64_t>(left, 0, NodeCell::RecoveryProbeMs));
}

void ClsInterface::MarkGivenUp() {
    FCheckArmed = false;
    FProbeAt = TickMs();
}

void ClsInterface::RecoveryProbe() {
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

// ---- Answers and failures ----

void ClsInterface::OnAnswer(uint64_t seq, TAnswerKind kind, int count, const uint8_t* data) {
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
    FAnswerEvent.Set();
}

void ClsInterface::OnFailure(uint64_t seq, TAnswerKind kind, int value, int code) {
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

void ClsInterface::OnCommReadResult(int count, const uint8_t* data) {
    FRetry = false;
    FFrameOverride = 0;
    FRequestWatch.Start();
    if (count > 0 && FDAQRuned == urRunning)
        FCurrentIndex = SetReadIODataGroupResult(FCurrentIndex, count, data);
}

void ClsInterface::OnCommReadResultIOs(int count, const uint8_t* data) {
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

void ClsInterface::GetLuaDataIO(int count, const uint8_t* data) {
    std::vector<TDAQDataLua> values;
    try {
        if (!FScript.DecodeBlock(FLink->DeviceName(), data, count, values))
            return; // no runner: nothing to store
        std::vector<TAcqIO>& ios = FLink->IOs();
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

void ClsInterface::DecodeBlock(int count, const uint8_t* data) {
    // Each I/O's registers lie at its own distance from the block's start.
    const TBlockPlan block = Plan()->Block;
    std::vector<TAcqIO>& ios = FLink->IOs();
    for (int i = 0; i < static_cast<int>(ios.size()); ++i) {
        const TAcqIO& io = ios[static_cast<std::size_t>(i)];
        if (!io.Readable())
            continue;
        const int offset = 2 * (io.Plan.Address - block.Start);
        const int bytes = 2 * io.Plan.Size;
        if (offset >= 0 && offset + bytes <= count)
            SetReadIODataGroupResult(i, bytes, data + offset);
    }
}

void ClsInterface::OnUserGroupResult(int count, const uint8_t* data) {
    FRetry = false;
    FFrameOverride = 0;
    FRequestWatch.Start();
    const int g = FCurrentIndex;
    const auto requests = Plan();
    if (count <= 0 || FDAQRuned != urRunning || g < 0 || g >= static_cast<int>(requests->UserGroups.size()))
        return;
    const TUserGroupIO& group = requests->UserGroups[static_cast<std::size_t>(g)];
    std::vector<TAcqIO>& ios = FLink->IOs();
    for (std::size_t k = 0; k < group.Members.size(); ++k) {
        const int m = group.Members[k];
        const TAcqIO& io = ios[static_cast<std::size_t>(m)];
        const int offset = 2 * (io.Plan.Address - group.StartAddress);
        const int bytes = 2 * io.Plan.Size;
        if (offset < 0 || offset + bytes > count)
            continue; // beyond what the answer holds
        const int r = SetReadIODataGroupResult(m, bytes, data + offset);
        if (r > m)
            k += static_cast<std::size_t>(r - m);
    }
}

void ClsInterface::OnReadIODataGroupResult(int count, const uint8_t* data) {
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

void ClsInterface::OnCommReadFailResult(TAnswerKind kind, int value, int code) {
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

void ClsInterface::MarkNoSample() {
    std::vector<TAcqIO>& ios = FLink->IOs();
    for (int i = 0; i < static_cast<int>(ios.size()); ++i)
        if (ios[static_cast<std::size_t>(i)].Readable())
            StoreFailure(i);
}

void ClsInterface::StoreFailure(int index) {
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

// ---- Connection check and retries ----

void ClsInterface::OnCommReadResultCheckConnect(int n, const uint8_t* d) {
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
    if ((type >= 0 && type <= 7) || type == 9) {
        const int width = type == 1 || type == 2 ? 1 : type == 3 || type == 4 ? 2 : type == 5 ? 8 : 4;
        const bool sign = type == 0 || type == 1 || type == 3 || type == 5 || type == 7 || type == 9;
        const int used = std::min(n, width);
        uint64_t v = 0;
        for (int i = n - used; i < n; ++i)
            v = (v << 8) | d[i];
        int64_t value = static_cast<int64_t>(v);
        if (sign && used < 8 && (v >> (used * 8 - 1)) & 1)
            value = static_cast<int64_t>(v | (~uint64_t(0) << (used * 8)));
        if (value != param.Default)
            return;
        if (quiet)
            FProbeRefused = true; // still given up: said once already
        else
            FLink->SetConnectResult(csPinConnectFail, {}, -1, -1);
        return;
    }
    if (type != 8)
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

void ClsInterface::OnCommReadFailResultCheckConnect(int value) {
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

void ClsInterface::OnRetryTimer() {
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

void ClsInterface::RetryCheck(int newState) {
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

// ---- Decoding and storing ----

void ClsInterface::saveDAQMM(TAcqIO& io, TDAQData& record) {
    TSampleRecord::MarkTag(io.TagState, record);
    if (io.TagState == 1)
        QV_TRACE(2, "ClsInterface::saveDAQMM", "error tag : %s", io.TagName.c_str());
    else if (io.TagState == 2)
        QV_TRACE(2, "ClsInterface::saveDAQMM", "alarm tag : %s", io.TagName.c_str());
    record.Time = DateTimeNow();
    if (io.Decimals != io.ShownDecimals) {
        // The views format the I/O's values with the decimals its samples carry.
        io.ShownDecimals = io.Decimals;
        const int index = static_cast<int>(&io - FLink->IOs().data());
        Post([this, index, decimals = io.Decimals] { FLink->PublishDecimals(index, decimals); });
    }
    std::lock_guard lock(FMapLock);
    if (io.Map && io.Map->SetData(DAQRecordBytes, &record))
        ++FSamples;
}

void ClsInterface::StoreSample(TAcqIO& io, int index, TDAQData& record, bool log) {
    saveDAQMM(io, record);
    if (log)
        FIOAct.Append(index, record);
}

int ClsInterface::SetReadIODataGroupResult(int index, int count, const uint8_t* data) {
    std::vector<TAcqIO>& ios = FLink->IOs();
    if (index < 0 || index >= static_cast<int>(ios.size()))
        return index;
    TAcqIO& io = ios[static_cast<std::size_t>(index)];
    if (io.Plan.R == 2)
        return DecodeBitRun(index, count, data);
    const TSample sample = TSampleDecode::Decode(io.ParamType, io.ValueInv, data, count);
    TDAQData record;
    switch (sample.Kind) {
    case TSampleKind::None:
        return index;
    case TSampleKind::BitRun:
        return DecodeWordBits(index, count, data);
    case TSampleKind::ByteRun:
        for (int i = 0; i < count; ++i) {
            TDAQData byte;
            byte.Value = data[i];
            FExpressions.Apply(io.Expression, io.ReadDecimals, byte);
            io.Decimals = byte.Decimals;
            saveDAQMM(io, byte);
        }
        return index;
    case TSampleKind::Text:
        record.Decimals = DAQTextOnly;
        record.SetText(sample.Text);
        StoreSample(io, index, record);
        return index;
    case TSampleKind::RawBytes:
        // Bytes of another length go to the value actions as they are; no expression applies.
        if (io.Param)
            FIOAct.RunAction(io, *io.Param, record, 0, data, count);
        StoreSample(io, index, record);
        return index;
    case TSampleKind::Integer:
        if (io.Param)
            FIOAct.RunAction(io, *io.Param, record, sample.Integer);
        else
            record.Value = static_cast<double>(sample.Integer);
        break;
    case TSampleKind::Number:
    case TSampleKind::Float:
        record.Value = sample.Value;
        break;
    }
    ApplyReadExpression(io, record, sample.Kind == TSampleKind::Float);
    StoreSample(io, index, record);
    return index;
}

void ClsInterface::ApplyReadExpression(TAcqIO& io, TDAQData& record, bool floatSample) {
    if (!FExpressions.Apply(io.Expression, io.ReadDecimals, record))
        return;
    if (floatSample)
        record.Decimals = io.Decimals;
    else
        io.Decimals = record.Decimals;
}

bool ClsInterface::RecordOfWrittenWord(const TAcqIO& source, uint16_t word, TDAQData& record) {
    // What the decoding needs, apart: the acquisition thread goes on with the I/O itself.
    TAcqIO io;
    io.Param = source.Param;
    io.ModelParams = source.ModelParams;
    io.ParamType = source.ParamType;
    io.ValueInv = source.ValueInv;
    io.BitNo = source.BitNo;
    io.Expression = source.Expression;
    io.ReadDecimals = source.ReadDecimals;
    io.Decimals = source.Decimals;
    if (io.Param && io.Param->Size > 1)
        return false; // the word is only a part of the value
    if (io.ParamType == patBit || io.ParamType == patBitList) {
        record.Value = (word >> (io.BitNo & 15)) & 1;
        return true;
    }
    // The bytes the device answers for the register the word was written to.
    const uint8_t data[2] = {static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word & 0xFF)};
    const TSample sample = TSampleDecode::Decode(io.ParamType, io.ValueInv, data, 2);
    switch (sample.Kind) {
    case TSampleKind::Integer:
        if (io.Param)
            FIOAct.RunAction(io, *io.Param, record, sample.Integer);
        else
            record.Value = static_cast<double>(sample.Integer);
        break;
    case TSampleKind::Number:
        record.Value = sample.Value;
        break;
    default:
        return false;
    }
    ApplyReadExpression(io, record, false);
    return true;
}

std::string ClsInterface::ShownText(const TDAQData& record) {
    if (record.Decimals < 0)
        return record.GetText();
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", std::min(record.Decimals, 18), record.Value);
    return text;
}

void ClsInterface::StoreGroup(const std::vector<uint8_t>& bytes, const std::vector<TDAQDataLua>& values,
                              const std::vector<TIOSourceInfo>& sources) {
    std::vector<TAcqIO>& ios = FLink->IOs();
    if (values.empty()) {
        // Where the script says each I/O lies; a place outside the answer is not read.
        for (const TIOSourceInfo& source : sources) {
            const int64_t begin = 2 * static_cast<int64_t>(source.Offset);
            if (source.Offset < 0 || source.Size <= 0 ||
                begin + source.Size > static_cast<int64_t>(bytes.size())) {
                QV_TRACE(3, "ClsInterface::StoreGroup", "%s, io %d outside the answer : %d, %d, %d",
                         Head().c_str(), source.Index, source.Offset, source.Size,
                         static_cast<int>(bytes.size()));
                continue;
            }
            SetReadIODataGroupResult(source.Index, source.Size, bytes.data() + begin);
        }
        return;
    }
    for (const TDAQDataLua& value : values)
        if (value.io_idx >= 0 && value.io_idx < static_cast<int>(ios.size()) &&
            ios[static_cast<std::size_t>(value.io_idx)].Plan.Selected)
            StoreScriptValue(value.io_idx, value);
}

void ClsInterface::StoreScriptValue(int index, const TDAQDataLua& value) {
    TAcqIO& io = FLink->IOs()[static_cast<std::size_t>(index)];
    TDAQData record;
    record.Value = value.value;
    record.Decimals = value.decimal;
    record.SetText(std::string_view(value.msg, strnlen(value.msg, sizeof value.msg)));
    record.State = static_cast<uint8_t>(value.comm_ok);
    if (io.Unit.empty())
        if (auto unit =
                TUnitScript::UnitText(std::string_view(value.unit, strnlen(value.unit, sizeof value.unit))))
            FIOAct.SetUnit(io, *unit);
    if (FExpressions.Apply(io.Expression, io.ReadDecimals, record))
        io.Decimals = record.Decimals;
    StoreSample(io, index, record);
}

int ClsInterface::DecodeBitRun(int index, int count, const uint8_t* data) {
    std::vector<TAcqIO>& ios = FLink->IOs();
    int last = index;
    for (int k = 0; index + k < static_cast<int>(ios.size()); ++k) {
        TAcqIO& io = ios[static_cast<std::size_t>(index + k)];
        if (io.Plan.R != 2)
            break;
        TDAQData record;
        record.Value = TSampleDecode::DiscreteBit(data, count, k, io.ValueInv);
        if (FExpressions.Apply(io.Expression, io.ReadDecimals, record))
            io.Decimals = record.Decimals;
        StoreSample(io, index + k, record);
        last = index + k;
        if (io.Plan.UserGroup == 0)
            break;
    }
    return last;
}

int ClsInterface::DecodeWordBits(int index, int count, const uint8_t* data) {
    std::vector<TAcqIO>& ios = FLink->IOs();
    const uint32_t v = TSampleDecode::Word32(data, count);
    const int32_t address = ios[static_cast<std::size_t>(index)].Plan.Address;
    int members = 0;
    for (int i = index; i < static_cast<int>(ios.size()); ++i) {
        TAcqIO& io = ios[static_cast<std::size_t>(i)];
        if (io.ParamType != 11 || io.Plan.Address != address)
            break;
        ++members;
        if (!io.Plan.Selected)
            continue;
        TDAQData record;
        const int64_t bit = (v >> (io.BitNo & 31)) & 1;
        if (io.Param)
            FIOAct.RunAction(io, *io.Param, record, bit);
        else
            record.Value = static_cast<double>(bit);
        if (FExpressions.Apply(io.Expression, io.ReadDecimals, record))
            io.Decimals = record.Decimals;
        StoreSample(io, i, record);
    }
    return index + std::max(members, 1) - 1;
}
