// The host's numbered commands to the device plug-in.
#include <QLabel>
#include <QProgressBar>
#include <QWidget>
#include <pugixml.hpp>

#include "ClsDeviceBase.h"
#include "ClsDeviceUnit.h"
#include "ClsHubUnit.h"
#include "ClsInterface.h"
#include "ClsMbmCommProc.h"
#include "ClsTrace.h"
#include "ClsValueList.h"
#include "NodeHubConst.h"
#include "NodeHubCodes.h"
#include "QVNumText.h"

using namespace NodeHub;

// The device-list codes are tried first, and DeviceListCommand's result says whether one of them
// took the command. What is left goes to HostObjectCommand for the objects and closures the host
// lends, to the log stream below, or to UnitCommand for codes not named here.
void ClsInterface::Command(TPinDevice& c) {
    if (DeviceListCommand(c))
        return;
    switch (c.Code) {
    case cdStatusPanel: case cdGrid: case cdLanguage15: case cdLanguage16: case cdValue17: case cdResume:
    case cdTagList: case cdOwner37: case cdOwner38: case cdMsgLog: case cdRunMode: case cdLocals:
    case cdUnitAdded: case cdValue82: case cdDeviceData: case cdParamCopy:
        HostObjectCommand(c);
        return;
    case cdLogStream: {
        for (TMbDevice* d : FDevices)
            for (THubUnit* u : d->Units)
                u->Unit().SendLogStream(c.Param3);
        const TLogCommandRecord* record = PinzParam3<pcmLogCommand>(c);
        QV_TRACE(2, "ClsInterface::Command", "data file : %d", record ? record->Command : 0);
        return;
    }
    default:
        UnitCommand(c);
    }
}

// True means the code belongs here, not that the work succeeded: an unknown node or an empty
// parameter still returns true, so Command does not offer the code to UnitCommand as well. Success
// is told through c.Value, where a case sets it.
bool ClsInterface::DeviceListCommand(TPinDevice& c) {
    switch (c.Code) {
    case cdInit:
        SetInit();
        return true;
    case cdAddDevice:
        // The host reads 0 as done and 1 as failed, the reverse of the bool.
        c.Value = SetAddDevice(c.Param1, PinzParam2<pcmAddDevice>(c)) ? 0 : 1;
        // UpdateDeviceMenu builds its state from FCurDevice, so the last device of the list is
        // made current before the menu is refreshed.
        if (FDevices.count > 0) {
            FCurDevice = FDevices[FDevices.count - 1];
            UpdateDeviceMenu();
        }
        return true;
    case cdAddUnit:
        c.Value = SetAddUnit(c.Param1, PinzParam2<pcmAddUnit>(c), c.Text, PinzParam3<pcmAddUnit>(c)) ? 0 : 1;
        // The unit is looked up by its node only after a successful add; otherwise c.Param3 stays
        // as the host passed it.
        if (THubUnit* u = c.Value == 0 ? UnitOfNode(c.Param1) : nullptr)
            c.Param3 = &u->Unit().FIOList; // the new unit's I/O list
        return true;
    case cdSelectNode: {
        const int kind = SelectNode(c.Param1);
        if (kind == 2)
            c.Param3 = PinParam(1);
        // Selecting happens during a pass too; the 3 only tells the host that a pass or a tool is
        // still at work.
        if (FBusy)
            c.Value = 3;
        return true;
    }
    case cdDelete:
        SetDelete(c.Param1);
        return true;
    case cdDevicePaths:
        if (auto* list = PinzParam3<pcmDevicePaths>(c))
            for (TMbDevice* d : FDevices)
                list->Add(d->Device->FilePath);
        return true;
    case cdDeviceRecords:
        // Records and devices are matched by position and the shorter list ends the loop: with
        // three devices and two pairs, the third device keeps its record and node.
        if (auto* pairs = PinzParam3<pcmDeviceList>(c))
            for (int i = 0; i < FDevices.count && i < pairs->count; ++i) {
                TMbDevice& d = *FDevices[i];
                d.Record = (*pairs)[i].Record;
                d.Node = (*pairs)[i].Node;
                d.Device->TreeNode = d.Node;
                // A pair without a record leaves the device's unit property list as it was.
                if (d.Record)
                    d.Device->SetUnitPropList(static_cast<TTList<TPropValue*>*>(d.Record->Details));
            }
        return true;
    case cdUnitInfo:
        UnitInfoList(c);
        return true;
    case cdUnitNodes:
        if (TMbDevice* d = DeviceOfNode(c.Param1); d && c.Param3) {
            // Nodes are matched to units by position too, so the host must send them in the order
            // of the unit list.
            const TUnitNodes& nodes = *PinzParam3<cdUnitNodes, TPinzBy::ModbusDevice>(c);
            for (int i = 0; i < d->Units.count && i < nodes.Nodes.count; ++i)
                d->Units[i]->Node = nodes.Nodes[i];
        }
        return true;
    case cdPopupMenu:
        GetPopupMenu(c);
        return true;
    case cdModelList:
        if (TMbDevice* d = DeviceOfNode(c.Param1); d && d->Device->Models.count > 0)
            c.Param3 = &d->Device->Models[0]->ModelNames;
        return true;
    case cdRename:
        RenameUnit(c.Param1, c.Text);
        return true;
    case cdDeselect:
        // The progress display is settled for the unit while FCurUnit still points at it; only
        // then is the selection dropped.
        if (FCurUnit) {
            ShowProgressFor(FCurUnit);
            FCurUnit = nullptr;
        } else {
            SetProgressShown(false);
        }
        return true;
    case cdBroadcast:
        BroadcastUnit(c);
        return true;
    default:
        return false;
    }
}

