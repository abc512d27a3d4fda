/*
 * Puts a peer process, a port plug-in and the script executor together and drives them step by
 * step. The constructor picks peer and library by port kind and hands the port to the executor;
 * devices and units are added next, then Connect and Run bring them up in order. The executor
 * works on the rig's own device list, so changes to the list are made under the guard from
 * EditDevices. Teardown runs the other way: executor, devices, port object, then the library that
 * holds the port's code.
 */
#include "SerialPlayRig.h"

#include <QCoreApplication>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "../QVportLink/PortLinkPty.h"
#include "../common/BinDirScope.h"
#include "../common/EventWait.h"
#include "../common/ProgramFolderCopy.h"
#include "QVGuid.h"
#include "QVPaths.h"

// Everything here is static because QApplication keeps references to argc and argv for its whole
// life. The variables are set before the application is built, since Qt picks its platform then,
// and the last argument 0 lets values from the caller's environment win.
QApplication& SerialPlayApp() {
    static int argc = 1;
    static char name[] = "test_QVserialPlay";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QV_BIN_DIR", QV_BIN_DIR, 0); // the build's program folder, with its Device/Script samples
    // lives as long as the process; another test library's application serves as well
    static QApplication* app = QCoreApplication::instance()
                                   ? qobject_cast<QApplication*>(QCoreApplication::instance())
                                   : new QApplication(argc, argv);
    return *app;
}

bool WaitFor(const std::function<bool()>& condition, int ms) {
    SerialPlayApp();
    return WaitForEvents(condition, ms);
}

// For "zzz" the sum is 3 * 122 = 366, and 366 % 256 = 110 gives "6E".
std::string AsciiChecksum(const std::string& body) {
    unsigned sum = 0;
    // Taken as unsigned char, so bytes above 127 add to the sum instead of lowering it.
    for (const unsigned char c : body)
        sum += c;
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", sum % 256);
    return digits;
}

// The row is found at index 2 of the page but reported as row 7. The text must be in the row
// before the change is reported; the result tells whether the unit accepted it.
bool SetReplyTimeout(TScriptUnit& unit, int ms) {
    TPropValue* row = unit.Device()->PropPage()[2];
    row->SetValue(std::to_string(ms));
    return unit.OnPropertyChange(row, 7, pcTextCommitted) == crSuccess;
}

std::string SampleScript(const std::string& name) {
    return (std::filesystem::path(QV_BIN_DIR) / "Device/Script" / name).string();
}

std::string TestScript(const std::string& name) {
    return (std::filesystem::path(QV_SERIALPLAY_DATA) / name).string();
}

// ---- the program folder

TProgramCopy::TProgramCopy() {
    SerialPlayApp(); // the build's folder is the one put back afterwards
    MakeProgramFolderCopy(QV_BIN_DIR, Folder.path, true);
    // Scope is declared after Folder and so is destroyed first: the program folder is put back
    // before the copy is deleted.
    Scope = std::make_unique<TBinDirScope>(Folder.path.string());
}

// Defined here because the header only forward-declares TBinDirScope, and unique_ptr needs the
// complete type to delete it.
TProgramCopy::~TProgramCopy() = default;

std::string TProgramCopy::AddScript(const std::string& file) const {
    // A slash alone decides: "Foo.pas" is returned untouched, while "/data/Foo.pas" is copied and
    // returned as "Foo.pas". A second script with the same file name replaces the first.
    if (file.find('/') == std::string::npos)
        return file;
    const std::filesystem::path source(file);
    std::filesystem::copy_file(source, Folder.path / "Device/Script" / source.filename(),
                               std::filesystem::copy_options::overwrite_existing);
    return source.filename().string();
}

// ---- plug-in libraries

TPortLibrary::TPortLibrary(const std::string& path) {
    Module = PINZ_LoadDll(path.c_str(), Entries);
}

// Objects made by Create must be deleted before this, as their code lives in the library.
TPortLibrary::~TPortLibrary() {
    if (Module)
        PINZ_FreeDll(Module);
}

// Returns null when the library did not load, so callers check the object rather than the library.
TPinzQV* TPortLibrary::Create(TPinzQV* parent, TTreeNodeType type) {
    return Module ? Entries.Create(QCoreApplication::instance(), parent, type, false, nullptr) : nullptr;
}

void TPortLibrary::Delete(TPinzQV* object) {
    if (Module && object)
        Entries.Delete(object);
}

// ---- the peer

