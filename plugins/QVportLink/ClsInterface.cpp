/*
 * Joins one serial port to the property rows, the project's XML and the connection state of a
 * node. The rows are the source of the settings: Settings reads them, Connect opens a port with
 * them, and received blocks leave through OnReceived while SendData and ReadData use the port
 * under Owner->Lock. Owner->Connected is 1 while open, 0 when closed and -1 after a failed open. A
 * lost port ends in RemovePort, which closes it, disconnects the nodes below and starts a timer;
 * TryRevive then reopens the port and connects those nodes again.
 */
#include "ClsInterface.h"

#include <QApplication>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <mutex>
#include <stdexcept>

#include "ClsComPort.h"
#include "ClsDeviceChanged.h"
#include "ClsQzTrace.h"
#include "ClsTrace.h"
#include "ClsValueList.h"
#include "FormMsg.h"
#include "PinzCodes.h"
#include "QVExport.h"
#include "QVMainThread.h"
#include "QVNumText.h"
#include "QVportLinkConst.h"

using namespace QVportLink;

namespace {
// A held port lock makes the removal path try again after this long.
constexpr int RemovalRetryMs = 10;

// One source for the whole process, made at its first use.
TFindCOM::TSource& PortSource() {
    static TFindCOM::TSource source = TFindCOM::SystemPorts;
    return source;
}

// The source is looked up at each call, so objects that exist already follow a source set later.
std::vector<TComPortInfo> ListPorts() {
    return PortSource() ? PortSource()() : std::vector<TComPortInfo>();
}

// An existing child is reused, so writing the same node again adds no duplicate elements.
void SetChild(pugi::xml_node node, const char* name, const std::string& text) {
    pugi::xml_node child = node.child(name);
    if (!child)
        child = node.append_child(name);
    child.text().set(text.c_str());
}

// The index is stored in any case, but the text changes only when the index lies in the list. An
// index of -1 therefore leaves the present text standing.
void SetChoice(TPropValue* row, int index) {
    row->ItemIndex = index;
    if (row->List && index >= 0 && index < static_cast<int>(row->List->size()))
        row->SetValue((*row->List)[static_cast<size_t>(index)]);
}

// A whole number in base 10, or -1 when the text is not one.
long long WholeNumber(const std::string& text) {
    // Twelve digits at most keep stoll from overflowing. Signs, blanks and decimal points give -1
    // too.
    if (text.empty() || text.size() > 12 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return -1;
    return std::stoll(text);
}

// The message box text is rich text, so a path or a system message must be escaped to appear as
// written.
std::string Html(const std::string& text) {
    return QString::fromStdString(text).toHtmlEscaped().toStdString();
}

// Defaults of the language texts the plug-in needs before any are loaded.
constexpr const char* DefaultConnectFailText = " : the port cannot be opened";
constexpr const char* DefaultButtonText = "OK";
constexpr const char* LogSource = "RS-232";

std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The entry of exactly this port; -1 when none. A port is never matched to another one.
int ExactEntry(const std::vector<std::string>& entries, const std::string& port) {
    // Links are not resolved here, unlike in TFindCOM::FindEntry: a by-id name stays what the user
    // chose and does not turn into the ttyUSB name of the same device.
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (!port.empty() && TFindCOM::EntryPort(entries[i]) == port)
            return int(i);
    return -1;
}

// Looks at the characters alone, not at their order. PropertyChange uses it to tell a text that
// cannot be a number (input error) from one whose value is to be judged (range error).
bool TypedNumberText(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || c == '.' || c == '-';
    });
}
} // namespace

// Lets a test list its own ports (pseudo-terminals) in place of the machine's.
QV_EXTERN_C void QVportLinkSetPortSource(std::vector<TComPortInfo> (*source)()) {
    // Null goes back to the machine's own ports.
    PortSource() = source ? TFindCOM::TSource(source) : TFindCOM::TSource(TFindCOM::SystemPorts);
}

ClsInterface::ClsInterface()
    : Finder([] { return ListPorts(); }), Context(std::make_unique<QObject>()),
      Self(std::make_shared<ClsInterface*>(this)) {
    // The first port list is taken here. An arrival refreshes with code 0; a removal or a changed
    // description uses code 1, which also makes RefreshPorts check whether the open port is gone.
    Notifier =
        std::make_unique<TQzDeviceChanged>(nullptr, TQzDeviceChanged::dcComPort, [] { return ListPorts(); });
    Notifier->OnDeviceArrived = [this](TQzDeviceChanged*, const std::string&) { RefreshPorts(0); };
    Notifier->OnDeviceRemovedCompleted = [this](TQzDeviceChanged*, const std::string&) { RefreshPorts(1); };
    Notifier->OnDeviceChanged = [this](TQzDeviceChanged*, const std::string&) { RefreshPorts(1); };
}

