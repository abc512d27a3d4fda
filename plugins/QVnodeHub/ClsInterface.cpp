/*
 * Runs the Modbus device node: it keeps a list of devices, each owning its units, and drives them
 * through connecting, acquisition, pausing and stopping over one shared communication object.
 * Selecting a tree node decides which device or unit receives property changes and whose rows fill
 * the shared property list that the grid shows. That list only borrows rows from the devices and
 * units, so it is emptied before their owners are deleted. Connect has to succeed before DAQRun
 * will start anything, and Disconnect drops queued writes before it closes the line.
 */
#include "ClsInterface.h"

#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QTimer>
#include <QWidget>

#include "ClsDeviceBase.h"
#include "ClsDeviceUnit.h"
#include "ClsHubUnit.h"
#include "ClsIniFile.h"
#include "ClsMbmCommProc.h"
#include "ClsQzTrace.h"
#include "ClsToolFiles.h"
#include "ClsTrace.h"
#include "ClsValueList.h"
#include "ClsWriteProp.h"
#include "FormMsg.h"
#include "NodeHubConst.h"
#include "PinzCodes.h"
#include "QVLocalArea.h"
#include "QVPaths.h"
#include "QVNumText.h"
#include "QVText.h"

using namespace NodeHub;

namespace {
// The change type the host's result closure gets after rows changed (accept and repaint).
constexpr auto UpdateChange = static_cast<TPropChangeType>(4);
} // namespace

TMbDevice::TMbDevice() = default;

// The device owns its units through raw pointers, and Clear alone would not delete them. This body
// runs before the members are destroyed, so the units go while the TDeviceXML they were built on
// still exists.
TMbDevice::~TMbDevice() {
    for (int i = Units.count - 1; i >= 0; --i)
        delete Units[i];
    Units.Clear();
}

// The menus and the timer call back through lambdas that hold this, which is why the destructor
// takes them down explicitly.
ClsInterface::ClsInterface()
    : FCommProc(std::make_unique<TMbmCommProc>()),
      FMenus(std::make_unique<TNodeMenus>([this](int tag) { OnDevPopupMenuClick(tag); },
                                          [this](int tag) { OnUnitPopupMenuClick(tag); })),
      FProgressBar(new QProgressBar), FHintLine(new QLabel), FResumeTimer(std::make_unique<QTimer>()) {
    FResumeTimer->setInterval(10);
    // The timer repeats by itself; OnResumeTimer stops it on the first tick, so each EnableResume
    // leads to one resume.
    FResumeTimer->setSingleShot(false);
    QObject::connect(FResumeTimer.get(), &QTimer::timeout, [this] { OnResumeTimer(); });
    FProgressBar->setTextVisible(true);
    FProgressBar->setStyleSheet("QProgressBar { background: white; }"
                                "QProgressBar::chunk { background: qlineargradient(x1:0, y1:0, x2:1, y2:0,"
                                " stop:0 white, stop:1 black); }");
    SetProgressShown(false);
    FMenus->SetOnDevicePopup([this] { UpdateDeviceMenu(); });
    FMenus->SetOnUnitPopup([this] {
        if (FCurUnit)
            FCurUnit->Unit().UpdateUnitMenu(FBusy);
    });
}

// The order matters: SetInit deletes the units first, because they hold a raw pointer to
// FCommProc, and only then is the communication object released. The try block keeps exceptions
// inside, since one that leaves a destructor ends the program.
ClsInterface::~ClsInterface() {
    FPropList.Clear(); // the rows are the devices' and units'; the base frees what the list holds
    try {
        SetInit();
        FResumeTimer.reset();
        FCommProc.reset();
        delete FProgressBar.data();
        delete FHintLine.data();
        // The grid is not deleted here and may outlive the plug-in. Its handlers are cleared
        // because the one SelectNode installs captures this.
        if (FGrid && FGridAlive) {
            FGrid->OnEnterIndex = nullptr;
            FGrid->OnEditKeyPress2 = nullptr;
        }
        ReadEvents.Clear();
        QV_TRACE(2, "ClsInterface::~ClsInterface", "modbus device popup num : %d",
                 static_cast<int>(FMenus->DeviceMenu()->actions().size()));
        FMenus.reset();
    } catch (const std::exception& e) {
        QV_TRACE(2, "ClsInterface::~ClsInterface", "modbus device dll free error : %s", e.what());
    }
}

