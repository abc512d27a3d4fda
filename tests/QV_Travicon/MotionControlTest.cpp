// The Control window driven through its widgets against qvsim-drive: a held jog button runs the
// drive only after the jog delay and stops it on release, a short press sends nothing but the stop,
// another window taking the focus does not, a hidden window stops what it jogged, the broadcast press goes to
// every unit, the stop overtakes queued writes, and the polled values reach the window's labels. Screenshots
// of the idle and the jogging window.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QJsonDocument>
#include <QTest>
#include <QToolButton>
#include <chrono>
#include <gtest/gtest.h>

#include "../common/QVTestApp.h"
#include "ClsMDeviceNuv.h"
#include "ClsMotionManager.h"
#include "ClsRadioGroup.h"
#include "FormControl.h"
#include "FormIOControl.h"
#include "MainHost.h"
#include "MotionRoad.h"

namespace {

using TLine = TMotionRoad::TLine;

int64_t NowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The first request holding the PDU, or null.
const TDriveLogged* Find(const std::vector<TDriveLogged>& log, const std::string& pdu) {
    for (const TDriveLogged& l : log)
        if (l.Pdu == pdu)
            return &l;
    return nullptr;
}

class MotionControl : public ::testing::TestWithParam<TLine> {
protected:
    void SetUp() override {
        road = std::make_unique<TMotionRoad>(GetParam(), std::vector<std::string>{"--unit", "1:base"});
        ASSERT_EQ(road->Error(), "");
        device = dynamic_cast<TVX_DeviceNuv*>(road->Add());
        ASSERT_TRUE(device);
        // As the main window does once the node is connected and selected.
        device->NotifyCommState(3);
        ASSERT_EQ(road->Manager.GetSelectUnit(1, road->Links[0].get()), device);
        form.setLocals(&road->Texts, "");
        form.setMotionBase(device);
        form.activate(true);
        form.show(true);
        form.resize(form.sizeHint());
        form.QWidget::show();
        form.activateWindow();
        road->Manager.m_OnUpdate = [this] { form.Update(); };
        ASSERT_TRUE(road->Road.Poll()) << "the maps of the run";
        road->Manager.SetPause(true);
        road->Road.Sim->Control().Log();
    }
    void TearDown() override {
        if (road)
            road->Manager.SetPause(false);
    }
    std::vector<TDriveLogged> Until(const std::string& pdu) {
        std::vector<TDriveLogged> got = road->Until(pdu);
        std::erase_if(got, [](const TDriveLogged& l) { return l.Unit != 1; });
        return got;
    }

    QApplication* app = TestApp(); // before the widgets
    std::unique_ptr<TMotionRoad> road;
    TVX_DeviceNuv* device = nullptr;
    TfrmControl form;
};

TEST_P(MotionControl, AHeldJogRunsAfterTheDelayAndStopsOnRelease) {
    ASSERT_TRUE(form.btnJogCW->isEnabled());
    const int64_t pressed = NowUs();
    QTest::mousePress(form.btnJogCW, Qt::LeftButton);
    std::vector<TDriveLogged> log = Until("05000FFF00");
    const TDriveLogged* run = Find(log, "05000FFF00");
    ASSERT_TRUE(run) << road->Road.SimLog();
    EXPECT_GE(run->Us - pressed, 150000) << "the jog delay";
    EXPECT_FALSE(Find(log, "050017FF00")) << "no stop while held";
    EXPECT_EQ(road->Road.Sim->Control().Unit(1)["state"].toInt(), 3);
    // The drive moves; the polled position reaches the window.
    road->Road.Sim->Control().Clock(400);
    EXPECT_TRUE(WaitUntil([&] { return form.lbRealPos->text() != "0" && !form.lbRealPos->text().isEmpty(); }))
        << form.lbRealPos->text().toStdString() << " passes " << road->Manager.Passes() << " comm "
        << device->m_CommState << " sim "
        << QJsonDocument(road->Road.Sim->Control().Unit(1)).toJson().toStdString();
    SaveMainShot(form, std::string("motion_control_jog") + (GetParam() == TLine::Tcp ? "" : "_rtu") + ".png");
    // The I/O Control grid shows the same values.
    TfrmIOControl grid;
    grid.setLocals(&road->Texts, "");
    grid.setMotionBase(device);
    grid.activate(true);
    grid.resize(300, 200);
    grid.QWidget::show();
    grid.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&grid));
    // Another window taking the focus is no release: the drive keeps running.
    device->WriteRegisters(10, {0x12, 0x34});
    EXPECT_FALSE(Find(Until("06000A1234"), "050017FF00")) << "no stop while another window is active";
    EXPECT_EQ(device->CellText(5, 1).split(' ').first(), form.lbRealPos->text());
    EXPECT_EQ(device->CellText(0, 0).toStdString(), road->Texts[74]);
    SaveMainShot(grid, std::string("motion_iocontrol") + (GetParam() == TLine::Tcp ? "" : "_rtu") + ".png");
    const int64_t released = NowUs();
    QTest::mouseRelease(form.btnJogCW, Qt::LeftButton);
    log = Until("050017FF00");
    const TDriveLogged* stop = Find(log, "050017FF00");
    ASSERT_TRUE(stop) << road->Road.SimLog();
    EXPECT_GE(stop->Us, released);
    road->Road.Sim->Control().Clock(5000);
    EXPECT_NE(road->Road.Sim->Control().Unit(1)["state"].toInt(), 3);
}