ClsInterface::~ClsInterface() {
    // Self goes first, so a lost report that is still queued for the main thread finds its weak
    // pointer expired. Then the port watch and the timers owned by Context end, and only then is
    // the port destroyed, while the members its handlers use still exist.
    Self.reset();
    Notifier.reset();
    Context.reset();
    ReleasePort().reset();
}

// Detaching comes first, so that no requester can take the turn of a port that is about to close.
// The caller becomes the owner and destroys the port after releasing Owner->Lock, because closing
// waits for the reader thread.
std::unique_ptr<TComPort> ClsInterface::ReleasePort() {
    Direct.Attach(nullptr);
    return std::move(Port);
}

// The order of the choices matters: Settings casts the chosen index straight to TComParity,
// TComStopBits, TComDtr and TComRts, and adds the index of the byte size to MinDataBits. For Hw
// and Sw, index 1 is the one that switches flow control on.
void ClsInterface::BuildPropPage() {
    AddGeneralRows(Name);
    auto choices = [this](TPropType kind, const char* name, TPropChoices list, int index) {
        TPropValue* row = AddProp(kind, name);
        row->Choices() = std::move(list);
        SetChoice(row, index);
        return row;
    };
    choices(ptCombobox, "Port List Detect", {"Auto Detect", "Fix Init List"}, 0);
    AddProp(ptComboEdit, "Port"); // the detected ports as suggestions; any device path may be typed
    // The last argument is the preset index: 3 is "9600" here, and below it gives "2" stop bits
    // and "8" data bits.
    TPropValue* baud = choices(ptComboEdit, "Baudrate",
                               {"1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"}, 3);
    baud->SetMin(std::to_string(MinBaudRate));
    baud->SetMax(std::to_string(MaxBaudRate));
    choices(ptCombobox, "Parity", {"none", "odd", "even", "mark", "space"}, 0);
    TPropValue* stop = choices(ptCombobox, "StopBits", {"1", "1.5", "2"}, 2);
    stop->SetMin("1");
    stop->SetMax("2");
    TPropValue* size = choices(ptComboEdit, "ByteSize", {"5", "6", "7", "8"}, 3);
    size->SetMin(std::to_string(MinDataBits));
    size->SetMax(std::to_string(MaxDataBits));
    choices(ptCombobox, "Hw", {"None", "RTS/CTS"}, 0);
    choices(ptCombobox, "Sw", {"None", "XON/XOFF"}, 0);
    choices(ptCombobox, "DTR", {"Disable", "Enable", "Handshake"}, 0);
    choices(ptCombobox, "RTS", {"Disable", "Enable", "Handshake", "Toggle"}, 0);
    TPropValue* byteTime = AddProp(ptEdit, "Byte Time", "0");
    byteTime->SetMin("0");
    byteTime->SetMax("0xffffffff");
    // Idle turns of a loop after each byte (0: a block is written in one call).
    byteTime->SetUnit("loops");
    FillPortChoice(std::string(), true);
}

std::string ClsInterface::ChosenPort() const {
    // Prop is not const, hence the cast; the row is only read.
    const TPropValue* row = const_cast<ClsInterface*>(this)->Prop(rowPort);
    if (!row)
        return {};
    // An index of 0 or more means that a list entry is shown: "/dev/ttyS0=ttyS0" gives
    // "/dev/ttyS0". With -1 the text was typed and counts as the path itself, without blanks
    // around it.
    return row->ItemIndex >= 0 ? TFindCOM::EntryPort(row->ShownText()) : Trimmed(row->Value);
}

// Puts the port in the row in the form ChosenPort can read back: as a list entry when it is
// listed, else as typed text with index -1. The row's list must be filled before the call, as
// FillPortChoice does.
void ClsInterface::ShowPort(const std::string& port) {
    TPropValue* row = Prop(rowPort);
    const int found = row->List ? ExactEntry(*row->List, port) : -1;
    if (found >= 0) {
        SetChoice(row, found);
    } else {
        row->ItemIndex = -1;
        row->SetValue(port);
    }
    // Marked: no device at the named path now (or nothing named and nothing to choose).
    SetPortMark(port.empty() ? !PortsAvailable : !TFindCOM::Present(port));
    PortName = port;
}

