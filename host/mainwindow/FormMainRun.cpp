// The slots the windows and tools are wired to for connecting, running and logging, and the power
// notices of the system.
//
// Connect, Run and Log: the connect state goes 0 -> 1 (connecting) -> 2 (the device tree reports
// every connect command done) -> 1 -> 0; Run only in state 2, Log only while running. Stopping
// stops logging first, disconnecting stops logging and running first. A project's run mode chains
// the steps, each one 10 ms after the previous one completed.
#include <QAction>
#include <QActionGroup>
#include <QLabel>
#include <QProgressBar>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolButton>

#include "ClsLocals.h"
#include "ClsMainIcons.h"
#include "ClsLogScheduleLink.h"
#include "ClsMainTexts.h"
#include "ClsNodeLook.h"
#include "ClsPinzMgr.h"
#include "ClsPowerWatch.h"
#include "ClsPrjWatchdog.h"
#include "ClsQzTrace.h"
#include "ClsRunUI.h"
#include "ClsSystemTreeModel.h"
#include "ClsToolBase.h"
#include "ClsTrace.h"
#include "FormDAQList.h"
#include "FormIOList.h"
#include "FormMain.h"
#include "FormMySystem.h"
#include "FormProject.h"
#include "FormProp.h"
#include "FormRegister.h"
#include "QVErrors.h"
#include "QVProject.h"
#include "QVQString.h"

namespace {
// Pictures of the switches and of the tray.
enum : int {
    imgConnect = 10,
    imgConnected = MainIcons::imgConnected,
    imgRun = 12,
    imgRunning = 13,
    imgLog = 14,
    imgLogging = 15,
    imgTrayDisconnected = 0,
    imgTrayConnected = MainIcons::imgConnected,
    imgTrayFirst = MainIcons::imgTrayFirst, // the cycling pictures while running
    imgTrayFrames = MainIcons::imgTrayFrames,
};

std::string S(const QString& text) {
    return text.toStdString();
}
} // namespace

// ---- set-up

void TfrmMain::BuildRunControl() {
    const auto timer = [this](const char* name, int interval, bool single) {
        auto* t = new QTimer(this);
        t->setObjectName(name);
        t->setInterval(interval);
        t->setSingleShot(single);
        return t;
    };
    TimerConnectStatus = timer("TimerConnectStatus", 200, false);
    connect(TimerConnectStatus, &QTimer::timeout, this, &TfrmMain::TimerConnectStatusTimer);
    TimerLogElasped = timer("TimerLogElasped", 500, false);
    connect(TimerLogElasped, &QTimer::timeout, this, [this] {
        if (FLogTimerFinishes)
            OnLogFinished();
        else
            TimerLogElaspedTimer();
    });
    TimerFileOpenDoIt = timer("TimerFileOpenDoIt", 10, true);
    connect(TimerFileOpenDoIt, &QTimer::timeout, this, &TfrmMain::TimerFileOpenDoItTimer);
    FTrayCycle = timer("TimerTrayCycle", 400, false);
    connect(FTrayCycle, &QTimer::timeout, this, [this] {
        FTrayFrame = (FTrayFrame + 1) % imgTrayFrames;
        if (trayIcon)
            trayIcon->setIcon(Image(imgTrayFirst + FTrayFrame));
    });
    // A pressed switch keeps its text readable on the dark ribbon.
    for (QToolButton* b : {btnConnect, btnDAQRun, btnDAQLog})
        b->setStyleSheet("QToolButton:checked { background: #3F3F46; color: #FFFFFF; border: 1px solid #007ACC; }");
    for (QAction* mode : {actLogBuffer, actLogFile})
        connect(mode, &QAction::triggered, this, [this, mode] { actLogBufferExecute(mode); });
    powerWatch = new TPowerWatch(true, this);
    powerWatch->OnSuspend = [this] { OnPowerSuspend(); };
}

// ---- texts and displays

void TfrmMain::SetSwitchText(QAction* action, QToolButton* button, int entry, const std::string& dots) {
    const std::string text = MainText(entry);
    action->setText(Q("   " + text + dots));
    action->setToolTip(Q(text));
    button->setText(Q(text + dots));
    button->setToolTip(Q(text));
}

