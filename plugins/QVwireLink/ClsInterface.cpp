#include "ClsInterface.h"

#include <QCoreApplication>
#include <QWidget>
#include <algorithm>
#include <arpa/inet.h>
#include <sstream>

#include "ClsQzTrace.h"
#include "ClsTCP.h"
#include "ClsTcpSocket.h"
#include "PinzCodes.h"
#include "ClsTrace.h"
#include "QVMainThread.h"
#include "QVNumText.h"

using namespace WireLink;

namespace {
bool Picked(TPropChangeType type) {
    return type == pcChoicePicked || type == pcDoubleClick;
}

// The peers of the allow-list text (blank or comma separated); false when one is no IPv4 address.
bool ParsePeers(const std::string& text, std::vector<std::string>& peers) {
    std::string list = text;
    std::replace(list.begin(), list.end(), ',', ' ');
    std::istringstream words(list);
    in_addr ignored;
    for (std::string peer; words >> peer;) {
        if (::inet_pton(AF_INET, peer.c_str(), &ignored) != 1)
            return false;
        peers.push_back(peer);
    }
    return true;
}

std::string HexText(const std::uint8_t* data, int length) {
    static constexpr char Digits[] = "0123456789ABCDEF";
    constexpr int Shown = 256; // a trace line holds no more anyway
    std::string text;
    for (int i = 0; i < std::min(length, Shown); ++i) {
        text += Digits[data[i] >> 4];
        text += Digits[data[i] & 15];
        text += ' ';
    }
    return text;
}

} // namespace

ClsInterface::ClsInterface()
    : mainThreadWork(std::make_unique<QObject>()), engine(std::make_unique<TClsTCP>()) {
    if (QCoreApplication* app = QCoreApplication::instance())
        mainThreadWork->moveToThread(app->thread());
    engine->SetStatusCallback([this](int state, const std::string& reason) { OnTcpStatus(state, reason); });
    engine->SetPinsCallback([this](TTcpPins action) { OnTcpPins(action); });
}

ClsInterface::~ClsInterface() {
    engine.reset(); // its threads end before anything they call goes
    ReadEvents.Clear();
    mainThreadWork.reset();
}

void ClsInterface::BuildPropPage() {
    auto choices = [](TPropValue* row, std::initializer_list<const char*> texts, int index) {
        row->Choices().assign(texts.begin(), texts.end());
        row->ItemIndex = index;
        return row;
    };
    auto limits = [](TPropValue* row, const char* min, const char* max, const char* unit = "") {
        row->SetMin(min);
        row->SetMax(max);
        row->SetUnit(unit);
        return row;
    };
    AddProp(ptCategory, "General")->Expanded = true;
    AddProp(ptEdit, "Name", Name);
    AddProp(ptReadRunOut, "About", "...");
    TPropValue* id = AddProp(ptReadEdit, "ID");
    id->Enabled = false;
    id->Visible = false;
    AddProp(ptCategory, "Config")->Expanded = true;
    choices(AddProp(ptCombobox, "Socket Type"), {"Server", "Client"}, stClient);
    AddProp(ptEdit, "Address", DefaultAddress);
    limits(AddProp(ptEdit, "Port", DefaultPort), PortMin, PortMax);
    limits(AddProp(ptEdit, "Connection Timeout", DefaultTimeout), TimeoutMin, TimeoutMax);
    choices(AddProp(ptCombobox, "Client Type"), {"NonBlocking", "Blocking"}, 0);
    AddProp(ptCategory, "Reconnection")->Expanded = true;
    choices(AddProp(ptCombobox, "Auto ReConnect"), {"Not reconnect", "Auto ReConnect"}, DefaultAutoReconnect);
    limits(AddProp(ptEdit, "ReConnect Intervel", DefaultInterval), IntervalMin, IntervalMax, IntervalUnit);
    choices(AddProp(ptCombobox, "Alive Status"), {"No Use", "Only Timeout", "Timeout + Echo"},
            DefaultAliveStatus);
    limits(AddProp(ptEdit, "Check Alive Interval", DefaultInterval), AliveIntervalMin, IntervalMax,
           IntervalUnit);
    limits(AddProp(ptEdit, "Retry Count", DefaultRetryCount), RetryCountMin, RetryCountMax);
    AddProp(ptCategory, "Server")->Expanded = true;
    AddProp(ptEdit, "Allowed Peers");
    for (int i = 0; i < PropList.count; ++i)
        PropList[i]->Category = i <= rowID ? 0 : i < rowReconnection ? 1 : i <= rowRetryCount ? 2 : 3;
    ShowSocketType(stClient);
    UpdatePortName();
}

