// Connect and disconnect of a unit, the identification outcome, the model choice and the popup enables.
#include <algorithm>

#include "ClsDeviceBase.h"
#include "ClsDeviceUnit.h"
#include "ClsDeviceXML.h"
#include "ClsReadProp.h"
#include "ClsTrace.h"
#include "ClsUnitSteps.h"
#include "ClsWriteProp.h"
#include "QVFormat.h"
#include "QVIOList.h"
#include "QVMainThread.h"
#include "_HPinDevice.h"

namespace {
// Text of blanks only gives an empty string. For " AB " the ends are 1 and 2, so two characters
// are taken.
std::string Trimmed(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos)
        return {};
    const size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}
} // namespace

// The port is the parent of the communication object's parent; if a link in that chain is null the
// name is empty.
std::string TDeviceUnit::PortName() const {
    TPinzQV* master = FCommProc ? FCommProc->GetParent() : nullptr;
    TPinzQV* port = master ? master->Parent : nullptr;
    return port ? std::string(port->Name) : std::string();
}

void TDeviceUnit::SetConnect(bool connect) {
    QV_TRACE(0, "TDeviceUnit::SetConnect", "Set Connect Addr %d : UseUnit=%d, %d", int(FAddress), FUseUnit,
             connect ? 1 : 0);
    if (!FUseUnit)
        return;
    // Must come before the flags are zeroed below, since this test needs them to see that a pass
    // is running.
    if (FReading || FWriting)
        EndPass(false); // a pass that runs ends here, with its completion reported
    FWriteBusy = FReading = FWriting = FDelReadPropBusy = FDAQMode = 0;
    if (FUnitPinState)
        *FUnitPinState = 0;
    FWriteProp->ClearQueue();
    if (connect) {
        try {
            // 1 means the values are read, 2 that they were read before a disconnect. Reading,
            // disconnecting and connecting again goes 1, 2, 1, so the old values count again;
            // connecting anew without a disconnect goes from 1 to 0.
            FValuesRead = FValuesRead == 2 ? 1 : 0;
            // Set before the check starts, because StartConnectCheck may replace it with
            // csConnectedOk at once, and because a result posted from another thread is dropped
            // while the state is csNotConnected.
            FConnectStatus = csConnecting;
            StartConnectCheck();
        } catch (const std::exception& e) {
            QV_TRACE(2, "TDeviceUnit::SetConnect", "mb unit %d : connect error, %s", int(FAddress), e.what());
        }
    } else {
        try {
            Disconnect();
        } catch (const std::exception& e) {
            QV_TRACE(2, "TDeviceUnit::SetConnect", "mb unit %d : disconnect error, %s", int(FAddress), e.what());
        }
    }
    Message(2, "mb unit connect : " + std::to_string(FAddress) + ", " + (connect ? "1" : "0"));
}

void TDeviceUnit::Disconnect() {
    // Raised first, so that check results already posted to the main thread are recognised as
    // belonging to the connection that ends here.
    ++FDisconnects;
    FreeReadProps();
    FWriteProp->ClearQueueAndWake();
    if (FHooks.Progress)
        FHooks.Progress(false, 0, 0, "");
    FConnectStatus = csNotConnected;
    RepaintNode();
    if (FDeviceBase)
        FDeviceBase->SetPropSelect();
    UpdateUnitMenu(false);
    for (__TParamValues* g : FParamGroups)
        if (FDeviceBase && g->Row >= 0 && g->Row < FDeviceBase->WorkRows.count)
            FDeviceBase->WorkRows[g->Row]->Enabled = 0;
    if (FValuesRead == 1) {
        // Marks the values as kept from an earlier connection; SetConnect turns the 2 back into 1.
        // If they were never fully read, the progress starts again from zero.
        FValuesRead = 2;
    } else {
        FValuesRead = 0;
        FProgress = 0;
    }
    if (FUnitPin)
        FUnitPin->DAQStop(drFirst);
    SendUnitPin(25, "0");
    if (FDeviceBase)
        FDeviceBase->DeleteLastPropGroup();
    // Drops steps still waiting, such as the delayed acquisition start from ConnectCheckOk, which
    // would otherwise run on a disconnected unit.
    FSteps->Clear();
    if (FHooks.LockGrid)
        FHooks.LockGrid(false);
    // The rows were made anew from the model: the values read before show again.
    if (FSelectedUnit == this && FValuesRead == 2) {
        SetDevicePropData();
        if (FHooks.RefreshGrid)
            FHooks.RefreshGrid(FDevice);
    }
}