const char* ClsInterface::GetName() {
    return NodeHub::Name;
}

// The communication object works with the owner's parent, not the owner itself; unbinding with
// null clears it.
void ClsInterface::Bind(TPinzQV* owner) {
    TPinzInterface::Bind(owner);
    FCommProc->SetParent(owner ? owner->Parent : nullptr);
}

void ClsInterface::SetParent(TPinzQV* parent) {
    FCommProc->SetParent(parent);
}

// Passes an edit to the handler that SelectNode installed for the chosen device or unit; with no
// handler the edit counts as a success. The message box is extra: the handler's result is returned
// unchanged.
TPropChangeResult ClsInterface::PropertyChange(TPropValue* item, int index, TPropChangeType type, void* buff) {
    const TPropChangeResult result =
        FOnPropertyChange ? FOnPropertyChange(item, index, type, buff) : crSuccess;
    // A value of the page that the unit refused to send: a box says why, as in the other windows
    // that write.
    THubUnit::TRefusal refusal;
    // TakeRefusal runs before the reason is tested, so a "not writable" refusal is fetched as well
    // but brings up no box.
    if (FCurUnit && FCurUnit->TakeRefusal(refusal) && refusal.Why != "not writable") {
        // A range error is worded as such only if the limits are known. Value 300 with the range
        // text "0..250" ends in "300" (0..250), the value in quotes; in the other cases the reason
        // stands in the brackets.
        const bool range = refusal.Why == "range error" && !refusal.Range.empty();
        const std::string text = (range ? LangText(&FLangTexts, TextOutOfRange,
                                                   "The value lies outside the range of the parameter:")
                                        : LangText(&FLangTexts, TextNotSent, "The value cannot be sent:")) +
                                 " \"" + refusal.Value + "\" (" + (range ? refusal.Range : refusal.Why) + ")";
        ShowMsgBox("<p>" + text + "</p>", "OK");
    }
    return result;
}

// The port is the master's parent, two steps up from this node. It is null while either link is
// missing, so callers have to check it.
TPinzQV* ClsInterface::Port() const {
    TPinzQV* master = Master();
    return master ? master->Parent : nullptr;
}

// Asks the port with a command and copies the string the reply points to. The result is empty when
// there is no port or no reply.
std::string ClsInterface::PortName() const {
    TPinzQV* port = Port();
    if (!port)
        return {};
    TPinDevice ask(20);
    PinzSendCommand(port, ask);
    const std::string* name = PinzReply<pcmAddress>(ask);
    return name ? *name : std::string();
}

// Connecting, running and stopping.

int ClsInterface::Connect(void*) {
    FBusy = FRunning = FDeviceReadAll = false;
    try {
        if (FCommProc->Connect()) {
            for (TMbDevice* d : FDevices) {
                d->Device->SetDAQRun(false);
                for (THubUnit* u : d->Units)
                    u->Unit().SetConnect(true);
            }
            FConnected = true;
            QV_TRACE(2, "ClsInterface::Connect", "MbDevice : connected");
            return 1;
        }
    } catch (const std::exception& e) {
        QV_TRACE(2, "ClsInterface::Connect", "MbDevice : fail connect, %s", e.what());
    }
    QV_TRACE(2, "ClsInterface::Connect", "MbDevice : fail connect");
    return 0;
}

