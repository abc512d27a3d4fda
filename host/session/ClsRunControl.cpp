/*
 * Takes the host through connecting, acquisition and logging by turning switches in THostCommands,
 * calling the parts in a fixed order and emitting signals for the display. The three commands flip
 * their switch and hand over to SetConnect, SetRun or SetLog; the check marks double as state that
 * later callbacks read. Connecting is completed by a polling timer, and logging without a run-mode
 * definition by the log thread's report to SetLogState, so both outlast the call that began them.
 * AutoStep links the steps into a chain through a short timer. SetParts has to supply everything
 * but the views before a connect, since the other parts are used there without a test.
 */
#include "ClsRunControl.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <cstdio>
#include <initializer_list>

#include "ClsDeviceTreePort.h"
#include "ClsIOListPort.h"
#include "ClsLibraryPort.h"
#include "ClsLogScheduleLink.h"
#include "ClsMainTexts.h"
#include "ClsPinzMgr.h"
#include "ClsPrjWatchdog.h"
#include "ClsProjectWindowPort.h"
#include "ClsTagListPort.h"
#include "ClsToolBase.h"
#include "ClsTrace.h"
#include "ClsViewsPort.h"
#include "QVErrors.h"
#include "QVProject.h"
#include "QVQString.h"

TRunControl::TRunControl(THostCommands& commands, QObject* parent) : QObject(parent), FCommands(commands) {
    // The timers are children of this object, so they go with it, and they are named after their
    // members' roles for lookup. None runs until a method starts it.
    const auto timer = [this](const char* name, int interval, bool single) {
        auto* t = new QTimer(this);
        t->setObjectName(name);
        t->setInterval(interval);
        t->setSingleShot(single);
        return t;
    };
    FTimerConnectStatus = timer("TimerConnectStatus", 200, false);
    connect(FTimerConnectStatus, &QTimer::timeout, this, &TRunControl::TimerConnectStatusTimer);
    FTimerLogElasped = timer("TimerLogElasped", 500, false);
    connect(FTimerLogElasped, &QTimer::timeout, this, [this] {
        // One timer serves two jobs, and the flag set by StartLogTimer picks between them at each
        // firing: refresh the elapsed time, or end the log display.
        if (FLogTimerFinishes)
            OnLogFinished();
        else
            TimerLogElaspedTimer();
    });
    // Single shot: one firing does one chain step. Going through the event loop lets the method
    // that completed the previous step return before the next one begins.
    FTimerFileOpenDoIt = timer("TimerFileOpenDoIt", 10, true);
    connect(FTimerFileOpenDoIt, &QTimer::timeout, this, &TRunControl::TimerFileOpenDoItTimer);
    FTimerWatch = timer("TimerWatch", 250, false);
    connect(FTimerWatch, &QTimer::timeout, this, &TRunControl::TimerWatchTimer);
}

TRunControl::~TRunControl() = default;

// ---- helpers

std::string TRunControl::ElapsedText(int64_t seconds) {
    // The elapsed time comes from the wall clock, so a clock set back while logging gives a
    // negative value; it is shown as zero.
    if (seconds < 0)
        seconds = 0;
    char text[48];
    // Days are not wrapped, the other fields are. 93784 seconds give 1 day, 93784 / 3600 % 24 = 2
    // hours, 3 minutes and 4 seconds, shown as "01 02:03:04".
    std::snprintf(text, sizeof text, "%02lld %02d:%02d:%02d", static_cast<long long>(seconds / 86400),
                  int(seconds / 3600 % 24), int(seconds / 60 % 60), int(seconds % 60));
    return text;
}

bool TRunControl::DefinitionLoaded() const {
    // The tree is tested first, so this may be asked before the parts are set.
    return FParts.Tree && FParts.Tree->PinzMgr().XprMgr && FParts.Tree->PinzMgr().XprMgr->Loaded;
}

// Gives 0 without a project or its info. No chain test matches 0, so the chain then neither
// advances nor is ended by the run mode.
int32_t TRunControl::ProjectRunMode() const {
    const TProjectInfo* info = FParts.Project ? FParts.Project->GetProjectInfo() : nullptr;
    return info ? info->RunMode : 0;
}