void TfrmMain::SetLogLabels(const std::string& caption, const std::string& caption2, const std::string& time,
                            const std::string& time2) {
    lblLogTimeCaption->setText(Q(caption));
    lblLogTimeCaption2->setText(Q(caption2));
    lblLogTime->setText(Q(time));
    lblLogTime2->setText(Q(time2));
}

void TfrmMain::SetTrayState(int image, bool cycling) {
    if (!trayIcon)
        return;
    if (cycling) {
        FTrayFrame = 0;
        trayIcon->setIcon(Image(imgTrayFirst));
        FTrayCycle->start();
        return;
    }
    FTrayCycle->stop();
    trayIcon->setIcon(Image(image));
}

std::string TfrmMain::ElapsedText(int64_t seconds) {
    if (seconds < 0)
        seconds = 0;
    char text[48];
    std::snprintf(text, sizeof text, "%02lld %02d:%02d:%02d", static_cast<long long>(seconds / 86400),
                  int(seconds / 3600 % 24), int(seconds / 60 % 60), int(seconds % 60));
    return text;
}

int32_t TfrmMain::ProjectRunMode() const {
    const TProjectInfo* info = frmProject ? frmProject->GetProjectInfo() : nullptr;
    return info ? info->RunMode : 0;
}

void TfrmMain::ToolsSetDAQRun(bool on) {
    if (timeTool)
        timeTool->SetDAQRun(on);
    if (hmiTool)
        hmiTool->SetDAQRun(on);
}

void TfrmMain::ToolsSetDAQLog(bool on) {
    if (timeTool)
        timeTool->SetDAQLog(on);
    if (hmiTool)
        hmiTool->SetDAQLog(on);
}

void TfrmMain::ScheduleSetLogging(bool on) {
    if (auto* link = frmProject ? dynamic_cast<TLogScheduleLink*>(&frmProject->Schedule()) : nullptr)
        link->Schedule().SetLogging(on);
}

void TfrmMain::CallLogStatus(int code) {
    if (logStatusClosure)
        logStatusClosure(logStatusOwner, code);
}

// ---- Connect

void TfrmMain::actConnectExecute() {
    actConnect->setChecked(!actConnect->isChecked());
    if (!actConnect->isChecked())
        connectState = 2; // the disconnect goes all the way, also while a connect is under way
    try {
        setDAQConnect(actConnect->isChecked());
    } catch (...) {
        RestoreDisconnected(CurrentExceptionText());
    }
    if (connectState == 0 && watchdog)
        watchdog->State = TPrjWatchdog::psDisconnected;
}

void TfrmMain::setDAQConnect(bool on) {
    if (on && connectState == 1) {
        QV_TRACE(2, "TfrmMain::setDAQConnect", "connecting...");
        return;
    }
    if (on && connectState == 2)
        return;
    if (!on && !TimerConnectStatus->isActive() && connectState == 0) {
        actConnect->setChecked(false);
        btnConnect->setChecked(false);
        return;
    }
    actConnect->setChecked(on);
    actLogTime->setText({});
    actLogTime->setVisible(false);
    pnlLogInfo->hide();
    btnConnect->setChecked(on);
    SetLogLabels(" " + MainText(mtLogStartTime), " " + MainText(mtLogElapsed), {}, {});
    if (on)
        ConnectAll();
    else
        DisconnectAll();
}

void TfrmMain::ConnectAll() {
    prgConnect->setValue(0);
    prgConnect->show();
    connectState = 1;
    actConnect->setEnabled(false);
    btnConnect->setEnabled(false);
    EnableProjectCommands(false);
    connectDots = 0;
    SetSwitchText(actConnect, btnConnect, mtConnecting);
    frmMySystem->ShowConnectProgress(true);
    prgConnect->setMaximum(frmMySystem->ConnectProgress()->maximum());
    powerWatch->SetConnected(true);
    TimerConnectStatus->start();
    actConnect->setEnabled(true); // a second press cancels
    btnConnect->setEnabled(true);
    if (watchdog)
        watchdog->State = TPrjWatchdog::psConnecting;
}