TAsciiPeer::TAsciiPeer(const std::string& device, const std::vector<std::string>& faults, int tcpPort) {
    LogPath = (Folder.path / "peer.log").string();
    std::vector<std::string> argv{QV_SERIALPLAY_PEER, "--log", LogPath};
    if (device.empty()) {
        argv.push_back("--tcp");
        // With port 0 no number is passed, and Port() reads the one in use from the ready line.
        if (tcpPort != 0)
            argv.insert(argv.end(), {"--port", std::to_string(tcpPort)});
    } else {
        argv.push_back("--serial");
        argv.push_back(device);
    }
    argv.insert(argv.end(), faults.begin(), faults.end());
    Process = std::make_unique<TPeerProcess>(argv, "ready");
}

// The number starts after the six characters of "ready ", so "ready 40123" gives 40123; a line
// with nothing after them gives -1.
int TAsciiPeer::Port() const {
    const std::string& line = Process->ReadyLine();
    return line.size() > 6 ? std::atoi(line.c_str() + 6) : -1;
}

// Reads the whole log again at each call, so the result covers everything since the peer started.
std::vector<TPeerLine> TAsciiPeer::Lines() const {
    std::vector<TPeerLine> lines;
    std::ifstream in(LogPath);
    std::string text;
    while (std::getline(in, text)) {
        std::istringstream fields(text);
        TPeerLine line;
        std::string kind;
        if (!(fields >> line.Us >> kind))
            continue; // a line the peer is still writing
        // Takes the rest of the line with its inner spaces: "1200 rx AB C" gives Us 1200, Rx true
        // and Text "AB C".
        std::getline(fields >> std::ws, line.Text);
        line.Rx = kind == "rx";
        lines.push_back(std::move(line));
    }
    return lines;
}

int TAsciiPeer::Count(const std::function<bool(const TPeerLine&)>& test) const {
    int count = 0;
    for (const TPeerLine& line : Lines())
        count += test(line) ? 1 : 0;
    return count;
}

// The count includes lines logged before the call; to wait for new ones, add the present Count to
// it.
bool TAsciiPeer::WaitLines(const std::function<bool(const TPeerLine&)>& test, int count, int ms) const {
    return WaitFor([&] { return Count(test) >= count; }, ms);
}

// Each value is put in its row before PropertyChange reports it. The indexes are positions in the
// port's property list.
void UseTcpPeer(TPinzQV* port, int tcpPort) {
    TPropList& rows = *port->PropList;
    rows[5]->ItemIndex = 1; // client
    port->PropertyChange(rows[5], 5, pcChoicePicked, nullptr);
    rows[7]->SetValue(std::to_string(tcpPort));
    port->PropertyChange(rows[7], 7, pcTextCommitted, nullptr);
    rows[11]->ItemIndex = 0; // no reconnection
    port->PropertyChange(rows[11], 11, pcChoicePicked, nullptr);
}

// ---- the rig

TSerialPlayRig::TSerialPlayRig(TPortKind kind, const std::vector<std::string>& faults) : Kind(kind) {
    SerialPlayApp();
    Executor = std::make_unique<TScriptCommExecute>();
    // The executor is given the address of the list, so devices added later reach it without
    // another call.
    Executor->SetDeviceList(&Devices);
    if (kind == pkSerial) {
        LineFolder = std::make_unique<TTempFolder>("qvsp-line");
        Socat = std::make_unique<TSocatPair>(LineFolder->path);
        Socat->Start();
        Peer = std::make_unique<TAsciiPeer>(Socat->A, faults);
        Library = std::make_unique<TPortLibrary>(QV_BIN_DIR "/Plugin/QVportLink.so");
        Port = Library->Create(nullptr, ntNoParent);
        if (!Port || !UsePtyLine(Port, Socat->B, PortSettings)) {
            // A port that cannot use the line is dropped, which makes Ready() false; Delete
            // accepts null when Create had failed.
            Library->Delete(Port);
            Port = nullptr;
        }
    } else if (kind == pkCanProbe) {
        Library = std::make_unique<TPortLibrary>(QV_SERIALPLAY_CAN_PORT);
        Port = Library->Create(nullptr, ntNoParent);
    } else {
        // The peer starts first because the port needs the number it listens on.
        Peer = std::make_unique<TAsciiPeer>(std::string(), faults);
        Library = std::make_unique<TPortLibrary>(QV_BIN_DIR "/Plugin/QVwireLink.so");
        Port = Library->Create(nullptr, ntDevice);
        if (Port)
            UseTcpPeer(Port, Peer->Port());
    }
    Plugin.Parent = Port;
    Executor->SetParent(Port);
}

TSerialPlayRig::~TSerialPlayRig() {
    // The engine goes first because its executor still uses the port.
    DropEngine();
    if (Port) {
        Port->Disconnect();
        WaitFor([] { return true; }, 0);
        Library->Delete(Port);
    }
    Peer.reset();
    Socat.reset();
}

