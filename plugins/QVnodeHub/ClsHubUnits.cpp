// Units of the device plug-in: adding them (by the host, the broadcast command and the unit scan),
// the host objects they receive, and the commands that address one unit.
#include <QAction>
#include <QLabel>
#include <QProgressBar>
#include <algorithm>
#include <QWidget>

#include "ClsDeviceBase.h"
#include "ClsDeviceUnit.h"
#include "ClsHubUnit.h"
#include "ClsInterface.h"
#include "ClsMbmCommProc.h"
#include "ClsQzTrace.h"
#include "ClsScanWalk.h"
#include "ClsTrace.h"
#include "ClsValueList.h"
#include "NodeHubConst.h"
#include "NodeHubCodes.h"
#include "QVNumText.h"
#include "QVPaths.h"

using namespace NodeHub;

// Shares the host's objects with one unit. The unit gets raw pointers and closures bound to this
// plug-in, so the plug-in must outlive it. FBusyRef and TagListEvent receive addresses rather than
// values, so a later change of FBusy or FOnTagList reaches units that already exist. FTagList set
// here is a default: the adding methods put the unit's own link in its place when there is one.
void ClsInterface::GiveUnitHostObjects(THubUnit& u, void* node) {
    TDeviceUnit& unit = u.Unit();
    unit.FMsgLog = FMsgLog;
    u.Node = node;
    unit.SetCommProc(FCommProc.get());
    unit.FHooks.RefreshGrid = MakeClosure<TClosure<void(void*)>, &ClsInterface::OnUnitRefreshGrid>(this);
    unit.FHooks.LockGrid = MakeClosure<TClosure<void(bool)>, &ClsInterface::OnUnitLockGrid>(this);
    unit.FHooks.Progress =
        MakeClosure<TClosure<void(bool, int, int, const std::string&)>, &ClsInterface::OnUnitProgress>(this);
    u.OnPropChangeResult = OnPropChangeResult;
    unit.FTagList = FTagList;
    unit.FBusyRef = &FBusy;
    u.HintLine = FHintLine.data();
    u.Tree = FTree;
    u.TagListEvent = &FOnTagList;
}

// Builds a unit for the host, broadcast and scan paths alike. The result belongs to the caller
// until it is in device.Units; if the caller drops it before then, the unit is freed. A caller
// with no known versions or model passes -1 and an empty name.
std::unique_ptr<THubUnit> ClsInterface::NewUnit(TMbDevice& device, uint32_t address, int32_t hw, int32_t sw,
                                                int32_t modelIndex, const std::string& modelName,
                                                void* node) {
    auto unit = std::make_unique<TDeviceUnit>(device.Device.get(), address, hw, sw, modelIndex, modelName,
                                              FTagList, FCommProc.get());
    auto hub = std::make_unique<THubUnit>(std::move(unit), node);
    // The host objects go in before SetDevice and HookIOs, so both run on a unit that already has
    // its log, line and closures.
    GiveUnitHostObjects(*hub, node);
    hub->Unit().SetDevice(true);
    hub->HookIOs();
    hub->Unit().LoadUnitPin(FindNoCase(ProgramFile("Plugin"), UnitPinFile));
    return hub;
}

// Mostly stores addresses of the unit's own fields, so the tree reads live values without being
// told of changes. The link's pointers are therefore good only as long as the unit exists.
void ClsInterface::FillLink(TLinkData& link, THubUnit& u) {
    link.ModelName = &u.Unit().FModelName;
    link.UnitName = &u.Unit().FUnitName;
    // The tree reads the state as a plain int32_t, so the type of FConnectStatus has to keep that
    // size.
    link.ConnectState = reinterpret_cast<const int32_t*>(&u.Unit().FConnectStatus);
    link.UnitPinState = u.Unit().FUnitPinState;
    link.Progress = &u.Unit().FProgress;
    link.PopupMenu = FMenus->UnitMenu();
}