void TRunControl::Message(const std::string& text, int level) {
    if (OnMessage)
        OnMessage(text, level);
}

void TRunControl::SetWatchdog(int32_t state) {
    if (Watchdog)
        Watchdog->State = state;
}

void TRunControl::ClearLogLabels() {
    emit LogLabels(Q(" " + T(mtLogStartTime)), Q(" " + T(mtLogElapsed)), {}, {});
}

void TRunControl::ToolsSetRun(bool on) {
    if (TimeTool)
        TimeTool->SetDAQRun(on);
    if (HMITool)
        HMITool->SetDAQRun(on);
}

void TRunControl::ToolsSetLog(bool on) {
    if (TimeTool)
        TimeTool->SetDAQLog(on);
    if (HMITool)
        HMITool->SetDAQLog(on);
}

void TRunControl::ScheduleSetLogging(bool on) {
    // The project's schedule need not be a TLogScheduleLink; with another kind the cast gives null
    // and nothing is told.
    if (auto* link = FParts.Project ? dynamic_cast<TLogScheduleLink*>(&FParts.Project->Schedule()) : nullptr)
        link->Schedule().SetLogging(on);
}

void TRunControl::CallLogStatus(int code) {
    if (FLogStatus)
        FLogStatus(FLogStatusOwner, code);
}

// ---- Connect

void TRunControl::ConnectCommand() {
    const bool on = !FCommands.Checked(hcConnect);
    // Set before SetConnect, because the parts and the connect timer take the switch as the wanted
    // state.
    FCommands.SetChecked(hcConnect, on);
    if (!on)
        ConnectState = 2; // the disconnect goes all the way, also while a connect is under way
    // A part may throw halfway through either direction. Whatever was done by then, the host ends
    // up disconnected instead of between two states.
    try {
        SetConnect(on);
    } catch (...) {
        RestoreDisconnected(CurrentExceptionText());
    }
    // True after a disconnect and after a caught exception, whose cleanup does not tell the
    // watchdog itself. A connect just begun stands at 1 and is left alone.
    if (ConnectState == 0)
        SetWatchdog(TPrjWatchdog::psDisconnected);
}

void TRunControl::SetConnect(bool on) {
    // A connect already under way is not begun a second time; its timer goes on polling.
    if (on && ConnectState == 1) {
        QV_TRACE(2, "TRunControl::SetConnect", "connecting...");
        return;
    }
    if (on && ConnectState == 2)
        return;
    // Nothing is connected or pending, so the parts are not told again; just the switch is brought
    // in line.
    if (!on && !FTimerConnectStatus->isActive() && ConnectState == 0) {
        FCommands.SetChecked(hcConnect, false);
        return;
    }
    // Callers other than ConnectCommand have not touched the switch, so it is set here as well.
    FCommands.SetChecked(hcConnect, on);
    emit LogTimeText({});
    emit LogTimeShown(false);
    emit LogPanelShown(false);
    ClearLogLabels();
    if (on)
        ConnectAll();
    else
        DisconnectAll();
}

// Begins a connect and returns while it is still under way. TimerConnectStatusTimer polls the tree
// and does the rest, so state 2 is never reached in here.
void TRunControl::ConnectAll() {
    emit ConnectProgress(0);
    emit ConnectProgressShown(true);
    ConnectState = 1;
    // Off during the setup so that a press cannot cut into it. An exception before it is enabled
    // again is covered by RestoreDisconnected, which enables it too.
    FCommands.SetEnabled(hcConnect, false);
    FCommands.SetEnabled({hcProjectNew, hcProjectList, hcProjectOpen}, false);
    FConnectDots = 0;
    emit SwitchCaption(hcConnect, mtConnecting, 0);
    FParts.Tree->ShowConnectProgress(true);
    emit ConnectProgressMaximum(FParts.Tree->ConnectProgressMaximum());
    if (PowerConnected)
        PowerConnected(true);
    FTimerConnectStatus->start();
    FCommands.SetEnabled(hcConnect, true); // a second press cancels
    SetWatchdog(TPrjWatchdog::psConnecting);
}

