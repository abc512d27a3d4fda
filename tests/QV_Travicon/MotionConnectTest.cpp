// The connection sequence of the motion tool's main window against qvsim-drive over TCP and RTU:
// the Connect button asks the host to connect, every connected unit is checked, its parameters are
// read and it is attached, a unit that did not come up is passed over, the monitoring starts, the
// polled values reach the Control window, and the release takes the window back to its first state.
#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include "../common/QVTestApp.h"
#include "ClsMotionBase.h"
#include "ClsMotionManager.h"
#include "FormControl.h"
#include "FormIOControl.h"
#include "ClsMotionTree.h"
#include "FormMainTravicon.h"
#include "MainHost.h"
#include "MotionRoad.h"

namespace {

using TLine = TMotionRoad::TLine;

class MotionConnect : public ::testing::TestWithParam<TLine> {
protected:
    // The host's side: the connect request sets the host's connection state, the run request
    // starts or stops the acquisition.
    void Open(const std::vector<int>& addresses) {
        road = std::make_unique<TMotionRoad>(GetParam(), std::vector<std::string>{"--unit", "1:base"},
                                             "Nuv.dev", addresses);
        ASSERT_EQ(road->Error(), "");
        // The units' frame time at its least on their page: the connect sequence's reads come soon.
        for (size_t k = 0; k < road->Links.size(); ++k)
            ASSERT_TRUE(road->SetFrameTimeMs(4, k));
        main = std::make_unique<TfrmMainVX>();
        main->FHostConnectState = &hostState;
        main->FOnConnect =
            TToolFlagEvent{[](void* self, bool on) { static_cast<MotionConnect*>(self)->Connect(on); }, this};
        main->SetRunClosure(
            TToolFlagEvent{[](void* self, bool on) { static_cast<MotionConnect*>(self)->Run(on); }, this});
        main->FManager->m_TextList = &road->Texts;
        for (auto& link : road->Links)
            main->OnDeviceTreeEvent(link.get(), 0);
        ASSERT_EQ(main->FManager->Count(), int(addresses.size()));
        main->SetUIState(1);
    }
    void TearDown() override {
        if (main)
            main->FormDestroy();
        main.reset();
    }
    void Connect(bool on) {
        calls.push_back(on ? "connect" : "disconnect");
        hostState = on ? 2 : 0; // the road's line is up already
    }
    void Run(bool on) {
        calls.push_back(on ? "run" : "stop");
        if (on)
            EXPECT_TRUE(road->Road.Poll());
        else
            road->Road.Host.Hub->DAQStop(drFirst);
    }

    QApplication* app = TestApp(); // before the widgets
    std::unique_ptr<TMotionRoad> road;
    std::unique_ptr<TfrmMainVX> main;
    int32_t hostState = 0;
    std::vector<std::string> calls;
};

TEST_P(MotionConnect, TheSequenceAttachesTheUnitMonitorsItAndTheReleaseEndsIt) {
    Open({1});
    TMotionBase* device = main->FManager->Device(0);
    ASSERT_EQ(main->UIState(), 1);
    ASSERT_TRUE(main->btnConnect->isEnabled());
    main->btnConnect->click();
    ASSERT_TRUE(WaitUntil([&] { return main->UIState() == 5; }))
        << main->UIState() << " progress " << device->Progress() << " link " << device->LinkState()
        << " timers " << main->TimerReadParam->isActive() << main->TimerRun->isActive() << " transferring "
        << device->m_Transferring;
    EXPECT_EQ(calls, (std::vector<std::string>{"connect", "run"}));
    EXPECT_EQ(device->m_CommState, 0) << "the attached unit is polled";
    EXPECT_TRUE(main->btnRun->isChecked());
    EXPECT_FALSE(main->btnSearch->isEnabled());
    // The unit selected in the tree is the polled one; its values reach the Control window.
    main->OnDeviceTreeEvent(road->Links[0].get(), 2);
    EXPECT_EQ(main->FManager->Selected(), device);
    main->frmControl->activate(true);
    ASSERT_TRUE(WaitUntil([&] { return main->frmControl->lbRotSpd->text() == "0"; }))
        << main->frmControl->lbRotSpd->text().toStdString();
    EXPECT_TRUE(main->frmControl->btnJogCW->isEnabled());
    // The release: back to the first state, nothing left running.
    main->btnConnect->click();
    EXPECT_EQ(main->UIState(), 1);
    EXPECT_EQ(calls.back(), "disconnect");
    EXPECT_FALSE(main->TimerRun->isActive());
    EXPECT_FALSE(main->TimerReadParam->isActive());
    EXPECT_FALSE(main->btnRun->isEnabled());
    EXPECT_TRUE(main->btnSearch->isEnabled());
    EXPECT_TRUE(main->FManager->Paused());
    // The I/O Control grid stays readable: its device's rows tell what is current.
    EXPECT_TRUE(main->frmIOControl->isEnabled());
    EXPECT_TRUE(main->frmIOControl->vst->isEnabled());
}

TEST_P(MotionConnect, AUnitBehindAnUnconnectedNodeIsPassedOver) {
    // A second drive on a line of its own, whose device plug-in is disconnected again.
    auto other = std::make_unique<TMotionRoad>(GetParam(), std::vector<std::string>{"--unit", "1:base"});
    ASSERT_EQ(other->Error(), "");
    other->Road.Host.Hub->DAQStop(drFirst);
    other->Road.Host.Hub->Disconnect();
    ASSERT_TRUE(WaitUntil([&] { return LinkLoad(other->Links[0]->ConnectState) != 1; }));
    Open({1});
    main->OnDeviceTreeEvent(other->Links[0].get(), 0);
    ASSERT_EQ(main->FManager->Count(), 2);
    TMotionBase* up = main->FManager->Device(0);
    TMotionBase* down = main->FManager->Device(1);
    main->btnConnect->click();
    ASSERT_TRUE(WaitUntil([&] { return main->UIState() == 5; }))
        << main->UIState() << " " << down->LinkState();
    EXPECT_EQ(up->m_CommState, 0) << "attached";
    EXPECT_NE(down->m_CommState, 0) << "passed over";
    main->btnConnect->click();
    EXPECT_EQ(main->UIState(), 1);
    main->OnDeviceTreeEvent(other->Links[0].get(), 1);
    EXPECT_EQ(main->FManager->Count(), 1);
}

TEST_P(MotionConnect, AReleaseDuringTheSequenceStopsItsTimers) {
    Open({1});
    main->btnConnect->click();
    ASSERT_TRUE(WaitUntil([&] { return main->TimerReadParam->isActive() || main->TimerRun->isActive(); }));
    main->btnConnect->click();
    EXPECT_EQ(main->UIState(), 1);
    EXPECT_FALSE(main->TimerRun->isActive());
    EXPECT_FALSE(main->TimerReadParam->isActive());
    EXPECT_FALSE(main->btnRun->isChecked());
}

INSTANTIATE_TEST_SUITE_P(Line, MotionConnect, ::testing::Values(TLine::Tcp, TLine::Rtu),
                         [](const auto& info) {
                             return std::string(info.param == TLine::Tcp ? "Tcp" : "Rtu");
                         });

} // namespace
