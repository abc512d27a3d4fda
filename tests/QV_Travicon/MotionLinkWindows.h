// The four windows that show a unit's live values (Control, I/O Status, I/O Control, Program),
// attached to one device and refreshed as the main window does, with what the outage tests look at.
#pragma once
#include <QDir>
#include <QLabel>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QToolButton>
#include <gtest/gtest.h>
#include <string>

#include "ClsIOStatusTree.h"
#include "ClsMotionManager.h"
#include "ClsMotionTree.h"
#include "FormControl.h"
#include "FormIOControl.h"
#include "FormIOStatus.h"
#include "FormMsg.h"
#include "FormProgram.h"
#include "../common/ModalDriver.h"

// Attached as the main window attaches a device, active as while monitoring runs, refreshed by the
// manager's update closure.
struct TLinkWindows {
    TfrmControl Control;
    TfrmIOStatus Status;
    TfrmIOControl IOControl;
    TfrmProgram Program;
    int32_t UIState = 5; // the main window's state while monitoring runs

    void Attach(TMotionManager& manager, TMotionBase* device, const TTList<std::string>& texts) {
        // The device reads the main window's state, as when the main window attaches it: the
        // controllers' run buttons follow it.
        device->m_RunState = &UIState;
        for (TFormVXFunc* f : std::initializer_list<TFormVXFunc*>{&Status, &IOControl, &Program, &Control})
            f->setLocals(&texts, "");
        Status.setMotionBase(device);
        IOControl.setMotionBase(device);
        Program.setMotionBase(device);
        Control.setMotionBase(device);
        for (TFormVXFunc* f : std::initializer_list<TFormVXFunc*>{&Status, &IOControl, &Program, &Control})
            f->activate(true);
        Program.show(true);
        Control.resize(Control.sizeHint());
        Control.QWidget::show();
        manager.m_OnUpdate = [this] {
            Control.Update();
            Program.Update();
            Status.Update();
            IOControl.Update();
        };
    }
    std::string RunState() const { return Control.lbRunStatus->text().toStdString(); }
    // The caption of the I/O status grid's first row.
    std::string StatusCaption() const {
        return Status.CellText(Status.vst->Model()->index(0, 0)).toStdString();
    }
    // Every window marks the values as not current, for the reason text.
    void ExpectMarked(const std::string& reason, const std::string& none) const {
        EXPECT_EQ(RunState().substr(0, reason.size()), reason);
        EXPECT_FALSE(Control.ValuesCurrent());
        EXPECT_EQ(Control.lbLogicPos->text().toStdString(), none);
        for (const QLabel* l : {Control.lbRealPos, Control.lbRotSpd, Control.lbLogicSpd})
            EXPECT_FALSE(l->text().contains(QRegularExpression("[0-9]"))) << l->text().toStdString();
        EXPECT_TRUE(IOControl.vst->Stale());
        EXPECT_NE(StatusCaption().find(reason), std::string::npos) << StatusCaption();
        EXPECT_EQ(Program.lbOperStatus->text().toStdString(), reason);
    }
    void ExpectCurrent(const std::string& reason) const {
        EXPECT_TRUE(Control.ValuesCurrent()) << RunState();
        EXPECT_EQ(RunState().find(reason), std::string::npos) << RunState();
        EXPECT_FALSE(IOControl.vst->Stale());
        EXPECT_EQ(StatusCaption().find(reason), std::string::npos) << StatusCaption();
    }
    void Shot(const std::string& name) {
        QDir().mkpath(QV_SCREENSHOT_DIR);
        EXPECT_TRUE(Control.grab().save(QString(QV_SCREENSHOT_DIR) + "/" + QString::fromStdString(name)));
    }
};

// The text of the next message box, kept in texts; the box is closed.
inline void TakeNextBox(std::vector<std::string>& texts) {
    WhenModalNamed("frmMsg", [&texts](QWidget* box) {
        texts.push_back(static_cast<TfrmMsg*>(box)->lbMsg->text().toStdString());
        box->close();
    });
}