void ClsInterface::FillPortChoice(const std::string& keep, bool firstWhenNone) {
    TPropValue* row = Prop(rowPort);
    // A copy, because the finder's own list holds only until its next call.
    const std::vector<std::string> entries = Finder.SortedPorts();
    row->Choices() = entries;
    PortsAvailable = !entries.empty();
    // The port is typed when it is not listed: the rows stay open for it.
    for (int i = rowPort; i <= rowRts; ++i)
        Prop(i)->Enabled = true;
    // A named port stays exactly as named, present or not; only a node that names none takes the
    // first detected serial line. A pseudo-terminal is someone's terminal (or a test's pair): it is
    // never taken unasked; without a serial line the port stays unnamed until the user names one.
    std::string port = keep;
    if (port.empty() && firstWhenNone)
        for (const std::string& entry : entries)
            if (const std::string candidate = TFindCOM::EntryPort(entry); !TFindCOM::IsPseudoTerminal(candidate)) {
                port = candidate;
                break;
            }
    if (!port.empty() && ExactEntry(entries, port) < 0)
        QV_TRACE(4, "ClsInterface::FillPortChoice", "232 Port : %d, %s not listed",
                 static_cast<int>(entries.size()), port.c_str());
    ShowPort(port);
    // Takes back the general release above for this one row: the port cannot be changed while it
    // is connected.
    row->Enabled = !(Owner && Owner->Connected == 1);
}

void ClsInterface::ReadConfig(pugi::xml_node node, TPinReadType) {
    // A node without child elements is a new one: it receives the present rows as its settings. In
    // a node with content, a Port element that is there but empty leaves the port unnamed; only a
    // missing element lets the first detected line be taken.
    if (!node.find_child([](pugi::xml_node child) { return child.type() == pugi::node_element; })) {
        WriteConfig(node);
        return;
    }
    const std::string name = node.child_value("Name");
    if (!name.empty())
        Prop(rowName)->SetValue(name);
    TPropValue* baud = Prop(rowBaudrate);
    if (const std::string typed = node.child_value("Baudrate"); !typed.empty()) {
        // Without an accepted number the row keeps the baud rate it has.
        if (const auto value = ConfigRange.Number(GetName(), *baud, typed)) {
            // The rate is held as typed text even when the list contains it.
            baud->ItemIndex = -1;
            baud->SetValue(std::to_string(*value));
        }
    }
    const struct {
        const char* Element;
        int Row;
        int Fallback;
    } indexes[] = {{"PortList", rowPortList, 0}, {"Parity", rowParity, 0}, {"StopBits", rowStopBits, 0},
                   {"ByteSize", rowByteSize, 3}, {"Hw", rowHw, 0},         {"Sw", rowSw, 0},
                   {"DTR", rowDtr, 0},           {"RTS", rowRts, 0}};
    for (const auto& entry : indexes) {
        TPropValue* row = Prop(entry.Row);
        // The fallback goes in before ReadChoiceRow may replace it, and SetChoice then brings the
        // shown text in line with the index. For ByteSize the fallback 3 stands for "8".
        row->ItemIndex = entry.Fallback;
        ReadChoiceRow(node, entry.Element, entry.Row);
        SetChoice(row, row->ItemIndex);
    }
    // A port stored in the project is kept as stored; a node without one takes the first detected.
    FillPortChoice(Trimmed(node.child_value("Port")), !node.child("Port"));
}

void ClsInterface::WriteConfig(pugi::xml_node node) {
    // The port as named, also while its device is absent.
    SetChild(node, "Port", ChosenPort());
    SetChild(node, "Name", Prop(rowName)->Value);
    SetChild(node, "Baudrate", Prop(rowBaudrate)->ShownText());
    // These rows are stored by index, the baud rate above by its text. The order of the choice
    // lists is therefore part of the project format: a choice inserted in the middle would change
    // the meaning of stored projects.
    const std::pair<const char*, int> indexes[] = {
        {"PortList", rowPortList}, {"Parity", rowParity}, {"StopBits", rowStopBits},
        {"ByteSize", rowByteSize}, {"Hw", rowHw},         {"Sw", rowSw},
        {"DTR", rowDtr},           {"RTS", rowRts}};
    for (const auto& [element, row] : indexes)
        SetChild(node, element, std::to_string(Prop(row)->ItemIndex));
}

