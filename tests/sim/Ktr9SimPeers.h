// Peers of the KTR-9A/9B simulator's tests and of the unit definition's tests: the simulator
// process on loopback TCP or on the A end of a socat pair, its control socket, and a client of the
// tests' own that writes command texts and reads reply lines over TCP or a serial line, as any
// serial client would.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "SimPeers.h"

// Lines ended by CR on one connection.
class TLineClient {
public:
    static std::unique_ptr<TLineClient> Tcp(int port);
    static std::unique_ptr<TLineClient> Tty(const std::string& path);
    ~TLineClient();

    bool Ok() const { return FFd >= 0; }
    // The bytes as they stand (a text of two commands, or one without its CR).
    void Write(const std::string& bytes);
    // The next line without its CR; nothing when none is complete within the bound.
    std::optional<std::string> Line(int boundMs = SimWaitMs);
    // A command with its CR, then the next line.
    std::optional<std::string> Ask(const std::string& command, int boundMs = SimWaitMs);

private:
    int FFd = -1;
    std::string FPending;
};

class TKtr9Sim {
public:
    enum class TLine { Tcp, Tty };
    // model: "KTR-9A" or "KTR-9B"; manual: the manual clock. On a tty the simulator runs at
    // 115200 8N1 unless extra gives the line's options.
    TKtr9Sim(TLine line, const std::string& model, bool manual = true,
             const std::vector<std::string>& extra = {});
    // On one end of a pair the caller holds (the port plug-in's pair); device empty: TCP.
    TKtr9Sim(const std::string& device, const std::string& model, bool manual);
    ~TKtr9Sim();

    bool Ready() const { return FProcess && FProcess->Ready() && FControl && FControl->Connected(); }
    TSimProcess& Process() { return *FProcess; }
    TControlClient& Control() { return *FControl; }
    int TcpPort() const { return FProcess ? FProcess->TcpPort() : -1; }
    // A fresh client on the simulator's line (the B end of its own pair).
    std::unique_ptr<TLineClient> Client();
    const std::string& ControlPath() const { return FControlPath; }
    // The state's record of an axis.
    QJsonObject Axis(const char* letter);

private:
    void Start(std::vector<std::string> argv, bool manual);

    TTempFolder FFolder;
    std::string FControlPath;
    std::unique_ptr<TSocatPair> FSocat;
    std::unique_ptr<TSimProcess> FProcess;
    std::unique_ptr<TControlClient> FControl;
};

// Writes lines (each ended by a newline) to build/tests/kept/ktr9/<name> for a reader outside the
// test: wire conversations, logs and saved files.
void KeepKtr9File(const std::string& name, const std::vector<std::string>& lines);

// The name of a test parameterised by the line.
template <class TInfo> std::string Ktr9LineName(const TInfo& info) {
    return info.param == TKtr9Sim::TLine::Tcp ? "Tcp" : "Tty";
}
