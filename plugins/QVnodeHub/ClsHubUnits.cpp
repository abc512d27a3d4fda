// Units of the device plug-in: adding them (by the host, the broadcast command and the unit scan),
// the host objects they receive, and the commands that address one unit.
#include <QProgressBar>
#include <QWidget>

#include "ClsDeviceBase.h"
#include "ClsDeviceUnit.h"
#include "ClsInterface.h"
#include "ClsMbmCommProc.h"
#include "ClsQzTrace.h"
#include "ClsScanWalk.h"
#include "ClsTrace.h"
#include "ClsValueList.h"
#include "NodeHubConst.h"
#include "QVNumText.h"

using namespace NodeHub;

void ClsInterface::GiveUnitHostObjects(TDeviceUnit& u, void* node) {
    u.FMsgLog = FMsgLog;
    u.FNode = node;
    u.SetCommProc(FCommProc.get());
    u.SetProgress(FStatusControl, FProgressBar.get());
    u.FOnRefreshGrid = MakeClosure<TRefreshGridEvent, &ClsInterface::RefreshGrid>(this);
    u.FOwnerProc1 = FOwnerProc1;
    u.FOwnerProc2 = FOwnerProc2;
    u.FOnPropChangeResult = OnPropChangeResult;
    u.SetTree(FTree);
    u.FUnitMenu = FMenus->UnitMenu();
    u.FTagList = FTagList;
    u.FBusyRef = &FBusy;
}

void ClsInterface::FillLink(TLinkData& link, TDeviceUnit& u) {
    link.ModelName = &u.FModelName;
    link.UnitName = &u.FUnitName;
    link.ConnectState = &u.FConnectStatus;
    link.UnitPinState = u.FUnitPinState;
    link.Progress = &u.FProgress;
    link.PopupMenu = FMenus->UnitMenu();
}

bool ClsInterface::SetAddUnit(void* node, TDeviceXMLData* record, const std::string& address, TLinkData* link) {
    TMbDevice* device = record ? DeviceOfFile(record->File) : nullptr;
    if (!device)
        return false;
    const int32_t modelIndex = link ? link->ModelIndex : -1;
    auto unit = std::make_unique<TDeviceUnit>("", -1, -1, modelIndex, device->Device.get(),
                                              static_cast<uint32_t>(TextToIntDef(address, 0)));
    GiveUnitHostObjects(*unit, node);
    if (link)
        unit->FTagList = link;
    TDeviceUnit* u = unit.get();
    if (device->Units.Add(u) < 0)
        return false;
    unit.release();
    if (link)
        FillLink(*link, *u);
    u->UpdateUnitMenu(FBusy);
    u->OpenUnitTool(record->AutoLoading);
    if (FRunMode && (*FRunMode == 1 || *FRunMode == 3))
        u->AddTagListPins();
    QV_TRACE(2, "ClsInterface::SetAddUnit", "Add Unit : %d", static_cast<int>(u->FAddress));
    return true;
}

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
    void* node = FTree->AddChild(device->Node, link.get(), 2);
    link->Node = node;
    auto unit = std::make_unique<TDeviceUnit>("", -1, -1, -1, device->Device.get(),
                                              static_cast<uint32_t>(TextToIntDef(c.Text, BroadcastAddress)));
    GiveUnitHostObjects(*unit, node);
    unit->FTagList = link.get();
    FillLink(*link, *unit);
    FOwnLinks.push_back(std::move(link));
    TDeviceUnit* u = unit.get();
    if (device->Units.Add(u) < 0)
        return;
    unit.release();
    FTree->Expand(device->Node);
    u->UpdateUnitMenu(FBusy);
    u->OpenUnitTool(-1);
    if (FRunMode && (*FRunMode == 1 || *FRunMode == 3))
        u->AddTagListPins();
}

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
            for (TDeviceUnit* u : device->Units)
                exists = exists || u->FAddress == static_cast<uint32_t>(row.Address);
            if (exists)
                continue;
            auto link = std::make_unique<TLinkData>();
            link->Pinz = Owner;
            link->DeviceData = device->Record;
            link->Name = std::to_string(row.Address);
            link->PopupMenu = FMenus->UnitMenu();
            link->Parent = parent;
            if (parent) {
                link->OnDelete = parent->OnDelete;
                link->OnChange = parent->OnChange;
            }
            void* node = FTree->AddChild(device->Node, link.get(), 2);
            link->Node = node;
            auto unit = std::make_unique<TDeviceUnit>(row.ModelName, row.HWVer, row.SWVer, -1,
                                                      device->Device.get(), static_cast<uint32_t>(row.Address));
            GiveUnitHostObjects(*unit, node);
            unit->FVersion = row.HWVer != -1 && row.SWVer != -1
                                 ? "HW : " + std::to_string(row.HWVer) + ", SW : " + std::to_string(row.SWVer)
                                 : std::string();
            if (unit->FDeviceBase)
                unit->FDeviceBase->SetPropSelect();
            unit->SetDevicePropData();
            unit->HookRowEnter();
            unit->SetConnectStatus(1);
            unit->FModelName = row.ModelName;
            FillLink(*link, *unit);
            TLinkData* l = link.get();
            FOwnLinks.push_back(std::move(link));
            TDeviceUnit* u = unit.get();
            if (device->Units.Add(u) < 0)
                continue;
            unit.release();
            u->OpenUnitTool(device->Record ? device->Record->AutoLoading : 0);
            if (FOnTagList)
                FOnTagList(l, 0, &u->FIOList);
            if (FOnUnitAdded)
                FOnUnitAdded(l, 0);
            if (u->FDeviceBase)
                u->FDeviceBase->DeleteLastPropGroup();
            if (FMsgLog)
                FMsgLog->Send(2, LogSource,
                              std::to_string(row.Address) + ", ModBus Device Unit Connected : " + row.ModelName + ", " +
                                  (device->Record ? device->Record->ProductName : std::string()) + ", " + u->FVersion);
            added = true;
        } catch (const std::exception& e) {
            QV_TRACE(2, "ClsInterface::AddScannedUnits", "add scanned unit error : %s", e.what());
        }
    }
    if (FOnUnitAdded)
        FOnUnitAdded(nullptr, 3);
    if (added)
        FTree->Expand(device->Node);
    if (OnPropChangeResult)
        OnPropChangeResult(nullptr, -2, static_cast<TPropChangeType>(4), nullptr);
    FTree->EndUpdate();
}