void ClsInterface::Bind(TPinzQV* owner) {
    TPinzInterface::Bind(owner);
    engine->SetStateAddress(owner ? &owner->Connected : nullptr);
}

// ---- project settings

void ClsInterface::ReadConfig(pugi::xml_node node, TPinReadType) {
    if (!node.find_child([](pugi::xml_node child) { return child.type() == pugi::node_element; })) {
        WriteConfig(node);
        return;
    }
    // The name first: the messages of refused values name the node.
    if (const std::string name = node.child_value(NameElement); !name.empty())
        Prop(rowName)->SetValue(name);
    TPropValue* socketType = Prop(rowSocketType);
    socketType->ItemIndex = stServer;
    ReadChoiceRow(node, SocketTypeElement, rowSocketType);
    ReadNumberRow(node, PortElement, rowPort);
    engine->SetSocketType(socketType->ItemIndex);
    address = node.child_value(AddressElement);
    Prop(rowAddress)->SetValue(address);
    ShowSocketType(socketType->ItemIndex);
    UpdatePortName();

    ReadNumberRow(node, TimeoutElement, rowTimeout);
    Prop(rowClientType)->ItemIndex = 0;
    ReadChoiceRow(node, ClientTypeElement, rowClientType);
    Prop(rowAutoReconnect)->ItemIndex = DefaultAutoReconnect;
    ReadChoiceRow(node, AutoReconnectElement, rowAutoReconnect);
    ReadNumberRow(node, ReconnectIntervalElement, rowReconnectInterval);
    Prop(rowAliveStatus)->ItemIndex = DefaultAliveStatus;
    ReadChoiceRow(node, AliveStatusElement, rowAliveStatus);
    ReadNumberRow(node, AliveIntervalElement, rowAliveInterval);
    ReadNumberRow(node, RetryCountElement, rowRetryCount);
    std::vector<std::string> peers;
    const std::string allowed = node.child_value(AllowedPeersElement);
    if (ParsePeers(allowed, peers))
        Prop(rowAllowedPeers)->SetValue(allowed);
    else
        QV_TRACE(2, "ClsInterface::ReadConfig", "allowed peers \"%s\" refused", allowed.c_str());
    EnableDependentRows();
}

void ClsInterface::WriteConfig(pugi::xml_node node) {
    try {
        auto set = [&](const char* element, const std::string& text) {
            pugi::xml_node child = node.child(element);
            if (!child)
                child = node.append_child(element);
            child.text().set(text.c_str());
        };
        set(SocketTypeElement, std::to_string(Prop(rowSocketType)->ItemIndex));
        set(NameElement, Prop(rowName)->Value);
        set(AddressElement, address);
        set(PortElement, Prop(rowPort)->Value);
        set(TimeoutElement, Prop(rowTimeout)->Value);
        set(ClientTypeElement, std::to_string(Prop(rowClientType)->ItemIndex));
        set(AutoReconnectElement, std::to_string(Prop(rowAutoReconnect)->ItemIndex));
        set(ReconnectIntervalElement, Prop(rowReconnectInterval)->Value);
        set(AliveStatusElement, std::to_string(Prop(rowAliveStatus)->ItemIndex));
        set(AliveIntervalElement, Prop(rowAliveInterval)->Value);
        set(RetryCountElement, Prop(rowRetryCount)->Value);
        set(AllowedPeersElement, Prop(rowAllowedPeers)->Value);
    } catch (const std::exception& error) {
        QV_TRACE(2, "ClsInterface::WriteConfig", "tcp/ip save error : %s", error.what());
    }
}

// ---- the property page

