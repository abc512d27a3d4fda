// The MT drive's parameter read while it connects, against qvsim-drive: the five blocks in order,
// their words as the simulator holds them, and a block that never answers ends the read.
#include <QApplication>
#include <gtest/gtest.h>

#include <QLabel>
#include <QTimer>
#include <QToolButton>

#include "../common/QVTestApp.h"
#include "ClsMDeviceNuvMT.h"
#include "ClsMotionManager.h"
#include "FormControl.h"
#include "FormMainTravicon.h"
#include "MainHost.h"
#include "MotionRoad.h"

namespace clmtec_connect {

using TLine = TMotionRoad::TLine;

// Each test gets its own road and drive object, once per line kind. mt is a plain pointer obtained
// through road and is not deleted here.
class DriveClMtEcConnect : public ::testing::TestWithParam<TLine> {
protected:
    void SetUp() override {
        road = std::make_unique<TMotionRoad>(GetParam(), std::vector<std::string>{"--unit", "1:MT"},
                                             "NuvMT.dev");
        ASSERT_EQ(road->Error(), "");
        mt = dynamic_cast<TVX_DeviceNuv_MT*>(road->Add());
        ASSERT_TRUE(mt);
        ASSERT_TRUE(road->SetFrameTimeMs(4)); // the blocks are read at the unit's least pause
        ASSERT_TRUE(WaitIdle([&] { return mt->LinkState() == 1; }, LoadBoundMs));
    }
    // Runs one whole parameter read from step 0. WaitIdle calls the lambda again and again, and
    // each call gives ReadParameters a chance to go on until it drops m_Transferring. When the
    // bound of 40000 runs out the loop is left with the flag still set, which the tests then
    // report.
    void Read() {
        mt->m_ReadParamStep = 0;
        mt->m_Transferring = true;
        while (mt->m_Transferring)
            if (!WaitIdle(
                    [&] {
                        mt->ReadParameters();
                        return !mt->m_Transferring;
                    },
                    40000))
                break;
    }

    QApplication* app = TestApp();
    std::unique_ptr<TMotionRoad> road;
    TVX_DeviceNuv_MT* mt = nullptr;
};

TEST_P(DriveClMtEcConnect, TheFiveBlocksAreReadInOrder) {
    road->Road.Sim->Control().Log();
    Read();
    EXPECT_FALSE(mt->m_Transferring);
    // The step counts the blocks 0 to 4, so 5 stands past the last one.
    EXPECT_EQ(mt->m_ReadParamStep, 5);
    std::vector<std::string> reads;
    // The polling reads registers of the same unit, so the log is narrowed to the blocks. A
    // request is function 03, start register and word count: 031388002E asks for 46 words (2E)
    // from register 5000 (1388).
    for (const TDriveLogged& l : road->Until("0314500014"))
        if (l.Unit == 1 &&
            (l.Pdu == "030001000C" || l.Pdu.rfind("0313", 0) == 0 || l.Pdu.rfind("0314", 0) == 0))
            reads.push_back(l.Pdu);
    EXPECT_EQ(reads, (std::vector<std::string>{"030001000C", "031388002E", "0313BA000F", "0313EE0044",
                                               "0314500014"}));
    // The word counts of the five requests above in decimal: 0C is 12, 2E is 46, 0F is 15, 44 is
    // 68 and 14 is 20.
    const int counts[5] = {12, 46, 15, 68, 20};
    for (int b = 0; b < 5; ++b)
        EXPECT_EQ(int(mt->m_ParamWords[b].size()), counts[b]) << b;
}

TEST_P(DriveClMtEcConnect, ABlockThatNeverAnswersEndsTheRead) {
    auto& control = road->Road.Sim->Control();
    // Each unanswered try ends at the master's reply time-out: 200 ms, set on its settings page,
    // in place of the two seconds of its default.
    ASSERT_TRUE(road->Road.SetMasterTimeoutMs(200));
    ASSERT_EQ(control.Command("fault silent"), "ok");
    Read();
    EXPECT_FALSE(mt->m_Transferring);
    // Giving up leaves no trace for a later read: the error count stands at 0 and the first block
    // holds no words.
    EXPECT_EQ(mt->m_ErrCnt, 0);
    EXPECT_TRUE(mt->m_ParamWords[0].empty());
    ASSERT_EQ(control.Command("fault off"), "ok");
}

// The main window's connect sequence with an MT: the five blocks in their order, the read-end's
// lamp lists and unit address, then the monitoring.
TEST_P(DriveClMtEcConnect, TheMainWindowsConnectReadsTheBlocksAndEndsTheRead) {
    road->Road.Sim->Control().Log();
    auto main = std::make_unique<TfrmMainVX>();
    int32_t hostState = 0;
    // The closures below are plain functions with a void pointer, so their lambdas cannot capture;
    // what they need reaches them through this struct as self.
    struct THost {
        int32_t* State;
        TMotionRoad* Road;
    } host{&hostState, road.get()};
    main->FHostConnectState = &hostState;
    main->FOnConnect =
        TToolFlagEvent{[](void* self, bool on) { *static_cast<THost*>(self)->State = on ? 2 : 0; }, &host};
    main->SetRunClosure(TToolFlagEvent{[](void* self, bool on) {
                                           TMotionRoad& r = *static_cast<THost*>(self)->Road;
                                           if (on)
                                               EXPECT_TRUE(r.Road.Poll());
                                           else
                                               r.Road.Host.Hub->DAQStop(drFirst);
                                       },
                                       &host});
    main->FManager->m_TextList = &road->Texts;
    main->OnDeviceTreeEvent(road->Links[0].get(), 0);
    ASSERT_EQ(main->FManager->Count(), 1);
    auto* connected = dynamic_cast<TVX_DeviceNuv_MT*>(main->FManager->Device(0));
    ASSERT_TRUE(connected);
    // The click has to start from state 1, the same state the second click below returns to. State
    // 5 is reached after the blocks are read, hence the long bound.
    main->SetUIState(1);
    main->btnConnect->click();
    ASSERT_TRUE(WaitUntil([&] { return main->UIState() == 5; }, 60000))
        << main->UIState() << " step " << connected->m_ReadParamStep;
    EXPECT_EQ(connected->m_ReadParamStep, 5);
    EXPECT_FALSE(connected->m_Transferring);
    std::vector<std::string> reads;
    // Here the prefixes name the start register of each block but leave the count open, so a block
    // read twice or with another length would also land in the list and fail the comparison.
    for (const TDriveLogged& l : road->Until("0314500014"))
        if (l.Unit == 1 &&
            (l.Pdu == "030001000C" || l.Pdu.rfind("031388", 0) == 0 || l.Pdu.rfind("0313BA", 0) == 0 ||
             l.Pdu.rfind("0313EE", 0) == 0 || l.Pdu.rfind("031450", 0) == 0))
            reads.push_back(l.Pdu);
    EXPECT_EQ(reads, (std::vector<std::string>{"030001000C", "031388002E", "0313BA000F", "0313EE0044",
                                               "0314500014"}));
    EXPECT_EQ(connected->m_Status.Axes.size(), 1u) << "the read-end built the lamp lists";
    EXPECT_EQ(connected->m_UnitAddress, 1);
    // The second click disconnects, and the state is checked at once without a wait.
    main->btnConnect->click();
    EXPECT_EQ(main->UIState(), 1);
    main->FormDestroy();
}

INSTANTIATE_TEST_SUITE_P(Line, DriveClMtEcConnect, ::testing::Values(TLine::Tcp, TLine::Rtu),
                         [](const auto& info) { return SimLineName(info); });

} // namespace clmtec_connect