TComSettings ClsInterface::Settings() const {
    auto* self = const_cast<ClsInterface*>(this);
    TComSettings settings;
    settings.Port = ChosenPort();
    // ShownText serves both a picked and a typed rate. Text that is no whole number becomes -1 and
    // fails the range check like any other bad rate.
    const long long baud = WholeNumber(self->Prop(rowBaudrate)->ShownText());
    if (baud < MinBaudRate || baud > MaxBaudRate)
        throw EComPort("baud rate \"" + self->Prop(rowBaudrate)->ShownText() + "\" is not a number from " +
                       std::to_string(MinBaudRate) + " to " + std::to_string(MaxBaudRate));
    settings.BaudRate = static_cast<uint32_t>(baud);
    // A row without a choice has index -1, which max turns into the first choice.
    settings.Parity = static_cast<TComParity>(std::max(0, self->Prop(rowParity)->ItemIndex));
    const TPropValue* stop = self->Prop(rowStopBits);
    // A typed value is compared as text: "1" and "1.5" are recognized, and anything else counts as
    // two stop bits.
    if (stop->ItemIndex >= 0)
        settings.StopBits = static_cast<TComStopBits>(stop->ItemIndex);
    else
        settings.StopBits = std::string(stop->Value) == "1"     ? TComStopBits::One
                            : std::string(stop->Value) == "1.5" ? TComStopBits::OnePointFive
                                                                : TComStopBits::Two;
    const TPropValue* size = self->Prop(rowByteSize);
    // The picked index 3 gives MinDataBits + 3, and a typed "7" gives 7. Text that is no number
    // gives -1, which TComPort::Check refuses before the port is opened.
    settings.DataBits =
        size->ItemIndex >= 0 ? size->ItemIndex + MinDataBits : static_cast<int>(WholeNumber(size->Value));
    settings.RtsCts = self->Prop(rowHw)->ItemIndex == 1;
    settings.XonXoff = self->Prop(rowSw)->ItemIndex == 1;
    settings.Dtr = static_cast<TComDtr>(std::max(0, self->Prop(rowDtr)->ItemIndex));
    settings.Rts = static_cast<TComRts>(std::max(0, self->Prop(rowRts)->ItemIndex));
    return settings;
}

void ClsInterface::SetGreyed(bool greyed) {
    for (int i = rowConfig; i < rowCount; ++i)
        Prop(i)->Greyed = greyed;
}

void ClsInterface::Notify(TPropValue* item, int index, void* buff) {
    if (OnPropChangeResult)
        OnPropChangeResult(item, index, static_cast<TPropChangeType>(4), buff);
}

// Handles an edit of one row and answers with the result code for the grid. The switch goes by
// index alone; item only spares the lookup of the row and may be null.
TPropChangeResult ClsInterface::PropertyChange(TPropValue* item, int index, TPropChangeType type, void*) {
    TPropValue* row = item ? item : Prop(index);
    const bool pick = type == pcChoicePicked || type == pcDoubleClick;
    switch (index) {
    case rowName:
        Notify(row, index, Owner);
        return crSuccess;
    case rowAbout:
        return type == pcValueButton || type == pcDoubleClick ? crShowAbout : crSuccess;
    case rowPortList:
        if (pick && row->ItemIndex == 0)
            RefreshPorts(2);
        Notify(row, index, nullptr);
        return crSuccess;
    case rowPort:
        // Other events of this row are ignored, so a path is not matched against the list before
        // it is committed or picked.
        if (type != pcTextCommitted && !pick)
            return crSuccess;
        // A typed path that is listed takes its entry; any other stays as typed.
        ShowPort(ChosenPort());
        if (Owner && Owner->Connected == 1)
            Connect(nullptr);
        Notify(row, index, Owner);
        return crSuccessUpdate;
    case rowBaudrate:
    case rowStopBits:
    case rowByteSize:
        // Index -1 marks typed text, which is only checked here; Settings reads it at the next
        // Apply or Connect. A picked entry needs no check and falls through to be applied.
        if (row->ItemIndex == -1) {
            if (!TypedNumberText(row->Value))
                return crInputError;
            if (!IsTextInRange(row->Value, row->Min, row->Max))
                return crRangeError;
            return crSuccess;
        }
        [[fallthrough]];
    case rowParity:
    case rowDtr:
    case rowRts:
        if (pick) {
            // The lock keeps senders off the line while its settings change. If the port refuses
            // them, the edit is answered as an input error and no change is notified.
            std::lock_guard lock(Owner->Lock);
            if (Port && Owner->Connected == 1) {
                try {
                    Port->Apply(Settings());
                } catch (const EComPort& error) {
                    QV_TRACE(2, "ClsInterface::PropertyChange", "RS-232 : %s", error.what());
                    return crInputError;
                }
            }
            Notify(row, index, nullptr);
        }
        return crSuccess;
    case rowHw:
    case rowSw:
        // An open line keeps its flow control for now: Settings reads these rows at the next Apply
        // or Connect.
        if (pick)
            Notify(row, index, nullptr);
        return crSuccess;
    case rowByteTime: {
        const long long value = WholeNumber(row->Value);
        // "abc" is an input error. "-5" also gives -1 but consists of number characters, so it is
        // a range error, as is 4294967296, one above the limit.
        if (value < 0 && !TypedNumberText(row->Value))
            return crInputError;
        if (value < 0 || value > 0xffffffffLL)
            return crRangeError;
        ByteTime = static_cast<uint32_t>(value);
        return crSuccess;
    }
    default:
        return crSuccess;
    }
}