void TRunControl::DisconnectAll() {
    emit ConnectProgressShown(false);
    FTimerWatch->stop();
    FConnectFailedShown = false;
    // Leaves 2 before the log is stopped: with a definition loaded LogCommand runs OnLogFinished
    // at once, and that would enable Log again if the state were still 2.
    ConnectState = 1;
    FTimerLogElasped->stop();
    if (FCommands.Checked(hcLog))
        LogCommand(); // stops logging
    TDeviceTreePort& tree = *FParts.Tree;
    // The tree stops in two phases around the other parts, drSecond first and drFirst last, the
    // reverse of the start in SetRun.
    tree.SetDAQRun(false, drSecond);
    if (FParts.Views)
        FParts.Views->SetDAQRun(false);
    FParts.Tags->SetDAQRun(false);
    FParts.Project->SetDAQRun(false);
    tree.SetDAQRun(false, drFirst);
    ToolsSetRun(false);
    if (PowerRunning)
        PowerRunning(false);
    tree.ShowConnectProgress(false);
    // Connections are let go after acquisition has been stopped everywhere above.
    FParts.IOList->SetConnect(false);
    FParts.Library->SetDAQRun(false);
    FParts.Tags->SetConnect(false);
    FParts.Project->SetConnect(false);

    FCommands.SetChecked(hcRun, false);
    FCommands.SetChecked(hcLog, false);
    FCommands.SetEnabled(hcLog, false);
    FCommands.SetChecked(hcConnect, false);
    emit SwitchLit(hcConnect, false);
    emit SwitchLit(hcRun, false);
    emit SwitchLit(hcLog, false);
    FCommands.SetEnabled({hcProjectOpen, hcProjectList}, true);
    FCommands.SetEnabled(hcRun, false);
    // The Connect switch was cleared a few steps earlier, so this enables the command.
    FCommands.SetEnabled(hcProjectNew, !FCommands.Checked(hcConnect));
    emit SwitchCaption(hcConnect, mtConnect, 0);
    emit SwitchCaption(hcRun, mtRun, 0);
    emit PropertiesChanged();
    ConnectState = 0;
    emit TrayState(tsDisconnected);
    if (PowerConnected)
        PowerConnected(false);
    Message("Disconnect");
    SetWatchdog(TPrjWatchdog::psDisconnected);
}

// Brings switches, timers and parts to the disconnected state from any point of a failed connect
// or disconnect. It must not throw from the parts' steps, as it runs inside ConnectCommand's
// handler.
void TRunControl::RestoreDisconnected(const std::string& error) {
    emit ConnectProgressShown(false);
    FTimerWatch->stop();
    FConnectFailedShown = false;
    FCommands.SetEnabled({hcConnect, hcProjectNew, hcProjectOpen, hcProjectList}, true);
    FCommands.SetEnabled(hcRun, false);
    emit SwitchLit(hcConnect, false);
    emit SwitchLit(hcRun, false);
    ConnectState = 0;
    FCommands.SetChecked(hcConnect, false);
    FTimerConnectStatus->stop();
    // The devices let go too: a disconnected window over connected devices would not connect again.
    for (const auto& step : std::initializer_list<std::function<void()>>{
             [this] { FParts.Tree->ShowConnectProgress(false); }, [this] { FParts.Tags->SetConnect(false); },
             [this] { FParts.IOList->SetConnect(false); }, [this] { FParts.Library->SetDAQRun(false); }}) {
        // Each step has its own handler, so one part that throws does not keep the following ones
        // from letting go.
        try {
            step();
        } catch (...) {
        }
    }
    emit SwitchCaption(hcConnect, mtConnect, 0);
    emit TrayState(tsDisconnected);
    if (PowerRunning)
        PowerRunning(false);
    if (PowerConnected)
        PowerConnected(false);
    QV_TRACE(2, "TRunControl::ConnectCommand", "connect error : %s", error.c_str());
}

