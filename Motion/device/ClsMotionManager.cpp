/*
 * Creates, selects, polls and frees the motion devices of a device tree. AddDevice maps the node's
 * product name to a type code, builds the device, wires it to the node's plug-in and appends it to
 * m_Devices; AdjustPortSettings then records the kind of the topmost plug-in, which GetSelectUnit
 * needs to pick units on a shared serial line. The poll thread touches only the selected device
 * and passes news to m_OnUpdate by a posted call. m_PassLock keeps a pass apart from selecting,
 * freeing and map closing, while m_WaitLock guards the sleep and wake-up of the thread.
 */
#include "ClsMotionManager.h"

#include <QElapsedTimer>

#include "../function/ClsRadioGroup.h"
#include "ClsMDeviceKTR4Q.h"
#include "ClsMDeviceKTR_7R.h"
#include "ClsMDeviceKTR_9.h"
#include "ClsMDeviceNuv.h"
#include "ClsMDeviceNuvA.h"
#include "ClsMDeviceNuvAEC.h"
#include "ClsMDeviceNuvCC.h"
#include "ClsMDeviceNuvEC.h"
#include "ClsMDeviceNuvMT.h"
#include "ClsPropValue.h"
#include "ClsQzTrace.h"
#include "ClsTrace.h"
#include "PinzCodes.h"
#include "QVDeviceTree.h"
#include "QVMainThread.h"
#include "QVNumText.h"

namespace {
// Row numbers count from 0, so a list must hold more rows than the number before the row is
// touched: row 9 needs at least 10 rows.
constexpr int SerialStopBitsRow = 9;
constexpr int MasterRetryRow = 7;
constexpr int ModbusMasterKind = 2;
} // namespace

TMotionManager::TMotionManager(QObject* owner) : QObject(owner) {
    // Started in the body, when every member the loop uses is initialised. m_Paused begins as
    // true, so the thread sleeps until SetPause(true).
    m_PollThread = std::thread([this] { PollLoop(); });
}

TMotionManager::~TMotionManager() {
    // Devices go first, while the loop still runs: ClearDevices waits for the current pass and
    // leaves no selection to poll. The join has to come before the members are destroyed, since
    // destroying a joinable std::thread terminates the program.
    ClearDevices();
    {
        // Set under the lock, so the change cannot slip in between the loop's test of the flag and
        // its sleep, where the notification would be lost.
        std::lock_guard lock(m_WaitLock);
        m_Stop = true;
    }
    m_Wake.notify_all();
    m_PollThread.join();
}

int TMotionManager::ModelType(const std::string& model) {
    const auto has = [&](const char* text) { return model.find(text) != std::string::npos; };
    // The first type needs the whole text to match, the others only a part of it. The order of the
    // tests is not critical: "NuvA-EC Series", for instance, contains neither "NuvA Series" nor
    // "Nuv-EC Series".
    if (model == "Nuv Series" || model == "Nuv Dev Series")
        return mdNuv;
    if (has("KTR-7R/7T"))
        return mdKTR7R;
    if (has("KTR-9A/9B"))
        return mdKTR9;
    if (has("KTR-4Q"))
        return mdKTR4Q;
    if (has("Nuv-CL Series"))
        return mdNuvCC;
    if (has("NuvA Series"))
        return mdNuvA;
    if (has("Nuv-EC Series"))
        return mdNuvEC;
    if (has("NuvA-EC Series"))
        return mdNuvAEC;
    if (has("Nuv-MT Series"))
        return mdNuvMT;
    return -1;
}

std::unique_ptr<TMotionBase> TMotionManager::CreateDevice(int type) {
    switch (type) {
    case mdNuv:
        return std::make_unique<TVX_DeviceNuv>();
    case mdKTR7R:
        return std::make_unique<TVX_DeviceKTR_7R>();
    case mdKTR9:
        return std::make_unique<TVX_DeviceKTR_9>();
    case mdKTR4Q:
        return std::make_unique<TVX_DeviceKTR_4Q>();
    case mdNuvCC:
        return std::make_unique<TVX_DeviceNuv_CC>();
    case mdNuvA:
        return std::make_unique<TVX_DeviceNuvA>();
    case mdNuvEC:
        return std::make_unique<TVX_DeviceNuv_EC>();
    case mdNuvAEC:
        return std::make_unique<TVX_DeviceNuvA_EC>();
    case mdNuvMT:
        return std::make_unique<TVX_DeviceNuv_MT>();
    default:
        return nullptr;
    }
}

void TMotionManager::Select(TMotionBase* device) {
    // Blocks until the running pass has ended. The mutex is not recursive, so code that already
    // holds m_PassLock writes m_SelectedDevice directly instead of calling this.
    std::lock_guard pass(m_PassLock);
    // A device selected anew shows none of its values until its maps bring newer ones.
    if (device && device != m_SelectedDevice.load())
        device->m_Values.Restart();
    m_SelectedDevice = device;
}

void TMotionManager::OnDeviceLinkChange(TMotionBase* device) {
    if (device == Selected() && m_OnUpdate)
        m_OnUpdate();
}

