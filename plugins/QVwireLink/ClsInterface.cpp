/*
 * Runs one TCP node: the property page holds the settings, Connect copies them into the engine,
 * and the engine calls back with received data, state changes and actions for the pins below.
 * Received data is handed on in the thread that delivers it, while state changes and walks over
 * the child nodes are moved to the main thread. Address keeps the current address apart from its
 * row, which is a list for a server and a text field for a client. The engine's callbacks use this
 * object, so the destructor ends the engine first.
 */
#include "ClsInterface.h"

#include <QCoreApplication>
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
    // Commas become blanks, so "a, b" and "a b" split alike, and an empty text is valid and gives
    // no peers. After a false return, peers still holds the addresses ahead of the bad word, so
    // callers use it only on true.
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

// Each byte becomes two digits and a blank: 0x3F gives "3F ", from the high half 3 and the low
// half 15. Bytes after the first 256 are left out.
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
    : MainThreadWork(std::make_unique<QObject>()), Engine(std::make_unique<TClsTCP>()) {
    // Work queued on this object runs in the thread it belongs to. Moving it to the application's
    // thread makes that the main thread, whichever thread creates the node.
    if (QCoreApplication* app = QCoreApplication::instance())
        MainThreadWork->moveToThread(app->thread());
    Engine->SetStatusCallback([this](int state, const std::string& reason) { OnTcpStatus(state, reason); });
    Engine->SetPinsCallback([this](TTcpPins action) { OnTcpPins(action); });
}

ClsInterface::~ClsInterface() {
    Engine.reset(); // its threads end before anything they call goes
    ReadEvents.Clear();
    // Qt discards calls still queued for an object when that object is destroyed, so waiting work
    // that captured this is dropped here.
    MainThreadWork.reset();
}

// Rows are found by position, so the order of the calls has to match the row numbers used in the
// other methods. A new row needs its number in the same place.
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
    AddGeneralRows(Name);
    // The position of an entry is its value: ItemIndex goes unchanged to the engine and into the
    // project file. Reordering the entries would change what saved projects mean.
    choices(AddProp(ptCombobox, "Socket Type"), {"Server", "Client"}, stClient);
    AddProp(ptEdit, "Address", DefaultAddress);
    limits(AddProp(ptEdit, "Port", DefaultPort), PortMin, PortMax);
    limits(AddProp(ptEdit, "Connection Timeout", DefaultTimeout), TimeoutMin, TimeoutMax, IntervalUnit);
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
    // Group 0 ends with rowID, group 1 just before rowReconnection and group 2 with rowRetryCount;
    // the server rows after that get 3. A row added later falls into the group its position gives
    // it.
    for (int i = 0; i < PropList.count; ++i)
        PropList[i]->Category = i <= rowID ? 0 : i < rowReconnection ? 1 : i <= rowRetryCount ? 2 : 3;
    // Comes last because it shows, hides and enables rows that must exist by then.
    ShowSocketType(stClient);
    UpdatePortName();
}

void ClsInterface::Bind(TPinzQV* owner) {
    TPinzInterface::Bind(owner);
    // The engine is given the address of the owner's Connected field for its state word. A null
    // owner takes the address away again, so none is kept into a node this object has left.
    Engine->SetStateAddress(owner ? &owner->Connected : nullptr);
}

// ---- project settings