void TRunControl::TimerConnectStatusTimer() {
    // DisconnectAll does not stop this timer. When a connect is cancelled, the next firing finds
    // the switch off and ends the polling here.
    if (!FCommands.Checked(hcConnect)) {
        FTimerConnectStatus->stop();
        return;
    }
    // Wraps the counter so that successive firings show 0, 1, 2, 3 and then 0 dots again (4 % 4).
    FConnectDots %= 4;
    emit SwitchCaption(hcConnect, mtConnecting, FConnectDots);
    ++FConnectDots;
    emit ConnectProgress(FParts.Tree->ConnectProgressValue());
    // False while connect commands are still open; the next firing, 200 ms later, asks again.
    if (!FParts.Tree->UpdateConnectProgress())
        return;
    // Stopped before the parts are told, so that the completion below runs once for each connect.
    FTimerConnectStatus->stop();
    SetWatchdog(TPrjWatchdog::psConnected);
    emit ConnectProgressShown(false);
    ConnectState = 2;
    FParts.Tags->SetConnect(true);
    FParts.IOList->SetConnect(true);
    FParts.Library->SetDAQRun(true);
    FParts.Project->SetConnect(true);
    // Enabling Run here and disabling it in DisconnectAll ties the command to the connection;
    // SetRun does not look at ConnectState itself.
    FCommands.SetEnabled(hcRun, true);
    FCommands.SetChecked(hcRun, false);
    FCommands.SetEnabled({hcProjectOpen, hcProjectList}, false);
    FCommands.SetEnabled(hcConnect, true);
    FCommands.SetEnabled(hcProjectNew, true); // while connected it says why it makes no project
    emit SwitchCaption(hcConnect, mtConnected, 0);
    emit SwitchLit(hcConnect, true);
    emit TrayState(tsConnected);
    // An unset RunShown counts as Run not being shown, so with a definition loaded Log is then
    // available from here on.
    if (DefinitionLoaded() && !(RunShown && RunShown())) // logging without Run
        FCommands.SetEnabled(hcLog, true);
    // The run mode says how far the chain goes: 1 ends after connecting, 2 after Run, anything
    // higher goes on to Log. With mode 3, 3 > 1 sets step 1 here, and 3 > 2 sets step 2 in SetRun.
    // A connect by hand has NoAutoStep and starts nothing.
    if (AutoStep != NoAutoStep && ProjectRunMode() > 1) {
        AutoStep = 1;
        FTimerFileOpenDoIt->start();
    } else if (ProjectRunMode() == 1) {
        AutoStep = NoAutoStep;
    }
    ReportConnectResult();
}

void TRunControl::ReportConnectResult() {
    // Every node that takes part and has a connection state must stand at 1 (connected).
    const std::string failed = FParts.Tree->FailedConnections();
    // Started whatever the result, since the watch also runs waiting work while Run is on, besides
    // looking for late connections.
    FTimerWatch->start();
    if (failed.empty()) {
        Message("Connect OK!");
        return;
    }
    // The switch shows what happened; the nodes that did not connect are tried again by
    // themselves, and the switch shows the connection once they are there.
    Message("Connect failed : " + failed + " (tried again by itself)", 4);
    // Makes the watch timer look for the recovery. ConnectState stays 2 and Run stays enabled:
    // nodes that failed do not undo the connection of the others.
    FConnectFailedShown = true;
    emit SwitchCaption(hcConnect, mtConnectFailed, 0);
    emit SwitchLit(hcConnect, false);
}

void TRunControl::TimerWatchTimer() {
    // Ends the watch by itself if the connection went away without stopping it.
    if (!FCommands.Checked(hcConnect) || ConnectState != 2) {
        FTimerWatch->stop();
        return;
    }
    if (FCommands.Checked(hcRun))
        FParts.Tree->PinzMgr().RunWaiting();
    // The tree is asked for failed nodes just while the switch shows a failure. Clearing the flag
    // makes the recovery message appear once.
    if (FConnectFailedShown && FParts.Tree->FailedConnections().empty()) {
        FConnectFailedShown = false;
        emit SwitchCaption(hcConnect, mtConnected, 0);
        emit SwitchLit(hcConnect, true);
        Message("Connect OK!");
    }
}

// ---- Run

void TRunControl::RunCommand() {
    const bool on = !FCommands.Checked(hcRun);
    FCommands.SetChecked(hcRun, on);
    SetRun(on);
}

