// The drive classes against qvsim-drive on the landed road: every command reaches the drive with its
// effect, the target, speed and torque registers carry their bytes, the busy drive refuses the
// moves and runs, and bad input is refused before anything is sent.
#include <QApplication>
#include <gtest/gtest.h>

#include "../common/ModalDriver.h"
#include "ClsMDeviceNuv.h"
#include "ClsMDeviceNuvA.h"
#include "ClsPropValue.h"
#include "ClsSpinEdit.h"
#include "FormMsg.h"
#include "MotionRoad.h"
#include "../common/QVTestApp.h"

namespace {

using TLine = TMotionRoad::TLine;

class MotionDrive : public ::testing::TestWithParam<TLine> {
protected:
    void Open(const std::string& series, const std::string& model) {
        road = std::make_unique<TMotionRoad>(GetParam(), std::vector<std::string>{"--unit", "1:" + series},
                                             model);
        ASSERT_EQ(road->Error(), "");
        device = dynamic_cast<TVX_DeviceNuv*>(road->Add());
        ASSERT_TRUE(device);
        ASSERT_EQ(device->LinkState(), 1);
        device->m_Panel.edtPos = &position;
        road->Road.Sim->Control().Log();
    }
    // The requests the simulator received up to the PDU.
    std::vector<std::string> Sent(const std::string& last) { return PdusOf(road->Until(last), 1); }
    // Nothing but the polling reached the drive: the next marker write comes first.
    std::vector<std::string> NothingBut() {
        device->WriteRegisters(10, {0x12, 0x34});
        return Sent("06000A1234");
    }

    QApplication* app = TestApp(); // before the widgets
    std::unique_ptr<TMotionRoad> road;
    TVX_DeviceNuv* device = nullptr;
    TSpinEdit position;
};

TEST_P(MotionDrive, EveryCommandReachesTheDriveWithItsEffect) {
    Open("base", "Nuv.dev");
    struct TCase {
        const char* Name;
        void (*Run)(TVX_DeviceNuv&);
        std::vector<std::string> Pdus; // the requests in their order
    };
    const std::vector<TCase> cases = {
        {"continuous CW", [](TVX_DeviceNuv& d) { d.RunCW(); }, {"05000FFF00"}},
        {"decelerating stop", [](TVX_DeviceNuv& d) { d.StopSlow(); }, {"050017FF00"}},
        {"continuous CCW", [](TVX_DeviceNuv& d) { d.RunCCW(); }, {"050010FF00"}},
        {"stop", [](TVX_DeviceNuv& d) { d.StopImmediate(); }, {"050016FF00"}},
        {"real position clear", [](TVX_DeviceNuv& d) { d.RPosClear(); }, {"05000DFF00"}},
        {"logic position clear", [](TVX_DeviceNuv& d) { d.LPosClear(); }, {"05000EFF00"}},
        {"absolute move 500",
         [](TVX_DeviceNuv& d) { d.APosMovePlus(); },
         {"1000080002040000 01F4", "050011FF00"}},
        {"absolute move -500",
         [](TVX_DeviceNuv& d) { d.APosMoveMinus(); },
         {"100008000204FFFFFE0C", "050011FF00"}},
        {"relative move 500",
         [](TVX_DeviceNuv& d) { d.RPosMovePlus(); },
         {"10000800020400 0001F4", "050012FF00"}},
        {"home", [](TVX_DeviceNuv& d) { d.StartHomeMode(); }, {"050015FF00"}},
        {"EMG", [](TVX_DeviceNuv& d) { d.SetEmgStop(); }, {"05000BFF00"}},
        {"alarm reset", [](TVX_DeviceNuv& d) { d.AlarmReset(); }, {"05000CFF00"}},
    };
    position.setText("500");
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        road->Road.Sim->Control().Log();
        device->m_DriveBusy = false;
        c.Run(*device);
        std::vector<std::string> want = c.Pdus;
        for (std::string& w : want)
            w.erase(std::remove(w.begin(), w.end(), ' '), w.end());
        std::vector<std::string> got = Sent(want.back());
        std::erase_if(got, [](const std::string& p) {
            return p.rfind("04", 0) == 0 || p.rfind("03", 0) == 0 || p.rfind("01", 0) == 0;
        }); // the polling
        EXPECT_EQ(got, want);
        // Each command's effect on the drive.
        const QJsonObject unit = road->Road.Sim->Control().Unit(1);
        const std::string name = c.Name;
        if (name == "continuous CW" || name == "continuous CCW") {
            EXPECT_EQ(unit["state"].toInt(), 3);
        }
        if (name.rfind("absolute move", 0) == 0 || name.rfind("relative", 0) == 0) {
            EXPECT_EQ(unit["target"].toInt(), name == "absolute move -500" ? -500 : 500);
        }
        if (name == "home") {
            EXPECT_EQ(unit["state"].toInt(), 5);
        }
        road->Road.Sim->Control().Clock(5000); // every motion ends before the next case
    }
}