// Returns 1 with an open port, and 0 when the node is disabled, has no owner or names no port. An
// open that fails leaves through ConnectFailed as an exception, so callers must be ready to catch.
int ClsInterface::Connect(void*) {
    if (!Enabled || !Owner)
        return 0;
    if (Owner->Connected == 1) {
        QV_TRACE(4, "ClsInterface::Connect", "RS-232 : already connected, %s", PortName.c_str());
        return 1;
    }
    Owner->Connected = 0;
    std::unique_ptr<TComPort> old;
    {
        // The port is taken out under the lock, so a sender inside SendData finishes first.
        std::lock_guard lock(Owner->Lock);
        old = ReleasePort();
    }
    // The old port must be closed before the new open: the open is exclusive, and the same device
    // may be named again.
    old.reset();
    Removed = false;
    const std::string port = ChosenPort();
    if (port.empty()) {
        if (TqzTrace* log = MessageLog.load())
            log->Send(4, LogSource, "RS232 : no port is named: choose the serial line in the row Port of the Property panel");
        return 0;
    }
    // PortName is the path TryRevive waits for; PortEntry is the text with the device name for the
    // messages.
    PortName = port;
    PortEntry = Prop(rowPort)->ShownText();
    // The lost report names the opening it came from, so it never drops a port opened later.
    const unsigned opening = ++Opening;
    std::weak_ptr<ClsInterface*> self = Self;
    auto fresh =
        std::make_unique<TComPort>([this](const uint8_t* data, int length) { OnReceived(data, length); },
                                   [self, opening] {
                                       // The lost handler runs on the reader thread, but
                                       // RemovePort destroys the port, which waits for that very
                                       // thread to end. Posting to the main thread avoids this
                                       // wait for itself, and the weak pointer covers an object
                                       // destroyed in the meantime.
                                       PostToMainThread([self, opening] {
                                           if (const auto alive = self.lock())
                                               (*alive)->RemovePort(opening);
                                       });
                                   });
    TComSettings settings;
    try {
        settings = Settings();
        TComPort::Check(settings);
        fresh->Open(settings);
    } catch (const std::exception& error) {
        // The failed port is gone before a message box can hold up this call. ConnectFailed throws
        // on every path, so the lines below run only with an open port.
        fresh.reset();
        ConnectFailed(port, error.what());
    }
    QV_TRACE(4, "ClsInterface::Connect", "RS-232 : open %s, %d, %d, %d, %d, %X, %d", port.c_str(),
             static_cast<int>(settings.BaudRate), static_cast<int>(settings.Parity),
             static_cast<int>(settings.StopBits), settings.DataBits, fresh->Handle(), 1);
    {
        // Port, direct read and state change together under the lock, so a sender finds either all
        // of them or none. The reader has been running since Open, so OnReceived may be called
        // before this point and must not rely on Port.
        std::lock_guard lock(Owner->Lock);
        Port = std::move(fresh);
        Direct.Attach(Port.get());
        Owner->Connected = 1;
    }
    SetGreyed(true);
    return 1;
}

void ClsInterface::ConnectFailed(const std::string& port, const std::string& cause) {
    // Marks a failed open, as opposed to 0 for a closed port; TryRevive sets it back to 0 after
    // its own attempts.
    Owner->Connected = -1;
    QV_TRACE(2, "ClsInterface::Connect", "RS-232 connect fail");
    const std::string text = Text(29, DefaultConnectFailText);
    if (!QuietOpen && !TFindCOM::Present(port)) {
        // A port that is not there (yet) is an outage, not a setting to correct: no box stops an
        // unattended start; the message window says it, and the port is opened as soon as it is
        // there, as one that vanished while open.
        if (TqzTrace* log = MessageLog.load())
            log->Send(4, LogSource, "RS232 : " + port + text + " (" + cause + "); it is opened as soon as it is there");
        ReviveWanted = true;
        ReviveRun = false; // the host runs the nodes below once they are connected
        StartReviveTimer();
        throw std::runtime_error(port + text + " (" + cause + ")");
    }
    // The box needs the main thread and a widget application. QuietOpen holds it back during the
    // timer's repeated attempts, which would otherwise show one box after another.
    if (!QuietOpen && IsMainThread() && qobject_cast<QApplication*>(QCoreApplication::instance()))
        ShowMsgBox("<p>RS232 : <b><font size=\"4\"  color=\"#00B050\">" + Html(port) +
                       "</font></b></p><p>&nbsp;</p>" + text + "<p>" + Html(cause) + "</p>",
                   Text(45, DefaultButtonText));
    throw std::runtime_error(port + text + " (" + cause + ")");
}

