/*
 * Serves the host as the interface to script-driven serial devices: it owns the devices and their
 * units and passes connect, run and stop on to them and to one shared executor. Host requests
 * reach Command as a code with untyped parameters, and answers mostly go back in Param3; codes
 * without a case of their own go to the unit whose node is in Param1. The executor works on the
 * same device list from its own thread, so changes to that list are made while holding what
 * EditDevices returns. Property edits go through FPageHandler, which the last selected or
 * right-clicked node sets.
 */
#include "ClsInterface.h"

#include <QCoreApplication>
#include <QMenu>
#include <QProgressBar>
#include <QWidget>
#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "ClsScriptUnit.h"
#include "ClsValueList.h"
#include "PinzCodes.h"
#include "QVNumText.h"
#include "QVPaths.h"
#include "QVScriptDevice.h"
#include "QVText.h"
#include "SerialPlayConst.h"

using namespace SerialPlay;

namespace {

// Trace category of the interface's own lines.
constexpr int InterfaceCategory = 5;

// Fills in the category, so a caller gives the level, the method name and a printf-style text.
#define IF_TRACE(level, method, ...) SP_TRACE_CAT(level, InterfaceCategory, method, __VA_ARGS__)

// The script files of a folder in scan order: by pattern, each pattern's files as the folder lists them.
std::vector<std::string> ScriptFiles(const std::string& folder) {
    // The order here decides the order of the result: a folder listing b.js before a.c still gives
    // a.c first.
    static const char* const patterns[] = {".c", ".cpp", ".pas", ".bas", ".js"};
    std::vector<std::string> listed;
    // With an error code instead of exceptions, a folder that cannot be opened simply gives an
    // empty list.
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec))
            listed.push_back(it->path().filename().string());
    std::vector<std::string> files;
    for (const char* pattern : patterns)
        for (const std::string& name : listed) {
            // The text from the last dot on is compared as a whole, so x.cpp matches .cpp but not
            // .c, and a name without a dot is left out.
            const std::size_t dot = name.rfind('.');
            if (dot != std::string::npos && SameTextNoCase(name.substr(dot), pattern))
                files.push_back(name);
        }
    return files;
}

} // namespace

ClsInterface::ClsInterface(TTagTypeManagerFactory factory)
    : FComm(std::make_unique<TScriptCommExecute>()), FManagerFactory(std::move(factory)) {
    // The executor gets the address of the list, not a copy. That is why later additions and
    // removals have to go through EditDevices.
    FComm->SetDeviceList(&FDevices);
    // Hidden until a device shows its progress: white to black, in the status panel once known.
    FProgressBar = new QProgressBar();
    FProgressBar->setObjectName("progressBar");
    FProgressBar->setTextVisible(true);
    FProgressBar->setStyleSheet(
        "QProgressBar { background: white; border: 1px solid gray; text-align: center; }"
        "QProgressBar::chunk { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 white, stop:1 black); }");
    FProgressBar->hide();
}

ClsInterface::~ClsInterface() {
    ClearPage();
    // The executor goes first: it ends its thread and lets go of the devices.
    FComm.reset();
    // The rows, the executor and then the devices go in this order, because each earlier one still
    // refers to the later ones. Clear afterwards just drops the dangling pointers from the list.
    for (int d = FDevices.count - 1; d >= 0; --d)
        delete FDevices[d];
    FDevices.Clear();
    // Once the bar has been put into the status panel, Qt deletes it together with the panel. The
    // guarded pointer then reads null and this delete does nothing.
    delete FProgressBar.data();
}

void ClsInterface::ClearPage() {
    // The page shows rows the devices own: the base class must not free them.
    PropList.Clear();
}

void ClsInterface::Bind(TPinzQV* owner) {
    TPinzInterface::Bind(owner);
    // The executor talks to the owner's parent, the port it sends through, and not to the owner
    // itself; unbinding with null clears it.
    FComm->SetParent(owner ? owner->Parent : nullptr);
}

void ClsInterface::SetParent(TPinzQV* parent) {
    FComm->SetParent(parent);
}

const char* ClsInterface::GetName() {
    return SerialPlay::Name;
}