TPropChangeResult ClsInterface::PropertyChange(TPropValue*, int index, TPropChangeType type, void*) {
    TPropValue* row = Prop(index);
    switch (index) {
    case rowName: // the host's lists follow the port's new name
        RepaintTree();
        Report(index, Owner);
        return crSuccess;
    case rowAbout:
        return type == pcValueButton || type == pcDoubleClick ? crShowAbout : crSuccess;
    case rowSocketType:
        return Picked(type) ? SocketTypePicked(row->ItemIndex) : crSuccess;
    case rowAddress:
        return AddressChanged(index, type);
    case rowPort:
        return NumberEdited(index, [this](int) { UpdatePortName(); });
    case rowTimeout:
        return NumberEdited(index, [this](int ms) { engine->SetConnectTimeout(ms); });
    case rowClientType:
        if (Picked(type)) {
            engine->SetClientType(row->ItemIndex);
            Report(index);
        }
        return crSuccess;
    case rowAutoReconnect:
    case rowAliveStatus:
        if (!Picked(type))
            return crSuccess;
        engine->SetAutoReconnect(Prop(rowAutoReconnect)->ItemIndex != 0);
        engine->SetAliveMode(Prop(rowAliveStatus)->ItemIndex);
        EnableDependentRows();
        Report(index);
        return crSuccessUpdate;
    case rowReconnectInterval:
        return NumberEdited(index, [this](int ms) { engine->SetReconnectInterval(ms); });
    case rowAliveInterval:
        return NumberEdited(index, [this](int ms) { engine->SetAliveInterval(ms); });
    case rowRetryCount:
        return NumberEdited(index, [this](int count) { engine->SetRetryCount(count); });
    case rowAllowedPeers:
        return type == pcTextCommitted ? AllowedPeersEdited() : crSuccess;
    default:
        return crSuccess;
    }
}

TPropChangeResult ClsInterface::SocketTypePicked(int type) {
    engine->SetSocketType(type);
    ShowSocketType(type);
    TPropValue* row = Prop(rowAddress);
    if (type != stServer) {
        address = row->Value;
    } else if (row->ItemIndex >= 0) {
        UpdatePortName(); // the current address is one of the list
        return crSuccess;
    } else {
        row->ItemIndex = 0;
        address = row->ShownText();
        row->SetValue(address);
    }
    UpdatePortName();
    RepaintTree();
    Report(rowSocketType);
    return crSuccessUpdate;
}

TPropChangeResult ClsInterface::AddressChanged(int index, TPropChangeType type) {
    TPropValue* row = Prop(index);
    if (Picked(type) && row->Kind == ptCombobox && row->ItemIndex >= 0) {
        address = row->ShownText();
        row->SetValue(address);
        engine->SetAnyAddress(address == AnyAddress);
        if (address != AnyAddress)
            engine->SetAddress(address);
    } else {
        engine->SetAddress(row->Value);
        address = engine->Address();
    }
    UpdatePortName();
    RepaintTree();
    Report(index);
    return crSuccess;
}

// A typed number: digits, '.' and '-' only, within the row's limits; then applied and reported.
TPropChangeResult ClsInterface::NumberEdited(int index, const std::function<void(int)>& apply) {
    const TPropValue* row = Prop(index);
    if (row->ItemIndex != -1)
        return crSuccess;
    if (!IsNumericText(row->Value))
        return crInputError;
    if (!IsTextInRange(row->Value, row->Min, row->Max))
        return crRangeError;
    apply(TextToIntDef(row->Value, 0));
    Report(index);
    return crSuccess;
}

TPropChangeResult ClsInterface::AllowedPeersEdited() {
    std::vector<std::string> peers;
    if (!ParsePeers(Prop(rowAllowedPeers)->Value, peers))
        return crInputError;
    engine->SetAllowedPeers(std::move(peers));
    Report(rowAllowedPeers);
    return crSuccess;
}

// Client: a typed address, the client rows shown. Server: the local addresses to listen on.
void ClsInterface::ShowSocketType(int type) {
    const bool client = type != stServer;
    TPropValue* row = Prop(rowAddress);
    row->Kind = client ? ptEdit : ptCombobox;
    if (client)
        row->ItemIndex = -1;
    else
        FillServerAddresses();
    for (int i : {rowTimeout, rowClientType, rowAutoReconnect, rowReconnectInterval, rowAliveStatus,
                  rowAliveInterval, rowRetryCount})
        Prop(i)->Visible = client;
    for (int i : {rowTimeout, rowClientType, rowAutoReconnect})
        Prop(i)->Enabled = client;
    Prop(rowServer)->Visible = !client;
    Prop(rowAllowedPeers)->Visible = !client;
}