TEST_P(MotionControl, AShortPressSendsOnlyTheStop) {
    QTest::mousePress(form.btnJogCCW, Qt::LeftButton);
    QTest::mouseRelease(form.btnJogCCW, Qt::LeftButton);
    const std::vector<TDriveLogged> log = Until("050017FF00");
    ASSERT_TRUE(Find(log, "050017FF00")) << road->Road.SimLog();
    EXPECT_FALSE(Find(log, "050010FF00")) << "no run";
    // And none comes later: the delay's timer was stopped.
    device->WriteRegisters(10, {0x12, 0x34});
    EXPECT_FALSE(Find(Until("06000A1234"), "050010FF00"));
    SaveMainShot(form,
                 std::string("motion_control_idle") + (GetParam() == TLine::Tcp ? "" : "_rtu") + ".png");
}

TEST_P(MotionControl, AWindowHiddenWhileTheJogIsHeldStopsTheDrive) {
    QTest::mousePress(form.btnJogCW, Qt::LeftButton);
    ASSERT_TRUE(Find(Until("05000FFF00"), "05000FFF00")) << road->Road.SimLog();
    form.hide(); // the release never comes
    ASSERT_TRUE(Find(Until("050017FF00"), "050017FF00")) << road->Road.SimLog();
    // A device detached while held is stopped as well, once the drive came to rest (a moving drive
    // refuses a new run).
    road->Road.Sim->Control().Clock(5000);
    ASSERT_TRUE(WaitUntil([&] { return !device->m_DriveBusy; }));
    form.QWidget::show();
    QTest::mousePress(form.btnJogCCW, Qt::LeftButton);
    ASSERT_TRUE(Find(Until("050010FF00"), "050010FF00")) << road->Road.SimLog();
    form.setMotionBase(nullptr);
    ASSERT_TRUE(Find(Until("050017FF00"), "050017FF00")) << road->Road.SimLog();
    EXPECT_FALSE(form.btnJogCW->isEnabled());
}

TEST_P(MotionControl, TheStopOvertakesQueuedWrites) {
    for (int i = 0; i < 10; ++i)
        device->WriteRegisters(10, {0x00, uint8_t(i)});
    device->StopSlow();
    std::vector<TDriveLogged> log = Until("06000A0009");
    size_t stop = log.size(), last = log.size();
    for (size_t i = 0; i < log.size(); ++i) {
        if (log[i].Pdu == "050017FF00" && stop == log.size())
            stop = i;
        if (log[i].Pdu == "06000A0009")
            last = i;
    }
    ASSERT_LT(stop, log.size()) << road->Road.SimLog();
    EXPECT_LT(stop, last) << "the stop came before the last of ten writes";
}

TEST_P(MotionControl, TheBroadcastPressWritesTheCoilsToEveryUnit) {
    QTest::mouseClick(form.btnBroad, Qt::LeftButton);
    ASSERT_TRUE(device->m_Broadcast);
    // The broadcasts go out with their own function codes (85 for a coil) to address 129.
    QTest::mousePress(form.btnJogCW, Qt::LeftButton);
    std::vector<TDriveLogged> log = road->Road.LoggedUntil("85000FFF00");
    QTest::mouseRelease(form.btnJogCW, Qt::LeftButton);
    const std::vector<TDriveLogged> more = road->Road.LoggedUntil("850017FF00");
    log.insert(log.end(), more.begin(), more.end());
    std::vector<std::string> broadcasts;
    for (const TDriveLogged& l : log)
        if (l.Unit == 0x81)
            broadcasts.push_back(l.Pdu);
    EXPECT_EQ(broadcasts, (std::vector<std::string>{"85000FFF00", "850017FF00"}));
    road->Road.Sim->Control().Clock(5000); // the deceleration ends
    EXPECT_NE(road->Road.Sim->Control().Unit(1)["state"].toInt(), 3) << "every drive stopped";
}

INSTANTIATE_TEST_SUITE_P(Line, MotionControl, ::testing::Values(TLine::Tcp, TLine::Rtu),
                         [](const auto& info) {
                             return std::string(info.param == TLine::Tcp ? "Tcp" : "Rtu");
                         });

} // namespace