TMotionBase* TMotionManager::AddDevice(TLinkData* node) {
    // A null node, or one without device data, yields an empty model, hence type -1 and no device.
    // Past the check below, node is therefore known to be non-null.
    const std::string model = node && node->DeviceData ? node->DeviceData->ProductName : std::string();
    std::unique_ptr<TMotionBase> created = CreateDevice(ModelType(model));
    if (!created) {
        if (m_MsgLog)
            m_MsgLog->Send(4, LogSource, "not registered device add error");
        // A failed add also drops the previous selection, so polling stops until another device is
        // selected.
        Select(nullptr);
        return nullptr;
    }
    TMotionBase* device = created.get();
    device->SetViewForm(m_TextList);
    if (device->m_DeviceType == mdKTR9)
        device->m_OnWorkerRun = TDeviceWorkerRun{[](void*, TMotionBase*, bool) {}, this};
    if (device->m_DeviceType == mdNuvMT)
        device->m_OnUnitSelect = TDeviceSelect{[](void*, TMotionBase* d) { d->StartConnect(); }, this};
    Select(device);
    device->m_MsgLog = m_MsgLog;
    device->SetDeviceNode(node);
    device->Request(5);
    TTList<TIOList*>* ios = PinzReply<67>(device->Request(67));
    device->SetIOList(ios);
    // A reply that is not a number gives unit address 0.
    device->m_UnitAddress = TextToIntDef(device->Request(71, "0").Text, 0);
    device->Request(70, "0");
    device->BindWriteCallback();
    if (const TMBReadEvent* read = PinzReply<69, TPinzBy::ModbusDevice>(device->Request(69)))
        device->m_OnRead = *read;
    if (node->Pinz)
        device->m_OnNodePropChange =
            TNodePropChange{[](void* pin, TPropValue* item, int index, int type, void* data) {
                                return int(static_cast<TPinzQV*>(pin)->PropertyChange(
                                    item, index, TPropChangeType(type), data));
                            },
                            node->Pinz};
    device->HookRowsRefreshed();
    // The node is announced with code 1 before its items follow with code 2, each marked as in use
    // first. Without an item list nothing is announced.
    if (ios && m_OnTagList) {
        m_OnTagList(node, 1, nullptr);
        for (TIOList* io : *ios) {
            io->InUse = 1;
            m_OnTagList(node, 2, io);
        }
    }
    device->m_OnCommState = MakeClosure<TDeviceCommState, &TMotionManager::OnDeviceCommState>(this);
    device->m_OnLinkChange = MakeClosure<TDeviceSelect, &TMotionManager::OnDeviceLinkChange>(this);
    // Ownership moves into the list here. The raw pointer stays valid when the vector grows,
    // because only the unique_ptrs move, and ends with RemoveDevice or ClearDevices.
    m_Devices.push_back(std::move(created));
    return device;
}

void TMotionManager::AdjustPortSettings(TLinkData* node, TMotionBase* device) {
    if (!node || !node->Pinz || !device)
        return;
    TPinzQV* parent = node->Pinz->Parent;
    if (!parent)
        return;
    if (parent->KindID == ModbusMasterKind && parent->PropList && parent->PropList->count > MasterRetryRow)
        (*parent->PropList)[MasterRetryRow]->SetValue("3");
    // Climbs to the topmost plug-in; when the parent has no parent of its own, it is the root
    // itself. The kind is stored because GetSelectUnit treats units under a serial port
    // differently.
    TPinzQV* root = parent;
    while (root->Parent)
        root = root->Parent;
    device->m_RootKind = root->KindID;
    if (root->KindID == RootSerialPort && root->PropList && root->PropList->count > SerialStopBitsRow)
        (*root->PropList)[SerialStopBitsRow]->ItemIndex = device->m_DeviceType == mdNuvCC ? 0 : 2;
}

TMotionBase* TMotionManager::FindDevice(TLinkData* node) const {
    for (const auto& d : m_Devices)
        if (d->m_Node == node)
            return d.get();
    return nullptr;
}

void TMotionManager::RemoveDevice(TMotionBase* device) {
    // Taken out of the list under the lock but stopped and destroyed after it is released, so the
    // poll thread is not held up while the worker ends. The selection is cleared whichever device
    // is removed.
    std::unique_ptr<TMotionBase> freed;
    {
        std::lock_guard pass(m_PassLock);
        m_SelectedDevice = nullptr;
        for (auto it = m_Devices.rbegin(); it != m_Devices.rend(); ++it)
            if (it->get() == device) {
                freed = std::move(*it);
                // A reverse iterator's base points one element further on, so next(it).base() is
                // the element itself: for the last of three devices it is begin() + 2. The erase
                // invalidates it, hence the break.
                m_Devices.erase(std::next(it).base());
                break;
            }
    }
    if (freed)
        freed->StopWorker();
}

void TMotionManager::ClearDevices() {
    std::vector<std::unique_ptr<TMotionBase>> freed;
    {
        std::lock_guard pass(m_PassLock);
        m_SelectedDevice = nullptr;
        freed.swap(m_Devices);
    }
    // Emptied by hand to free the devices in reverse order of adding, each with its worker stopped
    // first.
    while (!freed.empty()) {
        freed.back()->StopWorker();
        freed.pop_back();
    }
}