void TDeviceUnit::StartConnectCheck() {
    // A model without identification parameters has nothing to ask, so the unit counts as
    // connected at once and SetConnectCheckResult is not involved. Otherwise the state stays
    // csConnecting until the poller reports.
    if (!FDeviceBase || FDeviceBase->IdentList.Params.count == 0) {
        FModelIndex = -1;
        FModelName.clear();
        FConnectStatus = csConnectedOk;
        RepaintNode();
        if (FDeviceBase) {
            FDeviceBase->SetPropSelect();
            FDeviceBase->DeleteLastPropGroup();
            ShowRenewedRows();
        }
        return;
    }
    SendUnitPin(25, "1");
}

void TDeviceUnit::ShowRenewedRows() {
    // The rows belong to the model, not to the unit, so only the selected unit fills them with its
    // values.
    if (FSelectedUnit != this)
        return;
    // The rows were made anew: the grid's list takes them before the row notice reads it, then the
    // unit's own settings and values fill them.
    if (FHooks.RefreshGrid)
        FHooks.RefreshGrid(FDevice);
    SetDevicePropData();
    if (FHooks.RefreshGrid)
        FHooks.RefreshGrid(FDevice);
}

void TDeviceUnit::SetConnectCheckResult(int result, const std::string& modelText, int hwVer, int swVer) {
    if (!IsMainThread()) {
        // Reported by the unit poller on its own thread: the unit's state, threads and rows are the
        // main thread's. A result of a connection the unit has left since is not its state.
        std::weak_ptr<int> alive = FAlive;
        // The count is needed besides the state: after a quick disconnect and reconnect the state
        // is csConnecting again, and only the count, say 4 instead of 3, shows that the result is
        // old.
        const uint32_t disconnects = FDisconnects.load();
        PostToMainThread([this, alive, disconnects, result, modelText, hwVer, swVer] {
            // The weak pointer is tested first because the other two conditions read members of a
            // unit that may have been destroyed meanwhile.
            if (alive.lock() && FDisconnects.load() == disconnects && FConnectStatus.load() != csNotConnected)
                SetConnectCheckResult(result, modelText, hwVer, swVer);
        });
        return;
    }
    // Only 1 is success. Any other result goes on to ConnectCheckFail, which stores it as the
    // connection state.
    if (result == 1)
        ConnectCheckOk(modelText, hwVer, swVer);
    else
        ConnectCheckFail(result, modelText, hwVer, swVer);
}

// Reads the model's connect parameters once on a read thread of their own. The caller must have
// made sure that FDeviceBase is set.
void TDeviceUnit::StartConnectReads() {
    const TParamUIList& list = FDeviceBase->ConnectList;
    if (list.Params.count == 0)
        return;
    TReadProp* t = MakeReadProp();
    t->Connected = true;
    t->ForceStore = true;
    for (int i = 0; i < list.Params.count; ++i) {
        TMBParamList* p = list.Params[i];
        TParamValue* v = ValueOf(p->ParamIndex, list.UI[i].OwnerIndex);
        if (!v)
            continue;
        v->Value = 0;
        // With AddrUpDown 1 the parameter's address is its highest register. Address 101 with size
        // 2 starts at 100, so registers 100 and 101 are read.
        const int address = p->AddrUpDown == 1 ? p->Address - (p->Size - 1) : p->Address;
        t->AddReadItem(p->R, address, p->Size, TReadProp::rmOneTime, p->ParamIndex, {}, v);
    }
    // The end handler is in place before the thread runs, so that even a very short run is
    // noticed.
    t->OnEnd.Object = this;
    t->OnEnd.Function = [](void* o, TReadProp* done) {
        auto* unit = static_cast<TDeviceUnit*>(o);
        const int i = unit->FReadProps.IndexOf(done);
        // The thread is deleted only while it is still listed; one that FreeReadProps has taken
        // out is not deleted a second time.
        if (i >= 0) {
            unit->FReadProps.Delete(i);
            delete done;
        }
    };
    t->SetRun(true);
}

