// Peers of the simulator's tests, of the unit's motion tests and of the motion benchmark: a
// simulator process started by its ready line and stopped by its process id, its control socket,
// and a Modbus client of the tests' own that writes and reads raw frames over TCP or a serial line.
// Nothing here uses the project's Modbus master: the simulator is checked against independent code.
#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

#include <QJsonArray>
#include <QJsonObject>

#include "../QVportLink/PtyPeers.h"
#include "../common/TempFolder.h"

inline constexpr int SimWaitMs = 10000; // bound of every wait on a simulator

// A program run to its end: exit status (-1 when it did not end within the bound, or was killed)
// and what it wrote.
struct TSimRun {
    int Status = -1;
    std::string Out;
    std::string Err;
};
TSimRun RunToEnd(const std::vector<std::string>& argv, int boundMs = SimWaitMs);

// A simulator process: started, then waited for (bounded) until it prints its ready line.
class TSimProcess {
public:
    explicit TSimProcess(const std::vector<std::string>& argv);
    ~TSimProcess();
    TSimProcess(const TSimProcess&) = delete;
    TSimProcess& operator=(const TSimProcess&) = delete;

    bool Ready() const { return FReady; }
    const std::string& ReadyLine() const { return FReadyLine; }
    // The port of "ready tcp 127.0.0.1:<port>", -1 for another line.
    int TcpPort() const;
    pid_t Pid() const { return FPid; }
    // Sends the signal and waits (bounded) for the end: the exit status, -1 when it was killed
    // or did not end.
    int Stop(int signal = 15);
    // What it wrote on standard error so far (whole once it ended).
    std::string Err();

private:
    pid_t FPid = -1;
    int FOut = -1;
    int FErr = -1;
    bool FReady = false;
    std::string FReadyLine;
    std::string FErrText;
    std::thread FDrain;
};

// The simulator's control socket: one command a line, one answer a line ("log" excepted).
class TControlClient {
public:
    explicit TControlClient(const std::string& path);
    ~TControlClient();
    TControlClient(const TControlClient&) = delete;
    TControlClient& operator=(const TControlClient&) = delete;

    bool Connected() const { return FFd >= 0; }
    // The answer line without its line end; empty when none comes within the bound.
    std::string Command(const std::string& line);
    // The requests since the last "log": "<us> <unit> <PDU hex>" each.
    std::vector<std::string> Log();
    // The "state" object (empty when it is no JSON object).
    QJsonObject State();
    // The state's record of the unit.
    QJsonObject Unit(int unit);
    // Advances the manual clock; false unless the answer is "ok".
    bool Clock(int ms);

private:
    std::string Line(int boundMs);
    int FFd = -1;
    std::string FPending;
};

// A Modbus client of the tests' own on one connection: Modbus TCP (MBAP) or RTU (CRC) frames.
class TRawModbus {
public:
    using TBytes = std::vector<uint8_t>;
    // Connects to 127.0.0.1:port; Ok() tells whether it did.
    static std::unique_ptr<TRawModbus> Tcp(int port);
    // Opens a serial device (one end of a pty pair) raw.
    static std::unique_ptr<TRawModbus> Rtu(const std::string& path);
    ~TRawModbus();

    bool Ok() const { return FFd >= 0; }
    bool IsTcp() const { return FTcp; }
    // The bytes that carry the request (the next transaction number on TCP).
    TBytes Frame(uint8_t unit, const TBytes& pdu);
    // The bytes of a reply as this line frames it (the last request's transaction on TCP).
    TBytes ReplyFrame(uint8_t unit, const TBytes& pdu) const;
    void Write(const TBytes& bytes);
    void Send(uint8_t unit, const TBytes& pdu) { Write(Frame(unit, pdu)); }
    // Exactly count bytes, fewer when the bound passes first.
    TBytes Read(size_t count, int boundMs = SimWaitMs);
    // The reply to the last request: its PDU when a well-formed reply of the unit comes within
    // the bound (TCP: of the last transaction), else nothing.
    std::optional<TBytes> Reply(uint8_t unit, int boundMs = SimWaitMs);
    // Send, then the reply.
    std::optional<TBytes> Ask(uint8_t unit, const TBytes& pdu, int boundMs = SimWaitMs);

private:
    int FFd = -1;
    bool FTcp = false;
    uint16_t FTransaction = 0;
};