void TfrmMain::DisconnectAll() {
    prgConnect->hide();
    connectState = 1;
    TimerLogElasped->stop();
    if (actDAQLog->isChecked())
        actDAQLogExecute(); // stops logging
    frmMySystem->SetDAQRun(false, drSecond);
    if (runUI)
        runUI->SetDAQRun(false);
    frmDAQList->SetDAQRun(false);
    frmProject->SetDAQRun(false);
    frmMySystem->SetDAQRun(false, drFirst);
    ToolsSetDAQRun(false);
    powerWatch->SetRunning(false);
    frmMySystem->ShowConnectProgress(false);
    frmIOList->SetConnect(false);
    frmRegister->SetDAQRun(false);
    frmDAQList->SetConnect(false);
    frmProject->SetConnect(false);

    actDAQRun->setChecked(false);
    actDAQLog->setChecked(false);
    actDAQLog->setEnabled(false);
    actLogView->setEnabled(false);
    btnConnect->setChecked(false);
    btnConnect->setEnabled(true);
    btnConnect->setIcon(Image(imgConnect));
    btnDAQRun->setChecked(false);
    btnDAQRun->setEnabled(false);
    btnDAQRun->setIcon(Image(imgRun));
    btnDAQLog->setChecked(false);
    btnDAQLog->setEnabled(false);
    btnDAQLog->setIcon(Image(imgLog));
    btnLogView->setEnabled(false);
    for (QAction* a : {actProjectOpen, actProjectList})
        a->setEnabled(true);
    for (QToolButton* b : {btnProjectOpen, btnProjectList})
        b->setEnabled(true);
    actDAQRun->setEnabled(false);
    actProjectNew->setEnabled(!actConnect->isChecked());
    btnProjectNew->setEnabled(!btnConnect->isChecked());
    SetSwitchText(actConnect, btnConnect, mtConnect);
    SetSwitchText(actDAQRun, btnDAQRun, mtRun);
    if (frmProp && frmProp->isVisible())
        frmProp->update();
    connectState = 0;
    SetTrayState(imgTrayDisconnected, false);
    powerWatch->SetConnected(false);
    MessageLine("Disconnect");
    if (watchdog)
        watchdog->State = TPrjWatchdog::psDisconnected;
}

void TfrmMain::RestoreDisconnected(const std::string& error) {
    prgConnect->hide();
    for (QAction* a : {actConnect, actProjectNew, actProjectOpen, actProjectList})
        a->setEnabled(true);
    actDAQRun->setEnabled(false);
    for (QToolButton* b : {btnConnect, btnProjectNew, btnProjectOpen, btnProjectList})
        b->setEnabled(true);
    btnDAQRun->setEnabled(false);
    btnConnect->setIcon(Image(imgConnect));
    btnDAQRun->setIcon(Image(imgRun));
    connectState = 0;
    actConnect->setChecked(false);
    TimerConnectStatus->stop();
    // The devices let go too: a disconnected window over connected devices would not connect again.
    for (const auto& step : std::initializer_list<std::function<void()>>{
             [this] { frmMySystem->ShowConnectProgress(false); }, [this] { frmDAQList->SetConnect(false); },
             [this] { frmIOList->SetConnect(false); }, [this] { frmRegister->SetDAQRun(false); }}) {
        try {
            step();
        } catch (...) {
        }
    }
    SetSwitchText(actConnect, btnConnect, mtConnect);
    btnConnect->setChecked(false);
    SetTrayState(imgTrayDisconnected, false);
    powerWatch->SetRunning(false);
    powerWatch->SetConnected(false);
    QV_TRACE(2, "TfrmMain::actConnectExecute", "connect error : %s", error.c_str());
}