TPropChangeResult ClsInterface::PropertyChange(TPropValue* item, int index, TPropChangeType type, void*) {
    // With nothing selected yet, or after the selected object was deleted, there is no handler and
    // the change counts as successful.
    return FPageHandler ? FPageHandler(item, index, type) : crSuccess;
}

int ClsInterface::ReadParam(TPinzReadParam* param) {
    // Only a request of kind 0 with data is answered, by setting its Value to 0; the return value
    // is 0 in either case.
    if (param && param->Kind == 0 && param->Data)
        static_cast<TPinDevice*>(param->Data)->Value = 0;
    return 0;
}

// ---- connect and run

int ClsInterface::Connect(void*) {
    FRunning = false;
    FComm->SetConnect(true);
    // The parent has to connect first: without one, or when its Connect returns anything but 1,
    // the method returns 0 before a port name is refreshed or a unit is marked connected.
    TPinzQV* parent = Owner ? Owner->Parent : nullptr;
    if (!parent || parent->Connect(nullptr) != 1)
        return 0;
    for (TScDevice* entry : FDevices) {
        entry->Device->RefreshPortName(true);
        for (TScriptUnit* unit : entry->Units)
            unit->SetConnect(true);
    }
    IF_TRACE(0, "ClsInterface::Connect", "ScriptDevice : connected");
    return 1;
}

void ClsInterface::Disconnect() {
    FRunning = false;
    // The parent is disconnected first, then the units are marked, and the executor is told last.
    // Without an owner the units and the executor are still reset.
    if (TPinzQV* parent = Owner ? Owner->Parent : nullptr)
        parent->Disconnect();
    for (TScDevice* entry : FDevices)
        for (TScriptUnit* unit : entry->Units)
            unit->SetConnect(false);
    FComm->SetConnect(false);
    if (Owner)
        Owner->Connected = 0;
}

bool ClsInterface::DAQRun(TDaqRunType type) {
    // This run type is refused before anything is touched, and the false result tells the caller
    // so.
    if (type == drSecond)
        return false;
    FComm->setReadContinueEvent();
    for (TScDevice* entry : FDevices) {
        TScriptDevice& device = *entry->Device;
        // Only a device with exactly one unit can pass that unit's read tags to its script. With
        // no unit or several, the script is started with a count of 0 and an empty name list.
        TScriptUnit* only = entry->Units.count == 1 ? entry->Units[0] : nullptr;
        if (type == drResume) {
            if (only) {
                // Resuming marks the unit connected whatever its state was, so the start that
                // follows does not depend on ConnectState as the ordinary start below does.
                only->SetConnect(true);
                device.DAQStart(true, only->ReadTagCount(), only->ReadTagNames());
            } else {
                device.DAQStart(true, 0, std::string());
            }
        } else if (type != drPause) {
            // Reached for run types other than resume and pause. A single unit that is not
            // connected (state other than 1) keeps its device's script from being started; a pause
            // starts no script and is only passed to the units and the executor.
            if (!only)
                device.DAQStart(true, 0, std::string());
            else if (only->ConnectState() == 1)
                device.DAQStart(true, only->ReadTagCount(), only->ReadTagNames());
        }
        for (TScriptUnit* unit : entry->Units)
            unit->SetDAQRun(true, type);
    }
    FComm->SetDAQRun(true, type);
    // Pause and resume leave the flag as it is. Since command 107 is ignored while the flag is
    // off, single units can be armed or started only after a full run has begun.
    if (type != drPause && type != drResume)
        FRunning = true;
    return true;
}

int ClsInterface::DAQStop(TDaqRunType type) {
    // Each device's script is stopped before its units, and the executor hears of the stop after
    // all of them.
    for (TScDevice* entry : FDevices) {
        entry->Device->DAQStart(false, 0, std::string());
        for (TScriptUnit* unit : entry->Units)
            unit->SetDAQRun(false, type);
    }
    FComm->SetDAQRun(false, type);
    FRunning = false;
    return 1;
}

// ---- lookups and wiring

TScDevice* ClsInterface::FindDevice(void* node) const {
    // Without this test a null node would match a device whose own node is null.
    if (!node)
        return nullptr;
    for (TScDevice* entry : FDevices)
        if (entry->Device->Node() == node)
            return entry;
    return nullptr;
}

