// The whole landed road to a simulated motion device, for the unit's motion tests and the motion
// benchmark: qvsim-drive (or another simulator), the port plug-in (TCP/IP on 127.0.0.1, or RS-232
// on the other end of the simulator's socat pair), the Modbus master, the device plug-in with units
// of a device model (one line, one device), and the unit poller the units load. The simulator's
// request log tells what reached the devices.
#pragma once
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QVariant>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <pugixml.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "../QVportLink/PortLinkPty.h"
#include "../common/MessageLogProbe.h"
#include "ClsDeviceUnit.h"
#include "ClsHubUnit.h"
#include "ClsMBParamList.h"
#include "HubHost.h"
#include "HubWait.h"
#include "NodeHubConst.h"
#include "QVIOList.h"
#include "SimPeers.h"

// One request of the simulator's log: arrival (monotonic microseconds), unit, PDU in hexadecimal.
struct TDriveLogged {
    int64_t Us = 0;
    int Unit = 0;
    std::string Pdu;
};

inline std::vector<TDriveLogged> ParsedDriveLog(const std::vector<std::string>& lines) {
    std::vector<TDriveLogged> out;
    for (const std::string& line : lines) {
        std::istringstream words(line);
        TDriveLogged l;
        words >> l.Us >> l.Unit >> l.Pdu;
        out.push_back(l);
    }
    return out;
}

// The monotonic clock of the simulator's log, in microseconds.
inline int64_t MonotonicUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Registers 2-7: start and maximum speed (32 bits), acceleration and deceleration time (16 bits),
// big-endian; and the PDU of its write as the drive receives it.
inline std::vector<uint8_t> SpeedBlock(uint32_t start, uint32_t max, uint16_t accel, uint16_t decel) {
    std::vector<uint8_t> b;
    for (uint32_t v : {start, max})
        for (int shift = 24; shift >= 0; shift -= 8)
            b.push_back(uint8_t(v >> shift));
    for (uint16_t v : {accel, decel}) {
        b.push_back(uint8_t(v >> 8));
        b.push_back(uint8_t(v));
    }
    return b;
}
inline std::string SpeedPdu(const std::vector<uint8_t>& block) {
    return "1000020006" + TestHex({uint8_t(block.size())}) + TestHex(block);
}

// The bound of a wait for what the peers and the host do in real time: a loaded machine (two shared
// cores, the tests beside it) always meets it; only a fault waits so long.
constexpr int LoadBoundMs = 30000;

