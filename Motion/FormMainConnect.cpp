/*
 * Carries a connection from the Connect button to running devices through three timers, whose
 * handlers stop them and restart them while there is something to wait for. TimerCheckConnect
 * polls the host and picks the first linked device, TimerReadParam waits for that device's
 * parameters, and TimerRun attaches it and sends the next linked device back to TimerReadParam.
 * When none is left, the run is started in code. FDeviceIndex hands the current device from timer
 * to timer, and SetUIState turns each stage into enabled buttons, icons and visible windows.
 */
#include <QProgressBar>
#include <QTimer>
#include <QToolButton>

#include "ClsMDeviceNuv.h"
#include "ClsMotionImages.h"
#include "ClsMotionManager.h"
#include "ClsQzTrace.h"
#include "ClsRadioGroup.h"
#include "ClsTrace.h"
#include "FormControl.h"
#include "FormIOControl.h"
#include "FormIOStatus.h"
#include "FormMainTravicon.h"
#include "FormMotionPrjList.h"
#include "FormMsg.h"
#include "FormProfile.h"
#include "FormProgram.h"

namespace {
// A link value outside -1 to 2 counts as undecided: the progress count leaves that device out, and
// the scan after the host has connected gives up when it meets one before a linked device.
bool Settled(int link) {
    return link == 1 || link == 0 || link == -1 || link == 2;
}
void Image(QToolButton* b, int index) {
    SetButtonImage(b, TImageList::Ribbon, index);
}
} // namespace

// SetLinkActive switches these five together. SetUIState shows and hides only the last four, so
// frmControl's visibility does not depend on the state.
std::vector<TFormVXFunc*> TfrmMainVX::ActivatedWindows() const {
    return {frmControl, frmIOStatus, frmIOControl, frmProfile, frmProgram};
}

// State 0 allows a search but no connect, 1 is disconnected and ready, 2 prepares the devices, and
// 3 allows running and downloading. States 4 and 5 only switch the link activity off and on, on
// top of what an earlier state set up. Any other value is recorded in FUIState and changes nothing
// else.
void TfrmMainVX::SetUIState(int state) {
    FUIState = state;
    const auto download = [this](bool on) {
        for (QWidget* w :
             {static_cast<QWidget*>(btnDownload), static_cast<QWidget*>(btnDownloadOpen),
              static_cast<QWidget*>(btnDownloadSave), static_cast<QWidget*>(btnDownloadDown), cgChecks})
            w->setEnabled(on);
        Image(btnDownload, on ? 34 : 35);
        Image(btnDownloadOpen, on ? 48 : 49);
        Image(btnDownloadSave, on ? 50 : 51);
        Image(btnDownloadDown, on ? 52 : 53);
        // Disabling a button does not release it, so a pressed Download button is unchecked
        // explicitly.
        if (!on)
            btnDownload->setChecked(false);
    };
    const auto showWindows = [this](bool visible) {
        for (TFormVXFunc* f :
             std::initializer_list<TFormVXFunc*>{frmIOStatus, frmIOControl, frmProfile, frmProgram})
            f->show(visible);
    };
    switch (state) {
    case 0:
        btnConnect->setEnabled(false), Image(btnConnect, 11);
        btnSearch->setEnabled(true), Image(btnSearch, 12);
        btnRun->setEnabled(false), Image(btnRun, 15);
        download(false);
        showWindows(false);
        break;
    case 1:
        btnConnect->setEnabled(true), Image(btnConnect, 10);
        btnSearch->setEnabled(true), Image(btnSearch, 12);
        btnRun->setEnabled(false), Image(btnRun, 15);
        btnRun->setChecked(false);
        download(false);
        SetLinkActive(false);
        SetProjectButtonsLocked(false);
        showWindows(false);
        UpdateWaitMsg(-1, {});
        break;
    case 2:
        btnConnect->setEnabled(true), Image(btnConnect, 10);
        btnSearch->setEnabled(false), Image(btnSearch, 13);
        btnRun->setEnabled(false), Image(btnRun, 15);
        download(false);
        SetProjectButtonsLocked(true);
        break;
    case 3:
        btnConnect->setEnabled(true), Image(btnConnect, 10);
        btnSearch->setEnabled(false), Image(btnSearch, 13);
        btnRun->setEnabled(true), Image(btnRun, 14);
        download(true);
        SetProjectButtonsLocked(true);
        showWindows(true);
        break;
    // Connect, Run, the download buttons and the project lock stay as they were; only Search is
    // enabled again, by SetLinkActive.
    case 4:
        SetLinkActive(false);
        break;
    case 5:
        SetLinkActive(true);
        break;
    default:
        break;
    }
}

