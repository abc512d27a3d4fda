// What the scripted serial-device tests and the benchmark run on: the real port plug-ins (QVportLink
// on a socat pty pair, QVwireLink on 127.0.0.1), the peer device program of the sample protocol, the
// plug-in's device list with its executor driven as the plug-in interface drives it, and the data
// maps read by qvmapdump in a second process.
#pragma once
#include <QApplication>
#include <chrono>
#include <functional>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "../QVpollDeck/MbmPeers.h"
#include "../common/TestPin.h"
#include "ClsScriptUnit.h"
#include "CslScriptCommExecute.h"
#include "PinzLoader.h"

// The application object of the process (the devices' menus and the grid are widgets).
QApplication& SerialPlayApp();
// Runs the main thread's events until the condition holds; false when ms pass first.
bool WaitFor(const std::function<bool()>& condition, int ms = 20000);

// A sample script of the program folder, or a script of the tests' data folder.
std::string SampleScript(const std::string& name);
std::string TestScript(const std::string& name);
// The sample protocol's checksum of a frame's body: the sum modulo 256, two upper-case hex digits.
std::string AsciiChecksum(const std::string& body);
// Sets a sample unit's reply time-out through its unit page (the edit row 7). The time-out is the
// device's: every unit of that device has it.
bool SetReplyTimeout(TScriptUnit& unit, int ms);
// A reply time-out that only bounds the wait for a reply that comes: a peer the loaded machine holds
// up does not meet it, where the sample's 500 ms can pass and its late reply is heard by the next
// request, whichever unit that is.
constexpr int ReplyBoundMs = 5000;

// A copy of the build's program folder (its plug-ins linked) that is the process's program folder
// while it lives: the scripts a test adds go there, never into the build's, which other test
// binaries copy meanwhile.
class TBinDirScope;
class TProgramCopy {
public:
    TProgramCopy();
    ~TProgramCopy();
    TProgramCopy(const TProgramCopy&) = delete;
    TProgramCopy& operator=(const TProgramCopy&) = delete;
    // A script given by its full path, copied into the copy's script folder; its plain name. A plain
    // name is a script there already and stays as it is.
    std::string AddScript(const std::string& file) const;

private:
    TTempFolder Folder{"qvsp-program"};
    std::unique_ptr<TBinDirScope> Scope;
};

// Makes a loaded QVwireLink object a client of 127.0.0.1 at the port, without reconnection.
void UseTcpPeer(TPinzQV* port, int tcpPort);

// One plug-in library, loaded for the life of the object.
class TPortLibrary {
public:
    explicit TPortLibrary(const std::string& path);
    ~TPortLibrary();
    TPortLibrary(const TPortLibrary&) = delete;
    TPortLibrary& operator=(const TPortLibrary&) = delete;
    TPinzQV* Create(TPinzQV* parent, TTreeNodeType type);
    void Delete(TPinzQV* object);
    bool Loaded() const { return Module != nullptr; }

private:
    void* Module = nullptr;
    TPinzEntries Entries;
};

// The read handlers a probe port has registered (it answers their count to pcmErrorCount).
inline int Handlers(TPinzQV* port) {
    TPinDevice command(pcmErrorCount);
    PinzSendCommand(port, command);
    return command.Value;
}

// One request or reply line of the peer's log.
struct TPeerLine {
    int64_t Us = 0;  // monotonic clock
    bool Rx = false; // a request (false: a reply or stream frame)
    std::string Text;
};

// A request line that starts with the given text.
inline bool Request(const TPeerLine& line, const std::string& text) {
    return line.Rx && line.Text.rfind(text, 0) == 0;
}
// A request line that holds the text.
inline bool IsRequest(const TPeerLine& line, const std::string& text) {
    return line.Rx && line.Text.find(text) != std::string::npos;
}