void ClsInterface::UnitInfoList(TPinDevice& c) {
    TMbDevice* device = DeviceOfNode(c.Param1);
    auto* list = static_cast<TTList<TPinUnitInfo>*>(c.Param3);
    if (!device || !list)
        return;
    list->Clear();
    for (TDeviceUnit* u : device->Units) {
        TPinUnitInfo info;
        info.Address = std::to_string(u->FAddress);
        info.Node = u->FNode;
        info.IOList = &u->FIOList;
        info.UnitMenu = FMenus->UnitMenu();
        info.ConnectState = &u->FConnectStatus;
        info.UnitPinState = &u->FUnitPinState;
        info.Tree = FTree;
        info.ModelName = &u->FModelName;
        info.UnitName = &u->FUnitName;
        info.Progress = &u->FProgress;
        info.Unit = u;
        info.SetTagList = [](void* unit, TLinkData* link) { static_cast<TDeviceUnit*>(unit)->SetTagList(link); };
        info.AddTagListPins = [](void* unit) { static_cast<TDeviceUnit*>(unit)->AddTagListPins(); };
        info.UseUnit = u->FUseUnit;
        list->Add(info);
    }
}

void ClsInterface::UnitCommand(TPinDevice& c) {
    TDeviceUnit* u = UnitOfNode(c.Param1);
    switch (c.Code) {
    case cdIOList:
        c.Param3 = u ? &u->FIOList : nullptr;
        return;
    case cdAddress:
        c.Text = u ? std::to_string(u->FAddress) : "-1";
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
        c.Param3 = &u->FModelName;
        break;
    case cdUnitTree:
        if (c.Param3)
            FTree = static_cast<TDeviceTree*>(c.Param3);
        u->SetTree(FTree);
        u->UpdateUnitMenu(FBusy);
        c.Param3 = &u->FConnectStatus;
        break;
    case cdUnitPinState:
        c.Param3 = u->FUnitPinState;
        break;
    case cdProgress:
        c.Param3 = &u->FProgress;
        break;
    case cdUnitMenuInfo:
        FUnitMenuInfo.OnClick = [](void* object, int tag) { static_cast<ClsInterface*>(object)->OnUnitPopupMenuClick(tag); };
        FUnitMenuInfo.Object = this;
        FUnitMenuInfo.MaskCount = u->FDeviceBase ? u->FDeviceBase->Masks.count : 0;
        FUnitMenuInfo.Item4 = FMenus->UnitItem(4);
        FUnitMenuInfo.Item5 = FMenus->UnitItem(5);
        c.Param3 = &FUnitMenuInfo;
        break;
    case cdMBWrite:
        c.Param3 = u->MBWriteClosure();
        break;
    case cdWriteCall:
        c.Param3 = u->WriteCallClosure();
        break;
    case cdInterval:
        u->FInterval = static_cast<uint32_t>(TextToIntDef(c.Text, DefaultInterval));
        break;
    case cdWritePropValue:
        c.Param3 = u->WritePropValueClosure();
        break;
    case cdReportTable:
        u->FillReportTable(c.Param3);
        break;
    case cdWriteState:
        u->FOnWriteState = c.Param3 ? *static_cast<const TWriteStateEvent*>(c.Param3) : TWriteStateEvent{};
        break;
    case cdRowsRefreshed:
        u->FOnRowsRefreshed = c.Param3 ? *static_cast<const TRowsRefreshedEvent*>(c.Param3) : TRowsRefreshedEvent{};
        break;
    case cdTagList86:
        u->SendTagList86();
        break;
    case cdUseUnit:
        u->FUseUnit = TextToIntDef(c.Text, 1) != 0;
        break;
    case cdWritePropValueAction:
        c.Param3 = u->WritePropValueActionClosure();
        break;
    case cdPropGroup:
        c.Text = std::to_string(u->GetPropGroup(TextToIntDef(c.Text, 0)));
        break;
    case cdPauseResume:
        if (FRunning && (c.Text == "0" || c.Text == "1"))
            u->SetDAQRunMode(true, c.Text == "0" ? drPause : drResume);
        break;
    case cdRowRange:
        FRowRange = u->GetRowRange(TextToIntDef(c.Text, -1));
        c.Param3 = &FRowRange;
        break;
    default:
        break;
    }
}
