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
#include "QVNumText.h"

using namespace NodeHub;

namespace {
template <typename T> T* As(void* p) {
    return static_cast<T*>(p);
}
template <typename T> T ClosureAt(void* p) {
    return p ? *static_cast<const T*>(p) : T{};
}
} // namespace

void ClsInterface::Command(TPinDevice& c) {
    if (DeviceListCommand(c))
        return;
    switch (c.Code) {
    case cdStatusPanel: case cdGrid: case cdLanguage15: case cdLanguage16: case cdValue17: case cdResume:
    case cdTagList: case cdOwner37: case cdOwner38: case cdMsgLog: case cdRunMode: case cdLocals:
    case cdUnitAdded: case cdValue82: case cdDeviceData: case cdParamCopy:
        HostObjectCommand(c);
        return;
    case cdLogStream:
        for (TMbDevice* d : FDevices)
            for (THubUnit* u : d->Units)
                u->Unit().SendLogStream(c.Param3);
        QV_TRACE(2, "ClsInterface::Command", "data file : %d", c.Param3 ? *As<int32_t>(c.Param3) : 0);
        return;
    default:
        UnitCommand(c);
    }
}

bool ClsInterface::DeviceListCommand(TPinDevice& c) {
    switch (c.Code) {
    case cdInit:
        SetInit();
        return true;
    case cdAddDevice:
        c.Value = SetAddDevice(c.Param1, As<TDeviceXMLData>(c.Param2)) ? 0 : 1;
        if (FDevices.count > 0) {
            FCurDevice = FDevices[FDevices.count - 1];
            UpdateDeviceMenu();
        }
        return true;
    case cdAddUnit:
        c.Value = SetAddUnit(c.Param1, As<TDeviceXMLData>(c.Param2), c.Text, As<TLinkData>(c.Param3)) ? 0 : 1;
        if (THubUnit* u = c.Value == 0 ? UnitOfNode(c.Param1) : nullptr)
            c.Param3 = &u->Unit().FIOList; // the new unit's I/O list
        return true;
    case cdSelectNode: {
        const int kind = SelectNode(c.Param1);
        if (kind == 2)
            c.Param3 = PinParam(1);
        if (FBusy)
            c.Value = 3;
        return true;
    }
    case cdDelete:
        SetDelete(c.Param1);
        return true;
    case cdDevicePaths:
        if (auto* list = As<TTList<std::string>>(c.Param3))
            for (TMbDevice* d : FDevices)
                list->Add(d->Device->FilePath);
        return true;
    case cdDeviceRecords:
        if (auto* pairs = As<TTList<TDeviceRecordPair>>(c.Param3))
            for (int i = 0; i < FDevices.count && i < pairs->count; ++i) {
                TMbDevice& d = *FDevices[i];
                d.Record = (*pairs)[i].Record;
                d.Node = (*pairs)[i].Node;
                d.Device->TreeNode = d.Node;
                if (d.Record)
                    d.Device->SetUnitPropList(static_cast<TTList<TPropValue*>*>(d.Record->Details));
            }
        return true;
    case cdUnitInfo:
        UnitInfoList(c);
        return true;
    case cdUnitNodes:
        if (TMbDevice* d = DeviceOfNode(c.Param1); d && c.Param3) {
            const TUnitNodes& nodes = *As<TUnitNodes>(c.Param3);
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
    FPropList.Clear();
    FOnPropertyChange = {};
    if (TMbDevice* d = DeviceOfNode(c.Param1)) {
        d->Device->GetPropList(FPropList);
        FCurDevice = d;
        FOnPropertyChange = MakeClosure<TRowChangeHandler, &TDeviceXML::CheckPropChange>(d->Device.get());
        c.Param3 = FMenus->DeviceMenu();
        return;
    }
    c.Param3 = FMenus->UnitMenu();
}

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

void ClsInterface::HostObjectCommand(TPinDevice& c) {
    switch (c.Code) {
    case cdStatusPanel:
        FStatusControl = As<QWidget>(c.Param1);
        if (FStatusControl && FProgressBar)
            FProgressBar->setParent(FStatusControl);
        if (FStatusControl && FHintLine) {
            FHintLine->setParent(FStatusControl);
            FHintLine->setGeometry(FStatusControl->rect());
            FHintLine->show();
        }
        SetProgressShown(false);
        for (TMbDevice* d : FDevices)
            for (THubUnit* u : d->Units) {
                u->HintLine = FHintLine.data();
                u->Unit().UpdateUnitMenu(FBusy);
            }
        break;
    case cdGrid:
        FGrid = As<TClsValueList>(c.Param1);
        FGridAlive = FGrid;
        FGridTag = static_cast<int32_t>(PinInt(c.Param3));
        for (TMbDevice* d : FDevices) {
            d->Device->ValueList = FGrid;
            d->Device->GridTag = FGridTag;
        }
        break;
    case cdLanguage15:
    case cdLanguage16:
        LoadLanguage(pugi::xml_node(As<pugi::xml_node_struct>(c.Param3)));
        break;
    case cdValue17:
        FValue17 = c.Param3;
        break;
    case cdResume:
        FOnResume = ClosureAt<TResumeEvent>(c.Param3);
        break;
    case cdTagList:
        FTagList = As<TLinkData>(c.Param1);
        FOnTagList = ClosureAt<TTagListEvent>(c.Param3);
        for (TMbDevice* d : FDevices)
            for (THubUnit* u : d->Units)
                u->Unit().FTagList = FTagList;
        break;
    case cdOwner37:
        FTree = As<TDeviceTree>(c.Param1);
        FOwnerProc1 = ClosureAt<TOwnerInfo>(c.Param2);
        FOwnerInfo = ClosureAt<TOwnerInfo>(c.Param3);
        break;
    case cdOwner38:
        FOwnerProc2 = ClosureAt<TOwnerInfo>(c.Param2);
        break;
    case cdMsgLog:
        FMsgLog = c.Param3 ? *As<TqzTrace*>(c.Param3) : nullptr;
        for (TMbDevice* d : FDevices) {
            d->Device->MsgLog = FMsgLog;
            for (THubUnit* u : d->Units)
                u->Unit().FMsgLog = FMsgLog;
        }
        break;
    case cdRunMode:
        FRunMode = As<int>(c.Param3);
        FBasePath = c.Text;
        break;
    case cdLocals:
        FLocals = As<TClsLocals>(c.Param1);
        break;
    case cdUnitAdded:
        FOnUnitAdded = ClosureAt<TUnitAddedEvent>(c.Param3);
        break;
    case cdValue82:
        FValue82 = c.Param3;
        break;
    case cdDeviceData:
        FDeviceData = As<TDeviceXMLData>(c.Param2);
        break;
    case cdParamCopy:
        FOnParamCopy = ClosureAt<TParamCopyEvent>(c.Param3);
        break;
    default:
        break;
    }
}