void ClsInterface::GetPopupMenu(TPinDevice& c) {
    TMbDevice* d = DeviceOfNode(c.Param1);
    // The host asks when it adds a node, while the page may show the rows of the node selected:
    // those rows and their change handler stay the page's (the host selects a new node itself).
    const bool shown = FGrid && FGridAlive && FGrid->ShownList() == &FPropList && FPropList.count > 0;
    if (!shown) {
        // Rows and handler go together: for a node that is no device, the list stays empty with no
        // handler, so no change can reach the object selected before.
        FPropList.Clear();
        FOnPropertyChange = {};
        if (d) {
            d->Device->GetPropList(FPropList);
            FCurDevice = d;
            FOnPropertyChange = MakeClosure<TRowChangeHandler, &TDeviceXML::CheckPropChange>(d->Device.get());
        }
    }
    c.Param3 = d ? FMenus->DeviceMenu() : FMenus->UnitMenu();
}

// Gives the unit the address worked out from the new text, the device's prefix and the present
// address. The model name and index are cleared with it, as a model known at the old address says
// nothing about the new one. Nothing happens during a pass or for an unknown node.
void ClsInterface::RenameUnit(void* node, const std::string& text) {
    TMbDevice* device = nullptr;
    THubUnit* u = UnitOfNode(node, &device);
    if (!u || FBusy)
        return;
    FPropList.Clear();
    FOnPropertyChange = {};
    const int32_t address = UnitAddress(UnitPrefix(*device), text, static_cast<int32_t>(u->Unit().FAddress));
    u->Unit().SetAddress(static_cast<uint32_t>(address));
    u->Unit().FModelName.clear();
    u->Unit().FModelIndex = -1;
}

// Keeps what the host lends and hands it on to the devices and units that hold their own pointer
// to it. The loops reach only those in the list when the command arrives.
void ClsInterface::HostObjectCommand(TPinDevice& c) {
    switch (c.Code) {
    case cdStatusPanel:
        FStatusControl = PinzParam1<pcmStatusPanel>(c);
        if (FStatusControl && FProgressBar)
            FProgressBar->setParent(FStatusControl);
        if (FStatusControl && FHintLine) {
            FHintLine->setParent(FStatusControl);
            FHintLine->setGeometry(FStatusControl->rect());
            // Qt hides a widget when its parent changes, so the line has to be shown again.
            FHintLine->show();
        }
        SetProgressShown(false);
        for (TMbDevice* d : FDevices)
            for (THubUnit* u : d->Units) {
                u->HintLine = FHintLine.data();
                u->Unit().UpdateUnitMenu(FBusy);
            }
        break;
    case cdGrid: {
        // The grid comes in the first parameter and its tag in the third; the tag is cut to 32
        // bits for the devices.
        const intptr_t tag = PinzParam3<pcmPropertyGrid>(c); // the grid's tag
        FGrid = PinzParam1<pcmPropertyGrid>(c);
        FGridAlive = FGrid;
        FGridTag = static_cast<int32_t>(tag);
        for (TMbDevice* d : FDevices) {
            d->Device->ValueList = FGrid;
            d->Device->GridTag = FGridTag;
        }
        break;
    }
    case cdLanguage15:
    case cdLanguage16:
        LoadLanguage(pugi::xml_node(PinzParam3<pcmFirstXmlNode>(c)));
        break;
    case cdValue17:
        FValue17 = c.Param3;
        break;
    case cdResume:
        FOnResume = PinzCopy3<pcmViewRunClosure>(c);
        break;
    case cdTagList:
        FTagList = PinzParam1<pcmIOListHandler>(c);
        FOnTagList = PinzCopy3<pcmIOListHandler>(c);
        for (TMbDevice* d : FDevices)
            for (THubUnit* u : d->Units)
                u->Unit().FTagList = FTagList;
        break;
    case cdOwner37:
        FTree = PinzParam1<cdOwner37, TPinzBy::ModbusDevice>(c);
        FOwnerProc1 = PinzCopy2<cdOwner37, TPinzBy::ModbusDevice>(c);
        FOwnerInfo = PinzCopy3<cdOwner37, TPinzBy::ModbusDevice>(c);
        break;
    case cdOwner38:
        FOwnerProc2 = PinzCopy2<cdOwner38, TPinzBy::ModbusDevice>(c);
        break;
    case cdMsgLog: {
        const _TPinLibCommon* common = PinzParam3<pcmHostObjects>(c);
        // A command without host objects clears the log pointer, and the loops below clear it in
        // the devices and units too.
        FMsgLog = common ? common->MessageLog : nullptr;
        for (TMbDevice* d : FDevices) {
            d->Device->MsgLog = FMsgLog;
            for (THubUnit* u : d->Units)
                u->Unit().FMsgLog = FMsgLog;
        }
        break;
    }
    case cdRunMode:
        // The run mode is kept as a pointer and read when a project is loaded, so the host's
        // variable must outlive its use here. The base path is the folder from which user device
        // files are sought last.
        FRunMode = PinzParam3<pcmProjectFile>(c);
        FBasePath = c.Text;
        break;
    case cdLocals:
        FLocals = PinzParam1<cdLocals>(c);
        break;
    case cdUnitAdded:
        FOnUnitAdded = PinzCopy3<pcmNodeEventHandler>(c);
        break;
    case cdValue82:
        FValue82 = c.Param3;
        break;
    case cdDeviceData:
        // ReadDeviceElement makes this the record of each device it reads, so it must arrive
        // before the project section is read.
        FDeviceData = PinzParam2<pcmDeviceHeader>(c);
        break;
    case cdParamCopy:
        FOnParamCopy = PinzCopy3<cdParamCopy, TPinzBy::ModbusDevice>(c);
        break;
    default:
        break;
    }
}