TEST_P(MotionDrive, TheSpeedsAndTheTorqueTakeTheirRegisters) {
    Open("A", "NuvA.dev");
    // RPM: 300 RPM at 10000 pulses a revolution is 50000 pulses per second.
    TPropValue* resolution = device->NodeRow(device->ResolutionRow());
    ASSERT_TRUE(resolution);
    resolution->ItemIndex = -1;
    resolution->SetValue("10000");
    device->m_SpeedPPS = false;
    device->WriteSpeedParameters(100, 300, 200, 250);
    const std::string speeds = "1000020006"
                               "0C"
                               "00000064"
                               "0000C350"
                               "00C8"
                               "00FA";
    EXPECT_TRUE(Contains(Sent(speeds), speeds));
    // 300000 RPM is 50000000 pulses per second, beyond 32 bits only on the way: written.
    device->WriteSpeedParameters(100, 300000, 200, 250);
    const std::string fast = "1000020006"
                             "0C"
                             "00000064"
                             "02FAF080"
                             "00C8"
                             "00FA";
    EXPECT_TRUE(Contains(Sent(fast), fast));
    // A result beyond the register's 32 bits is refused with a message and nothing is written.
    resolution->SetValue("100000000");
    bool told = false;
    WhenModalNamed("frmMsg", [&](QWidget* w) {
        told = true;
        w->close();
    });
    device->WriteSpeedParameters(100, 300000, 200, 250);
    EXPECT_TRUE(told);
    EXPECT_FALSE(Contains(NothingBut(), "1000020006"));
    // The A variant's torque: -100 % is FF FF D8 F0 in register 8; beyond 100 % nothing.
    auto* a = dynamic_cast<TVX_DeviceNuvA*>(device);
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->SetTorque(-100, -1));
    EXPECT_TRUE(Contains(Sent("100008000204FFFFD8F0"), "100008000204FFFFD8F0"));
    EXPECT_FALSE(a->SetTorque(101, -1));
    EXPECT_FALSE(Contains(NothingBut(), "1000080002"));
    // The A variant's decelerating stop is its item 87 (coil 23).
    a->StopSlow();
    EXPECT_TRUE(Contains(Sent("050017FF00"), "050017FF00"));
}

TEST_P(MotionDrive, TheBusyDriveRefusesMovesButNeverStops) {
    Open("base", "Nuv.dev");
    position.setText("100");
    device->m_DriveBusy = true;
    device->RunCW();
    device->RunCCW();
    device->APosMovePlus();
    device->RPosMoveMinus();
    device->StartHomeMode();
    device->RPosClear();
    device->LPosClear();
    std::vector<std::string> got = NothingBut();
    for (const char* refused : {"05000FFF00", "050010FF00", "050011FF00", "050012FF00", "050015FF00",
                                "05000DFF00", "05000EFF00", "1000080002"})
        EXPECT_FALSE(Contains(got, refused)) << refused;
    device->ThirdModeMovePlus();
    got = Sent("05001BFF00"); // the third-mode move, coil 27, after its target
    EXPECT_TRUE(Contains(got, "10000800020400000064")) << ::testing::PrintToString(got);
    // The stops overtake whatever still waits, so they are looked for on their own.
    device->SetEmgStop();
    device->StopSlow();
    got = Sent("050017FF00");
    EXPECT_TRUE(Contains(got, "05000BFF00"));
    EXPECT_TRUE(Contains(got, "050017FF00"));
}

TEST_P(MotionDrive, APositionThatIsNoNumberIsRefusedWithAMessage) {
    Open("base", "Nuv.dev");
    bool shown = false;
    for (const char* text : {"12a", "", "99999999999"}) {
        SCOPED_TRACE(text);
        position.setText(text);
        shown = false;
        WhenModalNamed("frmMsg", [&](QWidget* w) {
            shown = true;
            w->close();
        });
        device->APosMovePlus();
        EXPECT_TRUE(shown);
        EXPECT_FALSE(Contains(NothingBut(), "1000080002"));
    }
}

INSTANTIATE_TEST_SUITE_P(Line, MotionDrive, ::testing::Values(TLine::Tcp, TLine::Rtu),
                         [](const auto& info) { return SimLineName(info); });

} // namespace