// The peer device program (faults as its arguments), on a serial device or listening on TCP.
class TAsciiPeer {
public:
    // device empty: TCP on 127.0.0.1, on tcpPort when it is not 0.
    explicit TAsciiPeer(const std::string& device, const std::vector<std::string>& faults = {},
                        int tcpPort = 0);
    bool Ready() const { return Process->Ready(); }
    int Port() const;
    void Stop() { Process->Stop(); }
    // Sends the peer a signal (SIGSTOP and SIGCONT freeze it and let it go on).
    bool Signal(int signal) { return Process->Signal(signal); }
    std::vector<TPeerLine> Lines() const;
    // Waits (events running) until count lines satisfy the test.
    bool WaitLines(const std::function<bool(const TPeerLine&)>& test, int count, int ms = 20000) const;
    int Count(const std::function<bool(const TPeerLine&)>& test) const;

private:
    TTempFolder Folder{"qvsp-peer"};
    std::string LogPath;
    std::unique_ptr<TPeerProcess> Process;
};

// The port, the plug-in's device list and its executor, driven as the plug-in interface will.
class TSerialPlayRig {
public:
    // The RS-232 port on a pty pair, the TCP/IP port on 127.0.0.1, or the tests' CAN probe port.
    enum TPortKind { pkSerial, pkTcp, pkCanProbe };
    explicit TSerialPlayRig(TPortKind kind = pkSerial, const std::vector<std::string>& faults = {});
    ~TSerialPlayRig();
    TSerialPlayRig(const TSerialPlayRig&) = delete;
    TSerialPlayRig& operator=(const TSerialPlayRig&) = delete;

    bool Ready() const { return Port && (Kind == pkCanProbe || (Peer && Peer->Ready())); }
    // A device of the script file (a plain name looked up in the program's script folder, or a full
    // path copied into the rig's copy of it first), run asking for everything.
    TScriptDevice* AddDevice(const std::string& file);
    // A unit of device d named name, its tags switched on (InUse) by index and given GUIDs.
    TScriptUnit* AddUnit(int d, const std::string& name, const std::vector<int>& tagsOn,
                         int intervalMs = 1000, int frameTimeMs = 40);
    bool Connect();
    // As the plug-in's DAQRun with type 0: streams, device starts, unit maps, the run.
    void Run();
    void Stop();
    // Reconnects the port after the peer's line came back.
    bool Reconnect();
    // Deletes the executor, then the devices; the port stays.
    void DropEngine();

    TScDevice& Entry(int d) { return *Devices[d]; }
    TScriptUnit& Unit(int d, int u) { return *Devices[d]->Units[u]; }
    TScriptCommExecute& Comm() { return *Executor; }
    TPinzQV* PortObject() { return Port; }
    TAsciiPeer& PeerDevice() { return *Peer; }
    TSocatPair* Pair() { return Socat.get(); }
    // Starts a new pty pair and peer on the same link names (after the old ones were stopped).
    void RestartLine(const std::vector<std::string>& faults = {});
    // The GUID texts of unit (d, u)'s tags at those indexes.
    std::vector<std::string> Guids(int d, int u, const std::vector<int>& tags);

private:
    TProgramCopy Program; // first: the devices read their script folder from it
    TPortKind Kind;
    std::unique_ptr<TTempFolder> LineFolder;
    std::unique_ptr<TSocatPair> Socat;
    std::unique_ptr<TAsciiPeer> Peer;
    std::unique_ptr<TPortLibrary> Library;
    TPinzQV* Port = nullptr;
    pugi::xml_document PortSettings;
    TTestPin Plugin; // the plug-in object the devices are handed: only its parent, the port, is read
    TTList<TScDevice*> Devices;
    std::unique_ptr<TScriptCommExecute> Executor;
};

// The records a second process (qvmapdump) reads from one tag's data map.
struct TMapRecord {
    double Value = 0;
    int Decimals = 0;
    unsigned State = 0;
    std::string Text;
};
class TMapReader {
public:
    explicit TMapReader(const std::vector<std::string>& guids);
    ~TMapReader();
    // Everything read from map i so far (each call reads what is new).
    const std::vector<TMapRecord>& Read(int i);
    // Waits until map i holds at least count records.
    bool WaitRecords(int i, std::size_t count, int ms = 20000);

private:
    struct TImpl;
    std::unique_ptr<TImpl> Impl;
};