void ClsInterface::ReadConfig(pugi::xml_node node, TPinReadType) {
    // A node without child elements holds no settings yet: the current ones are written into it
    // and nothing is read.
    if (!node.find_child([](pugi::xml_node child) { return child.type() == pugi::node_element; })) {
        WriteConfig(node);
        return;
    }
    // The name first: the messages of refused values name the node.
    if (const std::string name = node.child_value(NameElement); !name.empty())
        Prop(rowName)->SetValue(name);
    TPropValue* socketType = Prop(rowSocketType);
    // Choice rows are preset before ReadChoiceRow, so they have a defined index if that call
    // leaves them alone. The preset here is server, although a new page starts as client.
    socketType->ItemIndex = stServer;
    ReadChoiceRow(node, SocketTypeElement, rowSocketType);
    ReadNumberRow(node, PortElement, rowPort);
    Engine->SetSocketType(socketType->ItemIndex);
    // Address has to be set before ShowSocketType, which for a server selects the list entry equal
    // to it. The port is already read, so UpdatePortName can join the two.
    Address = node.child_value(AddressElement);
    Prop(rowAddress)->SetValue(Address);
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
    // One bad word refuses the whole list, and the row then keeps its former text.
    if (ParsePeers(allowed, peers))
        Prop(rowAllowedPeers)->SetValue(allowed);
    else
        QV_TRACE(2, "ClsInterface::ReadConfig", "allowed peers \"%s\" refused", allowed.c_str());
    // Has to follow the reading of both choices, because they decide which interval rows can be
    // edited.
    EnableDependentRows();
}

// The address is taken from the Address field, the one ReadConfig fills, and not from its row. An
// exception is traced and goes no further, so the caller gets a normal return.
void ClsInterface::WriteConfig(pugi::xml_node node) {
    try {
        // An existing element is overwritten rather than added again, so repeated saves leave one
        // element per setting.
        auto set = [&](const char* element, const std::string& text) {
            pugi::xml_node child = node.child(element);
            if (!child)
                child = node.append_child(element);
            child.text().set(text.c_str());
        };
        set(SocketTypeElement, std::to_string(Prop(rowSocketType)->ItemIndex));
        set(NameElement, Prop(rowName)->Value);
        set(AddressElement, Address);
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
        // An edit of the port only renames the node here; the engine takes the number at the next
        // Connect.
        return NumberEdited(index, [this](int) { UpdatePortName(); });
    case rowTimeout:
        return NumberEdited(index, [this](int ms) { Engine->SetConnectTimeout(ms); });
    case rowClientType:
        if (Picked(type)) {
            Engine->SetClientType(row->ItemIndex);
            Report(index);
        }
        return crSuccess;
    case rowAutoReconnect:
    case rowAliveStatus:
        if (!Picked(type))
            return crSuccess;
        // Both choices are passed on, whichever of them was picked. The result differs from that
        // of the number rows because EnableDependentRows may have changed two further rows.
        Engine->SetAutoReconnect(Prop(rowAutoReconnect)->ItemIndex != 0);
        Engine->SetAliveMode(Prop(rowAliveStatus)->ItemIndex);
        EnableDependentRows();
        Report(index);
        return crSuccessUpdate;
    case rowReconnectInterval:
        return NumberEdited(index, [this](int ms) { Engine->SetReconnectInterval(ms); });
    case rowAliveInterval:
        return NumberEdited(index, [this](int ms) { Engine->SetAliveInterval(ms); });
    case rowRetryCount:
        return NumberEdited(index, [this](int count) { Engine->SetRetryCount(count); });
    case rowAllowedPeers:
        return type == pcTextCommitted ? AllowedPeersEdited() : crSuccess;
    default:
        return crSuccess;
    }
}

// ShowSocketType has to run before the address row is examined: for a server it fills the list and
// selects Address, so an index of 0 or more means that the current address is a local one.
TPropChangeResult ClsInterface::SocketTypePicked(int type) {
    Engine->SetSocketType(type);
    ShowSocketType(type);
    TPropValue* row = Prop(rowAddress);
    if (type != stServer) {
        Address = row->Value;
    } else if (row->ItemIndex >= 0) {
        UpdatePortName(); // the current address is one of the list
        return crSuccess;
    } else {
        // Entry 0 is AnyAddress, so an address that is not in the local list, such as a client's
        // remote one, is replaced by AnyAddress.
        row->ItemIndex = 0;
        Address = row->ShownText();
        row->SetValue(Address);
    }
    UpdatePortName();
    RepaintTree();
    Report(rowSocketType);
    return crSuccessUpdate;
}