void TfrmMainVX::SetLinkActive(bool active) {
    for (TFormVXFunc* f : ActivatedWindows())
        f->activate(active);
    Image(btnSearch, active ? 13 : 12);
    FManager->SetPause(active);
    btnSearch->setEnabled(!active);
    frmMotionPrjList->activate(active);
}

// The lock goes with states 2 and 3, so the Connect caption changes along with it, provided the
// texts are loaded. Locking also resets the dots, so the next wait starts its caption without any.
void TfrmMainVX::SetProjectButtonsLocked(bool locked) {
    if (locked)
        FConnectDots = 0;
    btnProjectNew->setEnabled(!locked);
    btnProjectOpen->setEnabled(!locked);
    btnSaveasPrj->setEnabled(!locked);
    Image(btnProjectNew, locked ? 1 : 0);
    Image(btnProjectOpen, locked ? 3 : 2);
    Image(btnSaveasPrj, locked ? 7 : 6);
    if (FTexts.count > 0)
        btnConnect->setText(QString::fromStdString(Text(locked ? 10 : 9)));
}

void TfrmMainVX::StopAllConnects() {
    FManager->StopConnectAll();
}

// Goes straight to state 3: this handler starts no timer and attaches no device.
void TfrmMainVX::OnHostDAQRun() {
    btnConnect->setChecked(true);
    SetUIState(3);
}

// The button's checked state is already the requested one: checked means connect, released means
// disconnect. Connecting only begins here, and the result is picked up by TimerCheckConnect.
void TfrmMainVX::btnConnectClick() {
    if (!FOnConnect || !FOnRun)
        return;
    try {
        if (btnConnect->isChecked()) {
            FOnConnect(true);
            prgConnect->setMaximum(FManager->Count());
            prgConnect->setValue(0);
            prgConnect->setVisible(true);
            TimerCheckConnect->start();
        } else {
            FOnConnect(false);
            prgConnect->setVisible(false);
            SetUIState(1);
            frmProgram->SetOffline();
            TimerReadParam->stop();
            TimerRun->stop(); // no device is attached, nor Monitoring pressed, after the disconnect
            StopAllConnects();
        }
    } catch (...) {
        prgConnect->setVisible(false);
        btnConnect->setChecked(false);
        SetUIState(1);
        FOnConnect(false);
    }
    rgCommMode->setEnabled(true);
}

void TfrmMainVX::TimerCheckConnectTimer() {
    TimerCheckConnect->stop();
    if (!btnConnect->isChecked())
        return;
    const auto giveUp = [this] {
        prgConnect->setVisible(false);
        btnConnect->setChecked(false);
        SetUIState(1);
        if (FOnConnect)
            FOnConnect(btnConnect->isChecked());
    };
    try {
        // Without a host state the value is 0, which gives up like any value other than 1 or 2.
        const int host = FHostConnectState ? *FHostConnectState : 0;
        if (host == 2) {
            SetUIState(2);
            TMotionBase* found = nullptr;
            int index = 0;
            // Finds the first linked device. With link values 0, -1, 1 the first two are passed
            // over and index stops at 2; a value of 3 ahead of the linked device would end the
            // attempt.
            for (; index < FManager->Count(); ++index) {
                TMotionBase* d = FManager->Device(index);
                const int link = d->LinkState();
                if (link == 1) {
                    found = d;
                    break;
                }
                if (!Settled(link)) {
                    giveUp();
                    return;
                }
            }
            if (found) {
                // TimerReadParam and TimerRun take their device from this index, so it must be set
                // before the timer starts.
                FDeviceIndex = index;
                SelectInHostTree(found->m_Node);
                found->CheckConnect();
                TimerReadParam->start();
            }
            prgConnect->setValue(index);
            prgConnect->setVisible(false);
        } else if (host == 1) {
            // The caption cycles through zero to three dots: after three the counter becomes 4 and
            // wraps to 0.
            FConnectDots %= 4;
            btnConnect->setText(QString::fromStdString(Text(280)) + QString(FConnectDots, '.'));
            ++FConnectDots;
            // While the host is still connecting, the index serves as a count of settled devices
            // for the progress bar: link values 1, 0, 5 give 2. The scan above replaces it with a
            // real index once it finds a linked device.
            FDeviceIndex = 0;
            for (int i = 0; i < FManager->Count(); ++i)
                if (Settled(FManager->Device(i)->LinkState()))
                    ++FDeviceIndex;
            prgConnect->setValue(FDeviceIndex);
            TimerCheckConnect->start();
        } else {
            giveUp();
        }
    } catch (const std::exception& e) {
        QV_TRACE(2, "TfrmMainVX::TimerCheckConnectTimer", "check connect error : %s", e.what());
        if (FMsgLog)
            FMsgLog->Send(4, "Main", std::string("check connect error : ") + e.what());
        btnConnect->setChecked(false);
        btnConnect->setEnabled(true);
        Image(btnConnect, 10);
        btnConnect->setText(QString::fromStdString(Text(9)));
    }
}