void TDeviceUnit::ConnectCheckOk(const std::string& modelText, int hwVer, int swVer) {
    // Must be set before GetDeviceBase, which makes the I/O list for an unchanged model only once
    // an identification has been seen.
    FIdentSeen = 1;
    // Once the I/O list has been announced, a reconnect keeps the model and with it the tags made
    // from that list.
    if (!FIOListAnnounced)
        GetDeviceBase(hwVer, swVer, modelText);
    if (!FDeviceBase)
        return;
    const std::string port = PortName();
    // The one-time reads need the connected state.
    const int32_t before = FConnectStatus.exchange(csConnectedOk);
    StartConnectReads();
    QV_TRACE(4, "TDeviceUnit::SetConnectCheckResult", "%s, %d, Check Connet Ok 1 : %s", port.c_str(), int(FAddress),
             modelText.c_str());
    // Threads made earlier took over the state and address of their time, so both are renewed.
    for (TReadProp* t : FReadProps) {
        t->Connected = true;
        t->Address = FAddress;
    }
    for (TIOList* io : FIOList)
        io->Use = 1;
    const std::string text = Trimmed(modelText);
    if (!FDeviceBase->ModelAdapt)
        for (int i = 0; i < FDeviceBase->ModelNames.count; ++i) {
            const std::string name = Trimmed(FDeviceBase->ModelNames[i]);
            // The first name contained in the answer wins, and an empty name fits every answer.
            // With "AB" before "AB2", the answer "AB2" gives index 0, so the order of the names
            // matters. Without a match the earlier index stays.
            if (name.empty() || text.find(name) != std::string::npos) {
                FModelIndex = i;
                break;
            }
        }
    FModelName = text;
    // -1 stands for a version that was not reported; unless both are known, the stored versions
    // stay and the version text is emptied.
    if (hwVer != -1 && swVer != -1) {
        FHWVer = hwVer;
        FSWVer = swVer;
        FVersion = "HW : " + std::to_string(hwVer) + ", SW : " + std::to_string(swVer);
    } else {
        FVersion.clear();
    }
    UpdateUnitMenu(false);
    FDeviceBase->SetPropSelect();
    FDeviceBase->DeleteLastPropGroup();
    // The engines work from their own copies of index and name, so these are set before any action
    // runs.
    FModelAction.ModelIndex = FParamAction.ModelIndex = FModelIndex;
    FModelAction.ModelName = FParamAction.ModelName = FModelName;
    FModelAction.Action(FModelIndex, FModelName);
    FModelAction.ActionAllModelName(FModelName);
    // The values of an earlier connection count again, so the actions that depend on them are run
    // before the rows are shown.
    if (FValuesRead == 1)
        RunParamActions();
    ShowRenewedRows();
    QV_TRACE(4, "TDeviceUnit::SetConnectCheckResult", "%s, %d, Check Connet Ok : %p, %p, %d, %s Model (%d/%d)",
             port.c_str(), int(FAddress), static_cast<void*>(this), static_cast<void*>(FSelectedUnit),
             FDeviceBase->WorkRows.count, modelText.c_str(), FModelIndex, FDeviceBase->ModelNames.count);
    Message(2, port + " : " + std::to_string(FAddress) + ", Modbus Connect OK! " + FModelName + ", " + FVersion);
    // A connect started by SetConnect arrives here as csConnecting and is finished. From another
    // state, such as an earlier failure, acquisition is scheduled again if the device is running.
    if (before == csConnectedOk || before == csConnecting) {
        RepaintNode();
        return;
    }
    if (FDevice && FDevice->DAQRun)
        FSteps->Schedule(TUnitSteps::skDAQStart, [this] { SetDAQRunMode(true, 0); });
    ConnectCheckEnd();
}