TPropChangeResult ClsInterface::AddressChanged(int index, TPropChangeType type) {
    TPropValue* row = Prop(index);
    // A pick from the server's list is told apart from typed text here. AnyAddress is passed on
    // only as a flag; another entry also goes to the engine as its address.
    if (Picked(type) && row->Kind == ptCombobox && row->ItemIndex >= 0) {
        Address = row->ShownText();
        row->SetValue(Address);
        Engine->SetAnyAddress(Address == AnyAddress);
        if (Address != AnyAddress)
            Engine->SetAddress(Address);
    } else {
        // Address is read back from the engine, so the port name shows what the engine really
        // holds.
        Engine->SetAddress(row->Value);
        Address = Engine->Address();
    }
    UpdatePortName();
    RepaintTree();
    Report(index);
    return crSuccess;
}

// A typed number: digits, '.' and '-' only, within the row's limits; then applied and reported.
TPropChangeResult ClsInterface::NumberEdited(int index, const std::function<void(int)>& apply) {
    const TPropValue* row = Prop(index);
    // An index other than -1 marks a chosen list entry, which needs no check as text.
    if (row->ItemIndex != -1)
        return crSuccess;
    if (!IsNumericText(row->Value))
        return crInputError;
    // Text that is no number has already given crInputError, so crRangeError means a number
    // outside the limits. In both cases apply is not called and the engine keeps its former value.
    if (!IsTextInRange(row->Value, row->Min, row->Max))
        return crRangeError;
    apply(TextToIntDef(row->Value, 0));
    Report(index);
    return crSuccess;
}

// The text is parsed completely before the engine sees it, so one bad address leaves the engine's
// present list in place.
TPropChangeResult ClsInterface::AllowedPeersEdited() {
    std::vector<std::string> peers;
    if (!ParsePeers(Prop(rowAllowedPeers)->Value, peers))
        return crInputError;
    Engine->SetAllowedPeers(std::move(peers));
    Report(rowAllowedPeers);
    return crSuccess;
}

// Client: a typed address, the client rows shown. Server: the local addresses to listen on.
void ClsInterface::ShowSocketType(int type) {
    const bool client = type != stServer;
    TPropValue* row = Prop(rowAddress);
    row->Kind = client ? ptEdit : ptCombobox;
    // An index of -1 marks the row as typed text with no list entry chosen.
    if (client)
        row->ItemIndex = -1;
    else
        FillServerAddresses();
    for (int i : {rowTimeout, rowClientType, rowAutoReconnect, rowReconnectInterval, rowAliveStatus,
                  rowAliveInterval, rowRetryCount})
        Prop(i)->Visible = client;
    // The interval rows are left out because EnableDependentRows sets them from the reconnect and
    // alive choices.
    for (int i : {rowTimeout, rowClientType, rowAutoReconnect})
        Prop(i)->Enabled = client;
    Prop(rowServer)->Visible = !client;
    Prop(rowAllowedPeers)->Visible = !client;
}

void ClsInterface::FillServerAddresses() {
    std::vector<std::string> local = Engine->LocalAddresses();
    std::sort(local.begin(), local.end());
    TPropChoices& list = Prop(rowAddress)->Choices();
    list.clear();
    // AnyAddress is put in front unless sorting has already placed it there, so entry 0 is
    // AnyAddress in either case. SocketTypePicked relies on that.
    if (local.empty() || local.front() != AnyAddress)
        list.push_back(AnyAddress);
    list.insert(list.end(), local.begin(), local.end());
    SelectAddress();
}

void ClsInterface::SelectAddress() {
    TPropValue* row = Prop(rowAddress);
    const TPropChoices& list = row->Choices();
    const auto found = std::find(list.begin(), list.end(), Address);
    // An index of -1 tells SocketTypePicked and AddressText that the current address is not in the
    // list.
    row->ItemIndex = found == list.end() ? -1 : int(found - list.begin());
}

// Entry 0 of both choices switches the function off, so an interval can be edited only while it
// has an effect. Disconnect calls this again after unlocking the connection rows.
void ClsInterface::EnableDependentRows() {
    Prop(rowReconnectInterval)->Enabled = Prop(rowAutoReconnect)->ItemIndex != 0;
    Prop(rowAliveInterval)->Enabled = Prop(rowAliveStatus)->ItemIndex != 0;
}

