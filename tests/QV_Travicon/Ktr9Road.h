// The serial controllers' road: qvsim-ktr9 on a socat pty pair (or loopback TCP) below the real
// port plug-in and QVserialPlay.so with the project's KTR9.pas unit, a host node record for the
// unit, and a motion manager that creates the KTR-9 device for it. The simulator's log is the
// record of what reached the wire.
#pragma once
#include <QComboBox>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "ClsMDeviceKTR_9.h"
#include "ClsMotionManager.h"
#include "ClsSpinEdit.h"
#include "Ktr9SimPeers.h"
#include "SerialPlayHost.h"

class TKtr9Road {
public:
    using TPortKind = TSerialPlayRig::TPortKind;

    // model: "KTR-9A" or "KTR-9B", the simulator's and the device's.
    explicit TKtr9Road(const std::string& model, TPortKind kind = TSerialPlayRig::pkSerial);
    ~TKtr9Road();
    bool Ready() const { return Host.Ready() && Unit && Device; }

    // The port connected and the unit's read cycle started over every tag (a pass every intervalMs).
    bool Run(int intervalMs = 100);
    // Connected, the read cycle stopped: texts go out on the caller's thread.
    bool Connect();
    void StopCycle();
    // The simulator's commands heard since the last call, as "<us> <line>".
    std::vector<std::string> Log();
    // Waits until a command equal to line was heard; every command heard on the way is kept in Heard.
    bool WaitHeard(const std::string& line);
    // The commands (without their times) heard so far, and the full lines.
    std::vector<std::string> Commands() const;
    // The axis's 64 steps as the simulator holds them.
    std::vector<std::string> Program(const char* axis);
    // Stores steps (eight hex digits each) from step 0 on in the simulator, through its control
    // socket: the controller holds them without a text on the line.
    bool LoadProgram(const char* axis, const std::vector<std::string>& steps);
    // The port's line rate on the pty pair, before Connect.
    void SetPortBaud(int baud);
    // Sets a row of the unit's page, as the read-back of the controller's parameters does.
    void SetRow(int row, const std::string& value);

    std::unique_ptr<TKtr9Sim> Sim; // made by the host's start step
    TSerialPlayHost Host;
    void* DeviceNode = nullptr;
    void* Unit = nullptr;
    TLinkData* Link = nullptr;
    TTList<std::string> Texts;
    TMotionManager Manager;
    TVX_DeviceKTR_9* Device = nullptr;
    std::vector<std::string> Heard; // "<us> <line>"
    // The program window's boxes the device is handed (that window comes later).
    QComboBox PgmAxis, Model;

private:
    pugi::xml_document PortSettings;
};

// The command part of a log line "<us> <line>".
std::string CommandOf(const std::string& logLine);
long long MicrosOf(const std::string& logLine);