void ClsInterface::OnReceived(const uint8_t* data, int length) {
    // Runs on the reader thread, or on a requester's that has taken the reader's turn. The block
    // is handed on before the lock is tried, so a busy port does not delay it.
    NotifyRead(0, data, length);
    // A sender that holds the port is inside an exchange and restarts the watch at its end.
    std::unique_lock lock(Owner->Lock, std::try_to_lock);
    if (lock.owns_lock())
        Stopwatch.Start();
}

void ClsInterface::SetPortMark(bool missing) {
    Prop(rowPort)->Marker = missing;
    PortMark = missing ? 1 : 0;
}

// Closes the port on request. Unlike RemovePort, it waits for the lock and thus for a sender in
// progress, and it ends the attempts to reopen.
void ClsInterface::Disconnect() {
    if (!Enabled || !Owner)
        return;
    StopRevive(); // disconnected on purpose: the port is not opened again by itself
    SetGreyed(false);
    std::unique_ptr<TComPort> old;
    const bool wasConnected = Owner->Connected == 1;
    if (wasConnected) {
        // Cleared before the lock is taken: a sender that gets the lock first is then turned away
        // by PortAllowed.
        Owner->Connected = 0;
        RepaintTree();
        if (Removed) {
            QV_TRACE(4, "ClsInterface::Disconnect", "RS-232 : Disconnected...사용되고 있는 포트가 없슴");
            return;
        }
        ReadEvents.Clear();
        QV_TRACE(4, "ClsInterface::Disconnect", "RS-232 : Disconnected...6");
    }
    {
        std::lock_guard lock(Owner->Lock);
        old = ReleasePort();
    }
    old.reset();
    if (wasConnected) {
        QV_TRACE(4, "ClsInterface::Disconnect", "RS-232 : Disconnected...7");
        QV_TRACE(4, "ClsInterface::Disconnect", "RS-232 : Disconnect");
    }
}

void ClsInterface::RemovePort(unsigned opening) {
    // An opening of 0 means whichever port is open. Any other number must be the current one: if
    // opening 1 is lost but the port has been connected again as opening 2, the late report for 1
    // ends here.
    if (!Owner || !Port || (opening != 0 && opening != Opening))
        return;
    std::unique_lock lock(Owner->Lock, std::try_to_lock);
    if (!lock.owns_lock()) {
        // A sender holds the port: try again later, the main thread does not wait. The timer is
        // Context's, so that none outlives this object (nor the library's code).
        auto* retry = new QTimer(Context.get());
        retry->setSingleShot(true);
        QObject::connect(retry, &QTimer::timeout, Context.get(), [this, retry, opening] {
            // The timer serves one attempt. The next call carries the same opening number, so it
            // ends by itself once another port has been opened.
            retry->deleteLater();
            RemovePort(opening);
        });
        retry->start(RemovalRetryMs);
        return;
    }
    std::unique_ptr<TComPort> gone = ReleasePort();
    const bool wasConnected = Owner->Connected == 1;
    Owner->Connected = 0;
    Removed = true;
    // Released before the port is destroyed, because closing waits for the reader and for a
    // requester's turn.
    lock.unlock();
    gone.reset();
    SetGreyed(false);
    RepaintTree();
    // Without a connection there are no nodes to stop and nothing to reopen.
    if (!wasConnected)
        return;
    const std::string entry = PortEntry;
    // Noted before the nodes below stop, which stops the run through this port.
    const bool ran = Running;
    for (int i = 0; i < Owner->Children.count; ++i)
        DisconnectBelow(Owner->Children[i]);
    QV_TRACE(2, "ClsInterface::RemovePort", "사용되고 있는 232포트 제거");
    if (TqzTrace* log = MessageLog.load())
        log->Send(4, LogSource, "ejected used comm port : " + entry +
                                    " (the port went away: unplugged, or its link removed; it is opened again "
                                    "as soon as it is back)");
    ReviveWanted = true;
    ReviveRun = ran;
    StartReviveTimer();
    // Code 1 does not lead back into this method, as Connected is 0 by now.
    RefreshPorts(1);
}