// A unit calls this when its rows or I/O list may have changed. A null argument only repaints the
// present list; otherwise the list is rebuilt from the current unit, whichever unit made the call.
void ClsInterface::OnUnitRefreshGrid(void* device) {
    // Identification may have made a new I/O list: its tags get the write roads again.
    for (TMbDevice* d : FDevices)
        for (THubUnit* u : d->Units)
            u->HookIOs();
    if (!device)
        return RefreshGrid(false);
    // The selected unit's rows may be new: the list holds them again, never the freed ones.
    FPropList.Clear();
    // SelectNode sets FSelectedUnit on the units of the chosen device and clears it when a device
    // node is chosen. The comparison thus tells whether the current unit's page is the selected
    // one.
    if (FCurUnit && FCurUnit->Unit().FSelectedUnit == &FCurUnit->Unit() && FCurUnit->Unit().FDeviceBase)
        for (TPropValue* r : FCurUnit->Unit().FDeviceBase->WorkRows)
            FPropList.Add(r);
    ShowGridRows();
}

// The meter in the host's status panel follows a unit's pass.
void ClsInterface::OnUnitProgress(bool shown, int maximum, int value, const std::string& caption) {
    if (!FProgressBar)
        return;
    if (!shown) { // the bar keeps the count of the pass that ended
        FProgressBar->hide();
        return;
    }
    // Qt shows a range of 0 to 0 as an endless busy bar, so the maximum is at least 1. The value
    // is held in the same range: maximum 0 with value 5 gives a range of 0 to 1 and a value of 1.
    FProgressBar->setRange(0, std::max(1, maximum));
    FProgressBar->setValue(std::clamp(value, 0, std::max(1, maximum)));
    FProgressBar->setFormat(QString::fromStdString(caption));
    // The bar is created without a parent, and Qt opens a parentless widget as a window of its
    // own. It is shown only when there is a status control.
    FProgressBar->setVisible(FStatusControl != nullptr);
}

void ClsInterface::OnUnitLockGrid(bool locked) {
    if (FGrid)
        FGrid->SetLock(locked);
}

// The record's prefix wins; without a record the first model's is used, and without models the
// prefix is empty.
std::string ClsInterface::UnitPrefix(const TMbDevice& device) {
    if (device.Record)
        return device.Record->PreDef;
    const bool model = device.Device && device.Device->Models.count > 0;
    return model ? device.Device->Models[0]->PreDef : std::string();
}

// Takes the number out of a unit name. With prefix "U", both "U12" and "12" give 12. The
// comparison respects case, and a text that is the prefix alone is not cut, so it goes to the
// conversion whole, together with the fallback.
int32_t ClsInterface::UnitAddress(const std::string& prefix, const std::string& text, int32_t fallback) {
    const bool prefixed =
        !prefix.empty() && text.size() > prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
    return TextToIntDef(prefixed ? text.substr(prefix.size()) : text, fallback);
}

// Adds a unit on behalf of the host, whose tree node and link already exist. The device must have
// been added before, since it is found by the record's file. A null record leaves device null too,
// so the record can be used freely after the first check.
bool ClsInterface::SetAddUnit(void* node, TDeviceXMLData* record, const std::string& address,
                              TLinkData* link) {
    TMbDevice* device = record ? DeviceOfFile(record->File) : nullptr;
    if (!device)
        return false;
    const int32_t modelIndex = link ? link->ModelIndex : -1;
    const auto number = static_cast<uint32_t>(UnitAddress(record->PreDef, address, 0));
    auto unit = NewUnit(*device, number, -1, -1, modelIndex, "", node);
    unit->Link = link;
    if (link)
        unit->Unit().FTagList = link;
    THubUnit* u = unit.get();
    // The list stores raw pointers and TMbDevice deletes them. Ownership is released only after
    // Add succeeds; on refusal the unique_ptr frees the unit. The link is filled after this point,
    // so a refused unit leaves no pointers to its fields in the host's link.
    if (device->Units.Add(u) < 0)
        return false;
    unit.release();
    if (link)
        FillLink(*link, *u);
    u->Unit().UpdateUnitMenu(FBusy);
    u->Unit().OpenUnitTool(record->AutoLoading);
    // FRunMode is the host's variable, read through a pointer that may be null. The tag list pins
    // are added at once only in modes 1 and 3.
    if (FRunMode && (*FRunMode == 1 || *FRunMode == 3))
        u->AddTagListPins();
    QV_TRACE(2, "ClsInterface::SetAddUnit", "Add Unit : %d", static_cast<int>(u->Unit().FAddress));
    return true;
}

