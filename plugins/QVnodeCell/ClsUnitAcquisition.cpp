/*
 * Controls the acquisition of one unit: it creates a data map and writer for each selected I/O,
 * plans the requests and starts the worker thread on a step. SetUnitLink has to come before
 * DAQRun. A first run goes through addRunIO for the maps and setDaqRun for the plan; a run that
 * finds maps checks the unit or plans again. DAQStop ends the waits, closes the script runner and
 * then frees the maps. The worker is steered by run state, step and events, while separate locks
 * guard the plan, the maps and the answers.
 */
#include "ClsUnitAcquisition.h"

#include <QObject>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "ClsDaqMM.h"
#include "ClsSharedMem.h"
#include "ClsTrace.h"
#include "NodeCellConst.h"
#include "QVMainThread.h"

int64_t TUnitAcquisition::TickMs() {
    using namespace std::chrono;
    // The steady clock does not jump when the system time is set, so only differences between two
    // ticks have a meaning.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

TUnitAcquisition::TUnitAcquisition()
    : FTimerContext(std::make_unique<QObject>()), FAlive(std::make_shared<TUnitAcquisition*>(this)) {
    // The thread starts in the constructor's body because it uses the members, which are all
    // constructed by then.
    FThread = std::thread([this] { ThreadDAQCommExecute(); });
}

// The order matters: FAlive is emptied first so that calls already posted find no object, then the
// thread ends, and only then do the maps it could write to go.
TUnitAcquisition::~TUnitAcquisition() {
    *FAlive = nullptr;
    DestroyDAQThread();
    ClearMemoryMap();
}

std::string TUnitAcquisition::Head() const {
    // Port "COM3" with slave 5 gives "COM3, 5"; without a link the text is ", 0".
    return FLink ? FLink->PortName() + ", " + std::to_string(FLink->SlaveAddress()) : std::string(", 0");
}

void TUnitAcquisition::Post(std::function<void()> function) {
    // The posted call holds only a weak reference, so it does not extend the object's life, and it
    // is dropped silently once the object is gone.
    std::weak_ptr<TUnitAcquisition*> alive = FAlive;
    PostToMainThread([alive, function = std::move(function)] {
        if (auto self = alive.lock(); self && *self)
            function();
    });
}

void TUnitAcquisition::SetUnitLink(std::unique_ptr<TUnitLink> link) {
    FLink = std::move(link);
    if (!FLink)
        return;
    FIOAct.SetAddress(FLink->SlaveAddress());
    // The log channels follow the number of I/Os, so DAQRun sets them again after it has refreshed
    // the list.
    FIOAct.SetChannels(static_cast<int>(FLink->IOs().size()),
                       [this](int index, TLogChannel& channel) { LogDescribe(index, channel); });
}

void TUnitAcquisition::LogDescribe(int index, TLogChannel& channel) {
    // The index is not checked here: it has to stay below the count last given to SetChannels, and
    // the link must still be set.
    const TAcqIO& io = FLink->IOs()[static_cast<std::size_t>(index)];
    channel.KindID = NodeCell::KindID;
    channel.Address = FLink->SlaveAddress();
    channel.DeviceName = FLink->DeviceName();
    channel.SourceName = io.SourceName;
    channel.TagName = io.TagName;
    // A unit text chosen by the user wins over io.Unit, which value actions can change while
    // reading.
    channel.Unit = io.UserUnit.empty() ? io.Unit : io.UserUnit;
    channel.Description = io.Description;
    channel.SignalKind = io.SignalKind;
    channel.DataType = io.ParamType;
    channel.Decimals = io.Decimals;
    channel.ValueList = io.ValueList;
    // The channel is identified by the unit's own record, or by the acquisition's I/O when there
    // is none.
    channel.IO = io.Source ? io.Source : const_cast<TAcqIO*>(&io);
}

void TUnitAcquisition::Connect() {
    // Connecting starts from rest: the stopped flag is up, no pause is remembered and a stop
    // command goes to the log. FConnected is set only after that.
    std::atomic_ref<uint8_t>(FStopped).store(1);
    FDAQRuned = urStopped;
    FPausedByRun = false;
    TLogCommandRecord stop;
    stop.Command = lcStop;
    FIOAct.SetSaveDataFile(stop);
    QV_TRACE(2, "ClsInterface::Connect", "%s, MbUnit : connect", Head().c_str());
    FConnected = 1;
}

void TUnitAcquisition::Disconnect() {
    FConnected = 0;
    DAQStop(drFirst);
    QV_TRACE(2, "ClsInterface::Disconnect", "%s, MbUnit : disconnect", Head().c_str());
}

// ---- The device plug-in's commands ----

void TUnitAcquisition::LogCommand(const TLogCommandRecord& record) {
    // Any command except a save ends the worker's pacing or interval wait.
    if (record.Command != lcSave)
        FWakeEvent.Set();
    FIOAct.SetSaveDataFile(record);
}

void TUnitAcquisition::SetCheck(bool armed) {
    if (armed) {
        // A new check starts with its full number of retries. The step is set before the event, so
        // a released worker finds the check and not the former read step.
        std::atomic_ref<int32_t>(RetryNum).store(0);
        FCheckArmed = true;
        FStep = static_cast<int>(TStep::Check);
        FRunEvent.Set();
    } else {
        // Disarming leaves the step and the run event as they are.
        FCheckArmed = false;
    }
}

void TUnitAcquisition::Halt() {
    // Only the run state and the check change; the maps stay until DAQStop, which can still tell
    // from them that a run had begun.
    FDAQRuned = urStopped;
    FCheckArmed = false;
    QV_TRACE(2, "ClsInterface::SendParam", "%s, unit DAQStop", Head().c_str());
}

// Gives the text the tag shows after a register was written, or no value when there is no link or
// no I/O with this source.
std::optional<std::string> TUnitAcquisition::Written(const void* source, uint16_t word) {
    std::optional<std::string> shown;
    if (!FLink)
        return shown;
    for (TAcqIO& io : FLink->IOs())
        if (io.Source && io.Source == source) {
            TDAQData record;
            // A word that cannot be turned into a record is shown as its plain number.
            if (!RecordOfWrittenWord(io, word, record))
                record.Value = word;
            // Only an I/O being acquired has a map; the answer tells what the tag shows now.
            if (io.Map)
                saveDAQMM(io, record);
            shown = ShownText(record);
        }
    return shown;
}

// ---- Run and stop ----

std::shared_ptr<const TUnitAcquisition::TRequestPlan> TUnitAcquisition::Plan() const {
    // The caller gets a share of the plan, so a plan in use stays alive and unchanged when
    // setDaqRun puts a new one in its place.
    std::lock_guard lock(FPlanLock);
    return FPlan;
}

int TUnitAcquisition::MapCount() const {
    std::lock_guard lock(FMapLock);
    return static_cast<int>(FWriters.size());
}

// Has three ways through: a pause, a continuation when asked for or when maps already exist, and a
// first run that creates the maps. It answers false without a link, without a usable I/O or when a
// map cannot be made.
bool TUnitAcquisition::DAQRun(TDaqRunType type) {
    if (!FLink)
        return false;
    FLink->Message(2, Head() + ", unit DAQRun start, run mode=" + std::to_string(type) + ", DAQRuned=" +
                          std::to_string(FDAQRuned.load()) + ", CreateMaps=" + std::to_string(MapCount()));
    if (type == drPause) {
        // Read before the state is overwritten, so a second pause in a row does not mark the maps
        // again.
        const bool wasRunning = FDAQRuned == urRunning;
        FDAQRuned = urPaused;
        FPausedByRun = true;
        FWakeEvent.Set(); // a pacing or interval wait ends
        // Paused because the port's link is down: the unit waits for it to come back, and its maps
        // say that the values stopped.
        if (!FLink->BranchConnected() && MapCount() > 0) {
            // A unit that was never connected keeps that state; any other one is shown as
            // reconnecting.
            if (FLink->ConnectState() != csPinNotConnected)
                FLink->SetConnectState(csPinReConnecting);
            if (wasRunning)
                MarkNoSample();
        }
        return true;
    }
    FPausedByRun = false;
    if (type == drResume || MapCount() > 0) {
        // The maps of a run under way are kept, and the retries start from zero again.
        std::atomic_ref<int32_t>(RetryNum).store(0);
        QV_TRACE(2, "ClsInterface::DAQRun", "%s, DAQReRun : %d, FConnected=%d", Head().c_str(), type,
                 FConnected.load());
        // A unit still connecting, failed or reconnecting has to pass the check before it is read.
        // A connected unit is only planned again when it was paused; if it is already running,
        // nothing changes.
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
    // The list is refreshed before anything is taken from it, as the channels, maps and indexes
    // below all rest on it.
    FLink->RefreshIOs();
    std::vector<TAcqIO>& ios = FLink->IOs();
    QV_TRACE(2, "ClsInterface::DAQRun", "%s, DAQRun 1 : DAQRuned=%d, io=%d", Head().c_str(), FDAQRuned.load(),
             static_cast<int>(ios.size()));
    if (ios.empty())
        return false;
    FIOAct.SetChannels(static_cast<int>(ios.size()),
                       [this](int index, TLogChannel& channel) { LogDescribe(index, channel); });
    int added = 0;
    FRenamedMaps = 0;
    FOtherWriter = 0;
    for (TAcqIO& io : ios) {
        // I/Os with access 1 or without a read selection get no map and do not count as added.
        if (io.Access == 1 || !io.Plan.Selected)
            continue;
        if (!addRunIO(io)) {
            FLink->Message(4, Head() + ", unit DAQRun fail -> add memory map fail, " + io.TagName);
            QV_TRACE(4, "ClsInterface::DAQRun", "%s, unit DAQRun fail -> add memory map fail, %s, %d/%d, %s",
                     Head().c_str(), FLink->UnitName().c_str(), static_cast<int>(&io - ios.data()),
                     static_cast<int>(ios.size()), io.TagName.c_str());
            // A run starts with all its maps or with none: one failure also frees those made for
            // earlier I/Os.
            ClearMemoryMap();
            return false;
        }
        ++added;
    }
    // Tags with a map of another writer are reported in one message for the whole run; addRunIO
    // only counts them.
    if (FRenamedMaps > 0)
        FLink->Message(3, Head() + ", the data maps of " + std::to_string(FRenamedMaps) +
                              " tags are written by " + TSharedMem::ProcessText(FOtherWriter) +
                              " (the same project open twice): this run writes and shows maps of its own");
    // Without a single map there is nothing to acquire, so the run is refused.
    if (added == 0) {
        ClearMemoryMap();
        FLink->Message(4, Head() + ", unit DAQRun fail, ");
        QV_TRACE(4, "ClsInterface::DAQRun", "%s, unit DAQRun fail : %s", Head().c_str(),
                 FLink->UnitName().c_str());
        return false;
    }
    return setDaqRun();
}

// Makes the shared map of one I/O and the writer that fills it, then hands both to the member
// lists. io has to be an element of the link's I/O vector, because its index is worked out from
// its address.
bool TUnitAcquisition::addRunIO(TAcqIO& io) {
    io.TagState = 0;
    TDAQMapHeader header = TDAQMapHeader::Make(io.Guid, NodeCell::KindID, DAQRingNodeCell);
    auto map = std::make_unique<TSharedMem>();
    // The call can put another GUID into the header, which is why it is compared with the I/O's
    // own below.
    if (!map->MakeOwnMapFile(header)) {
        QV_TRACE(4, "ClsInterface::addRunIO", "%s, unit MakeMapFile fail! : %s, %s, error=%d", Head().c_str(),
                 io.TagName.c_str(), GuidToText(io.Guid).c_str(), map->LastError());
        FLink->Message(4, Head() + ", unit MakeMapFile fail , " + io.TagName + " (" +
                              std::strerror(map->LastError()) + ")");
        return false;
    }
    if (!(header.Guid == io.Guid)) {
        // Another writer (another host on the same project) has the map of this GUID.
        QV_TRACE(2, "ClsInterface::addRunIO", "%s, unit map of %s is written by %s; own map %s", Head().c_str(),
                 io.TagName.c_str(), TSharedMem::ProcessText(map->OtherWriter()).c_str(),
                 GuidToText(header.Guid).c_str());
        io.Guid = header.Guid;
        // The unit's record must carry the new GUID as well, or it would still name the other
        // writer's map.
        FLink->RenameMap(static_cast<int>(&io - FLink->IOs().data()), header.Guid);
        ++FRenamedMaps;
        FOtherWriter = map->OtherWriter();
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
    // The pointers are published only after every step that can fail, so a failed I/O leaves none
    // behind. The lock keeps the I/O's pointer and the owning lists in step for others that take
    // it.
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

// Sets up the read step for the link's read kind and lets the worker run. It is used for a first
// run and also after a pause, so it leaves the maps alone.
bool TUnitAcquisition::setDaqRun() {
    std::atomic_ref<uint8_t>(FStopped).store(0);
    FFrameOverride = 0;
    FGroupCount = 0;
    QV_TRACE(2, "ClsInterface::setDaqRun", "%s, unit DAQRun Ok, %s, %d", Head().c_str(),
             FLink->UnitName().c_str(), FLink->SlaveAddress());
    // This comes before the planning because the script groups below take only active I/Os.
    ReviveGivenUpIOs();
    std::vector<TAcqIO>& ios = FLink->IOs();
    std::vector<TPlanIO> plan;
    // Unselected I/Os are copied too, so that an index in the plan is also the index in the unit's
    // list.
    for (const TAcqIO& io : ios)
        plan.push_back(io.Plan);
    auto requests = std::make_shared<TRequestPlan>();
    // A model that cannot be set is only traced; the set-up goes on.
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
        // The script works out the groups from the start registers. A count above 0 also tells
        // DAQStop that there is a runner to close.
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
        // Reading I/O by I/O needs no prepared requests, so the plan stays empty.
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
        // The finished plan is swapped in as a whole under the lock, so a reader gets the old or
        // the new one but never a half-built one.
        FPlan = std::move(requests);
    }
    FDAQRuned = urRunning;
    // The event comes last: step, plan and run state are in place when it releases the worker.
    FRunEvent.Set();
    return true;
}

void TUnitAcquisition::ReviveGivenUpIOs() {
    for (TAcqIO& io : FLink->IOs()) {
        // Only I/Os marked as given up become active again; one that is inactive for another
        // reason stays so. The mark is cleared on all of them.
        if (io.ErrorMark == 1)
            io.Active = true;
        io.ErrorMark = 0;
    }
}

int TUnitAcquisition::DAQStop(TDaqRunType) {
    // Stopped because the line went away (a serial port unplugged): the maps' readers hold them on
    // until it comes back, and their last record says that no value of the device stands there now.
    // The maps tell that the run had begun; the run state may already be stopped (a halt comes first).
    const bool lineGone = MapCount() > 0 && !FLink->BranchConnected();
    // The flag stays 0 while the stop is under way and goes to 1 at the very end.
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
        // Marked after the last answer was stored: no sample lands on top of the mark.
        if (lineGone)
            MarkNoSample();
    }
    // The wake event cuts short a wait of the worker, and resetting the run event takes back the
    // signal that setDaqRun gave.
    FWakeEvent.Set();
    FRunEvent.Reset();
    if (FGroupCount > 0) {
        // The runner is released only once the worker has left it.
        if (FScript.WaitIdle(NodeCell::AnswerWaitMs))
            FScript.Close();
        else
            QV_TRACE(4, "ClsInterface::DAQStop", "%s, unit DAQStop : the script does not return, runner kept",
                     Head().c_str());
        // Cleared even when the runner is kept, so another stop does not wait for the same script
        // again.
        FGroupCount = 0;
    }
    ClearMemoryMap();
    QV_TRACE(2, "ClsInterface::DAQStop", "%s, unit DAQStop Ok!", Head().c_str());
    // Raised only after the maps are gone, so whoever polls the flag sees 1 when the stop is
    // complete.
    std::atomic_ref<uint8_t>(FStopped).store(1);
    return 1;
}

// Takes down what addRunIO built, in reverse: first the pointers, then the writers, then the maps
// the writers work on. It may run with nothing to free, and without a link it skips the pointers.
void TUnitAcquisition::ClearMemoryMap() {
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
        // Each writer is closed before it is destroyed, and all of them are gone before the first
        // map file closes.
        FWriters.back()->CloseMap();
        FWriters.pop_back();
    }
    while (!FMaps.empty()) {
        FMaps.back()->CloseMapFile();
        FMaps.pop_back();
    }
}