// Only the rows that name the endpoint are locked. The timing rows are not, as PropertyChange
// hands their new values to the engine at once.
void ClsInterface::LockConnectionRows(bool locked) {
    for (int i : {rowAddress, rowSocketType, rowPort})
        Prop(i)->Enabled = !locked;
}

// A list row without a chosen entry yields the Address field, so a stored address that is not in
// the local list still reaches the engine on Connect.
std::string ClsInterface::AddressText() {
    const TPropValue* row = Prop(rowAddress);
    if (row->Kind != ptCombobox)
        return row->Value;
    return row->ItemIndex >= 0 ? row->ShownText() : Address;
}

// Has to run after a change of either part: address "host" and port "502" give "host_502".
void ClsInterface::UpdatePortName() {
    PortName = Address + "_" + Prop(rowPort)->Value;
}

void ClsInterface::Report(int index, void* buff) {
    // The result code crUpdate travels in the callback's change type parameter, hence the cast.
    // Without a registered handler the report is dropped.
    if (OnPropChangeResult)
        OnPropChangeResult(Prop(index), index, static_cast<TPropChangeType>(crUpdate), buff);
}

// ---- connect, disconnect, transmit

int ClsInterface::Connect(void*) {
    if (!Enabled)
        return 0;
    // A link already up is left alone: no row is locked and no setting is passed on again.
    if (Engine->State() == 1)
        return 1;
    LockConnectionRows(true);
    Engine->SetSocketType(Prop(rowSocketType)->ItemIndex);
    const std::string text = AddressText();
    Engine->SetAddress(text);
    Engine->SetAnyAddress(text == AnyAddress);
    const int port = TextToIntDef(Prop(rowPort)->Value, -1);
    // A port text that cannot be read becomes -1. If the engine refuses the port, the connect goes
    // on with the one it had.
    if (!Engine->SetPort(port))
        QV_TRACE(2, "ClsInterface::Connect", "port %s refused, %d kept", Prop(rowPort)->Value,
                 Engine->Port());
    const int timeoutMs = TextToIntDef(Prop(rowTimeout)->Value, 0);
    ApplySettingsToEngine(timeoutMs);
    // Both receive handlers are set before the engine connects, so data arriving as soon as the
    // link is up finds its handler.
    Engine->SetClientReceive([this](const std::uint8_t* data, int length) { OnTcpRead2(data, length); });
    Engine->SetServerReceive([this](const std::uint8_t* data, int length) { OnTcpIdRead(data, length); });
    const int state = Engine->Connect(timeoutMs);
    ReceiveBusy = false;
    // Disconnect unlocks the rows locked above. After another result they stay locked until
    // Disconnect is called.
    if (state == -1)
        Disconnect();
    // The shell stores the result into the connected field after this returns; the engine's threads
    // may have moved on by then, so the word is written again from the main thread's queue.
    PostToMainThread([this] { Engine->SyncStateWord(); });
    return state;
}

void ClsInterface::ApplySettingsToEngine(int timeoutMs) {
    // An empty or non-numeric text would arrive here as 0; the test leaves the engine's present
    // timeout in force instead.
    if (IsNumericText(Prop(rowTimeout)->Value) && *Prop(rowTimeout)->Value)
        Engine->SetConnectTimeout(timeoutMs);
    Engine->SetAutoReconnect(Prop(rowAutoReconnect)->ItemIndex != 0);
    Engine->SetReconnectInterval(TextToIntDef(Prop(rowReconnectInterval)->Value, DefaultIntervalMs));
    Engine->SetAliveMode(Prop(rowAliveStatus)->ItemIndex);
    Engine->SetAliveInterval(TextToIntDef(Prop(rowAliveInterval)->Value, DefaultIntervalMs));
    Engine->SetRetryCount(TextToIntDef(Prop(rowRetryCount)->Value, DefaultRetries));
    Engine->SetClientType(Prop(rowClientType)->ItemIndex);
    std::vector<std::string> peers;
    // A list that does not parse is not applied, and the engine keeps the peers it has.
    if (ParsePeers(Prop(rowAllowedPeers)->Value, peers))
        Engine->SetAllowedPeers(std::move(peers));
}