void TfrmMainVX::TimerReadParamTimer() {
    TimerReadParam->stop();
    try {
        if (FDeviceIndex >= FManager->Count()) {
            QV_TRACE(2, "TfrmMainVX::TimerReadParamTimer", "Read param error : UnitIndex=%d/%d", FDeviceIndex,
                     FManager->Count());
            return;
        }
        // Only exactly 100.0 lets the device go on; at 99.9 the timer is started again.
        if (FManager->Device(FDeviceIndex)->Progress() == 100.0) {
            // Cleared for each device, so that TimerRun reads this one's end parameters and
            // program.
            FEndParamsRead = false;
            TimerRun->start();
        } else {
            TimerReadParam->start();
        }
    } catch (const std::exception& e) {
        QV_TRACE(2, "TfrmMainVX::TimerReadParamTimer", "Read param error : UnitIndex=%d, %s", FDeviceIndex,
                 e.what());
        btnConnect->setChecked(false);
        btnConnect->setEnabled(true);
        Image(btnConnect, 10);
    }
}

void TfrmMainVX::TimerRunTimer() {
    TimerRun->stop();
    if (!btnConnect->isChecked())
        return;
    try {
        if (FDeviceIndex >= FManager->Count())
            return;
        FCurrentDevice = FManager->Device(FDeviceIndex);
        TMotionBase* d = FCurrentDevice;
        // The flag keeps a successful read from being repeated when a running transfer brings the
        // timer back for the same device.
        if (!FEndParamsRead && d->ReadEndParameters()) {
            d->ReadProgram();
            TPinzQV* root = d->RootPlugin();
            if (root && root->KindID == RootTcpPort && d->m_Node && d->m_Node->Pinz &&
                d->m_Node->Pinz->Parent && d->m_Node->Pinz->Parent->Parent &&
                d->m_Node->Pinz->Parent->Parent->PropList) {
                TPropList& rows = *d->m_Node->Pinz->Parent->Parent->PropList;
                // The address is in row 6, so the list needs at least seven rows.
                if (rows.count > 6)
                    d->m_AddressText = rows[6]->Value;
            }
            FEndParamsRead = true;
        }
        // The device is attached only when no transfer is running; until then the timer comes back
        // to it.
        if (d->m_Transferring) {
            TimerRun->start();
            return;
        }
        AttachDevice(false, d);
        // The attached device is polled from now on.
        d->NotifyCommState(3);
        ++FDeviceIndex;
        FCurrentDevice = nullptr;
        // The search goes on behind the device just attached. With link values 1, 0, 1, device 1
        // is skipped and device 2 goes through TimerReadParam before this handler sees it.
        for (; FDeviceIndex < FManager->Count(); ++FDeviceIndex) {
            TMotionBase* next = FManager->Device(FDeviceIndex);
            if (next->LinkState() == 1) {
                FCurrentDevice = next;
                FEndParamsRead = false;
                SelectInHostTree(next->m_Node);
                next->CheckConnect();
                TimerReadParam->start();
                return;
            }
        }
        // All linked devices are attached. State 3 comes before the run because it enables the Run
        // button and shows the windows that state 5 then activates.
        FDeviceIndex = 0;
        SetUIState(3);
        FEndParamsRead = false;
        btnRun->setChecked(true);
        // Called directly, as setChecked emits no clicked signal.
        btnRunClick();
    } catch (const std::exception& e) {
        QV_TRACE(2, "TfrmMainVX::TimerRunTimer", "run error : %s", e.what());
        btnConnect->setChecked(false);
        SetUIState(1);
        btnConnect->setEnabled(true);
        Image(btnConnect, 10);
        if (FOnConnect)
            FOnConnect(false);
    }
}

// Also reached from TimerRunTimer, whose handler then catches a standard exception thrown here and
// disconnects. The communication mode can be changed only while nothing runs, and stopping ends
// the device connections before the windows are deactivated.
void TfrmMainVX::btnRunClick() {
    if (FOnRun)
        FOnRun(btnRun->isChecked());
    if (btnRun->isChecked()) {
        rgCommMode->setEnabled(false);
        SetUIState(5);
    } else {
        rgCommMode->setEnabled(true);
        StopAllConnects();
        SetUIState(4);
    }
    Reselect();
}