TScriptUnit* ClsInterface::FindUnit(void* node, TScDevice** owner) const {
    if (!node)
        return nullptr;
    for (TScDevice* entry : FDevices)
        for (TScriptUnit* unit : entry->Units)
            if (unit->Node() == node) {
                // The owner is written only on a hit, so callers set their variable to null
                // beforehand.
                if (owner)
                    *owner = entry;
                return unit;
            }
    return nullptr;
}

void ClsInterface::WireDevice(TScriptDevice& device) {
    // The device is given addresses of members of this object, such as PropList and FTexts, so it
    // must not outlive the interface. The log, closure, grid and panel may arrive later; Command
    // and SetHostBlock then pass the new values to the devices already listed.
    device.SetComm(FComm.get());
    device.SetPinz(Owner);
    device.SetPropList(&PropList);
    device.SetTexts(&FTexts);
    device.SetPropResult(OnPropChangeResult);
    device.SetMessageLog(FHasHostBlock ? FHostBlock.MessageLog : nullptr);
    device.SetMessageClosure(FMessageClosure);
    device.SetValueList(FValueList);
    device.SetStatusPanel(FStatusPanel.data());
}

void ClsInterface::WireUnit(TScriptUnit& unit) {
    unit.SetHostBlock(FHasHostBlock ? &FHostBlock : nullptr);
    unit.SetPropResult(OnPropChangeResult);
    unit.SetTexts(&FTexts);
    unit.SetTagManagerFactory(FManagerFactory);
    // The managers' changes wait until the cycle is between steps, and the cycle until they are done.
    TScriptCommExecute* comm = FComm.get();
    // The edit object lives until the change returns, which keeps the executor out for the whole
    // change. The lambda holds a plain pointer to the executor, and the destructor ends the
    // executor before the units, so a unit being destroyed there must not call this guard.
    unit.SetTagEditGuard([comm](const std::function<void()>& change) {
        auto edit = comm->EditDevices();
        change();
    });
}

void ClsInterface::ClearDevices() {
    // The handler captures a device or unit, and the page shows rows that devices own. Both are
    // dropped before the objects go, or they would point at freed memory.
    FPageHandler = nullptr;
    FCurrentDevice = nullptr;
    FCurrentUnit = nullptr;
    ClearPage();
    // Held until the method returns, so the executor cannot step through the list while its
    // entries are being deleted.
    auto edit = FComm->EditDevices();
    for (int d = FDevices.count - 1; d >= 0; --d)
        delete FDevices[d];
    FDevices.Clear();
}

// ---- commands