// Closes the line and returns the node to its idle state. The flags, events and progress bar after
// the try block are reset even if one of the steps throws.
void ClsInterface::Disconnect() {
    FBusy = FRunning = false;
    // A resume still waiting on the timer would otherwise put the units back into run mode after
    // the line has closed.
    FResumeTimer->stop();
    try {
        // The units' queued requests are dropped before the line closes: else the write thread
        // takes them one by one in between and each is refused as if it had been sent and failed.
        for (TMbDevice* d : FDevices)
            for (THubUnit* u : d->Units)
                if (TWriteProp* w = u->Unit().WriteProp())
                    w->ClearQueue();
        FCommProc->Disconnect();
        for (TMbDevice* d : FDevices) {
            for (THubUnit* u : d->Units) {
                u->Unit().SetConnect(false);
                u->ClearJobs();
            }
            d->Device->SetDAQRun(false);
        }
        if (Master())
            Master()->Disconnect();
    } catch (const std::exception& e) {
        QV_TRACE(2, "ClsInterface::Disconnect", "modbus device/unit disconnect error : %s", e.what());
    }
    FConnected = false;
    QV_TRACE(2, "ClsInterface::Disconnect", "MbDevice : disconnect, %d", FDevices.count);
    ReadEvents.Clear();
    SetProgressShown(false);
}

// Starts the communication object first, then each device and its units. False means that nothing
// was started.
bool ClsInterface::DAQRun(TDaqRunType type) {
    const std::string port = FDevices.count > 0 ? PortName() : std::string();
    const std::string prefix = port.empty() ? std::string() : port + ", ";
    // Logged before the check, so a refused start leaves a trace too. The two digits are connected
    // and busy: "1, 0" is the pair that lets the run begin.
    if (FMsgLog)
        FMsgLog->Send(2, LogSource,
                      prefix + "Modbus Device Unit DAQ Run, device check : " + (FConnected ? "1" : "0") + ", " +
                          (FBusy ? "1" : "0"));
    // Nothing starts while the node is not connected or busy, and the host learns it.
    if (!FConnected || FBusy)
        return false;
    FCommProc->DAQRun(type);
    for (int i = 0; i < FDevices.count; ++i) {
        TMbDevice& d = *FDevices[i];
        d.Device->SetDAQRun(true);
        if (FMsgLog)
            FMsgLog->SendFmt(2, LogSource, "%s, Modbus Device Unit DAQ Run, device : %d/%d, %s", port.c_str(), i,
                             FDevices.count, d.Device->FilePath.c_str());
        for (int j = 0; j < d.Units.count; ++j) {
            d.Units[j]->Unit().SetDAQRunMode(true, type);
            if (FMsgLog)
                FMsgLog->SendFmt(2, LogSource, "%s, Modbus Device Unit DAQ Run, unit : %d/%d, %s", port.c_str(), j,
                                 d.Units.count, d.Units[j]->Unit().FModelName.c_str());
        }
    }
    FRunning = true;
    return true;
}

// Stops or pauses, depending on type. The units are visited in two passes, so all of them have had
// the stop notice before the first one leaves run mode.
int ClsInterface::DAQStop(TDaqRunType type) {
    FCommProc->DAQStop(type);
    for (TMbDevice* d : FDevices)
        for (THubUnit* u : d->Units)
            u->Unit().SetDAQStopNotice(false, type);
    for (TMbDevice* d : FDevices) {
        for (THubUnit* u : d->Units)
            u->Unit().SetDAQRunMode(false, type);
        // Only drFirst takes the device itself out of acquisition; with other types just its units
        // leave run mode.
        if (type == drFirst)
            d->Device->SetDAQRun(false);
    }
    FRunning = false;
    return 1;
}

// Defers the resume to the event loop, about 10 ms later. A second call before the tick restarts
// the wait and does not add another resume.
void ClsInterface::EnableResume() {
    FResumeTimer->start();
}

// Stopping comes first because the timer repeats and would resume everything again on the next
// tick. The host is told last, when all units are back in run mode.
void ClsInterface::OnResumeTimer() {
    FResumeTimer->stop();
    for (TMbDevice* d : FDevices) {
        d->Device->SetDAQRun(true);
        for (THubUnit* u : d->Units)
            u->Unit().SetDAQRunMode(true, drResume);
    }
    if (FOnResume)
        FOnResume(0, 0);
}

// Device list.

TMbDevice* ClsInterface::DeviceOfNode(void* node) const {
    if (!node)
        return nullptr;
    for (TMbDevice* d : FDevices)
        if (d->Node == node)
            return d;
    return nullptr;
}