void TfrmMain::TimerConnectStatusTimer() {
    if (!actConnect->isChecked()) {
        TimerConnectStatus->stop();
        return;
    }
    connectDots %= 4;
    SetSwitchText(actConnect, btnConnect, mtConnecting, std::string(size_t(connectDots), '.'));
    ++connectDots;
    prgConnect->setValue(frmMySystem->ConnectProgress()->value());
    if (!frmMySystem->UpdateConnectProgress())
        return;
    TimerConnectStatus->stop();
    if (watchdog)
        watchdog->State = TPrjWatchdog::psConnected;
    prgConnect->hide();
    connectState = 2;
    frmDAQList->SetConnect(true);
    frmIOList->SetConnect(true);
    frmRegister->SetDAQRun(true);
    frmProject->SetConnect(true);
    actDAQRun->setEnabled(true);
    actDAQRun->setChecked(false);
    for (QAction* a : {actProjectOpen, actProjectList})
        a->setEnabled(false);
    actConnect->setEnabled(true);
    actProjectNew->setEnabled(!actConnect->isChecked());
    SetSwitchText(actConnect, btnConnect, mtConnected);
    btnDAQRun->setEnabled(true);
    btnDAQRun->setChecked(false);
    for (QToolButton* b : {btnProjectOpen, btnProjectList})
        b->setEnabled(false);
    btnConnect->setEnabled(true);
    btnConnect->setIcon(Image(imgConnected));
    btnProjectNew->setEnabled(!btnConnect->isChecked());
    SetTrayState(imgTrayConnected, false);
    if (DefinitionLoaded() && !actDAQRun->isVisible()) { // logging without Run
        actDAQLog->setEnabled(true);
        btnDAQLog->setEnabled(true);
    }
    if (autoStep != NoAutoStep && ProjectRunMode() > 1) {
        autoStep = 1;
        TimerFileOpenDoIt->start();
    } else if (ProjectRunMode() == 1) {
        autoStep = NoAutoStep;
    }
    ReportConnectResult();
}

void TfrmMain::ReportConnectResult() {
    // Every node that takes part and has a connection state must stand at 1 (connected).
    TSystemTreeModel& model = frmMySystem->Model();
    std::string failed;
    for (TSystemNode* node : model.AllNodes()) {
        const TLinkData* d = node->Data;
        if (!d || !d->UsePin || !d->ConnectState || LinkLoad(d->ConnectState) == 1)
            continue;
        failed += (failed.empty() ? "" : ", ") + model.Look().Text(model.Facts(node), TNodeLook::colName);
    }
    if (failed.empty())
        MessageLine("Connect OK!");
    else
        MessageLine("Connect failed : " + failed, 4);
}

// ---- Run

void TfrmMain::actDAQRunExecute() {
    actDAQRun->setChecked(!actDAQRun->isChecked());
    btnDAQRun->setChecked(actDAQRun->isChecked());
    SetDAQRun(actDAQRun->isChecked());
}

void TfrmMain::SetDAQRun(bool on) {
    actLogTime->setText({});
    actLogTime->setVisible(false);
    pnlLogInfo->hide();
    if (on) {
        actDAQRun->setChecked(frmMySystem->SetDAQRun(true, drFirst));
        btnDAQRun->setChecked(actDAQRun->isChecked());
        if (!actDAQRun->isChecked())
            return;
        frmProject->SetDAQRun(true);
        frmDAQList->SetDAQRun(true);
        frmIOList->SetDAQRun(true);
        if (runUI)
            runUI->SetDAQRun(true);
        frmMySystem->SetDAQRun(true, drSecond);
        actDAQLog->setEnabled(true);
        actLogView->setEnabled(false);
        SetSwitchText(actDAQRun, btnDAQRun, mtRunning);
        btnDAQLog->setEnabled(true);
        btnLogView->setEnabled(false);
        btnDAQRun->setIcon(Image(imgRunning));
        SetTrayState(0, true);
        ToolsSetDAQRun(true);
        powerWatch->SetRunning(true);
        if (autoStep != NoAutoStep && ProjectRunMode() > 2) {
            autoStep = 2;
            TimerFileOpenDoIt->start();
        } else if (ProjectRunMode() == 2) {
            autoStep = NoAutoStep;
        }
        MessageLine("Start Run!");
        if (watchdog)
            watchdog->State = TPrjWatchdog::psRunning;
        return;
    }
    TimerLogElasped->stop();
    if (actDAQLog->isChecked())
        actDAQLogExecute(); // stops logging
    frmMySystem->SetDAQRun(false, drSecond);
    frmProject->SetDAQRun(false);
    if (runUI)
        runUI->SetDAQRun(false);
    frmDAQList->SetDAQRun(false);
    frmMySystem->SetDAQRun(false, drFirst);
    frmIOList->SetDAQRun(false);
    // Stopped by a closure, not the action: the action and its button follow.
    actDAQRun->setChecked(false);
    btnDAQRun->setChecked(false);
    actDAQLog->setChecked(false);
    actDAQLog->setEnabled(false);
    actLogView->setEnabled(false);
    SetSwitchText(actDAQRun, btnDAQRun, mtRun);
    btnDAQLog->setChecked(false);
    btnDAQLog->setEnabled(false);
    btnLogView->setEnabled(false);
    btnDAQRun->setIcon(Image(imgRun));
    SetTrayState(imgTrayConnected, false);
    ToolsSetDAQRun(false);
    powerWatch->SetRunning(false);
    MessageLine("Stop Run!");
    if (watchdog)
        watchdog->State = TPrjWatchdog::psStopped;
}