void ClsInterface::Command(TPinDevice& c) {
    // Param1 is mostly the tree node a command is about. Param3 often carries both the input and
    // the answer, so a case that needs the input has to read it before writing the answer.
    switch (c.Code) {
    case pcmAddDevice:
        setAddDevice(c);
        break;
    case pcmAddUnit:
        setAddUnit(c);
        break;
    case pcmStatusPanel:
        FStatusPanel = PinzParam1<pcmStatusPanel>(c);
        if (FStatusPanel && FProgressBar) {
            // From here on the panel owns the bar. The bar takes the panel's present size and is
            // hidden again until a device shows progress.
            FProgressBar->setParent(FStatusPanel);
            FProgressBar->setGeometry(FStatusPanel->rect());
            FProgressBar->hide();
        }
        for (TScDevice* entry : FDevices)
            entry->Device->SetStatusPanel(FStatusPanel.data());
        break;
    case pcmPropertyGrid:
        // A command without a grid keeps the former one, whereas the status panel above is
        // replaced even by null.
        if (TClsValueList* grid = PinzParam1<pcmPropertyGrid>(c))
            FValueList = grid;
        for (TScDevice* entry : FDevices)
            entry->Device->SetValueList(FValueList);
        break;
    case pcmSelectObject:
        SelectNode(c);
        break;
    case pcmDeleteObject:
        DeleteNode(c.Param1);
        break;
    case pcmDevicePaths:
        if (auto* files = PinzParam3<pcmDevicePaths>(c))
            for (TScDevice* entry : FDevices)
                files->Add(entry->Device->FileName());
        break;
    case pcmDeviceList:
        RebindDevices(c);
        break;
    case pcmUnitInfo:
        UnitInfo(c);
        break;
    case pcmPopupMenu:
        PopupMenu(c);
        break;
    case pcmFirstXmlNode:
    case pcmSecondXmlNode:
        LoadLanguage(pugi::xml_node(PinzParam3<pcmFirstXmlNode>(c)));
        // The list has been refilled in place, so each device and unit is handed it again.
        for (TScDevice* entry : FDevices) {
            entry->Device->SetTexts(&FTexts);
            for (TScriptUnit* unit : entry->Units)
                unit->SetTexts(&FTexts);
        }
        break;
    case pcmTagTree:
    case pcmErrorCount:
        // Null tells the host that this plug-in has no such object, instead of leaving the
        // request's own value there as if it were an answer.
        c.Param3 = nullptr;
        break;
    case pcmLogCommand:
        if (const auto* record = PinzParam3<pcmLogCommand>(c))
            for (TScDevice* entry : FDevices)
                for (TScriptUnit* unit : entry->Units)
                    unit->SetSaveDataFile(*record);
        break;
    case pcmIOListHandler:
        FMessageClosure = PinzCopy3<pcmIOListHandler>(c);
        for (TScDevice* entry : FDevices)
            entry->Device->SetMessageClosure(FMessageClosure);
        break;
    case pcmTransmitStopwatch:
        // The host gets the address of a member, valid only as long as this interface exists.
        c.Param3 = &FStopwatch;
        break;
    case pcmHostObjects:
        SetHostBlock(PinzParam3<pcmHostObjects>(c));
        break;
    case pcmDeviceLibraryClosure:
        getScriptDevice(c);
        break;
    case pcmProjectFile:
        // ReadConfig is what hands these two to the devices, so this command has to come before
        // the project section is read.
        FHostFolder = c.Text;
        FRunMode = PinzParam3<pcmProjectFile>(c);
        break;
    case pcmStatus:
        // Param3 brings the tag tree and takes back the unit's connect state, so the tree is saved
        // before the answer overwrites it. It is kept even when no unit has this node.
        FTagTree = c.Param3;
        if (TScriptUnit* unit = FindUnit(c.Param1)) {
            unit->SetTree(FTagTree);
            c.Param3 = unit->ConnectStateCell();
        } else {
            c.Param3 = nullptr;
        }
        break;
    default:
        // For a node that is no unit, only 67 and 75 get an explicit null; for other codes Param3
        // stays as it came.
        if (TScriptUnit* unit = FindUnit(c.Param1))
            UnitCommand(c, *unit);
        else if (c.Code == 67 || c.Code == 75)
            c.Param3 = nullptr;
        break;
    }
}

void ClsInterface::UnitCommand(TPinDevice& c, TScriptUnit& unit) {
    switch (c.Code) {
    case pcmProgress:
        // The answers here are addresses of parts of the unit or its device, so the host must stop
        // using them once the unit is deleted. The const_casts below are needed only because
        // Param3 is a pointer to non-const data.
        c.Param3 = unit.LinkSlot();
        break;
    case 67: // tag list
        c.Param3 = &unit.Tags();
        break;
    case 68: // raw writes
        c.Param3 = const_cast<TScriptRawWriteEvent*>(unit.RawWriteClosure());
        break;
    case pcmUrgentRawWrite: // raw writes ahead of the queued ones
        c.Param3 = const_cast<TScriptUrgentWriteEvent*>(unit.UrgentWriteClosure());
        break;
    case pcmMotionRawWrite: // raw writes that an urgent one drops while they wait
        c.Param3 = const_cast<TScriptMotionWriteEvent*>(unit.MotionWriteClosure());
        break;
    case 70: // interval
        try {
            // Text that is not a number gives the default interval. If setting the interval
            // throws, the text and the reason are traced and the interval becomes 0.
            unit.SetInterval(TextToIntDef(c.Text, DefaultIntervalMs));
        } catch (const std::exception& e) {
            IF_TRACE(2, "ClsInterface::SendParam", "%s, %s", c.Text.c_str(), e.what());
            unit.SetInterval(0);
        }
        break;
    case 75: // read callback
        c.Param3 = const_cast<TScriptReadCallbackEvent*>(unit.ReadCallbackClosure());
        break;
    case 77: // comm result of the unit's device
        unit.Device()->SetCommResult(PinzCopy3<77, TPinzBy::ScriptDevice>(c));
        break;
    case 79: // write check
        KeepClosure(unit.WriteCheck(), PinzCopy3<79, TPinzBy::ScriptDevice>(c), c, FKeeperLife);
        break;
    case 81: // range setter of the unit's device
        c.Param3 = const_cast<TScriptPropRangeEvent*>(unit.Device()->PropRangeClosure());
        break;
    case pcmUsePin:
        unit.SetUse(TextToIntDef(c.Text, 1) != 0);
        break;
    case 107: // arm (0) or start (1) the unit's acquisition
        // Text 0 arms the unit through a pause and 1 starts it through a resume; other texts do
        // nothing. The device's script and the executor are not told, as this concerns one unit.
        if (!FRunning)
            break;
        if (c.Text == "0")
            unit.SetDAQRun(true, drPause);
        else if (c.Text == "1")
            unit.SetDAQRun(true, drResume);
        break;
    default:
        break;
    }
}