void TRunControl::SetRun(bool on) {
    emit LogTimeText({});
    emit LogTimeShown(false);
    emit LogPanelShown(false);
    TDeviceTreePort& tree = *FParts.Tree;
    if (on) {
        // The tree decides whether acquisition may start, and its answer becomes the switch. If it
        // refuses, no other part has been started yet, so returning leaves nothing to undo.
        FCommands.SetChecked(hcRun, tree.SetDAQRun(true, drFirst));
        if (!FCommands.Checked(hcRun))
            return;
        FParts.Project->SetDAQRun(true);
        FParts.Tags->SetDAQRun(true);
        FParts.IOList->SetDAQRun(true);
        if (FParts.Views)
            FParts.Views->SetDAQRun(true);
        // The second phase comes after the project, tags, I/O list and views are running.
        tree.SetDAQRun(true, drSecond);
        FCommands.SetEnabled(hcLog, true);
        FCommands.SetEnabled(hcLogView, true);
        emit SwitchCaption(hcRun, mtRunning, 0);
        emit SwitchLit(hcRun, true);
        emit TrayState(tsRunning);
        ToolsSetRun(true);
        if (PowerRunning)
            PowerRunning(true);
        // Reached just after a successful start. Mode 3 or higher queues the Log step; mode 2 ends
        // the chain here.
        if (AutoStep != NoAutoStep && ProjectRunMode() > 2) {
            AutoStep = 2;
            FTimerFileOpenDoIt->start();
        } else if (ProjectRunMode() == 2) {
            AutoStep = NoAutoStep;
        }
        Message("Start Run!");
        SetWatchdog(TPrjWatchdog::psRunning);
        return;
    }
    // Logging ends before acquisition does. The display timer goes first, so it no longer
    // refreshes a log that is being closed.
    FTimerLogElasped->stop();
    if (FCommands.Checked(hcLog))
        LogCommand(); // stops logging
    tree.SetDAQRun(false, drSecond);
    FParts.Project->SetDAQRun(false);
    if (FParts.Views)
        FParts.Views->SetDAQRun(false);
    FParts.Tags->SetDAQRun(false);
    tree.SetDAQRun(false, drFirst);
    FParts.IOList->SetDAQRun(false);
    // Stopped by a closure, not the command: the command follows.
    FCommands.SetChecked(hcRun, false);
    FCommands.SetChecked(hcLog, false);
    // With a definition loaded, the LogCommand above ran OnLogFinished while ConnectState was
    // still 2, which enabled Log. It is taken back here because acquisition has stopped.
    FCommands.SetEnabled(hcLog, false);
    emit SwitchCaption(hcRun, mtRun, 0);
    emit SwitchLit(hcRun, false);
    // The devices stay connected, so the tray goes back one stage and not to disconnected.
    emit TrayState(tsConnected);
    ToolsSetRun(false);
    if (PowerRunning)
        PowerRunning(false);
    Message("Stop Run!");
    SetWatchdog(TPrjWatchdog::psStopped);
}

// ---- Log

void TRunControl::LogCommand() {
    SetLog(!FCommands.Checked(hcLog), {}, nullptr);
}

void TRunControl::SetLog(bool on, TToolLogDone status, void* owner) {
    if (on == FCommands.Checked(hcLog))
        return; // stopping while not logging; starting while logging would begin a second file
    // Stored before logging is switched, because SetLogState may report to it within this very
    // call.
    FLogStatus = status;
    FLogStatusOwner = owner;
    // Must precede both branches: SetLogState tells a start from an end by this switch, not by its
    // arguments.
    FCommands.SetChecked(hcLog, on);
    emit SwitchLit(hcLog, on);
    TraceSetPlace(__LINE__, "TRunControl::SetLog", __FILE_NAME__);
    TraceWriteCat(0, 2, "log execute 1");
    if (DefinitionLoaded()) {
        FParts.Tree->PinzMgr().XprMgr->SetDAQLog(on);
        // No log thread reports in this case, so the state is set directly. On stopping, status 1
        // ends the display at once; on starting, command 0 just locks the storage choice.
        SetLogState(0, 1);
    } else {
        FCommands.SetEnabled(hcLogView, true);
        if (!on)
            Message("Log Stop");
        ScheduleSetLogging(on);
        // The start time, the display and LogSaveState wait for the thread's report through
        // SetLogState.
        FParts.Tags->StartLogThread(on ? 1 : 0, {},
                                    MakeClosure<TLogStateEvent, &TRunControl::SetLogState>(this));
    }
    TraceSetPlace(__LINE__, "TRunControl::SetLog", __FILE_NAME__);
    TraceWriteCat(0, 2, "log execute 2");
    // Log is the chain's last step, and a log switched by hand also drops a step still pending.
    AutoStep = NoAutoStep;
}

