// The device and unit menus' actions, the language texts and the chaining of read-all passes.
#include <QAction>
#include <QMenu>
#include <QProgressBar>
#include <QTimer>
#include <QWidget>
#include <pugixml.hpp>

#include "ClsDeviceBase.h"
#include "ClsDeviceUnit.h"
#include "ClsHubUnit.h"
#include "ClsInterface.h"
#include "ClsTrace.h"
#include "FormUnitScan.h"
#include "ClsValueList.h"
#include "NodeHubConst.h"

using namespace NodeHub;

// Gathers the state the device menu depends on and lets FMenus turn it into enabled entries.
// Without a current device, only the connection, run and port state is filled in.
void ClsInterface::UpdateDeviceMenu() {
    TDeviceMenuState s;
    s.Connected = FConnected;
    s.Running = FRunning;
    s.DeviceReadAll = FDeviceReadAll;
    TPinzQV* port = Port();
    s.SerialPort = port && port->KindID == SerialPortKindID;
    if (FCurDevice) {
        s.UnitCount = FCurDevice->Units.count;
        // Starts true only if there are units, and one unit with a status other than -1 clears it:
        // -1 and -1 gives true, -1 and 1 gives false, and a device without units never counts as
        // failed.
        s.AllUnitsFailed = s.UnitCount > 0;
        for (THubUnit* u : FCurDevice->Units) {
            // Status 3 is busy by itself; a connected unit, status 1, is busy only while it reads
            // or writes.
            if (u->Unit().FConnectStatus == 3 || (u->Unit().FConnectStatus == 1 && (u->Unit().FReading || u->Unit().FWriting)))
                s.AnyUnitBusy = true;
            if (u->Unit().FConnectStatus != -1)
                s.AllUnitsFailed = false;
        }
        s.HasScript = FCurDevice->Device->Models.count > 0 && FCurDevice->Device->Models[0]->HasLuaScript();
    }
    FMenus->ApplyDeviceMask(s, FLangTexts);
}

// Texts are addressed by their position in the section, so the order of the elements matters.
// Nodes that are no elements are skipped and do not shift it, while an element without text still
// takes a place as an empty string.
void ClsInterface::LoadLanguage(pugi::xml_node node) {
    FLangNode = node.internal_object();
    FLangTexts.Clear();
    const std::string section = "_" + std::to_string(KindID);
    const pugi::xml_node texts = node.child(section.c_str());
    bool any = false;
    for (pugi::xml_node t : texts.children()) {
        if (t.type() != pugi::node_element)
            continue;
        FLangTexts.Add(t.child_value());
        any = true;
    }
    // Without any text in the section, the menus keep the captions they have.
    if (any)
        FMenus->SetCaptions(FLangTexts);
    for (TMbDevice* d : FDevices) {
        // The devices hold a pointer to this list, not a copy, so it must outlive them; the units'
        // own pages get the whole language node.
        d->Device->SetLocalLanguage(&FLangTexts);
        for (THubUnit* u : d->Units)
            u->PropUI.SendXmlNode(node);
    }
}

TLinkData* ClsInterface::LinkOf(void* node) const {
    return FTree && node ? FTree->GetNodeData(node) : nullptr;
}

namespace {
// Calls one of the host's node closures of a link record; a record without it does nothing.
void CallNodeProc(TLinkData* link, TNodeProc TLinkData::*proc) {
    if (link && link->*proc)
        (link->*proc)(0);
}
} // namespace

// Must run before StartReadAll or StartWriteAll: OnUnitRunCompleted finds the unit through
// FRunUnit, and without the hook the end of the pass would not be reported and FBusy would stay
// set.
void ClsInterface::BeginPass(THubUnit* unit) {
    FRunUnit = unit;
    FBusy = 1;
    unit->Unit().FHooks.RunCompleted = MakeClosure<TClosure<void(int)>, &ClsInterface::OnUnitRunCompleted>(this);
}

