// Connecting, running and logging of the host, apart from any window.
//
// The connect state goes 0 -> 1 (connecting) -> 2 (the device tree reports every connect command
// done) -> 1 -> 0; Run only in state 2, Log only while running (or, with a run-mode definition
// whose tool bar has no Run, once connected). Stopping stops logging first, disconnecting stops
// logging and running first. A project's run mode chains the steps, each one 10 ms after the
// previous one completed. The run control drives the parts through their ports, writes the
// project state holder, tells the power-watch hook, sets the host's commands (THostCommands) and tells
// the window what to show through the signals below: the window draws, it holds no run state.
// Main thread only.
#pragma once
#include <QDateTime>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <string>

#include "ClsHostCommands.h"
#include "ClsSessionParts.h"
#include "ToolHostBlock.h"

class QTimer;
class TDeviceTreePort;
class TIOListPort;
class TLibraryPort;
class TPrjWatchdog;
class TProjectWindowPort;
class TTagListPort;
class TToolBase;
class TViewsPort;

class TRunControl : public QObject {
    Q_OBJECT
public:
    // Pending step of the automatic chain: none.
    static constexpr int32_t NoAutoStep = 4;
    // What the tray shows.
    enum TTrayState : int { tsDisconnected, tsConnected, tsRunning };

    // commands: set as the states change (not owned).
    explicit TRunControl(THostCommands& commands, QObject* parent = nullptr);
    ~TRunControl() override;

    void SetParts(const TRunParts& parts) { FParts = parts; }
    const TRunParts& Parts() const { return FParts; }

    // ---- the three commands, as the host's actions give them: each turns its switch
    void ConnectCommand();
    void RunCommand();
    void LogCommand();
    // The log is kept in a buffer (0) or written to its file at once (1); not while logging.
    void LogStorageCommand(int storage);

    // ---- the switches as the tools and the project window set them
    void SetConnect(bool on);
    void SetRun(bool on);
    // status (with owner) is told the log's progress: 1 started, 6 a second went by, 7 the log
    // display ended, or the command of the log thread's last report.
    void SetLog(bool on, TToolLogDone status, void* owner);
    // The log schedule's decisions: 1 start, 2 stop, 3 start or go on in a new file, 4 split.
    void OnLogCommand(int code, const std::string& fileName);
    // Connected: disconnects (stopping logging and acquisition first); when a log was being written,
    // waits until its saving has been over for a second, running the event loop meanwhile.
    void DisconnectWait();
    // The automatic chain of an opened project's run mode starts from its first step.
    void StartChain();
    // A project without a run mode: nothing of a chain is pending.
    void StopChain() { AutoStep = NoAutoStep; }

    bool Connected() const { return FCommands.Checked(hcConnect); }
    bool Logging() const { return FCommands.Checked(hcLog); }
    // Whether a run-mode definition is loaded in the device tree.
    bool DefinitionLoaded() const;
    // An elapsed log time as the log display shows it: "DD HH:MM:SS".
    static std::string ElapsedText(int64_t seconds);

    QTimer* TimerFileOpenDoIt() const { return FTimerFileOpenDoIt; }

    // ---- state the host reads
    int32_t ConnectState = 0;
    int32_t AutoStep = NoAutoStep;
    int32_t LogSaveState = 0; // 1 while a log is being written
    TPrjWatchdog* Watchdog = nullptr;
    // The tools told of Run and Log (either may be missing).
    TToolBase* TimeTool = nullptr;
    TToolBase* HMITool = nullptr;

    // ---- what the window hands in
    std::function<std::string(int entry)> Text; // the Main texts
    std::function<void(const std::string& text, int level)> OnMessage;
    // Whether a run-mode definition shows Run: without, logging goes without it.
    std::function<bool()> RunShown;
    // The power-watch hook (the system's power events): told when the devices are connected or let
    // go and when acquisition starts or ends; PowerSuspend is its notice of a coming sleep.
    std::function<void(bool connected)> PowerConnected;
    std::function<void(bool running)> PowerRunning;
    // The system is about to sleep: a connected host disconnects.
    void PowerSuspend();

signals:
    // A switch's caption: Main text entry and dots (0 to 3) of a connect under way.
    void SwitchCaption(int command, int entry, int dots);
    // The log switch's caption alone (its tip stays).
    void LogCaption(int entry);
    // A switch's lit picture on or off.
    void SwitchLit(int command, bool lit);
    void ConnectProgressShown(bool shown);
    void ConnectProgress(int value);
    void ConnectProgressMaximum(int maximum);
    // The log time entry of the run menu and tool bar.
    void LogTimeShown(bool shown);
    void LogTimeText(const QString& text);
    void LogTimeTip(const QString& text);
    // The log display of the ribbon.
    void LogPanelShown(bool shown);
    void LogLabels(const QString& caption, const QString& caption2, const QString& time,
                   const QString& time2);
    void TrayState(int state);
    // The property panel shows states that changed.
    void PropertiesChanged();

private:
    void ConnectAll();
    void DisconnectAll();
    // What an exception in a connect or disconnect leaves: the disconnected state.
    void RestoreDisconnected(const std::string& error);
    void TimerConnectStatusTimer();
    void ReportConnectResult();
    // While connected: runs what could not start before its device was there, and shows the
    // connection whole once every node is connected.
    void TimerWatchTimer();
    void SetLogState(int command, int status);
    void OnLogFinished();
    void OnSplitSaved(int command, int status);
    void TimerLogElaspedTimer();
    void TimerFileOpenDoItTimer();
    void StartLogTimer(int interval, bool finish);
    void ToolsSetRun(bool on);
    void ToolsSetLog(bool on);
    void ScheduleSetLogging(bool on);
    void CallLogStatus(int code);
    int32_t ProjectRunMode() const;
    void Message(const std::string& text, int level = 2);
    std::string T(int entry) const { return Text ? Text(entry) : std::string(); }
    void ClearLogLabels();
    void SetWatchdog(int32_t state);

    THostCommands& FCommands;
    TRunParts FParts;
    QTimer* FTimerConnectStatus = nullptr; // 200 ms while connecting
    QTimer* FTimerLogElasped = nullptr;    // the elapsed display, or the delayed end of the log display
    QTimer* FTimerFileOpenDoIt = nullptr;  // one step of the automatic chain
    QTimer* FTimerWatch = nullptr;         // 250 ms while connected
    bool FConnectFailedShown = false;      // the Connect switch says that a node did not connect
    bool FLogTimerFinishes = false;        // TimerLogElasped ends the log display when it fires
    int32_t FConnectDots = 0;
    QDateTime FLogStartTime;
    TToolLogDone FLogStatus; // told the log's progress: (owner, code)
    void* FLogStatusOwner = nullptr;
};