// One timer is made at first need and then reused. Starting it while it runs begins its interval
// anew.
void ClsInterface::StartReviveTimer() {
    if (!ReviveTimer) {
        ReviveTimer = new QTimer(Context.get());
        ReviveTimer->setInterval(ReviveIntervalMs);
        QObject::connect(ReviveTimer, &QTimer::timeout, Context.get(), [this] { TryRevive(); });
    }
    ReviveTimer->start();
}

void ClsInterface::StopRevive() {
    ReviveWanted = false;
    if (ReviveTimer)
        ReviveTimer->stop();
}

// Runs at each tick until the port is open again or no longer wanted. The early returns without
// StopRevive leave the timer running, so the next tick tries again.
void ClsInterface::TryRevive() {
    if (!ReviveWanted || !Owner || !Enabled)
        return StopRevive();
    if (Owner->Connected == 1) {
        // Connected again meanwhile, by the host or the nodes below.
        return StopRevive();
    }
    // A copy, because RefreshPorts below may write another name to PortName.
    const std::string port = PortName;
    if (!TFindCOM::Present(port))
        return; // not there yet
    // The list and the port's mark as at an arrival, which a list that names the port all along
    // does not report.
    RefreshPorts(0);
    if (ChosenPort() != port)
        return; // another port is named now
    // A failure of this open is only traced: ConnectFailed shows no box and does not set up the
    // revival a second time.
    QuietOpen = true;
    try {
        Connect(nullptr);
    } catch (const std::exception& error) {
        QV_TRACE(2, "ClsInterface::TryRevive", "RS-232 : %s not opened again yet, %s", port.c_str(),
                 error.what());
    }
    QuietOpen = false;
    if (Owner->Connected != 1) {
        Owner->Connected = 0; // still away, not a failed open of the user's
        return;
    }
    // Ends the timer but leaves ReviveRun, which is still needed below.
    StopRevive();
    QV_TRACE(2, "ClsInterface::TryRevive", "RS-232 : %s back, the nodes below connect again", port.c_str());
    if (TqzTrace* log = MessageLog.load())
        log->Send(2, LogSource, "comm port back, connected again : " + PortEntry);
    RepaintTree();
    // The pass-through nodes below connect the nodes between (and this port, open already).
    const bool run = ReviveRun;
    // Goes down through the other kinds of nodes and stops at each pass-through node, whose own
    // children are not visited. A node runs again only if its connect succeeded and the run was on
    // when the port went away. The lambda is a std::function so that it can call itself.
    std::function<void(TPinzQV*)> walk = [&](TPinzQV* node) {
        for (int i = 0; i < node->Children.count; ++i) {
            TPinzQV* child = node->Children[i];
            if (child->KindID != PassThroughKind) {
                walk(child);
                continue;
            }
            if (child->Connect(nullptr) == 1 && run)
                child->DAQRun(drFirst);
        }
    };
    walk(Owner);
}

// Running remembers whether a run goes through this port, for RemovePort to note. A first start
// and a resume set it, only a stop of type drFirst clears it, and other types leave it as it is.
bool ClsInterface::DAQRun(TDaqRunType type) {
    if (type == drFirst || type == drResume)
        Running = true;
    return true;
}

int ClsInterface::DAQStop(TDaqRunType type) {
    if (type == drFirst)
        Running = false;
    return 1;
}

void ClsInterface::DisconnectBelow(TPinzQV* node) {
    for (int i = 0; i < node->Children.count; ++i) {
        TPinzQV* child = node->Children[i];
        // The children come first, so each node is stopped and disconnected after everything below
        // it.
        DisconnectBelow(child);
        child->DAQStop(drFirst);
        child->Disconnect();
        QV_TRACE(2, "ClsInterface::DisconnectBelow", "Set Disconnected All : %d, %s", i, child->Description);
    }
}

// Code 0 is an arrival or a reopening attempt, 1 a removal or a changed description, 2 the user's
// choice of automatic detection. Only code 1 checks whether the open port is gone.
void ClsInterface::RefreshPorts(int code) {
    const std::vector<std::string> entries = Finder.SortedPorts();
    if (code == 1 && Owner && Owner->Connected == 1 && OpenPortGone())
        RemovePort(0);
    // With index 1 the list stays as first filled. An empty result still goes through, so that the
    // rows show that no port is left.
    if (Prop(rowPortList)->ItemIndex == 1 && !entries.empty())
        return;
    const TPropValue* row = Prop(rowPort);
    // The named port is kept even if it is not listed; a serial line is picked only when none is
    // named.
    FillPortChoice(ChosenPort(), true);
    QV_TRACE(4, "ClsInterface::RefreshPorts", "232포트 이벤트 : %d, %s, %d", code, row->Value,
             static_cast<int>(row->Enabled));
    if (Grid)
        Grid->update();
    if (OnRefresh)
        OnRefresh(nullptr);
    Notify(nullptr, -1, nullptr);
}