TScriptDevice* TSerialPlayRig::AddDevice(const std::string& file) {
    auto device = std::make_unique<TScriptDevice>(Program.AddScript(file), false);
    device->SetComm(Executor.get());
    device->SetPinz(&Plugin);
    // The script runs after the executor and plug-in object are set, and before the device enters
    // the shared list.
    device->ScriptRun(true, true, true);
    // Taken before the move below, which leaves device empty.
    TScriptDevice* made = device.get();
    auto edit = Executor->EditDevices();
    Devices.Add(new TScDevice(std::move(device)));
    return made;
}

TScriptUnit* TSerialPlayRig::AddUnit(int d, const std::string& name, const std::vector<int>& tagsOn,
                                     int intervalMs, int frameTimeMs) {
    auto edit = Executor->EditDevices();
    TScDevice& entry = *Devices[d];
    auto* unit = new TScriptUnit(entry.Device.get());
    unit->SetName(name);
    unit->SetInterval(intervalMs);
    unit->SetFrameTime(frameTimeMs);
    entry.Device->SetFrametime(frameTimeMs); // the script learns them as from the unit page
    entry.Device->SetIOInterval(intervalMs);
    for (TIOList* tag : unit->Tags()) {
        tag->Guid = NewGuid(); // the host's tag list gives every tag its GUID
        tag->HasGuid = true;
    }
    // An index without a tag is skipped.
    for (const int i : tagsOn)
        if (TIOList* tag = unit->Tag(i))
            tag->InUse = 1;
    entry.Units.Add(unit);
    return unit;
}

bool TSerialPlayRig::Connect() {
    if (!Port)
        return false;
    // The executor is marked connected first, then the port is opened, and units follow only if
    // that worked.
    Executor->SetConnect(true);
    if (!Reconnect())
        return false;
    for (TScDevice* entry : Devices) {
        entry->Device->RefreshPortName(true);
        for (TScriptUnit* unit : entry->Units)
            unit->SetConnect(true);
    }
    return true;
}

void TSerialPlayRig::Run() {
    Executor->setReadContinueEvent();
    for (TScDevice* entry : Devices) {
        // A lone connected unit passes its read tags to the device start. With no units or
        // several, the device starts with 0 and an empty text; a lone unit that is not connected
        // leaves its device unstarted.
        if (entry->Units.count == 1 && entry->Units[0]->ConnectState() == 1)
            entry->Device->DAQStart(true, entry->Units[0]->ReadTagCount(), entry->Units[0]->ReadTagNames());
        else if (entry->Units.count != 1)
            entry->Device->DAQStart(true, 0, std::string());
        for (TScriptUnit* unit : entry->Units)
            unit->SetDAQRun(true, drFirst);
    }
    // The executor starts last, when devices and units are already set to run.
    Executor->SetDAQRun(true, drFirst);
}

// Does nothing on a second call, so a test may drop the engine itself before the destructor does.
void TSerialPlayRig::DropEngine() {
    if (!Executor)
        return;
    Stop();
    Executor.reset(); // ends its thread, a wait for a reply included, and lets go of the devices
    for (int d = Devices.count - 1; d >= 0; --d)
        delete Devices[d];
    Devices.Clear();
}

void TSerialPlayRig::Stop() {
    // Repeated stops return here, and so does a stop before any run.
    if (!Executor || Executor->RunState() == TScriptComm::rsStopped)
        return;
    for (TScDevice* entry : Devices) {
        entry->Device->DAQStart(false, 0, std::string());
        for (TScriptUnit* unit : entry->Units)
            unit->SetDAQRun(false, drFirst);
    }
    Executor->SetDAQRun(false, drFirst);
}

bool TSerialPlayRig::Reconnect() {
    if (!Port)
        return false;
    int result = Port->Connect(nullptr); // a TCP client connects in the background (2)
    // Result 2 means still connecting: it becomes 1 if Connected turns 1 within WaitFor's default
    // time, otherwise 0. The flag is read atomically because the connection is made in the
    // background.
    if (result == 2)
        result = WaitFor([&] { return std::atomic_ref<int32_t>(Port->Connected).load() == 1; }) ? 1 : 0;
    return result == 1;
}

// Only a pty rig gets a new peer; on the other kinds the old one just ends. The port is not
// touched, so Reconnect is a separate step.
void TSerialPlayRig::RestartLine(const std::vector<std::string>& faults) {
    Peer.reset();
    if (Socat) {
        Socat->Stop();
        Socat->Start();
        Peer = std::make_unique<TAsciiPeer>(Socat->A, faults);
    }
}

// Every index must name an existing tag, unlike in AddUnit. The texts keep the order of the
// indexes given.
std::vector<std::string> TSerialPlayRig::Guids(int d, int u, const std::vector<int>& tags) {
    std::vector<std::string> guids;
    for (const int i : tags)
        guids.push_back(GuidToText(Unit(d, u).Tag(i)->Guid));
    return guids;
}