// Adds a unit under the device node named by Param1, provided the device's record has AutoUnit
// set. Unlike SetAddUnit, it makes the tree node and the link itself. Text gives the address, with
// BroadcastAddress as the fallback.
void ClsInterface::BroadcastUnit(TPinDevice& c) {
    TMbDevice* device = DeviceOfNode(c.Param1);
    if (!device || !device->Record || !device->Record->AutoUnit || !FTree)
        return;
    TLinkData* parent = FTree->GetNodeData(device->Node);
    auto link = std::make_unique<TLinkData>();
    link->Pinz = Owner;
    link->DeviceData = device->Record;
    link->Name = "Broadcast";
    link->Parent = parent;
    if (parent) {
        link->OnAddChild = parent->OnAddChild;
        link->OnDelete = parent->OnDelete;
        link->OnChange = parent->OnChange;
    }
    // The tree node is created with the link as its data, so the link must exist first and learns
    // its node afterwards.
    void* node = FTree->AddChild(device->Node, link.get(), 2);
    link->Node = node;
    auto unit =
        NewUnit(*device, static_cast<uint32_t>(TextToIntDef(c.Text, BroadcastAddress)), -1, -1, -1, "", node);
    unit->Link = link.get();
    unit->Unit().FTagList = link.get();
    FillLink(*link, *unit);
    // The plug-in owns the links it makes. Moving the unique_ptr does not move the TLinkData, so
    // the raw pointers held by the tree and the unit stay valid.
    FOwnLinks.push_back(std::move(link));
    THubUnit* u = unit.get();
    if (device->Units.Add(u) < 0)
        return;
    unit.release();
    FTree->Expand(device->Node);
    u->Unit().UpdateUnitMenu(FBusy);
    u->Unit().OpenUnitTool(-1);
    if (FRunMode && (*FRunMode == 1 || *FRunMode == 3))
        u->AddTagListPins();
}

// Turns the checked rows of a unit scan into units of the current device. Each row is handled on
// its own: an exception is traced and the loop goes on, so one bad row does not cost the others
// and EndUpdate is still reached.
void ClsInterface::AddScannedUnits(const std::vector<TScanRow>& rows) {
    TMbDevice* device = FCurDevice;
    if (!device || !FTree)
        return;
    FTree->BeginUpdate();
    TLinkData* parent = FTree->GetNodeData(device->Node);
    bool added = false;
    for (const TScanRow& row : rows) {
        if (!row.Checked)
            continue;
        try {
            bool exists = false;
            // Units added earlier in this loop are already in the list, so an address that occurs
            // twice among the rows is added once.
            for (THubUnit* u : device->Units)
                exists = exists || u->Unit().FAddress == static_cast<uint32_t>(row.Address);
            if (exists)
                continue;
            auto link = std::make_unique<TLinkData>();
            link->Pinz = Owner;
            link->DeviceData = device->Record;
            link->Name = UnitPrefix(*device) + std::to_string(row.Address);
            link->PopupMenu = FMenus->UnitMenu();
            link->Parent = parent;
            if (parent) {
                link->OnDelete = parent->OnDelete;
                link->OnChange = parent->OnChange;
            }
            void* node = FTree->AddChild(device->Node, link.get(), 2);
            link->Node = node;
            auto unit = NewUnit(*device, static_cast<uint32_t>(row.Address), row.HWVer, row.SWVer, -1,
                                row.ModelName, node);
            unit->Link = link.get();
            unit->Unit().FTagList = link.get();
            // Both versions must be known: 3 and 12 give "HW : 3, SW : 12", while a -1 in either
            // leaves the text empty.
            unit->Unit().FVersion =
                row.HWVer != -1 && row.SWVer != -1
                    ? "HW : " + std::to_string(row.HWVer) + ", SW : " + std::to_string(row.SWVer)
                    : std::string();
            if (unit->Unit().FDeviceBase)
                unit->Unit().FDeviceBase->SetPropSelect();
            unit->Unit().SetDevicePropData();
            unit->Unit().SetConnectStatus(1);
            unit->Unit().FModelName = row.ModelName;
            FillLink(*link, *unit);
            unit->Unit().OpenUnitTool(device->Record ? device->Record->AutoLoading : 0);
            // The plain pointer is taken before the move, which empties link; the host closures
            // below still need it.
            TLinkData* l = link.get();
            FOwnLinks.push_back(std::move(link));
            THubUnit* u = unit.get();
            if (device->Units.Add(u) < 0)
                continue;
            unit.release();
            if (FOnTagList)
                FOnTagList(l, 0, &u->Unit().FIOList);
            if (FOnUnitAdded)
                FOnUnitAdded(l, 0);
            if (u->Unit().FDeviceBase)
                u->Unit().FDeviceBase->DeleteLastPropGroup();
            if (FMsgLog)
                FMsgLog->Send(2, LogSource,
                              std::to_string(row.Address) +
                                  ", ModBus Device Unit Connected : " + row.ModelName + ", " +
                                  (device->Record ? device->Record->ProductName : std::string()) + ", " +
                                  u->Unit().FVersion);
            added = true;
        } catch (const std::exception& e) {
            QV_TRACE(2, "ClsInterface::AddScannedUnits", "add scanned unit error : %s", e.what());
        }
    }
    // After the per-unit calls with 0, one closing call with a null link and 3 is made, even when
    // no row was added.
    if (FOnUnitAdded)
        FOnUnitAdded(nullptr, 3);
    if (added)
        FTree->Expand(device->Node);
    if (OnPropChangeResult)
        OnPropChangeResult(nullptr, -2, static_cast<TPropChangeType>(4), nullptr);
    FTree->EndUpdate();
}