bool ClsInterface::OpenPortGone() const {
    // Two signs count: the reader reported the loss, or the path no longer leads to the device
    // that was opened, as after a quick replug under the same name.
    return Port && (Port->Lost() || !Port->SameDevice());
}

std::vector<std::string> ClsInterface::PortEntries() {
    return Finder.SortedPorts();
}

void ClsInterface::UpdatePortName() {
    PortName = ChosenPort();
}

// Only pcmInUse is handled. Its handler replaces the earlier one and is called by RefreshPorts
// after the list has been filled again.
void ClsInterface::PortCommand(TPinDevice& command) {
    if (command.Code == pcmInUse)
        OnRefresh = PinzCopy3<pcmInUse, TPinzBy::Port>(command);
}

// The result is 0 for every kind; answers go through param. Kind 0 clears the Value of the
// caller's TPinDevice. Kind 4 hands out the address of PortsAvailable, so the caller sees later
// changes but must not use it after this object is gone.
int ClsInterface::ReadParam(TPinzReadParam* param) {
    if (!param)
        return 0;
    if (param->Kind == 0 && param->Data)
        static_cast<TPinDevice*>(param->Data)->Value = 0;
    else if (param->Kind == 4)
        param->Data = &PortsAvailable;
    return 0;
}

bool ClsInterface::PortAllowed() const {
    // To be called with Owner->Lock held, since Port is moved out under that lock.
    return Owner && Owner->Connected == 1 && !Removed && Port;
}

int ClsInterface::SendData(const void* data, int length) {
    if (!Owner || !data || length < 0)
        return -1;
    // Held for the whole transmission: blocks of two senders cannot mix, and the port cannot be
    // released in the middle of a write.
    std::lock_guard lock(Owner->Lock);
    if (!PortAllowed())
        return -1;
    // Byte Time 0 sends the block in one call, any other value byte by byte with idle loops
    // between. The lock is held longer accordingly.
    const int sent = ByteTime == 0 ? Port->Write(data, length) : Port->WriteBytes(data, length, ByteTime);
    // Started after a failed write as well.
    Stopwatch.Start();
    return sent;
}

int ClsInterface::ReadData(void* buffer, int length) {
    if (!Owner || !buffer || length < 0)
        return -1;
    std::lock_guard lock(Owner->Lock);
    // Takes what is waiting and does not wait for more, so 0 means that nothing has arrived yet,
    // while -1 means no usable port or an error.
    return PortAllowed() ? Port->Read(buffer, length) : -1;
}

std::string ClsInterface::LanguageSectionName() const {
    // An owner of kind 12 gives "_12"; without an owner the class's own kind is used.
    return "_" + std::to_string(Owner ? Owner->KindID : KindId);
}

void ClsInterface::ApplyLanguageTexts() {
    // A shorter section changes only the texts it has.
    auto has = [this](std::size_t index) { return index < LanguageTexts.size(); };
    // These rows take the text at their own index, so the section's order follows the row numbers.
    for (int row = rowGeneral; row <= rowRts; ++row)
        if (has(std::size_t(row)))
            Prop(row)->SetName(LanguageTexts[std::size_t(row)]);
    auto choices = [&](int row, std::size_t first, std::size_t count) {
        TPropValue* item = Prop(row);
        TPropChoices& list = item->Choices();
        for (std::size_t i = 0; i < count && i < list.size(); ++i)
            if (has(first + i))
                list[i] = LanguageTexts[first + i];
        // The row holds a copy of the chosen text, which must be fetched again after the list
        // changed. Typed text, index -1, stays as it is.
        if (item->ItemIndex >= 0)
            SetChoice(item, item->ItemIndex);
    };
    // The numbers are the first text and the count: parity takes 17 to 21, DTR 22 to 24, RTS 25 to
    // 28. Hw and Sw share text 44 for their first choice and keep "RTS/CTS" and "XON/XOFF".
    // Translating these lists does not affect the line, as Settings goes by their index.
    choices(rowPortList, 15, 2);
    choices(rowParity, 17, 5);
    choices(rowDtr, 22, 3);
    choices(rowRts, 25, 4);
    choices(rowHw, 44, 1);
    choices(rowSw, 44, 1);
    // The byte time row has a text of its own after the connect-failure message's.
    if (has(ByteTimeText))
        Prop(rowByteTime)->SetName(LanguageTexts[ByteTimeText]);
    if (Grid)
        Grid->update();
}
