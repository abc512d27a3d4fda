// Data files the real host writes: bin/Quorvista run as a process of its own on a program folder
// of the rig's (the build's plug-ins linked, HOME and the runtime folder inside it), with the
// shipped sample project pointed at bin/qvmodbussim on a free port of 127.0.0.1 and set to connect,
// run and log at its start, its data files named Sample_NNNN.qdf in the rig's data folder, to try a
// lost connection again every ReconnectMs and to leave the rig's frame time between the meter's
// frames. The simulator is a process of its own on a manual clock (its values change only as the
// test passes its time), which a test stops and starts again on the same port; what the host
// acquires is read from the tags' data maps while it logs. Processes are stopped by their ids;
// every wait is bounded.
#pragma once
#include <QProcess>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "DAQData.h"
#include "common/TempFolder.h"

class TClsDaqMM;

class THostLogRig {
public:
    static constexpr int BoundMs = 60000;
    static constexpr int ReconnectMs = 200;   // the project's reconnect interval (shipped: 5000)
    // The meter unit's frame time: shipped, a sample of each tag every 200 ms or so; fast, every 50.
    static constexpr int ShippedFrameMs = 20;
    static constexpr int FastFrameMs = 5;
    static constexpr int OverVoltageBit = 40; // the meter's over-voltage coil

    explicit THostLogRig(int frameMs = FastFrameMs);
    ~THostLogRig();
    THostLogRig(const THostLogRig&) = delete;
    THostLogRig& operator=(const THostLogRig&) = delete;

    int Port() const { return FPort; }
    std::string DataFolder() const;
    // Starts the simulator (on the port it had before, once it ran); false when it does not come up.
    bool StartSimulator();
    // Ends the simulator by its process id and waits for its end.
    void StopSimulator();
    // Passes ms of the simulator's time (the meter moves on once a second of it).
    bool PassSimulatorTime(int ms);
    // Passes the simulator's time a second at a time until its coil reads on (at most a minute of
    // it), asked by a Modbus client of the rig's own; false when it does not.
    bool PassSimulatorTimeUntil(int coil, bool on);
    // Starts the host on the sample project; true once its message log says the log started.
    bool StartLogging();
    // Waits for a record of the tag (its name's end, e.g. "L1.Voltage") written to its map since
    // the last look at that tag (and since this host started), for which test holds.
    bool WaitForRecord(const std::string& tag, const std::function<bool(const TDAQData&)>& test,
                       int ms = BoundMs);
    // Ends the host as the system does (SIGTERM): it stops the log and saves its file. The file's
    // path, empty when the host did not end or wrote none.
    std::string EndLogging();
    // The host's message log and what it printed, for failure reports.
    std::string Messages() const;

private:
    TTempFolder FFolder{"qv-lens-host-"};
    std::string FProject;
    std::string FControl;                       // the simulator's control socket
    std::map<std::string, std::string> FMapIds; // tag name to its map's GUID text
    std::map<std::string, std::unique_ptr<TClsDaqMM>> FMaps;
    QProcess FSimulator;
    QProcess FHost;
    QByteArray FHostOutput;
    int FPort = 0;
    int FFrameMs;
    double FStarted = 0; // when the host's log last started, day-based
};