// Searches the units of all devices. The optional device argument is written only on a hit, so the
// caller should preset it.
THubUnit* ClsInterface::UnitOfNode(void* node, TMbDevice** device) const {
    if (!node)
        return nullptr;
    for (TMbDevice* d : FDevices)
        for (THubUnit* u : d->Units)
            if (u->Node == node) {
                if (device)
                    *device = d;
                return u;
            }
    return nullptr;
}

// Paths are compared without regard to case, and the first match wins.
TMbDevice* ClsInterface::DeviceOfFile(const std::string& path) const {
    for (TMbDevice* d : FDevices)
        if (SameTextNoCase(d->Device->FilePath, path))
            return d;
    return nullptr;
}

// Clears the plug-in's own pointers to the unit before deleting it. The entry in the device's
// Units stays, so the caller must remove it right afterwards.
void ClsInterface::DeleteUnit(THubUnit* unit) {
    if (unit == FCurUnit)
        FCurUnit = nullptr;
    if (unit == FRunUnit)
        FRunUnit = nullptr;
    delete unit;
}

// Deletes the device at index together with its units. Each unit is also taken out of the list,
// because ~TMbDevice deletes whatever is left there and would free it a second time. Walking
// backwards keeps the remaining indexes valid.
void ClsInterface::FreeDevice(int index) {
    TMbDevice* d = FDevices[index];
    for (int j = d->Units.count - 1; j >= 0; --j) {
        QV_TRACE(2, "ClsInterface::SetInit", "delete Unit : %d", static_cast<int>(d->Units[j]->Unit().FAddress));
        DeleteUnit(d->Units[j]);
        d->Units.Delete(j);
    }
    if (d == FCurDevice)
        FCurDevice = nullptr;
    if (d == FReadAllDevice)
        FReadAllDevice = nullptr;
    delete d;
    FDevices.Delete(index);
}

// Empties the node. The change handler and the row list go first, since both may point into the
// devices and units deleted below.
void ClsInterface::SetInit() {
    FOnPropertyChange = {};
    FPropList.Clear();
    FDeviceReadAll = false;
    FBusy = false;
    FRunning = false;
    for (int i = FDevices.count - 1; i >= 0; --i)
        FreeDevice(i);
}

// Makes an empty device that is neither loaded nor listed. The language texts are set here so that
// they are in place when the caller loads the file.
std::unique_ptr<TMbDevice> ClsInterface::NewDevice() {
    auto device = std::make_unique<TMbDevice>();
    device->Device = std::make_unique<TDeviceXML>(Owner);
    device->Device->SetLocalLanguage(&FLangTexts);
    device->Device->OnPropChanged = {&ClsInterface::OnDeviceRowChanged, this};
    return device;
}

// Must follow Load, because it walks the models that loading creates. Each model gets a closure
// that names it, which lets OnModelRowsRenewed tell whose rows are changing.
void ClsInterface::GiveDeviceHostObjects(TMbDevice& device) {
    TDeviceXML& x = *device.Device;
    x.RunMode = FRunMode;
    x.GridTag = FGridTag;
    x.ValueList = FGrid;
    x.SetOwnerInfo(FOwnerInfo);
    x.MsgLog = FMsgLog;
    for (TDeviceBase* m : x.Models) {
        m->MsgLog = FMsgLog;
        m->OnRowsRenewed = [this, m](bool before) { OnModelRowsRenewed(m, before); };
    }
    if (device.Record)
        x.SetUnitPropList(static_cast<TTList<TPropValue*>*>(device.Record->Details));
}

// Loads the record's device file and adds the device. Until Add succeeds the unique_ptr owns it,
// so a failed load, a refused Add or an exception frees it and returns false.
bool ClsInterface::SetAddDevice(void* node, TDeviceXMLData* record) {
    if (!record)
        return false;
    try {
        auto device = NewDevice();
        if (!device->Device->Load(record->File))
            return false;
        device->Node = node;
        device->Device->TreeNode = node;
        device->Record = record;
        GiveDeviceHostObjects(*device);
        TMbDevice* added = device.get();
        if (FDevices.Add(added) < 0)
            return false;
        device.release();
        QV_TRACE(2, "ClsInterface::SetAddDevice", "Add Device : %s", record->ProductName.c_str());
        SetMasterProtocol(*added);
        return true;
    } catch (const std::exception& e) {
        QV_TRACE(2, "ClsInterface::SetAddDevice", "add device error : %s", e.what());
        return false;
    }
}