void ClsInterface::OnDevPopupMenuClick(int tag) {
    // RunUnitScan and RunAutoScan use FCurDevice without a test of their own and rely on this one.
    if (!FCurDevice)
        return;
    TLinkData* link = LinkOf(FCurDevice->Node);
    switch (tag) {
    case dtAddUnit:
        CallNodeProc(link, &TLinkData::OnAddChild);
        break;
    case dtDelete:
        CallNodeProc(link, &TLinkData::OnDelete);
        break;
    case dtUnitScan:
        RunUnitScan();
        break;
    case dtAutoScan:
        RunAutoScan();
        break;
    case dtReadAll:
        DeviceReadAll();
        break;
    case dtParamCopy:
        if (FOnParamCopy)
            FOnParamCopy(0, 5);
        QV_TRACE(2, "ClsInterface::OnDevPopupMenuClick", "TfrmPropCopy parameters................<<<<<<<<<<<<");
        RunParamCopy();
        break;
    case dtReport:
        RunReport();
        break;
    case dtScript:
        if (FCurDevice->Device->Models.count > 0)
            FCurDevice->Device->Models[0]->EditLuaScript(true);
        break;
    default:
        break;
    }
}

void ClsInterface::OnUnitPopupMenuClick(int tag) {
    THubUnit* unit = FCurUnit;
    if (!unit)
        return;
    TLinkData* link = LinkOf(unit->Node);
    switch (tag) {
    case utDelete:
        CallNodeProc(link, &TLinkData::OnDelete);
        break;
    case utChange:
        CallNodeProc(link, &TLinkData::OnChange);
        break;
    case utReadAll:
        QV_TRACE(2, "ClsInterface::OnUnitPopupMenuClick", "ModBus Read all parameters................<<<<<<<<<<<<");
        // Reading is stopped in all units before the pass, and a running acquisition is paused.
        // OnUnitRunCompleted lifts the stop and calls EnableResume when the pass has ended.
        StopAllReadProps(true);
        if (FRunning)
            for (TMbDevice* d : FDevices)
                for (THubUnit* u : d->Units)
                    u->Unit().SetDAQRunMode(true, drPause);
        BeginPass(unit);
        SetProgressShown(true);
        unit->Unit().StartReadAll();
        QV_TRACE(2, "ClsInterface::OnUnitPopupMenuClick", "ModBus Read all parameters................>>>>>>>>>>>>");
        break;
    case utWriteAll:
        StopAllReadProps(true);
        BeginPass(unit);
        unit->Unit().StartWriteAll();
        break;
    case utConnect:
        unit->Unit().SetConnect(true);
        break;
    case utMask:
        RunMaskForm(0);
        break;
    case utUserGroup:
        RunMaskForm(1);
        break;
    case utSaveValues:
        RunParamValues();
        break;
    default:
        break;
    }
}

// The exception is for the unit whose turn it is or was: the caller treats that one itself, while
// the others are stopped or released together.
void ClsInterface::StopAllReadProps(bool stop, THubUnit* except) {
    for (TMbDevice* d : FDevices)
        for (THubUnit* u : d->Units)
            if (u != except)
                u->Unit().StopReadProps(stop);
}

// One link of the device's read-all chain. The page, the tree and the grid are moved to the unit
// before its pass starts, so the rows on show are those being read.
void ClsInterface::StartUnitReadAll(THubUnit* unit) {
    FCurUnit = FRunUnit = unit;
    SelectNode(unit->Node);
    if (FTree) {
        FTree->ClearSelection();
        FTree->Select(unit->Node);
    }
    ShowGridRows();
    if (FStatusControl)
        SetProgressShown(true);
    BeginPass(unit);
    unit->Unit().StartReadAll();
}