void TRunControl::StartLogTimer(int interval, bool finish) {
    // Set before the timer starts, since the handler reads it at each firing. The timer repeats;
    // for a delayed end OnLogFinished stops it after its first firing.
    FLogTimerFinishes = finish;
    FTimerLogElasped->setInterval(interval);
    FTimerLogElasped->start();
}

void TRunControl::SetLogState(int command, int status) {
    // With the switch off, any report means that the log has ended, whatever its command.
    if (!FCommands.Checked(hcLog)) {
        const std::string file = FParts.Tags->Logger().CurrentFileName;
        emit LogPanelShown(false);
        emit LogTimeText(Q(file));
        emit LogCaption(mtLog);
        emit LogLabels(Q(" " + file), Q(" "), {}, {});
        CallLogStatus(command);
        // Status 1 closes the display at once. Any other status leaves the file name showing for 2
        // seconds, with Log disabled until OnLogFinished decides whether it may be used again.
        if (status == 1) {
            OnLogFinished();
            ToolsSetLog(false);
        } else {
            FCommands.SetEnabled(hcLog, false);
            StartLogTimer(2000, true);
            ToolsSetLog(false);
            Message("Save Log : " + file);
        }
        // DisconnectWait polls this value; its quiet second can run out only once it is back at 0.
        LogSaveState = 0;
    } else if (command == 1) {
        FParts.Tags->Logger().ProjectInfo = FParts.Project->GetProjectInfo();
        // Taken when the start is reported, not when Log was pressed, so the elapsed time leaves
        // out the thread's start-up.
        FLogStartTime = QDateTime::currentDateTime();
        emit LogTimeShown(true);
        emit LogTimeText(Q("  " + T(mtLogStartTime)) + FLogStartTime.toString("HH:mm:ss"));
        emit LogPanelShown(true);
        emit LogCaption(mtLogging);
        emit LogLabels(Q(" " + T(mtLogStartTime)), Q(" " + T(mtLogElapsed)),
                       FLogStartTime.toString("MM-dd HH:mm:ss"), "00 00:00:00");
        CallLogStatus(1);
        Message("Log Start");
        StartLogTimer(500, false);
        ToolsSetLog(true);
        LogSaveState = 1;
    }
    // The storage choice is locked while a log is open and freed on its end.
    FCommands.SetEnabled({hcLogBuffer, hcLogFile}, !FCommands.Checked(hcLog));
}

void TRunControl::TimerLogElaspedTimer() {
    const std::string start = FLogStartTime.toString("MM-dd HH:mm:ss").toStdString();
    const std::string elapsed = ElapsedText(FLogStartTime.secsTo(QDateTime::currentDateTime()));
    const std::string caption = "  " + T(mtLogStartTime) + start + ",  " + T(mtLogElapsed) + elapsed;
    emit LogTimeText(Q(caption));
    emit LogTimeTip(Q(caption));
    emit LogLabels(Q(" " + T(mtLogStartTime)), Q(" " + T(mtLogElapsed)), Q(start), Q(elapsed));
    // Sent at each firing, so the owner hears it about every 500 ms.
    CallLogStatus(6);
}

void TRunControl::OnLogFinished() {
    FTimerLogElasped->stop();
    FLogTimerFinishes = false;
    // With a definition the connection is enough for another log; without one the views must be
    // running, and missing views count as not running.
    const bool logAllowed =
        DefinitionLoaded() ? ConnectState == 2 : FParts.Views && FParts.Views->ViewsRunning();
    FCommands.SetEnabled(hcLog, logAllowed);
    emit LogCaption(mtLog);
    emit LogTimeShown(false);
    emit LogPanelShown(false);
    emit LogTimeText({});
    FCommands.SetEnabled(hcLogView, true);
    ClearLogLabels();
    // The schedule starts over after each finished log, once the switches show the end.
    if (FParts.Project)
        FParts.Project->Schedule().Restart();
    CallLogStatus(7);
}