// For a TCP port, carries the first model's ModbusTCPPriority over to the master. The row is
// addressed by position, so the list needs at least six rows for index 5 to exist.
void ClsInterface::SetMasterProtocol(TMbDevice& device) {
    TPinzQV* master = Master();
    TPinzQV* port = Port();
    if (!master || !port || port->KindID != TcpPortKindID || device.Device->Models.count == 0)
        return;
    if (!master->PropList || master->PropList->count <= 5)
        return;
    TPropValue* row = (*master->PropList)[5];
    row->ItemIndex = device.Device->Models[0]->ModbusTCPPriority;
    // The new index is already in the row; this call makes the master handle it like a choice
    // picked in the grid.
    master->PropertyChange(row, 5, pcChoicePicked, nullptr);
}

// Static callback; object is the plug-in that NewDevice registered. The units keep their own
// copies of interval and frame time, so a change in row 1 or 2 of DAQRows is copied to each unit
// of that device. Other rows alter no unit, but the host is still asked to repaint.
void ClsInterface::OnDeviceRowChanged(void* object, TDeviceXML* sender, TPropValue* row, int) {
    auto* self = static_cast<ClsInterface*>(object);
    for (TMbDevice* d : self->FDevices) {
        if (d->Device.get() != sender || !row)
            continue;
        const bool repeat = row == sender->DAQRows[1];
        const bool frame = row == sender->DAQRows[2];
        for (THubUnit* u : d->Units) {
            if (repeat)
                u->Unit().FInterval = static_cast<uint32_t>(TextToIntDef(row->Value, DefaultInterval));
            else if (frame)
                u->Unit().FFrameTime = static_cast<uint32_t>(TextToIntDef(row->Value, 40));
        }
    }
    if (self->OnPropChangeResult)
        self->OnPropChangeResult(nullptr, -2, UpdateChange, nullptr);
}

// Deletes the one unit or device that has this node. The handler and the row list are dropped
// beforehand whichever node is meant, as they may belong to what is being deleted.
void ClsInterface::SetDelete(void* node) {
    FOnPropertyChange = {};
    FPropList.Clear();
    for (int i = FDevices.count - 1; i >= 0; --i) {
        TMbDevice* d = FDevices[i];
        for (int j = d->Units.count - 1; j >= 0; --j)
            if (d->Units[j]->Node == node) {
                THubUnit* u = d->Units[j];
                QV_TRACE(2, "ClsInterface::SetDelete", "delete Unit : %s, %d",
                         u->Unit().FDeviceBase && u->Unit().FDeviceBase->DevInfo ? u->Unit().FDeviceBase->DevInfo->ProductName.c_str()
                                                                   : "",
                         static_cast<int>(u->Unit().FAddress));
                DeleteUnit(u);
                d->Units.Delete(j);
                return;
            }
        if (d->Node == node) {
            FreeDevice(i);
            return;
        }
    }
}

// Called twice around a renewal of a model's rows: before they are freed and after the new ones
// exist. FRenewedModel links the two calls, so the second acts only for the model whose rows were
// taken out of the list.
void ClsInterface::OnModelRowsRenewed(TDeviceBase* model, bool before) {
    if (before) {
        // Rows about to be freed leave the list and the grid, which would paint them, first.
        bool ours = false;
        // The shown list belongs to this model if its first row is among the model's rows; an
        // empty list belongs to none.
        for (int i = 0; i < model->WorkRows.count && FPropList.count > 0 && !ours; ++i)
            ours = model->WorkRows[i] == FPropList[0];
        if (!ours || FRenewedModel)
            return;
        FRenewedModel = model;
        // Remembers whether the grid was showing this list, so the second call does not push the
        // rows over something else the grid displays.
        FRenewedShown = FGrid && FGridAlive && FGrid->ShownList() == &FPropList;
        FPropList.Clear();
        if (FRenewedShown)
            FGrid->SetItem(&FPropList, false);
        return;
    }
    if (FRenewedModel != model)
        return;
    FRenewedModel = nullptr;
    // The new rows take the place of the freed ones.
    for (TPropValue* r : model->WorkRows)
        FPropList.Add(r);
    if (FRenewedShown && FGridAlive)
        ShowGridRows();
}