void ClsInterface::FillServerAddresses() {
    std::vector<std::string> local = engine->LocalAddresses();
    std::sort(local.begin(), local.end());
    TPropChoices& list = Prop(rowAddress)->Choices();
    list.clear();
    if (local.empty() || local.front() != AnyAddress)
        list.push_back(AnyAddress);
    list.insert(list.end(), local.begin(), local.end());
    SelectAddress();
}

void ClsInterface::SelectAddress() {
    TPropValue* row = Prop(rowAddress);
    const TPropChoices& list = row->Choices();
    const auto found = std::find(list.begin(), list.end(), address);
    row->ItemIndex = found == list.end() ? -1 : int(found - list.begin());
}

void ClsInterface::EnableDependentRows() {
    Prop(rowReconnectInterval)->Enabled = Prop(rowAutoReconnect)->ItemIndex != 0;
    Prop(rowAliveInterval)->Enabled = Prop(rowAliveStatus)->ItemIndex != 0;
}

void ClsInterface::LockConnectionRows(bool locked) {
    for (int i : {rowAddress, rowSocketType, rowPort})
        Prop(i)->Enabled = !locked;
}

std::string ClsInterface::AddressText() {
    const TPropValue* row = Prop(rowAddress);
    if (row->Kind != ptCombobox)
        return row->Value;
    return row->ItemIndex >= 0 ? row->ShownText() : address;
}

void ClsInterface::UpdatePortName() {
    portName = address + "_" + Prop(rowPort)->Value;
}

void ClsInterface::Report(int index, void* buff) {
    if (OnPropChangeResult)
        OnPropChangeResult(Prop(index), index, static_cast<TPropChangeType>(crUpdate), buff);
}

void ClsInterface::RepaintTree() {
    if (deviceTree)
        deviceTree->update();
}

// ---- connect, disconnect, transmit

int ClsInterface::Connect(void*) {
    if (!inUse)
        return 0;
    if (engine->State() == 1)
        return 1;
    LockConnectionRows(true);
    engine->SetSocketType(Prop(rowSocketType)->ItemIndex);
    const std::string text = AddressText();
    engine->SetAddress(text);
    engine->SetAnyAddress(text == AnyAddress);
    const int port = TextToIntDef(Prop(rowPort)->Value, -1);
    if (!engine->SetPort(port))
        QV_TRACE(2, "ClsInterface::Connect", "port %s refused, %d kept", Prop(rowPort)->Value,
                 engine->Port());
    const int timeoutMs = TextToIntDef(Prop(rowTimeout)->Value, 0);
    ApplySettingsToEngine(timeoutMs);
    engine->SetClientReceive([this](const std::uint8_t* data, int length) { OnTcpRead2(data, length); });
    engine->SetServerReceive([this](const std::uint8_t* data, int length) { OnTcpIdRead(data, length); });
    const int state = engine->Connect(timeoutMs);
    receiveBusy = false;
    if (state == -1)
        Disconnect();
    // The shell stores the result into the connected field after this returns; the engine's threads
    // may have moved on by then, so the word is written again from the main thread's queue.
    PostToMainThread([this] { engine->SyncStateWord(); });
    return state;
}

void ClsInterface::ApplySettingsToEngine(int timeoutMs) {
    if (IsNumericText(Prop(rowTimeout)->Value) && *Prop(rowTimeout)->Value)
        engine->SetConnectTimeout(timeoutMs);
    engine->SetAutoReconnect(Prop(rowAutoReconnect)->ItemIndex != 0);
    engine->SetReconnectInterval(TextToIntDef(Prop(rowReconnectInterval)->Value, DefaultIntervalMs));
    engine->SetAliveMode(Prop(rowAliveStatus)->ItemIndex);
    engine->SetAliveInterval(TextToIntDef(Prop(rowAliveInterval)->Value, DefaultIntervalMs));
    engine->SetRetryCount(TextToIntDef(Prop(rowRetryCount)->Value, DefaultRetries));
    engine->SetClientType(Prop(rowClientType)->ItemIndex);
    std::vector<std::string> peers;
    if (ParsePeers(Prop(rowAllowedPeers)->Value, peers))
        engine->SetAllowedPeers(std::move(peers));
}