void ClsInterface::Disconnect() {
    if (!Enabled)
        return;
    // The rows are unlocked before the state is tested, so they become editable even when the
    // engine has nothing to close, as after a failed Connect.
    LockConnectionRows(false);
    EnableDependentRows();
    if (Engine->State() == 0)
        return;
    Engine->Close();
    ReadEvents.Clear();
    RepaintTree();
}

int ClsInterface::SendData(const void* data, int length) {
    return Engine->Write(data, length);
}

int ClsInterface::ReadData(void* buffer, int length) {
    return Engine->Read(buffer, length);
}

// The run type makes no difference: each type sets the same engine flag. A disabled node refuses
// the run and leaves the flag as it is.
bool ClsInterface::DAQRun(TDaqRunType) {
    if (!Enabled)
        return false;
    Engine->SetDAQRun(true);
    return true;
}

int ClsInterface::DAQStop(TDaqRunType) {
    if (Enabled)
        Engine->SetDAQRun(false);
    return 0;
}

// ---- host commands

TDirectRead& ClsInterface::DirectRead() {
    return Engine->DirectRead();
}

void ClsInterface::PortCommand(TPinDevice& command) {
    switch (command.Code) {
    case pcmRunningFlag:
        RunFlag = command.Param3;
        break;
    case pcmHostObjects:
        Engine->SetMessageLog(MessageLog);
        break;
    case pcmMessageLog:
        // The log is kept here for OnTcpStatus as well as given to the engine, so both write to
        // the same one.
        MessageLog = PinzParam3<pcmMessageLog>(command);
        Engine->SetMessageLog(MessageLog);
        break;
    case pcmProjectFile:
        Product = command.Param3;
        break;
    case pcmStatusClosure:
        StatusClosure = PinzCopy3<pcmStatusClosure, TPinzBy::Port>(command);
        break;
    case pcmSecretTrace:
        // Here the command carries an answer back: the caller receives the address of a member,
        // which is valid only as long as this object lives.
        command.Param3 = &SecretTrace;
        break;
    default:
        break;
    }
}

// Only kind 4 gets an answer, the address of a member that lives as long as this object. The
// return value is 0 either way, so it does not tell whether Data was set.
int ClsInterface::ReadParam(TPinzReadParam* param) {
    if (param && param->Kind == 4)
        param->Data = &PortKindWord;
    return 0;
}