void ClsInterface::RefreshGrid(bool clear) {
    if (clear)
        FPropList.Clear();
    ShowGridRows();
}

// The grid is given the address of the plug-in's list, not separate rows, which is what
// OnModelRowsRenewed compares with ShownList.
void ClsInterface::ShowGridRows() {
    if (FGrid)
        FGrid->SetItem(&FPropList, true);
}

void ClsInterface::SetProgressShown(bool shown) {
    if (FProgressBar)
        FProgressBar->setVisible(shown);
}

// Makes the bar match the chosen unit: visible while it reads or writes, hidden otherwise or when
// there is no unit.
void ClsInterface::ShowProgressFor(THubUnit* unit) {
    SetProgressShown(unit && (unit->Unit().FReading || unit->Unit().FWriting));
}

// Makes a tree node the current one and fills the property list. Returns 1 for a device, 2 for a
// unit and 0 for an unknown node. A unit without a model, or whose SetPropSelect fails, also gives
// 2, but the previous selection stays.
int ClsInterface::SelectNode(void* node) {
    if (TMbDevice* d = DeviceOfNode(node)) {
        FCurDevice = d;
        // The old handler is removed while the list is refilled and the new one set afterwards, so
        // a change raised in between cannot reach the previously chosen object.
        FOnPropertyChange = {};
        d->Device->GetPropList(FPropList);
        FOnPropertyChange = MakeClosure<TRowChangeHandler, &TDeviceXML::CheckPropChange>(d->Device.get());
        for (THubUnit* u : d->Units)
            u->Unit().FSelectedUnit = nullptr;
        if (FGrid) {
            FGrid->SetLock(false);
            FGrid->OnEditKeyPress2 = nullptr;
            // The hint looks up FCurDevice on each call instead of capturing the device, so it
            // follows later selections and does nothing once the device is gone.
            FGrid->OnEnterIndex = [this](TPropValue* row, int index) {
                if (FCurDevice && FHintLine) {
                    FHintLine->setStyleSheet("color: white;");
                    FHintLine->setText(QString::fromStdString(FCurDevice->Device->OnEnterIndex(row, index)));
                }
            };
        }
        return 1;
    }
    TMbDevice* device = nullptr;
    THubUnit* unit = UnitOfNode(node, &device);
    if (!unit)
        return 0;
    TDeviceBase* model = unit->Unit().FDeviceBase;
    if (!model || !model->SetPropSelect())
        return 2;
    FCurUnit = unit;
    FOnPropertyChange = MakeClosure<TRowChangeHandler, &THubUnit::OnPropertyChange>(unit);
    model->DeleteLastPropGroup();
    // The model actions are applied only when the unit is connected and its values have been read.
    if (unit->Unit().FConnectStatus == 1 && unit->Unit().FValuesRead == 1)
        unit->ApplyModelActions(-1);
    unit->Unit().SetDevicePropData();
    unit->HookRowEnter();
    FCurDevice = device;
    // Every unit of the device learns which one is selected; OnUnitRefreshGrid relies on this.
    for (THubUnit* u : device->Units)
        u->Unit().FSelectedUnit = &unit->Unit();
    if (FGrid)
        FGrid->SetLock(unit->Unit().FWriteBusy);
    FPropList.Clear();
    // Copied last, after the steps above that may alter the model's rows. The list takes pointers
    // only; the model keeps the rows.
    for (TPropValue* r : model->WorkRows)
        FPropList.Add(r);
    ShowProgressFor(unit);
    if (FStatusControl)
        FStatusControl->update();
    return 2;
}

std::string ClsInterface::GetLocalArea() {
    // The leading :: picks the free function; without it the method would call itself without end.
    return ::GetLocalArea();
}