void ClsInterface::Disconnect() {
    if (!inUse)
        return;
    LockConnectionRows(false);
    EnableDependentRows();
    if (engine->State() == 0)
        return;
    engine->Close();
    ReadEvents.Clear();
    RepaintTree();
}

int ClsInterface::SendData(const void* data, int length) {
    return engine->Write(data, length);
}

int ClsInterface::ReadData(void* buffer, int length) {
    return engine->Read(buffer, length);
}

bool ClsInterface::DAQRun(TDaqRunType) {
    if (!inUse)
        return false;
    engine->SetDAQRun(true);
    return true;
}

int ClsInterface::DAQStop(TDaqRunType) {
    if (inUse)
        engine->SetDAQRun(false);
    return 0;
}

// ---- host commands

void ClsInterface::Command(TPinDevice& command) {
    switch (command.Code) {
    case pcmPropertyGrid:
        propertyGrid = command.Param1;
        break;
    case pcmFirstXmlNode:
    case pcmSecondXmlNode:
        languageNode = pugi::xml_node(PinzParam3<pcmFirstXmlNode>(command));
        ApplyLanguage(languageNode);
        break;
    case pcmAddress:
        UpdatePortName();
        command.Param3 = &portName;
        break;
    case pcmStatus:
        if (QWidget* tree = PinzParam3<pcmStatus, TPinzBy::Port>(command))
            deviceTree = tree;
        command.Param3 = Owner ? &Owner->Connected : nullptr;
        break;
    case pcmTransmitStopwatch:
        command.Param3 = &portStopwatch;
        break;
    case pcmRunningFlag:
        runFlag = command.Param3;
        break;
    case pcmHostObjects: // the block starts with the message-log sender
        if (const _TPinLibCommon* common = PinzParam3<pcmHostObjects>(command))
            messageLog = common->MessageLog;
        engine->SetMessageLog(messageLog);
        break;
    case pcmMessageLog:
        messageLog = PinzParam3<pcmMessageLog>(command);
        engine->SetMessageLog(messageLog);
        break;
    case pcmProjectFile:
        treeNode = command.Param1;
        product = command.Param3;
        break;
    case pcmUsePin:
        inUse = TextToIntDef(command.Text, 1) != 0;
        break;
    case pcmStatusClosure:
        statusClosure = PinzCopy3<pcmStatusClosure, TPinzBy::Port>(command);
        break;
    case pcmDirectRead:
        command.Param3 = &engine->DirectRead();
        break;
    case pcmSecretTrace:
        command.Param3 = &secretTrace;
        break;
    default:
        break;
    }
}

int ClsInterface::ReadParam(TPinzReadParam* param) {
    if (param && param->Kind == 4)
        param->Data = &portKind;
    return 0;
}

void ClsInterface::ApplyLanguage(pugi::xml_node node) {
    languageTexts.clear();
    for (pugi::xml_node text : node.child(LanguageSection).children())
        if (text.type() == pugi::node_element)
            languageTexts.emplace_back(text.child_value());
    auto text = [this](std::size_t i) -> const std::string* {
        return i < languageTexts.size() ? &languageTexts[i] : nullptr;
    };
    auto name = [&](int row, std::size_t i) {
        if (const std::string* t = text(i))
            Prop(row)->SetName(*t);
    };
    auto choice = [&](int row, std::size_t entry, std::size_t i) {
        TPropChoices& list = Prop(row)->Choices();
        if (const std::string* t = text(i); t && entry < list.size())
            list[entry] = *t;
    };
    for (int row = rowGeneral; row <= rowClientType; ++row)
        name(row, std::size_t(row));
    choice(rowSocketType, stServer, 11);
    choice(rowSocketType, stClient, 10);
    choice(rowClientType, 0, 12);
    choice(rowClientType, 1, 13);
    name(rowAutoReconnect, 14);
    choice(rowAutoReconnect, 0, 15);
    choice(rowAutoReconnect, 1, 16);
    name(rowReconnectInterval, 17);
    name(rowRetryCount, 18);
    // The reconnection group's heading and the alive check take texts of their own too.
    name(rowReconnection, 19);
    name(rowAliveStatus, 20);
    name(rowAliveInterval, 21);
    for (std::size_t entry = 0; entry < 3; ++entry)
        choice(rowAliveStatus, entry, 22 + entry);
}

// ---- engine callbacks