void TRunControl::OnLogCommand(int code, const std::string& fileName) {
    // Read once before the switch is changed. A start while logging, and a stop or split while not
    // logging, fall through without effect.
    const bool logging = FCommands.Checked(hcLog);
    const TLogStateEvent done = MakeClosure<TLogStateEvent, &TRunControl::SetLogState>(this);
    switch (code) {
    case 1:
    case 3:
        if (!logging) {
            // The switch goes first because SetLogState reads it when the thread reports; left
            // off, the start would be taken for an end.
            FCommands.SetChecked(hcLog, true);
            FParts.Tags->StartLogThread(lmStart, fileName, done);
        } else if (code == 3) {
            FParts.Tags->StartLogThread(lmRestart, fileName, done); // goes on in a new file
        }
        break;
    case 2:
        if (logging) {
            FCommands.SetChecked(hcLog, false);
            FParts.Tags->StartLogThread(lmStop, fileName, done);
        }
        break;
    case 4:
        // A split reports to OnSplitSaved instead of SetLogState, so the running display keeps its
        // start time and elapsed count.
        if (logging)
            FParts.Tags->StartLogThread(lmSplit, fileName,
                                        MakeClosure<TLogStateEvent, &TRunControl::OnSplitSaved>(this));
        break;
    default:
        break;
    }
}

void TRunControl::OnSplitSaved(int, int) {
    Message("Splite Save Log : " + FParts.Tags->Logger().CurrentFileName);
}

void TRunControl::LogStorageCommand(int storage) {
    if (FCommands.Checked(hcLog)) { // the choice stays while logging
        // A press may already have moved the check mark; it is put back to the mode the logger
        // holds.
        FCommands.SetChecked(FParts.Tags && FParts.Tags->Logger().StorageMode == 1 ? hcLogFile : hcLogBuffer,
                             true);
        return;
    }
    FCommands.SetChecked(storage == 1 ? hcLogFile : hcLogBuffer, true);
    if (FParts.Tags)
        FParts.Tags->Logger().StorageMode = storage;
}

// ---- the automatic chain

void TRunControl::StartChain() {
    AutoStep = 0;
    FTimerFileOpenDoIt->start();
}

void TRunControl::TimerFileOpenDoItTimer() {
    FTimerFileOpenDoIt->stop();
    switch (AutoStep) {
    case 0:
        // ConnectCommand inverts the switch, so clearing it first makes sure that this step turns
        // it on. The Run and Log steps do the same.
        FCommands.SetChecked(hcConnect, false);
        ConnectCommand();
        break;
    case 1:
        FCommands.SetChecked(hcRun, false);
        RunCommand();
        break;
    case 2:
        FCommands.SetChecked(hcLog, false);
        LogCommand();
        break;
    default:
        break;
    }
}

void TRunControl::DisconnectWait() {
    if (!FCommands.Checked(hcConnect))
        return;
    // The wait is the log's: without a log being written the close goes on at once.
    const bool logging = LogSaveState == 1 || FCommands.Checked(hcLog);
    ConnectCommand(); // disconnects, stopping logging and acquisition first
    if (!logging)
        return;
    // Leave once the log saving has been over for a second; the windows keep painting meanwhile.
    QElapsedTimer quiet;
    quiet.start();
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(10);
    connect(&tick, &QTimer::timeout, &loop, [&] {
        // Each tick during saving restarts the clock. If saving ends at 3.0 s, the loop leaves at
        // the first tick after about 4.0 s.
        if (LogSaveState == 1)
            quiet.restart();
        else if (quiet.elapsed() > 1000)
            loop.quit();
    });
    tick.start();
    // The lambda holds the locals by reference, which is sound because they live until this call
    // returns.
    loop.exec();
}

// ---- power

void TRunControl::PowerSuspend() {
    QV_TRACE(2, "TRunControl::PowerSuspend", "Power broadcast : %d", 4);
    Message("OS Power apm suspend!", 4);
    QV_TRACE(2, "TRunControl::PowerSuspend", "Power apm suspend");
    // The switch is also on while a connect is under way, so that is cancelled too.
    if (FCommands.Checked(hcConnect))
        ConnectCommand(); // disconnects
}