// Fills the caller's list with one entry per unit of the device. It is cleared first, so a reused
// list keeps no old entries. Most entries point into the units and follow their live state; they
// must not be used once a unit is deleted. Address and UseUnit are copies.
void ClsInterface::UnitInfoList(TPinDevice& c) {
    TMbDevice* device = DeviceOfNode(c.Param1);
    auto* list = PinzParam3<pcmUnitInfo>(c);
    if (!device || !list)
        return;
    list->Clear();
    for (THubUnit* u : device->Units) {
        TPinUnitInfo info;
        info.Address = UnitPrefix(*device) + std::to_string(u->Unit().FAddress);
        info.Node = &u->Node;
        info.IOList = &u->Unit().FIOList;
        info.UnitMenu = FMenus->UnitMenu();
        info.ConnectState = reinterpret_cast<const int32_t*>(&u->Unit().FConnectStatus);
        info.UnitPinState = &u->Unit().FUnitPinState;
        info.Tree = FTree;
        info.ModelName = &u->Unit().FModelName;
        info.UnitName = &u->Unit().FUnitName;
        info.Progress = &u->Unit().FProgress;
        info.Unit = u;
        // The callbacks capture nothing. The caller hands back info.Unit, which must be a THubUnit
        // because the void pointer is cast straight to it.
        info.SetTagList = [](void* unit, TLinkData* link) {
            static_cast<THubUnit*>(unit)->Unit().FTagList = link;
        };
        info.AddTagListPins = [](void* unit) { static_cast<THubUnit*>(unit)->AddTagListPins(); };
        info.UseUnit = u->Unit().FUseUnit;
        list->Add(info);
    }
}