int TMotionManager::CommMode() const {
    // Without the radio group the mode is 1, the one that limits GetSelectUnit to the selected
    // node's line.
    return m_CommModeGroup ? m_CommModeGroup->ItemIndex() : 1;
}

TMotionBase* TMotionManager::GetSelectUnit(int unitCount, TLinkData* node) {
    try {
        // With at most one unit there is no line to share, so no unit's polling is changed.
        if (unitCount <= 1) {
            Select(FindDevice(node));
            return Selected();
        }
        TMotionBase* chosen = nullptr;
        TMotionBase* own = FindDevice(node);
        TPinzQV* port = own ? own->RootPlugin() : nullptr;
        const bool selectedOnly = CommMode() == 1;
        for (const auto& d : m_Devices) {
            // With units A, B and C on one line and B's node given, A and C get polling code 2,
            // while B gets 2, is selected and then gets 3. The loop runs on after the match
            // because later units on the line need their code too. If the node has no device, port
            // is null and serial units are skipped.
            if (d->m_RootKind == RootSerialPort && selectedOnly) {
                // Only the units on the selected node's own line.
                if (!port || d->RootPlugin() != port)
                    continue;
                d->SetNodePolling(2);
                if (d->m_Node == node) {
                    d->SelectUnit();
                    d->SetNodePolling(3);
                    chosen = d.get();
                }
            } else if (d->m_Node == node) {
                if (d->m_RootKind == RootSerialPort)
                    d->SelectUnit();
                chosen = d.get();
                break;
            }
        }
        // Reached only when no call above threw; after an exception the earlier selection stays
        // and is returned.
        Select(chosen);
    } catch (const std::exception& e) {
        QV_TRACE(2, "TMotionManager::GetSelectUnit", "GetSelectUnit error : %s", e.what());
    }
    return Selected();
}

void TMotionManager::SetViewFormAll(const TTList<std::string>* texts) {
    // Kept so that AddDevice can hand the same texts to devices created later. Only the pointer is
    // stored, so the list must outlive its use.
    m_TextList = texts;
    for (const auto& d : m_Devices)
        d->SetViewForm(texts);
}

void TMotionManager::SetPause(bool run) {
    if (run) {
        if (!m_Paused)
            return;
        // Maps open before the flag is cleared, so no pass meets a closed map. Pausing goes the
        // other way round: flag first, then the wait for the pass, then closing.
        for (const auto& d : m_Devices)
            d->SetMapActive(true);
        {
            std::lock_guard lock(m_WaitLock);
            m_Paused = false;
        }
        m_Wake.notify_all();
        return;
    }
    {
        std::lock_guard lock(m_WaitLock);
        m_Paused = true;
    }
    std::lock_guard pass(m_PassLock); // the running pass ends before the maps close
    for (const auto& d : m_Devices)
        d->SetMapActive(false);
}

void TMotionManager::StopConnectAll() {
    for (auto it = m_Devices.rbegin(); it != m_Devices.rend(); ++it)
        (*it)->StopConnect();
}

void TMotionManager::OnDeviceCommState(int state, TMotionBase* device) {
    if (!device)
        return;
    if (state == 2) {
        if (m_Paused)
            return;
        // PollLoop reads a device only while its state is 0, so this suspends reading until
        // another state arrives. State 2 is ignored during a pause, but the return to 0 is not.
        device->m_CommState = 2;
        device->SetNodePolling(2);
        return;
    }
    device->SetNodePolling(3);
    device->m_CommState = 0;
}

void TMotionManager::PollLoop() {
    const std::weak_ptr<int> alive = m_Alive;
    for (;;) {
        {
            std::unique_lock lock(m_WaitLock);
            m_Wake.wait(lock, [this] { return m_Stop || !m_Paused; });
            if (m_Stop)
                return;
        }
        QElapsedTimer clock;
        clock.start();
        bool news = false;
        {
            std::lock_guard pass(m_PassLock);
            TMotionBase* device = m_SelectedDevice;
            // m_Paused is tested again under the lock, because a pause may have come since the
            // wait above. SetPause sets the flag before it takes this lock, so a pass that starts
            // later sees it.
            if (device && device->m_CommState == 0 && !m_Paused)
                news = device->ReadMapData();
        }
        ++m_Passes;
        if (news)
            PostToMainThread([this, alive] {
                // Runs later on the main thread, when the manager may be gone; the weak pointer is
                // tested before any member is touched.
                if (!alive.expired() && m_OnUpdate)
                    m_OnUpdate();
            });
        // With a period of 50 ms, a pass of 20 ms leaves 30 ms to wait; one of 50 ms or more
        // leaves nothing and the wait becomes 100 ms. Only a stop cuts it short, not a resume.
        const int rest = m_PollPeriod - int(clock.elapsed());
        std::unique_lock lock(m_WaitLock);
        m_Wake.wait_for(lock, std::chrono::milliseconds(rest >= 1 ? rest : 100),
                        [this] { return bool(m_Stop); });
        if (m_Stop)
            return;
    }
}