void ClsInterface::SetHostBlock(const _TPinLibCommon* block) {
    // The block is copied, so the host's own need not stay alive; the executor gets the address of
    // the copy. A null block empties the copy, which also takes the message log away from the
    // devices.
    FHasHostBlock = block != nullptr;
    FHostBlock = block ? *block : _TPinLibCommon{};
    FComm->SetHostBlock(FHasHostBlock ? &FHostBlock : nullptr);
    for (TScDevice* entry : FDevices)
        entry->Device->SetMessageLog(FHostBlock.MessageLog);
}

void ClsInterface::setAddDevice(TPinDevice& c) {
    // The device is wired, given its node and record, and its script is run, all before it joins
    // the list. The executor therefore never meets a half-prepared device.
    auto* record = PinzParam2<pcmAddDevice>(c);
    const std::string file = record ? record->File : std::string();
    auto device = std::make_unique<TScriptDevice>(file, false);
    WireDevice(*device);
    device->SetNode(c.Param1);
    device->SetDeviceInfo(record);
    device->ScriptRun(true, true, true);
    {
        // The inner block keeps the executor waiting just for the insertion, not for the script
        // run above or the trace below.
        auto edit = FComm->EditDevices();
        FDevices.Add(new TScDevice(std::move(device)));
    }
    IF_TRACE(0, "ClsInterface::setAddDevice", "Add Device : %s", file.c_str());
}

void ClsInterface::setAddUnit(TPinDevice& c) {
    // Param3 brings the link and returns the tag list. It is cleared at once, so a refusal does
    // not leave the link there to be taken for a tag list.
    auto* link = PinzParam3<pcmAddUnit>(c);
    c.Param3 = nullptr;
    TScDevice* entry = nullptr;
    // The device is found by the address of its record in Param2, not by its node; a null Param2
    // finds none.
    for (TScDevice* candidate : FDevices)
        if (c.Param2 && candidate->Device->DeviceInfo() == c.Param2) {
            entry = candidate;
            break;
        }
    if (!entry || !entry->Device->CanAddUnit(entry->Units.count)) {
        // The value 1 reports the refusal: no device has this record, or the device accepts no
        // further unit beyond those it has.
        c.Value = 1;
        return;
    }
    auto* unit = new TScriptUnit(entry->Device.get());
    WireUnit(*unit);
    unit->SetNode(c.Param1);
    unit->SetLinkData(link);
    {
        auto edit = FComm->EditDevices();
        entry->Units.Add(unit);
    }
    c.Param3 = &unit->Tags();
    if (link) {
        // The link receives addresses inside the unit, so the host sees later changes of state and
        // name without asking again, but only while the unit exists.
        link->ConnectState = unit->ConnectStateCell();
        link->UnitName = &unit->Name();
        link->PopupMenu = entry->Device->UnitMenu();
    }
}