void ClsInterface::OnTcpRead2(const std::uint8_t* data, int length) {
    try {
        NotifyRead(0, data, length);
    } catch (const std::exception& error) {
        QV_TRACE(2, "ClsInterface::OnTcpRead2", "%s:%d, %d, %s", engine->Address().c_str(), engine->Port(),
                 length, error.what());
    } catch (...) {
        QV_TRACE(2, "ClsInterface::OnTcpRead2", "%s:%d, %d", engine->Address().c_str(), engine->Port(),
                 length);
    }
}

// Under the engine's lock; a handler's exception reaches the engine, which drops that client.
void ClsInterface::OnTcpIdRead(const std::uint8_t* data, int length) {
    if (length < 1 || receiveBusy.exchange(true))
        return;
    struct TBusy {
        std::atomic<bool>& flag;
        ~TBusy() { flag = false; }
    } busy{receiveBusy};
    if (secretTrace.Secret()) // a secret request's reply: its length only
        QV_TRACE(0, "ClsInterface::OnTcpIdRead", "%s:%d, TCP/IP Rx %d : (secret)", engine->Address().c_str(),
                 engine->Port(), length);
    else
        QV_TRACE(0, "ClsInterface::OnTcpIdRead", "%s:%d, TCP/IP Rx %d : %s", engine->Address().c_str(),
                 engine->Port(), length, HexText(data, length).c_str());
    NotifyRead(0, data, length);
}

void ClsInterface::OnTcpStatus(int state, const std::string& reason) {
    TqzTrace* log = messageLog;
    if (const char* prefix = StatePrefix(state); prefix && log)
        log->Send(state == 0 || state == -1 ? 4 : 2, LogSource,
                  prefix + engine->Address() + ", Port : " + std::to_string(engine->Port()) + ", " + reason);
    OnMainThread([this, state, reason] { StatusOnMainThread(state, reason); });
}

void ClsInterface::StatusOnMainThread(int state, const std::string& reason) {
    engine->SyncStateWord();
    if (statusClosure)
        statusClosure(state, reason.c_str());
    if (state == 0)
        SetDAQIFSPinDisconnect();
    RepaintTree();
}

void ClsInterface::OnTcpPins(TTcpPins action) {
    OnMainThread([this, action] {
        const bool running = engine->Running();
        // A walk for a link made runs while that link is there: a link lost before the main
        // thread got to it is walked again when it is made again.
        if ((action == TTcpPins::Connect || action == TTcpPins::Resume) && engine->State() != 1)
            return;
        switch (action) {
        case TTcpPins::Connect:
            ForEachPin([running](TPinzQV* pin, int, TPinzQV*) {
                pin->Connect(nullptr);
                if (running)
                    pin->DAQRun(drFirst);
            });
            break;
        case TTcpPins::Pause:
        case TTcpPins::Resume:
            if (running)
                ForEachPin([action](TPinzQV* pin, int, TPinzQV*) {
                    pin->DAQRun(action == TTcpPins::Pause ? drPause : drResume);
                });
            break;
        case TTcpPins::Disconnect:
            SetDAQIFSPinDisconnect();
            break;
        }
    });
}

void ClsInterface::OnMainThread(std::function<void()> work) {
    if (IsMainThread())
        work();
    else
        PostToMainThread(std::move(work));
}

void ClsInterface::PostToMainThread(std::function<void()> work) {
    QMetaObject::invokeMethod(mainThreadWork.get(), std::move(work), Qt::QueuedConnection);
}

void ClsInterface::SetDAQIFSPinDisconnect() {
    ForEachPin([](TPinzQV* pin, int index, TPinzQV* parent) {
        QV_TRACE(0, "ClsInterface::SetDAQIFSPinDisconnect", "%d, %s", index, parent->GetName());
        pin->Disconnect();
    });
}

void ClsInterface::ForEachPin(const std::function<void(TPinzQV* pin, int index, TPinzQV* parent)>& fn) {
    std::function<void(TPinzQV*)> walk = [&](TPinzQV* node) {
        for (int i = 0; i < node->Children.count; ++i) {
            TPinzQV* child = node->Children[i];
            if (child->KindID == PassThroughKind)
                fn(child, i, node);
            else
                walk(child);
        }
    };
    if (Owner)
        walk(Owner);
}
