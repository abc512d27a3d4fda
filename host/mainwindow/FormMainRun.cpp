// The main window's side of connecting, running and logging (the states and their transitions are
// the run control's, host/session/ClsRunControl.h): the project and acquisition actions follow the
// host's commands, the ribbon's switches, the connect progress, the log display and the tray show
// what the run control tells, and the actions' handlers hand the commands to it.
#include <QAction>
#include <QLabel>
#include <QProgressBar>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolButton>

#include "ClsMainIcons.h"
#include "ClsMainTexts.h"
#include "ClsPowerWatch.h"
#include "ClsRunControl.h"
#include "FormMain.h"
#include "FormProp.h"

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
} // namespace

void TfrmMain::BuildRunControl() {
    TRunControl& run = *runControl;
    run.Text = [this](int entry) { return MainText(entry); };
    run.OnMessage = [this](const std::string& text, int level) { MessageLine(text, level); };
    run.RunShown = [this] { return actDAQRun->isVisible(); }; // a run-mode definition's tool bar
    TimerFileOpenDoIt = run.TimerFileOpenDoIt();
    // The system's power events: the run control tells the watch its states and hears of a sleep.
    powerWatch = new TPowerWatch(true, this);
    powerWatch->OnSuspend = [this] { runControl->PowerSuspend(); };
    run.PowerConnected = [watch = powerWatch](bool connected) { watch->SetConnected(connected); };
    run.PowerRunning = [watch = powerWatch](bool running) { watch->SetRunning(running); };
    FTrayCycle = new QTimer(this);
    FTrayCycle->setObjectName("TimerTrayCycle");
    FTrayCycle->setInterval(400);
    connect(FTrayCycle, &QTimer::timeout, this, [this] {
        FTrayFrame = (FTrayFrame + 1) % imgTrayFrames;
        if (trayIcon)
            trayIcon->setIcon(Image(imgTrayFirst + FTrayFrame));
    });
    // A pressed switch keeps its text readable on the dark ribbon.
    for (QToolButton* b : {btnConnect, btnDAQRun, btnDAQLog})
        b->setStyleSheet(
            "QToolButton:checked { background: #3F3F46; color: #FFFFFF; border: 1px solid #007ACC; }");

    // The commands' actions and ribbon buttons.
    const std::pair<QAction*, QToolButton*> commandControls[hcCommandCount] = {
        {actProjectNew, btnProjectNew},
        {actProjectOpen, btnProjectOpen},
        {actProjectSave, btnProjectSave},
        {actSaveasPrj, btnSaveasPrj},
        {actProjectList, btnProjectList},
        {actConnect, btnConnect},
        {actDAQRun, btnDAQRun},
        {actDAQLog, btnDAQLog},
        {actLogView, btnLogView},
        {actLogBuffer, nullptr},
        {actLogFile, nullptr}};
    for (int c = 0; c < hcCommandCount; ++c) {
        FCommandActions[c] = commandControls[c].first;
        FCommandButtons[c] = commandControls[c].second;
    }
    connect(commands.get(), &THostCommands::Changed, this, [this](int c) {
        QAction* action = FCommandActions[c];
        action->setEnabled(commands->Enabled(THostCommand(c)));
        if (action->isCheckable())
            action->setChecked(commands->Checked(THostCommand(c)));
    });
    for (int c = 0; c < hcCommandCount; ++c)
        emit commands->Changed(c);
    // The ribbon's buttons are enabled and pressed as their actions are; a click, which turns a
    // checkable button, leaves it as its action is.
    for (int c = 0; c < hcCommandCount; ++c)
        if (QToolButton* button = FCommandButtons[c]) {
            QAction* action = FCommandActions[c];
            const auto follow = [action, button] {
                button->setEnabled(action->isEnabled());
                if (button->isCheckable())
                    button->setChecked(action->isChecked());
            };
            connect(action, &QAction::changed, button, follow);
            connect(button, &QToolButton::clicked, button, follow);
            follow();
        }
    for (QAction* mode : {actLogBuffer, actLogFile})
        connect(mode, &QAction::triggered, this, [this, mode] { actLogBufferExecute(mode); });

    // What the run control shows.
    connect(&run, &TRunControl::SwitchCaption, this, [this](int c, int entry, int dots) {
        const std::string text = MainText(entry);
        const std::string shown = text + std::string(size_t(dots), '.');
        FCommandActions[c]->setText(QString::fromStdString("   " + shown));
        FCommandActions[c]->setToolTip(QString::fromStdString(text));
        FCommandButtons[c]->setText(QString::fromStdString(shown));
        FCommandButtons[c]->setToolTip(QString::fromStdString(text));
    });
    connect(&run, &TRunControl::LogCaption, this, [this](int entry) {
        actDAQLog->setText(QString::fromStdString("   " + MainText(entry)));
        btnDAQLog->setText(QString::fromStdString(MainText(entry)));
    });
    connect(&run, &TRunControl::SwitchLit, this, [this](int c, bool lit) {
        const int picture = c == hcConnect ? (lit ? imgConnected : imgConnect)
                            : c == hcRun   ? (lit ? imgRunning : imgRun)
                                           : (lit ? imgLogging : imgLog);
        FCommandButtons[c]->setIcon(Image(picture));
    });
    connect(&run, &TRunControl::ConnectProgressShown, prgConnect, &QWidget::setVisible);
    connect(&run, &TRunControl::ConnectProgress, prgConnect, &QProgressBar::setValue);
    connect(&run, &TRunControl::ConnectProgressMaximum, prgConnect, &QProgressBar::setMaximum);
    connect(&run, &TRunControl::LogTimeShown, actLogTime, &QAction::setVisible);
    connect(&run, &TRunControl::LogTimeText, actLogTime, &QAction::setText);
    connect(&run, &TRunControl::LogTimeTip, actLogTime, &QAction::setToolTip);
    connect(&run, &TRunControl::LogPanelShown, pnlLogInfo, &QWidget::setVisible);
    connect(
        &run, &TRunControl::LogLabels, this,
        [this](const QString& caption, const QString& caption2, const QString& time, const QString& time2) {
            lblLogTimeCaption->setText(caption);
            lblLogTimeCaption2->setText(caption2);
            lblLogTime->setText(time);
            lblLogTime2->setText(time2);
        });
    connect(&run, &TRunControl::TrayState, this, [this](int state) {
        if (!trayIcon)
            return;
        if (state == TRunControl::tsRunning) {
            FTrayFrame = 0;
            trayIcon->setIcon(Image(imgTrayFirst));
            FTrayCycle->start();
            return;
        }
        FTrayCycle->stop();
        trayIcon->setIcon(Image(state == TRunControl::tsConnected ? imgTrayConnected : imgTrayDisconnected));
    });
    connect(&run, &TRunControl::PropertiesChanged, this, [this] {
        if (frmProp && frmProp->isVisible())
            frmProp->update();
    });
}

// ---- the commands

void TfrmMain::actConnectExecute() {
    runControl->ConnectCommand();
}

void TfrmMain::actDAQRunExecute() {
    runControl->RunCommand();
}

void TfrmMain::actDAQLogExecute() {
    runControl->LogCommand();
}

void TfrmMain::actLogBufferExecute(QAction* chosen) {
    runControl->LogStorageCommand(chosen->data().toInt());
}

void TfrmMain::setDAQConnect(bool on) {
    runControl->SetConnect(on);
}

void TfrmMain::SetDAQRun(bool on) {
    runControl->SetRun(on);
}

void TfrmMain::setDAQLog(bool on, TToolLogDone status, void* owner) {
    runControl->SetLog(on, status, owner);
}

void TfrmMain::OnLogCommand(int code, const std::string& fileName) {
    runControl->OnLogCommand(code, fileName);
}

std::string TfrmMain::ElapsedText(int64_t seconds) {
    return TRunControl::ElapsedText(seconds);
}