void ClsInterface::ApplyLanguageTexts() {
    // An index past the end gives null, and the caption then stays as it is, so a language with
    // fewer texts still works.
    auto text = [this](std::size_t i) -> const std::string* {
        return i < LanguageTexts.size() ? &LanguageTexts[i] : nullptr;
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
    // Up to rowClientType the text number equals the row number; the texts after that are assigned
    // one by one.
    for (int row = rowGeneral; row <= rowClientType; ++row)
        name(row, std::size_t(row));
    // The texts have the client before the server, while the list shows Server first, so the
    // numbers run backwards here.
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
    // Entries 0, 1 and 2 take the texts 22, 23 and 24.
    for (std::size_t entry = 0; entry < 3; ++entry)
        choice(rowAliveStatus, entry, 22 + entry);
}

// ---- engine callbacks

void ClsInterface::OnTcpRead2(const std::uint8_t* data, int length) {
    // A handler's exception is traced and ends here, so the engine does not see it, unlike one
    // thrown in OnTcpIdRead.
    try {
        NotifyRead(0, data, length);
    } catch (const std::exception& error) {
        QV_TRACE(2, "ClsInterface::OnTcpRead2", "%s:%d, %d, %s", Engine->Address().c_str(), Engine->Port(),
                 length, error.what());
    } catch (...) {
        QV_TRACE(2, "ClsInterface::OnTcpRead2", "%s:%d, %d", Engine->Address().c_str(), Engine->Port(),
                 length);
    }
}

// Under the engine's lock; a handler's exception reaches the engine, which drops that client.
void ClsInterface::OnTcpIdRead(const std::uint8_t* data, int length) {
    // exchange sets the flag and returns its old value in one step, so only one caller gets past.
    // A block that arrives while another is being handled is not passed on.
    if (length < 1 || ReceiveBusy.exchange(true))
        return;
    // The destructor clears the flag on each way out, also when NotifyRead throws. Otherwise the
    // flag would stay set and later blocks would be turned away.
    struct TBusy {
        std::atomic<bool>& flag;
        ~TBusy() { flag = false; }
    } busy{ReceiveBusy};
    if (SecretTrace.Secret()) // a secret request's reply: its length only
        QV_TRACE(0, "ClsInterface::OnTcpIdRead", "%s:%d, TCP/IP Rx %d : (secret)", Engine->Address().c_str(),
                 Engine->Port(), length);
    else
        QV_TRACE(0, "ClsInterface::OnTcpIdRead", "%s:%d, TCP/IP Rx %d : %s", Engine->Address().c_str(),
                 Engine->Port(), length, HexText(data, length).c_str());
    NotifyRead(0, data, length);
}

void ClsInterface::OnTcpStatus(int state, const std::string& reason) {
    // The pointer is copied first, so the test and the call use the same log even if PortCommand
    // replaces the member in between.
    TqzTrace* log = MessageLog;
    // A state without a prefix is not logged. States 0 and -1 are sent with 4, the others with 2.
    if (const char* prefix = StatePrefix(state); prefix && log)
        log->Send(state == 0 || state == -1 ? 4 : 2, LogSource,
                  prefix + Engine->Address() + ", Port : " + std::to_string(Engine->Port()) + ", " + reason);
    // State and reason are captured by value, because queued work may run after this call has
    // returned and the caller's string is gone.
    OnMainThread([this, state, reason] { StatusOnMainThread(state, reason); });
}

void ClsInterface::StatusOnMainThread(int state, const std::string& reason) {
    // Comes first, so that the status closure and the repaint find the owner's connected field
    // brought up to date.
    Engine->SyncStateWord();
    if (StatusClosure)
        StatusClosure(state, reason.c_str());
    if (state == 0)
        SetDAQIFSPinDisconnect();
    RepaintTree();
}

void ClsInterface::OnTcpPins(TTcpPins action) {
    OnMainThread([this, action] {
        // Read when the work runs, not when the engine raised the action, so a run started or
        // stopped in between is taken into account.
        const bool running = Engine->Running();
        // A walk for a link made runs while that link is there: a link lost before the main
        // thread got to it is walked again when it is made again.
        if ((action == TTcpPins::Connect || action == TTcpPins::Resume) && Engine->State() != 1)
            return;
        switch (action) {
        case TTcpPins::Connect:
            // Each pin is connected before it is started, and started only if the engine is
            // running.
            ForEachPin([running](TPinzQV* pin, int, TPinzQV*) {
                pin->Connect(nullptr);
                if (running)
                    pin->DAQRun(drFirst);
            });
            break;
        case TTcpPins::Pause:
        case TTcpPins::Resume:
            // Without a run there is nothing to pause or resume, so the pins are left alone.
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

// On the main thread the work is finished when this returns; from another thread it is only
// queued, and the caller must not count on its effects yet.
void ClsInterface::OnMainThread(std::function<void()> work) {
    if (IsMainThread())
        work();
    else
        PostToMainThread(std::move(work));
}

void ClsInterface::PostToMainThread(std::function<void()> work) {
    // The call is queued even when made from the main thread. Connect needs that, since its work
    // has to run after the shell has stored the returned state.
    QMetaObject::invokeMethod(MainThreadWork.get(), std::move(work), Qt::QueuedConnection);
}

void ClsInterface::SetDAQIFSPinDisconnect() {
    ForEachPin([](TPinzQV* pin, int index, TPinzQV* parent) {
        QV_TRACE(0, "ClsInterface::SetDAQIFSPinDisconnect", "%d, %s", index, parent->GetName());
        pin->Disconnect();
    });
}

// Goes down the tree depth first and calls fn for each pass-through node, with its index in its
// direct parent. It does not look below such a node, but walks through nodes of other kinds.
// Without an owner nothing is called.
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