// The Modbus CRC-16, low byte first on the line (the tests' own).
uint16_t TestCrc16(const uint8_t* data, size_t length);
std::string TestHex(const std::vector<uint8_t>& bytes);
std::vector<uint8_t> TestBytes(const std::string& hex); // "0300020006" -> bytes

// Request PDUs.
TRawModbus::TBytes ReadPdu(uint8_t function, uint16_t address, uint16_t count);
TRawModbus::TBytes WriteRegistersPdu(uint16_t address, const std::vector<uint16_t>& values);
TRawModbus::TBytes WriteCoilPdu(uint16_t address, bool on);
// Registers of a read reply (function 3 or 4); empty for any other reply.
std::vector<uint16_t> ReplyRegisters(const TRawModbus::TBytes& pdu);

// The lines of the simulator's request log, once it holds count of them (bounded).
std::vector<std::string> Logged(TControlClient& control, size_t count);

// Registers of 32-bit values, high word first.
std::vector<uint16_t> Words32(std::initializer_list<int64_t> values);
// The reply PDU of a read (function 3 or 4) of the registers.
TRawModbus::TBytes Registers(uint8_t function, const std::vector<uint16_t>& values);
// A text in registers of two characters each (high byte first), zero-padded to count registers.
std::vector<uint16_t> TextRegisters(const std::string& text, size_t count = 10);
std::vector<uint16_t> Joined(std::vector<uint16_t> a, const std::vector<uint16_t>& b);
// The table a read function reads, as the simulators' READMEs name it: coil, holding, input.
const char* SimTableName(int function);

// The simulator programs.
inline const char* const SimDriveProgram = QV_SIM_DRIVE;
inline const char* const SimKtr7rProgram = QV_SIM_KTR7R;

// A simulator for one test (the drive simulator unless another program is given): its control
// socket in a folder of its own, TCP or the A end of a socat pair (B is the test's).
class TDriveSim {
public:
    enum class TLine { Tcp, Rtu };
    // extra: the simulator's own options (units, model, ...); manual: the manual clock.
    TDriveSim(TLine line, const std::vector<std::string>& extra, bool manual = true,
              const std::string& program = SimDriveProgram);
    ~TDriveSim();

    bool Ready() const { return FProcess && FProcess->Ready() && FControl && FControl->Connected(); }
    TSimProcess& Process() { return *FProcess; }
    TControlClient& Control() { return *FControl; }
    TLine Line() const { return FLine; }
    int TcpPort() const { return FProcess ? FProcess->TcpPort() : -1; }
    // The other end of the serial pair (the port plug-in's or the client's).
    const std::string& PeerDevice() const { return FSocat->B; }
    // A fresh client on the simulator's line.
    std::unique_ptr<TRawModbus> Client();
    const std::string& ControlPath() const { return FControlPath; }
    // The process killed (SIGKILL), as a crash or a pulled plug; with the line, also the socat pair
    // of a serial line (both terminals hang up).
    void Kill(bool line = false);
    // A new process on the same TCP port or terminal with these options of its own (the socat pair
    // made again when it was ended); Ready() tells whether it came up.
    void Restart(const std::vector<std::string>& extra);

private:
    void Start(const std::vector<std::string>& extra);
    TLine FLine;
    std::string FProgram;
    bool FManual = true;
    int FPort = 0; // the TCP port, kept for a restart
    TTempFolder FFolder;
    std::string FControlPath;
    std::unique_ptr<TSocatPair> FSocat;
    std::unique_ptr<TSimProcess> FProcess;
    std::unique_ptr<TControlClient> FControl;
};

// The name of a test parameterised by the line.
template <class TInfo> std::string SimLineName(const TInfo& info) {
    return info.param == TDriveSim::TLine::Tcp ? "Tcp" : "Rtu";
}