// Runs the main thread's events until done holds, sleeping in the event loop between its looks
// (1 ms) rather than spinning; false when it does not hold within ms.
inline bool WaitIdle(const std::function<bool()>& done, int ms = 15000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

class TDriveRoad {
public:
    using TLine = TDriveSim::TLine;

    // Starts the simulator (the drive simulator unless another program is given) with options and
    // connects units of the model at the addresses, all on one device; Error() tells what did not
    // come up.
    TDriveRoad(TLine line, const std::vector<std::string>& options, const std::string& model = "Nuv.dev",
               const std::string& program = SimDriveProgram, const std::vector<int>& addresses = {1}) {
        FError = Open(line, options, model, program, addresses);
    }
    ~TDriveRoad() {
        if (Host.Hub) {
            Host.Hub->DAQStop(drFirst);
            Host.Hub->Disconnect();
        }
    }

    const std::string& Error() const { return FError; }

    // The I/O items of the unit k (in the order of the addresses).
    TTList<TIOList*>& IOs(size_t k = 0) {
        return *static_cast<TTList<TIOList*>*>(Host.Send(NodeHub::cdIOList, UnitNodes[k]).Param3);
    }
    // The I/O item of the name; command: the written one (an alarm may share a command's name).
    TIOList* IO(const std::string& name, bool command = false, size_t k = 0) {
        for (TIOList* io : IOs(k))
            if (io->Param && io->Param->Name == name && (!command || io->Param->W != 0))
                return io;
        return nullptr;
    }
    // The register-write closure as a drive class calls it.
    template <class TResults = void>
    int MBWrite(int slave, int address, int kind, const std::vector<uint8_t>& data, int wait, int flag,
                TResults* results = nullptr, int timeoutMs = 2000) {
        TMBWriteResult done;
        if constexpr (!std::is_void_v<TResults>)
            if (results)
                done = MakeClosure<TMBWriteResult, &TResults::On>(results);
        return (*Write)(slave, address, kind, int(data.size()), data.data(), done, wait, flag, timeoutMs);
    }
    // The master's reply time-out, committed on its settings page as a user does.
    bool SetMasterTimeoutMs(int ms) {
        constexpr int TimeoutRow = 6;
        TPropValue* row = (*Master->PropList)[TimeoutRow];
        if (std::string_view(row->Name) != "Timeout")
            return false;
        row->SetValue(std::to_string(ms));
        return Master->PropertyChange(row, TimeoutRow, pcTextCommitted, nullptr) == crSuccess;
    }
    // Unit k's repeat interval, entered on its property page as a user does.
    bool SetUnitIntervalMs(int ms, size_t k = 0) {
        return Host.SetRepeatInterval(UnitNodes[k], ms) && Hubs[k]->Unit().FInterval == uint32_t(ms);
    }
    // Every I/O item of every unit switched on and polling started; false when the maps do not come.
    bool Poll() {
        for (size_t k = 0; k < UnitNodes.size(); ++k)
            for (TIOList* io : IOs(k))
                io->InUse = 1;
        if (!Host.Hub->DAQRun(drFirst))
            return false;
        for (size_t k = 0; k < UnitNodes.size(); ++k)
            if (!WaitFor([&] { return IOs(k)[0]->DataMap != nullptr; }))
                return false;
        return true;
    }
    // The simulator's log until it holds a request of the PDU (bounded); the main thread's events
    // go on meanwhile.
    std::vector<TDriveLogged> LoggedUntil(const std::string& pdu) {
        std::vector<TDriveLogged> got;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(LoadBoundMs);
        const auto has = [&] {
            return std::any_of(got.begin(), got.end(), [&](const TDriveLogged& l) { return l.Pdu == pdu; });
        };
        while (!has() && std::chrono::steady_clock::now() < deadline) {
            const std::vector<TDriveLogged> more = ParsedDriveLog(Sim->Control().Log());
            got.insert(got.end(), more.begin(), more.end());
            if (!has())
                WaitIdle([] { return false; }, 1);
        }
        return got;
    }
    std::string SimLog() {
        std::string text = "the drive's log:\n";
        for (const std::string& line : Sim->Control().Log())
            text += line + "\n";
        return text;
    }
    // The unit's frame time in milliseconds.
    int FrameTimeMs() const { return Hub ? int(Hub->Unit().FFrameTime) : 0; }

    TMessageLog Log;
    THubHost Host;
    std::unique_ptr<TDriveSim> Sim;
    pugi::xml_document Settings;
    TPinzQV* Port = nullptr;
    TPinzQV* Master = nullptr;
    void* DeviceNode = nullptr;
    // The first unit, and every unit in the order of the addresses.
    void* UnitNode = nullptr;
    THubUnit* Hub = nullptr;
    const int32_t* State = nullptr;
    TMBWriteEvent* Write = nullptr;
    std::vector<void*> UnitNodes;
    std::vector<THubUnit*> Hubs;
    std::vector<TMBWriteEvent*> Writes;

private:
    // A TCP client port connects in the background and the master below it only to a connected
    // port: the device node is connected again once the port has.
    bool ConnectHub() {
        if (Host.Hub->Connect(nullptr) != 1)
            return false;
        if (std::atomic_ref<const int32_t>(Master->Connected).load() == 1)
            return true;
        return WaitFor([&] { return std::atomic_ref<const int32_t>(Port->Connected).load() == 1; }) &&
               Host.Hub->Connect(nullptr) == 1;
    }
    std::string Open(TLine line, const std::vector<std::string>& options, const std::string& model,
                     const std::string& program, const std::vector<int>& addresses) {
        for (const char* file : {"QVwireLink.so", "QVportLink.so", "QVpollDeck.so", "QVnodeCell.so"})
            if (!std::filesystem::exists(ProgramFile(std::string("Plugin/") + file)))
                return std::string(file) + " is not built";
        Sim = std::make_unique<TDriveSim>(line, options, true, program);
        if (!Sim->Ready())
            return "the simulator did not start";
        if (line == TLine::Tcp) {
            if (!Host.LoadTcpMaster(std::to_string(Sim->TcpPort()), &Port, &Master))
                return "no TCP port and master";
        } else {
            Port = Host.Load("QVportLink.so", nullptr);
            // The port takes the speed and stop bits given to the simulator.
            std::string baud = "115200", stop = "1";
            for (size_t k = 0; k + 1 < options.size(); ++k) {
                if (options[k] == "--baud")
                    baud = options[k + 1];
                if (options[k] == "--stop")
                    stop = options[k + 1];
            }
            if (!Port || !UsePtyLine(Port, Sim->PeerDevice(), Settings, baud, stop))
                return "no RS-232 port on the pty";
            Master = Host.Load("QVpollDeck.so", Port);
        }
        if (!Master)
            return "no master";
        Host.Hub = Host.Load("QVnodeHub.so", Master);
        if (!Host.Hub)
            return "no device plug-in";
        Host.Send(NodeHub::cdOwner37, &Host.Tree);
        TqzTrace* sender = &Log.Sender;
        Host.Send(NodeHub::cdMsgLog, nullptr, nullptr, {}, &sender);
        if (Host.AddDevice(model, &DeviceNode) != 0)
            return "the device was not added";
        std::vector<const int32_t*> states;
        for (size_t k = 0; k < addresses.size(); ++k) {
            void* node = nullptr;
            if (Host.AddUnit(DeviceNode, model, addresses[k], &node) != 0)
                return "the unit " + std::to_string(addresses[k]) + " was not added";
            UnitNodes.push_back(node);
            Hubs.push_back(static_cast<THubUnit*>(Host.UnitObject(DeviceNode, int(k))));
            states.push_back(static_cast<const int32_t*>(Host.Send(NodeHub::cdUnitTree, node).Param3));
            Writes.push_back(static_cast<TMBWriteEvent*>(Host.Send(NodeHub::cdMBWrite, node).Param3));
            if (!Hubs.back() || !states.back() || !Writes.back())
                return "no unit " + std::to_string(addresses[k]);
        }
        UnitNode = UnitNodes[0];
        Hub = Hubs[0];
        State = states[0];
        Write = Writes[0];
        if (!ConnectHub())
            return "not connected";
        for (const int32_t* state : states)
            if (!WaitFor([&] { return std::atomic_ref<const int32_t>(*state).load() == 1; }))
                return "a unit was not identified (state " + std::to_string(*state) + ")\n" + Log.All() +
                       SimLog();
        Sim->Control().Log(); // the identification's requests
        return {};
    }

    std::string FError;
};