void ClsInterface::SelectNode(TPinDevice& c) {
    for (TScDevice* entry : FDevices) {
        TScriptDevice& device = *entry->Device;
        if (c.Param1 && device.Node() == c.Param1) {
            // While the page is being filled there is no handler, so changes raised by the filling
            // do not reach the object selected before.
            FPageHandler = nullptr;
            device.FillInfoPage(PropList);
            FCurrentDevice = entry;
            FPageHandler = [&device](TPropValue* item, int index, TPropChangeType type) {
                return device.OnDevicePropertyChange(item, index, type);
            };
            if (FValueList)
                FValueList->SetLock(false);
            return;
        }
        for (TScriptUnit* unit : entry->Units) {
            if (!c.Param1 || unit->Node() != c.Param1)
                continue;
            FCurrentUnit = unit;
            FPageHandler = [unit](TPropValue* item, int index, TPropChangeType type) {
                return unit->OnPropertyChange(item, index, type);
            };
            FCurrentDevice = entry;
            // The rows have to exist before values can be put into them, and the grid is hooked up
            // last.
            unit->BuildPropList(PropList);
            unit->SetPropValues(PropList);
            unit->HookValueList();
            // The callback captures the unit, which is why DeleteNode resets it before a unit
            // goes.
            device.SetUnitRefresh([unit] { unit->OpenTagTypeEditor(); });
            // A 1 in Param3 tells the host that a unit was selected; for a device Param3 stays as
            // it was.
            c.Param3 = PinParam(1);
            return;
        }
    }
    // The node belongs to no device or unit here, so the page is emptied.
    ClearPage();
}

void ClsInterface::DeleteNode(void* node) {
    if (!node)
        return;
    TScDevice* owner = nullptr;
    if (TScriptUnit* unit = FindUnit(node, &owner)) {
        // Only the unit on display needs its page and handler taken down; deleting another one
        // leaves the page alone.
        if (FCurrentUnit == unit) {
            FCurrentUnit = nullptr;
            FPageHandler = nullptr;
            ClearPage();
        }
        // The refresh callback may still hold this unit, so it is dropped before the delete, even
        // if it was set for a sibling.
        owner->Device->SetUnitRefresh({});
        // Taken before the unit leaves the list and held past its deletion, so the executor cannot
        // be using it at that moment.
        auto edit = FComm->EditDevices();
        owner->Units.Delete(owner->Units.IndexOf(unit));
        delete unit;
        return;
    }
    TScDevice* entry = FindDevice(node);
    if (!entry)
        return;
    if (FCurrentDevice == entry) {
        // The current unit is cleared as well, because it may be one of this device's units.
        FCurrentDevice = nullptr;
        FCurrentUnit = nullptr;
        FPageHandler = nullptr;
        ClearPage();
    }
    auto edit = FComm->EditDevices();
    FDevices.Delete(FDevices.IndexOf(entry));
    delete entry;
}

void ClsInterface::PopupMenu(TPinDevice& c) {
    // Asking for a device's menu also makes it the current device and sends later property changes
    // to it. It then serves as the fallback below when a node is unknown.
    if (TScDevice* entry = FindDevice(c.Param1)) {
        FCurrentDevice = entry;
        TScriptDevice* device = entry->Device.get();
        FPageHandler = [device](TPropValue* item, int index, TPropChangeType type) {
            return device->OnDevicePropertyChange(item, index, type);
        };
        c.Param3 = device->DeviceMenu();
        return;
    }
    // A unit's menu is its own device's; with no device at hand there is none.
    TScDevice* owner = nullptr;
    if (FindUnit(c.Param1, &owner))
        c.Param3 = owner->Device->UnitMenu();
    else
        c.Param3 = FCurrentDevice ? FCurrentDevice->Device->UnitMenu() : nullptr;
}

void ClsInterface::RebindDevices(TPinDevice& c) {
    const auto* items = PinzParam3<pcmDeviceList>(c);
    if (!items)
        return;
    const int count = std::min(items->count, FDevices.count); // items beyond the devices are ignored
    // Items and devices are matched by position alone, so the host must list them in the same
    // order. With one item and two devices, the second device keeps its old node and record.
    for (int i = 0; i < count; ++i) {
        FDevices[i]->Device->SetNode((*items)[i].Node);
        FDevices[i]->Device->SetDeviceInfo((*items)[i].Record);
    }
}

void ClsInterface::UnitInfo(TPinDevice& c) {
    auto* infos = PinzParam3<pcmUnitInfo>(c);
    TScDevice* entry = FindDevice(c.Param1);
    if (!infos || !entry)
        return;
    // The list is emptied only once the device is known; for an unknown node the caller's list
    // stays as it was.
    infos->Clear();
    for (TScriptUnit* unit : entry->Units) {
        TPinUnitInfo info;
        unit->GetUnitInfo(info);
        // Set after GetUnitInfo, so the unit's name replaces whatever address that call filled in.
        info.Address = unit->Name();
        unit->SetTexts(&FTexts);
        infos->Add(info);
    }
}