// Starts only the first connected unit; OnUnitRunCompleted starts the others one after another.
// With the statuses -1, 1, 1 the second unit is read first and the third follows when it ends.
void ClsInterface::DeviceReadAll() {
    FDeviceReadAll = true;
    StopAllReadProps(true);
    FReadAllDevice = FCurDevice;
    THubUnit* first = nullptr;
    if (FReadAllDevice)
        for (THubUnit* u : FReadAllDevice->Units)
            if (u->Unit().FConnectStatus == 1) {
                first = u;
                break;
            }
    if (!first) {
        // With no connected unit no pass will end, so the chain's flag has to be taken back here.
        FDeviceReadAll = false;
        return;
    }
    StartUnitReadAll(first);
}

// Called with a nonzero value when a pass starts and with 0 when it ends. An end either moves the
// device's chain on to the next connected unit or closes the pass, and acquisition is resumed only
// when nothing more is to be read.
void ClsInterface::OnUnitRunCompleted(int started) {
    if (started) {
        StopAllReadProps(true);
        FBusy = true;
        return;
    }
    if (FDeviceReadAll && FReadAllDevice) {
        const TTList<THubUnit*>& units = FReadAllDevice->Units;
        // A unit that has left the list gives -1; then no next unit is looked for and the chain
        // ends.
        const int at = units.IndexOf(FRunUnit);
        THubUnit* next = nullptr;
        for (int i = at + 1; at >= 0 && i < units.count && !next; ++i)
            if (units[i]->Unit().FConnectStatus == 1)
                next = units[i];
        if (next) {
            StopAllReadProps(false, next);
            SetProgressShown(false);
            StartUnitReadAll(next);
            return;
        }
        FDeviceReadAll = false;
        // Reached when the unit just read is not the last in the list but no later one is
        // connected, such as unit 1 of 4 with 2 and 3 offline. Only the end at the last unit goes
        // on to the steps below.
        if (at < 0 || at < units.count - 1) {
            // No further connected unit: the chain ends here.
            FBusy = false;
            if (FRunning)
                EnableResume();
            return;
        }
        StopAllReadProps(false, FRunUnit);
        FBusy = false;
        if (FRunUnit) {
            FRunUnit->Unit().StopReadProps(false);
            // Changes in the grid go to the unit whose rows the chain left on show.
            FOnPropertyChange = MakeClosure<TRowChangeHandler, &THubUnit::OnPropertyChange>(FRunUnit);
        }
        if (FGrid)
            FGrid->update();
        if (FRunning)
            EnableResume();
        return;
    }
    StopAllReadProps(false, FRunUnit);
    FBusy = false;
    if (FRunUnit) {
        FRunUnit->Unit().StopReadProps(false);
        // The user may have selected another node during the pass, and its rows must not be
        // replaced.
        if (FRunUnit == FCurUnit) {
            ShowGridRows();
            QV_TRACE(2, "ClsInterface::OnUnitRunCompleted", "OnUnitRunCompleted : %d", FRunning ? 1 : 0);
        }
    }
    if (FStatusControl)
        FStatusControl->update();
    if (FRunning)
        EnableResume();
}

void ClsInterface::RunUnitScan() {
    TfrmUnitScan form;
    form.SetLanguage(&FLangTexts);
    form.SetCommProc(FCommProc.get());
    form.SetMsgLog(FMsgLog);
    form.SetDevice(FCurDevice->Device.get());
    // The form's exec runs its own event loop, so other commands can arrive while it is open;
    // FBusy makes them hold back. The former value is put back rather than false, as a pass may
    // have been under way.
    const bool wasBusy = FBusy;
    FBusy = true;
    const int result = form.exec();
    FBusy = wasBusy;
    if (result == QDialog::Accepted)
        AddScannedUnits(form.Walk()->Found());
}

void ClsInterface::RunAutoScan() {
    TfrmAutoScan form;
    form.SetLanguage(&FLangTexts);
    form.SetCommProc(FCommProc.get());
    form.SetDevice(FCurDevice->Device.get());
    const bool wasBusy = FBusy;
    FBusy = true;
    form.exec();
    FBusy = wasBusy;
}