void TDeviceUnit::ConnectCheckFail(int result, const std::string& modelText, int hwVer, int swVer) {
    FConnectStatus = result;
    ++FErrorCount;
    FreeReadProps();
    // The index is dropped but FModelName is kept, as the trace and the message below still show
    // it.
    FModelIndex = -1;
    const std::string port = PortName();
    QV_TRACE(2, "TDeviceUnit::SetConnectCheckResult", "%s, %d, Check Connet Fail : %s, [%s, %d, %d]", port.c_str(),
             int(FAddress), FModelName.c_str(), modelText.c_str(), hwVer, swVer);
    if (FDeviceBase) {
        FDeviceBase->SetPropSelect();
        FDeviceBase->DeleteLastPropGroup();
    }
    for (TIOList* io : FIOList)
        if (io->StateCell)
            *io->StateCell = -1;
    ShowRenewedRows();
    const std::string product = FDeviceBase && FDeviceBase->DevInfo ? FDeviceBase->DevInfo->ProductName : "";
    // The plain cause after the record: no answer at all, or an answer of a model the file does not know.
    const std::string cause =
        modelText.empty() && hwVer == -1 && swVer == -1
            ? "unit " + std::to_string(FAddress) +
                  " did not answer its identification: check its address, the line's settings and the cable"
            : "unit " + std::to_string(FAddress) + " answered as \"" + modelText +
                  "\", a model its device file does not name";
    Message(4, port + " : " + std::to_string(FAddress) + ", Modbus Connect Fail! " + product + ", " + FModelName +
                   " [" + modelText + ", hw=" + std::to_string(hwVer) + ", sw=" + std::to_string(swVer) + "] (" +
                   cause + ")");
    ConnectCheckEnd();
}

void TDeviceUnit::ConnectCheckEnd() {
    RepaintNode();
    UpdateUnitMenu(false);
}

// Changes the state alone; threads, rows, menu and tree node are not updated with it.
void TDeviceUnit::SetConnectStatus(int32_t state) {
    FConnectStatus = state;
}

// ---- model choice ----

TDeviceBase* TDeviceUnit::FindModel(const TDeviceXML& device, int h, int s, const std::string& t) {
    const TTList<TDeviceBase*>& models = device.Models;
    // Searched from the end, so of several fitting models the one listed last is taken.
    for (int i = models.count - 1; i >= 0; --i) {
        TDeviceBase* m = models[i];
        std::vector<TBaseVer> tries;
        // A version list counts only from two entries on; with fewer, the model's own version pair
        // is tested.
        if (m->Versions.count >= 2)
            for (const TBaseVer& v : m->Versions)
                tries.push_back(v);
        else
            tries.push_back({m->SWVer, m->HWVer});
        const bool checked = m->Check.empty() || t.find(m->Check) != std::string::npos;
        for (const TBaseVer& v : tries) {
            // Versions are minimums and both must be met: an entry of HW 2, SW 10 fits a unit with
            // HW 2, SW 15, but not one with HW 1, SW 20.
            if (!checked || v.HWVer > h || v.SWVer > s)
                continue;
            if (m->Check.empty())
                QV_TRACE(4, "TDeviceUnit::GetDeviceBase", "Active DevBase : %d/%d, %d, %d, %s", i, models.count, h, s,
                         t.c_str());
            else
                QV_TRACE(4, "TDeviceUnit::GetDeviceBase", "Active DevBase : %d/%d, %d, %d, %s, %s", i, models.count, h,
                         s, t.c_str(), m->Check.c_str());
            return m;
        }
    }
    return nullptr;
}