void ClsInterface::LoadLanguage(pugi::xml_node node) {
    FLanguageNode = node;
    FTexts.clear();
    // The section is named after the plug-in's number: a KindID of 3 would read the children of
    // _3.
    const std::string section = "_" + std::to_string(KindID);
    // Texts are looked up by position, so an empty element still takes its place as an empty
    // string, while XML comments are skipped. A missing section leaves the list empty.
    for (pugi::xml_node text : node.child(section.c_str()).children())
        if (text.type() == pugi::node_element)
            FTexts.push_back(text.text().get());
}

void ClsInterface::getScriptDevice(TPinDevice& c) {
    FReportClosure = PinzCopy3<pcmDeviceLibraryClosure>(c);
    const std::string folder = FindPathNoCase(ProgramFolder(), "Device/Script");
    const std::vector<std::string> files = ScriptFiles(folder);
    const int n = static_cast<int>(files.size());
    for (int i = 0; i < n; ++i) {
        {
            // This device exists just to read the script's description. It is never put into the
            // list, and the inner block ends it before the next file is loaded.
            TScriptDevice device(files[std::size_t(i)], true);
            device.SetMessageLog(FHasHostBlock ? FHostBlock.MessageLog : nullptr);
            if (device.ScriptRun(false, false, false)) {
                IF_TRACE(0, "ClsInterface::getScriptDevice", "%d/%d, %s", i, n, files[std::size_t(i)].c_str());
                device.GetDeviceInfo([this](TDeviceXMLData* record, bool copy, bool user) {
                    if (FReportClosure)
                        FReportClosure(record, copy, user);
                });
            } else {
                IF_TRACE(0, "ClsInterface::getScriptDevice", "script device load fail : %d/%d, %s", i, n,
                         files[std::size_t(i)].c_str());
            }
        }
        // Keeps the window responsive during a long scan. Other events can run here, so the
        // closure is tested again for each record instead of once at the start.
        QCoreApplication::processEvents();
    }
}

// ---- project section

void ClsInterface::ReadConfig(pugi::xml_node node, TPinReadType) {
    // The old devices go first, so reading a project replaces the list and never adds to it.
    FRunning = false;
    ClearDevices();
    for (pugi::xml_node element : node.child("ScriptDevice").children()) {
        if (element.type() != pugi::node_element)
            continue;
        auto entry = std::make_unique<TScDevice>(std::make_unique<TScriptDevice>(std::string(), false));
        TScriptDevice& device = *entry->Device;
        // Run mode and host folder are set before the device reads its settings; the wiring
        // follows once they are read.
        device.SetRunMode(FRunMode);
        device.SetHostFolder(FHostFolder);
        device.ReadConfig(element);
        WireDevice(device);
        for (pugi::xml_node unitElement : element.children()) {
            if (unitElement.type() != pugi::node_element)
                continue;
            auto unit = std::make_unique<TScriptUnit>(&device);
            WireUnit(*unit);
            // A unit that cannot be read is traced and skipped, and its unique_ptr frees it. The
            // device and its other units are still loaded.
            try {
                unit->ReadConfig(unitElement);
            } catch (const std::exception& e) {
                IF_TRACE(2, "ClsInterface::ReadConfig", "unit of %s not read : %s", device.FileName().c_str(),
                         e.what());
                continue;
            }
            entry->Units.Add(unit.release());
        }
        // The device joins with its units already in place, and the executor is held up only until
        // this pass of the loop ends.
        auto edit = FComm->EditDevices();
        FDevices.Add(entry.release());
    }
}

void ClsInterface::WriteConfig(pugi::xml_node node) {
    // Each unit is given its device's element to write into, because ReadConfig looks for the
    // units among that element's children. The order of the list is the order in the project.
    pugi::xml_node section = node.append_child("ScriptDevice");
    for (const TScDevice* entry : FDevices) {
        pugi::xml_node device = section.append_child("Device");
        entry->Device->WriteConfig(device);
        for (const TScriptUnit* unit : entry->Units)
            unit->WriteConfig(device);
    }
}