// ---- Log

void TfrmMain::actDAQLogExecute() {
    setDAQLog(!actDAQLog->isChecked(), {}, nullptr);
}

void TfrmMain::setDAQLog(bool on, TToolLogDone status, void* owner) {
    if (on == actDAQLog->isChecked())
        return; // stopping while not logging; starting while logging would begin a second file
    logStatusClosure = status;
    logStatusOwner = owner;
    actDAQLog->setChecked(on);
    btnDAQLog->setChecked(on);
    btnDAQLog->setIcon(Image(on ? imgLogging : imgLog));
    TraceSetPlace(__LINE__, "TfrmMain::setDAQLog", __FILE_NAME__);
    TraceWriteCat(0, 2, "log execute 1");
    if (DefinitionLoaded()) {
        frmMySystem->PinzMgr().XprMgr->SetDAQLog(on);
        SetDAQLogState(0, 1);
    } else {
        actLogView->setEnabled(on);
        btnLogView->setEnabled(on);
        if (!on)
            MessageLine("Log Stop");
        ScheduleSetLogging(on);
        frmDAQList->StartLogThread(on ? 1 : 0, {}, MakeClosure<TLogStateEvent, &TfrmMain::SetDAQLogState>(this));
    }
    TraceSetPlace(__LINE__, "TfrmMain::setDAQLog", __FILE_NAME__);
    TraceWriteCat(0, 2, "log execute 2");
    autoStep = NoAutoStep;
}

void TfrmMain::StartLogTimer(int interval, bool finish) {
    FLogTimerFinishes = finish;
    TimerLogElasped->setInterval(interval);
    TimerLogElasped->start();
}

void TfrmMain::SetDAQLogState(int command, int status) {
    if (!actDAQLog->isChecked()) {
        const std::string file = frmDAQList->Logger().CurrentFileName;
        pnlLogInfo->hide();
        actLogTime->setText(Q(file));
        actDAQLog->setText(Q("   " + MainText(mtLog)));
        SetLogLabels(" " + file, " ", {}, {});
        btnDAQLog->setText(Q(MainText(mtLog)));
        CallLogStatus(command);
        if (status == 1) {
            OnLogFinished();
            ToolsSetDAQLog(false);
        } else {
            actDAQLog->setEnabled(false);
            StartLogTimer(2000, true);
            ToolsSetDAQLog(false);
            MessageLine("Save Log : " + file);
        }
        logSaveState = 0;
    } else if (command == 1) {
        frmDAQList->Logger().ProjectInfo = frmProject->GetProjectInfo();
        logStartTime = QDateTime::currentDateTime();
        actLogTime->setVisible(true);
        actLogTime->setText(Q("  " + MainText(mtLogStartTime)) + logStartTime.toString("HH:mm:ss"));
        pnlLogInfo->show();
        actDAQLog->setText(Q("   " + MainText(mtLogging)));
        SetLogLabels(" " + MainText(mtLogStartTime), " " + MainText(mtLogElapsed),
                     S(logStartTime.toString("MM-dd HH:mm:ss")), "00 00:00:00");
        btnDAQLog->setText(Q(MainText(mtLogging)));
        CallLogStatus(1);
        MessageLine("Log Start");
        StartLogTimer(500, false);
        ToolsSetDAQLog(true);
        logSaveState = 1;
    }
    actLogBuffer->setEnabled(!actDAQLog->isChecked());
    actLogFile->setEnabled(!actDAQLog->isChecked());
}