// Chooses the model and rebuilds the tables only where needed, since SetDeviceBase frees the read
// threads and all value records.
void TDeviceUnit::GetDeviceBase(int h, int s, const std::string& t) {
    if (!FDevice || FDevice->Models.count == 0)
        return;
    TTList<TDeviceBase*>& models = FDevice->Models;
    // With one model there is nothing to choose; it is set again only while the unit lacks a model
    // or its I/O list is empty.
    if (models.count == 1) {
        if (FIOList.count == 0 || !FDeviceBase)
            SetDeviceBase(models[0], true);
        return;
    }
    // Without versions the first model is a provisional choice. No I/O list is made for it, so a
    // later identification can still pick another model before tags exist.
    if (h < 0 && s < 0) {
        SetDeviceBase(models[0], false);
        return;
    }
    if (TDeviceBase* m = FindModel(*FDevice, h, s, t)) {
        if (m == FDeviceBase) {
            // The same model is set again only to make up for the I/O list that the provisional
            // choice left out.
            if (FIdentSeen && !FIOListAnnounced)
                SetDeviceBase(m, true);
        } else {
            SetDeviceBase(m, true);
        }
        return;
    }
    // Nothing fits: the first model serves as fallback, but a unit whose I/O list was already
    // announced keeps its present model.
    if (!FIOListAnnounced)
        SetDeviceBase(models[0], true);
}

void TDeviceUnit::SetDeviceBase(TDeviceBase* model, bool makeIOList) {
    FreeReadProps(); // they hold value records of the table rebuilt here
    FDeviceBase = model;
    // The engines and the write context hold copies of the model pointer, which would otherwise
    // still name the previous model.
    for (TActionBase* e : std::initializer_list<TActionBase*>{&FParamAction, &FGroupPropAction, &FModelAction})
        e->Model = model;
    if (FWriteContext)
        FWriteContext->Model = model;
    SetDevice(makeIOList);
}

void TDeviceUnit::StopReadProps(bool stop) {
    if (stop) {
        FreeReadProps();
        return;
    }
    // With stop false nothing is stopped: the parameter actions are run with the unit's current
    // model index and name.
    FParamAction.ModelIndex = FModelIndex;
    FParamAction.ModelName = FModelName;
    FParamAction.SetActionsPropAll(-1);
}

// ---- popup menu ----

std::array<bool, TDeviceUnit::MenuItemCount> TDeviceUnit::MenuEnables(bool allOff) const {
    std::array<bool, MenuItemCount> e{};
    if (allOff)
        return e;
    const bool c = FDeviceBase && FDeviceBase->DevInfo && FDeviceBase->DevInfo->ParameterCopy;
    const bool m = FDeviceBase && FDeviceBase->Masks.count > 0;
    const bool r = FDAQMode == 0;
    const bool running = FDevice && FDevice->DAQRun;
    const int32_t cs = FConnectStatus;
    // Copies a row over the enables from the first item on; a row must not have more than
    // MenuItemCount entries.
    auto set = [&e](std::initializer_list<bool> row) { std::copy(row.begin(), row.end(), e.begin()); };
    // The connection state is tested first, so the running and kept-value cases apply only to
    // units that are neither connected nor failed. A stopped, disconnected unit with FValuesRead 2
    // and a model with masks gets items 0, 1, 4, 5 and 10.
    if (cs == csConnectedOk && FValuesRead == 1)
        set({0, 0, 0, c, m, m, 1, r, 0, 1, 1, 0});
    else if (cs == csConnectedOk)
        set({0, 0, 0, c, m, m, 1, r, 0, 1, 0, 0});
    else if (cs == csConnectFail)
        set({0, 0, 0, 0, m, m, 0, 0, 0, 0, 1, 1});
    else if (running && FValuesRead == 1)
        set({0, 0, 0, 0, m, m, 1, 0, 0, 0, 1, 0});
    else if (running)
        set({0, 0, 0, 0, m, 0, 0, 0, 0, 0, 0, 0});
    else if (FValuesRead == 2)
        set({1, 1, 0, 0, m, m, 0, 0, 0, 0, 1, 0});
    else
        set({1, 1, 0, 0, m, m, 0, 0, 0, 0, 0, 0});
    return e;
}

void TDeviceUnit::UpdateUnitMenu(bool allOff) {
    if (!FHooks.Menu)
        return;
    const auto e = MenuEnables(allOff);
    // The hook gets a pointer into a local array, so it must not keep it after the call.
    FHooks.Menu(e.data(), MenuItemCount);
}