// Answers a command for the unit whose node is in Param1. Replies go back in the same TPinDevice,
// in Param3 or Text, so an argument in either field must be read before the reply overwrites it.
void ClsInterface::UnitCommand(TPinDevice& c) {
    THubUnit* u = UnitOfNode(c.Param1);
    // These three codes reply even when the node has no unit: null, or "-1" for the address. The
    // codes of the second switch leave the command untouched in that case.
    switch (c.Code) {
    case cdIOList:
        c.Param3 = u ? &u->Unit().FIOList : nullptr;
        return;
    case cdAddress:
        c.Text = u ? std::to_string(u->Unit().FAddress) : "-1";
        return;
    case cdHostValue74:
        c.Param3 = u ? u->GetHostValue74() : nullptr;
        return;
    default:
        break;
    }
    if (!u)
        return;
    switch (c.Code) {
    case cdModelName:
        c.Param3 = &u->Unit().FModelName;
        break;
    case cdUnitTree:
        // A tree passed here replaces the one of the whole plug-in, not just this unit's; without
        // one the unit gets the tree already known.
        if (TDeviceTree* tree = PinzParam3<pcmStatus, TPinzBy::Device>(c))
            FTree = tree;
        u->Tree = FTree;
        u->Unit().UpdateUnitMenu(FBusy);
        c.Param3 = reinterpret_cast<int32_t*>(&u->Unit().FConnectStatus);
        break;
    case cdUnitPinState:
        c.Param3 = u->Unit().FUnitPinState;
        break;
    case cdProgress:
        c.Param3 = &u->Unit().FProgress;
        break;
    case cdUnitMenuInfo:
        // The argument is the menu item whose button was pressed; its data is the item's tag.
        FUnitMenuInfo.OnClick = [](void* object, void* item) {
            if (item)
                static_cast<ClsInterface*>(object)->OnUnitPopupMenuClick(
                    static_cast<QAction*>(item)->data().toInt());
        };
        // The reply is a pointer, so the structure is a member that outlives the call. There is
        // only one, and the next request overwrites it.
        FUnitMenuInfo.Object = this;
        FUnitMenuInfo.MaskCount = u->Unit().FDeviceBase ? u->Unit().FDeviceBase->Masks.count : 0;
        FUnitMenuInfo.Item4 = FMenus->UnitItem(4);
        FUnitMenuInfo.Item5 = FMenus->UnitItem(5);
        c.Param3 = &FUnitMenuInfo;
        break;
    case cdMBWrite:
        c.Param3 = u->MBWriteClosure();
        break;
    case cdWriteCall:
        c.Param3 = u->MBReadClosure();
        break;
    case cdInterval:
        u->Unit().FInterval = static_cast<uint32_t>(TextToIntDef(c.Text, DefaultInterval));
        break;
    case cdWritePropValue:
        c.Param3 = u->WritePropValueClosure();
        break;
    case cdWriteState:
        KeepClosure(u->OnWriteState, PinzCopy3<cdWriteState, TPinzBy::ModbusDevice>(c), c, FKeeperLife);
        break;
    case cdTagList86:
        u->PropUI.SendLinkValue(u->Unit().FTagList);
        break;
    case cdReportTable:
        u->FillReportTable(c.Param3);
        break;
    case cdRowsRefreshed: {
        // The event is reached through a getter and a setter, so KeepClosure works on a local copy
        // that is then stored back.
        TRowsRefreshedEvent kept = u->RowsRefreshed();
        KeepClosure(kept, PinzCopy3<cdRowsRefreshed, TPinzBy::ModbusDevice>(c), c, FKeeperLife);
        u->SetRowsRefreshed(kept);
        break;
    }
    case cdWritePropValueAction:
        c.Param3 = u->WritePropValueActionClosure();
        break;
    case cdPropGroup:
        c.Text = std::to_string(u->GetPropGroup(TextToIntDef(c.Text, 0)));
        break;
    case cdRowRange:
        // Kept in a member because the caller receives its address; the next cdRowRange replaces
        // the contents.
        FRowRange = u->GetRowRange(TextToIntDef(c.Text, -1));
        c.Param3 = &FRowRange;
        break;
    case cdUseUnit:
        // Zero switches the unit off and any other number switches it on; 1 is the fallback for
        // text that is no number.
        u->Unit().FUseUnit = TextToIntDef(c.Text, 1) != 0;
        break;
    case cdPauseResume:
        // Acts only during a run and only on the exact texts: "0" pauses this unit and "1" resumes
        // it, while the other units carry on.
        if (FRunning && (c.Text == "0" || c.Text == "1"))
            u->Unit().SetDAQRunMode(true, c.Text == "0" ? drPause : drResume);
        break;
    default:
        break;
    }
}