void TfrmMain::TimerLogElaspedTimer() {
    const std::string start = S(logStartTime.toString("MM-dd HH:mm:ss"));
    const std::string elapsed = ElapsedText(logStartTime.secsTo(QDateTime::currentDateTime()));
    const std::string caption =
        "  " + MainText(mtLogStartTime) + start + ",  " + MainText(mtLogElapsed) + elapsed;
    actLogTime->setText(Q(caption));
    actLogTime->setToolTip(Q(caption));
    SetLogLabels(" " + MainText(mtLogStartTime), " " + MainText(mtLogElapsed), start, elapsed);
    CallLogStatus(6);
}

void TfrmMain::OnLogFinished() {
    TimerLogElasped->stop();
    FLogTimerFinishes = false;
    const bool logAllowed = DefinitionLoaded() ? connectState == 2 : runUI && runUI->DAQRunning;
    actDAQLog->setEnabled(logAllowed);
    btnDAQLog->setEnabled(logAllowed);
    actDAQLog->setText(Q("   " + MainText(mtLog)));
    actLogTime->setVisible(false);
    pnlLogInfo->hide();
    actLogTime->setText({});
    actLogView->setEnabled(false);
    btnDAQLog->setText(Q(MainText(mtLog)));
    SetLogLabels(" " + MainText(mtLogStartTime), " " + MainText(mtLogElapsed), {}, {});
    btnLogView->setEnabled(false);
    if (frmProject)
        frmProject->Schedule().Restart();
    CallLogStatus(7);
}

void TfrmMain::OnLogCommand(int code, const std::string& fileName) {
    const bool logging = actDAQLog->isChecked();
    const TLogStateEvent done = MakeClosure<TLogStateEvent, &TfrmMain::SetDAQLogState>(this);
    switch (code) {
    case 1:
    case 3:
        if (!logging) {
            actDAQLog->setChecked(true);
            btnDAQLog->setChecked(true);
            frmDAQList->StartLogThread(lmStart, fileName, done);
        } else if (code == 3) {
            frmDAQList->StartLogThread(lmRestart, fileName, done); // goes on in a new file
        }
        break;
    case 2:
        if (logging) {
            actDAQLog->setChecked(false);
            btnDAQLog->setChecked(false);
            frmDAQList->StartLogThread(lmStop, fileName, done);
        }
        break;
    case 4:
        if (logging)
            frmDAQList->StartLogThread(lmSplit, fileName,
                                       MakeClosure<TLogStateEvent, &TfrmMain::OnSplitSaved>(this));
        break;
    default:
        break;
    }
}

void TfrmMain::OnSplitSaved(int, int) {
    MessageLine("Splite Save Log : " + frmDAQList->Logger().CurrentFileName);
}

void TfrmMain::actLogBufferExecute(QAction* chosen) {
    if (actDAQLog->isChecked()) { // the choice stays while logging
        (frmDAQList && frmDAQList->Logger().StorageMode == 1 ? actLogFile : actLogBuffer)->setChecked(true);
        return;
    }
    chosen->setChecked(true);
    if (frmDAQList)
        frmDAQList->Logger().StorageMode = chosen->data().toInt();
}

// ---- the automatic chain

void TfrmMain::TimerFileOpenDoItTimer() {
    TimerFileOpenDoIt->stop();
    switch (autoStep) {
    case 0:
        actConnect->setChecked(false);
        btnConnect->setChecked(false);
        actConnectExecute();
        break;
    case 1:
        actDAQRun->setChecked(false);
        btnDAQRun->setChecked(false);
        actDAQRunExecute();
        break;
    case 2:
        actDAQLog->setChecked(false);
        btnDAQLog->setChecked(false);
        actDAQLogExecute();
        break;
    default:
        break;
    }
}

// ---- power

void TfrmMain::OnPowerSuspend() {
    QV_TRACE(2, "TfrmMain::WndProc", "Power broadcast : %d", 4);
    MessageLine("OS Power apm suspend!", 4);
    QV_TRACE(2, "TfrmMain::WndProc", "Power apm suspend");
    if (actConnect->isChecked())
        actConnectExecute(); // disconnects
}
