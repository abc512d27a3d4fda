// The ASCII controller dropping out on qvsim-ktr9 over a socat pty pair: made silent and let go
// on, or killed and started again on the same terminal. The unit's script marks its tags within its
// status time-out; the windows show the marks and the run-state area says so, a jog is refused and
// says so while an emergency stop still goes out on the open line; once the controller answers the
// marks go, and the program uploaded before is marked as not in step with Upload offered.
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include "../common/MessageLogProbe.h"
#include "../common/ModalDriver.h"
#include "../common/QVTestApp.h"
#include "FormMsg.h"
#include "HostKit.h"
#include "Ktr9Road.h"
#include "MotionLinkWindows.h"

namespace {

constexpr int ReturnMs = 30000;

class Ktr9Outage : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        ASSERT_TRUE(road.Ready());
        road.Device->m_MsgLog = &log.Sender;
        road.Device->NotifyCommState(3);
        road.Manager.GetSelectUnit(1, road.Link);
        // The connect sequence (version, parameters, the I/O status rows), then the read cycle, and
        // the device attached to the windows.
        ASSERT_TRUE(road.Connect());
        road.Device->CheckConnect();
        ASSERT_TRUE(WaitUntil([&] { return !road.Device->m_Transferring; }, ReturnMs));
        ASSERT_TRUE(road.Device->ReadEndParameters());
        windows.Attach(road.Manager, road.Device, road.Texts);
        ASSERT_TRUE(road.Run());
        road.Manager.SetPause(true);
        ASSERT_TRUE(WaitUntil([&] { return road.Device->LinkMark() == 0; }));
        // The controller's program in the editor, as an upload leaves it (the controller's and the
        // editor's rows alike empty; the read-back itself is the connect tests' subject).
        road.Device->m_PgmModified = 0;
        road.Device->m_PgmOnline = 1;
        ASSERT_TRUE(WaitUntil([&] { return windows.Program.lbOperStatus->text().toStdString() == T(292); }));
        ASSERT_TRUE(WaitUntil([&] { return windows.Control.lbLogicPos->text().toStdString() != T(161); }));
    }
    void TearDown() override { road.Manager.SetPause(false); }
    std::string T(int n) const { return road.Texts[n]; }

    QApplication* app = TestApp();
    TKtr9Road road{"KTR-9B"};
    TMessageLog log;
    TLinkWindows windows;
};

TEST_P(Ktr9Outage, TheDropIsMarkedACommandRefusedAndTheProgramNotInStepWhenTheControllerIsBack) {
    const bool killed = GetParam();
    const std::string lost = T(ltCommLost), none = T(161);
    if (killed)
        road.Sim->Process().Stop(9);
    else
        ASSERT_EQ(road.Sim->Control().Command("fault silent"), "ok");
    ASSERT_TRUE(WaitUntil([&] { return windows.RunState().rfind(lost, 0) == 0; }, ReturnMs))
        << windows.RunState();
    windows.ExpectMarked(lost, none);
    QTest::mouseClick(windows.Control.btnContCW, Qt::LeftButton);
    EXPECT_EQ(windows.RunState(), lost + ":\n" + T(34) + T(ltNotSentShort));
    EXPECT_TRUE(log.Saw(T(34) + T(ltNotSentLost))) << log.All();
    // The serial line is open: the stop goes, and the user hears that nothing may have taken it.
    windows.Control.cbbAxis->setCurrentIndex(2);
    windows.Control.btnContStop->click();
    EXPECT_EQ(windows.RunState(), lost + ":\n" + T(ltStop) + T(ltSentShort));
    if (!killed) {
        EXPECT_TRUE(road.WaitHeard("STO XY")) << "the stop reached the line";
    }
    windows.Shot(killed ? "outage_control_ktr9_killed.png" : "outage_control_ktr9_silent.png");

    if (killed) {
        road.Sim.reset();
        road.Sim = std::make_unique<TKtr9Sim>(road.Host.Line()->A, "KTR-9B", true);
        ASSERT_TRUE(road.Sim->Ready());
    } else {
        ASSERT_EQ(road.Sim->Control().Command("fault off"), "ok");
    }
    ASSERT_TRUE(WaitUntil([&] { return windows.Control.ValuesCurrent(); }, ReturnMs)) << windows.RunState();
    windows.ExpectCurrent(lost);
    EXPECT_TRUE(WaitUntil([&] { return windows.Control.lbLogicPos->text().toStdString() != none; }));
    EXPECT_EQ(road.Device->m_PgmOnline, 0) << "the controller may hold another program now";
    EXPECT_TRUE(WaitUntil([&] { return windows.Program.btnUpload->isEnabled(); })) << "Upload takes it again";
    EXPECT_TRUE(WaitUntil([&] { return windows.Program.lbOperStatus->text().toStdString() == T(291); }))
        << "offline: " << windows.Program.lbOperStatus->text().toStdString();
    EXPECT_FALSE(windows.Program.btnRun->isEnabled());
    std::vector<std::string> boxes;
    TakeNextBox(boxes);
    road.Log();
    const size_t heard = road.Heard.size();
    road.Device->StartProgMode();
    EXPECT_EQ(boxes, std::vector<std::string>{T(50) + T(ltNotRunStale)});
    road.Log();
    for (size_t i = heard; i < road.Heard.size(); ++i)
        EXPECT_NE(CommandOf(road.Heard[i]).substr(0, 3), "PRG") << "no program started";
}

INSTANTIATE_TEST_SUITE_P(Ktr9, Ktr9Outage, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "Killed" : "Silent"); });

} // namespace
