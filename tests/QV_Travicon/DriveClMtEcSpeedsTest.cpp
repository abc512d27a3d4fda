// The speed writes of the CL, MT, EC and NuvA-EC drive classes against qvsim-drive: Enter in each
// edit writes its series' register with its width, the four values go out as one block, "RPM" is
// converted with the resolution row, and a value that does not fit its field writes nothing.
#include <QApplication>
#include <gtest/gtest.h>

#include "../common/ModalDriver.h"
#include "../common/QVTestApp.h"
#include "ClsDriveBase.h"
#include "ClsPropValue.h"
#include "MotionRoad.h"

namespace clmtec_speeds {

using TLine = TMotionRoad::TLine;

// What one series is expected to send for the same four numbers, together with the rows that the
// tests have to touch.
struct TSeries {
    const char* Sim;
    const char* Model;
    std::vector<std::string> Enter; // the PDUs of Enter with 100, 20000, 50, 60 in each edit
    std::string Block;              // the PDU of WriteSpeedParameters(100, 20000, 50, 60)
    int UserRow;                    // the row that keeps the entered start speed, -1 none
    int ResolutionRow;
};

// The spaces only set off the parts for reading; Clean() removes them. CL and MT have 32-bit
// speeds and 16-bit times, so their block is 6 registers, 0C bytes. EC and NuvA-EC have a 16-bit
// start speed and 32 bits for the rest: 7 registers, 0E bytes. Everything starts at register 2,
// which is why the later addresses differ between the pairs.
const TSeries Series[] = {
    {"CL",
     "NuvCL.dev",
     {"1000020002040000 0064", "1000040002040000 4E20", "0600060032", "060007003C"},
     "100002000 60C 00000064 00004E20 0032 003C",
     9,
     64},
    {"MT",
     "NuvMT.dev",
     {"1000020002040000 0064", "1000040002040000 4E20", "0600060032", "060007003C"},
     "100002000 60C 00000064 00004E20 0032 003C",
     10,
     152},
    {"EC",
     "NuvEC.dev",
     {"0600020064", "1000030002040000 4E20", "1000050002040000 0032", "100007000204 0000003C"},
     "100002000 70E 0064 00004E20 00000032 0000003C",
     -1,
     115},
    {"NUVA_EC",
     "NuvAEC.dev",
     {"0600020064", "1000030002040000 4E20", "1000050002040000 0032", "100007000204 0000003C"},
     "100002000 70E 0064 00004E20 00000032 0000003C",
     -1,
     116},
};

// Turns the spaced table text into the form in which the logged PDUs are compared.
std::string Clean(std::string s) {
    s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
    return s;
}

// Runs over the line type given as parameter, so each test is repeated for TCP and RTU.
class DriveClMtEcSpeeds : public ::testing::TestWithParam<TLine> {
protected:
    void Open(const TSeries& s) {
        // The pointer leads into the old road, so it is cleared before the road goes. The old road
        // is gone before the new one is built.
        device = nullptr;
        road.reset();
        road = std::make_unique<TMotionRoad>(
            GetParam(), std::vector<std::string>{"--unit", std::string("1:") + s.Sim}, s.Model);
        ASSERT_EQ(road->Error(), "");
        device = dynamic_cast<TDriveBase*>(road->Add());
        ASSERT_TRUE(device);
        ASSERT_TRUE(WaitIdle([&] { return device->LinkState() == 1; }, LoadBoundMs));
        ASSERT_TRUE(road->SetFrameTimeMs(4)); // the requests go out at the unit's least pause
        road->Road.Sim->Control().Log();
    }
    // Waits for the PDU and tells whether it was seen. Other requests before it are ignored, so
    // this proves that a write happened, not that it was the only one.
    bool SentNow(const std::string& pdu) { return Contains(PdusOf(road->Until(pdu), 1), pdu); }
    // Everything logged up to a marker write of 1234 to register 10, with polling reads and the
    // marker included. The caller sorts out what matters.
    std::vector<std::string> NothingBut() {
        device->WriteRegisters(10, {0x12, 0x34});
        return PdusOf(road->Until("06000A1234"), 1);
    }

    QApplication* app = TestApp();
    std::unique_ptr<TMotionRoad> road;
    TDriveBase* device = nullptr;
    // Series opened by the last refusal case, which lets the following case keep the connection.
    std::string last;
};

TEST_P(DriveClMtEcSpeeds, EnterAndTheBlockTakeTheSeriesRegisters) {
    for (const TSeries& s : Series) {
        SCOPED_TRACE(s.Sim);
        Open(s);
        // In hex 64, 4E20, 32 and 3C, as they stand in the table. All four fit 16 bits, so they
        // are valid in every field.
        const int64_t values[4] = {100, 20000, 50, 60};
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            switch (i) {
            case 0:
                device->SetStartSpeedKeyDown(values[i]);
                break;
            case 1:
                device->SetMaxSpeedKeyDown(values[i]);
                break;
            case 2:
                device->SetAccelTimeKeyDown(values[i]);
                break;
            default:
                device->SetDecelTimeKeyDown(values[i]);
                break;
            }
            EXPECT_TRUE(SentNow(Clean(s.Enter[i])));
        }
        // A series with -1 has no row to compare.
        if (s.UserRow >= 0) {
            ASSERT_TRUE(device->NodeRow(s.UserRow));
            EXPECT_EQ(std::string(device->NodeRow(s.UserRow)->Value), "100");
        }
        device->WriteSpeedParameters(100, 20000, 50, 60);
        EXPECT_TRUE(SentNow(Clean(s.Block)));
        // "RPM": 6 rpm at 10000 pulses a revolution is 1000 pulses per second.
        TPropValue* resolution = device->NodeRow(s.ResolutionRow);
        ASSERT_TRUE(resolution);
        resolution->ItemIndex = -1;
        // The resolution is set explicitly, so the expected number does not depend on the model
        // file.
        resolution->SetValue("10000");
        device->m_SpeedPPS = false;
        device->SetMaxSpeedKeyDown(6);
        // Reuses the max speed PDU with its last four digits exchanged: 4E20 becomes 03E8, which
        // is 1000. That suffices because the high word is 0 in both.
        EXPECT_TRUE(SentNow(Clean(s.Enter[1].substr(0, s.Enter[1].size() - 4) + "03E8")));
        device->m_SpeedPPS = true;
    }
}

TEST_P(DriveClMtEcSpeeds, AValueBeyondItsFieldIsRefusedWithAMessage) {
    struct TCase {
        const char* Sim;
        // A plain function pointer is enough since the lambdas capture nothing.
        void (*Run)(TDriveBase&);
        const char* Prefix; // what must not be sent
    };
    // 65536 is the first value too large for one register, and 1 << 33 is beyond two. In the block
    // cases one bad value has to hold back the whole block, so the prefix there is the block's
    // head with its register count.
    const TCase cases[] = {
        {"EC", [](TDriveBase& d) { d.SetStartSpeedKeyDown(70000); }, "060002"},
        {"CL", [](TDriveBase& d) { d.SetAccelTimeKeyDown(65536); }, "060006"},
        {"MT", [](TDriveBase& d) { d.WriteSpeedParameters(100, 20000, 50, 70000); }, "1000020006"},
        {"EC", [](TDriveBase& d) { d.WriteSpeedParameters(70000, 20000, 50, 60); }, "1000020007"},
        {"CL", [](TDriveBase& d) { d.SetMaxSpeedKeyDown(int64_t(1) << 33); }, "100004"},
        {"CL",
         [](TDriveBase& d) {
             d.m_SpeedPPS = false;
             // With the 10000 pulses set below, 2000000000 * 10000 / 60 is about 3.3e11, far above
             // 32 bits.
             d.SetMaxSpeedKeyDown(2000000000); // 2e9 rpm at the model's resolution overflows
         },
         "100004"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Sim) + " " + c.Prefix);
        // Dereferenced without a check, so every Sim named in the cases must have an entry in
        // Series.
        const TSeries& s = *std::find_if(std::begin(Series), std::end(Series),
                                         [&](const TSeries& x) { return std::string(x.Sim) == c.Sim; });
        // Reopens on the first case, when the simulator no longer reports unit 1, or when the
        // series changes. The two CL cases at the end share a connection.
        if (!device || road->Road.Sim->Control().Unit(1).isEmpty() || std::string(c.Sim) != last)
            Open(s);
        last = c.Sim;
        if (TPropValue* r = device->NodeRow(s.ResolutionRow)) {
            r->ItemIndex = -1;
            r->SetValue("10000");
        }
        bool told = false;
        // Has to be registered before the call, because a modal message keeps the call from
        // returning until somebody closes it.
        WhenModalNamed("frmMsg", [&](QWidget* w) {
            told = true;
            w->close();
        });
        c.Run(*device);
        // The rpm case switches the unit over, and the device may serve the next case too.
        device->m_SpeedPPS = true;
        EXPECT_TRUE(told);
        // Searching backwards from position 0 can match only at the start, so 0 would mean that
        // the PDU begins with the forbidden prefix.
        for (const std::string& p : NothingBut())
            EXPECT_NE(p.rfind(c.Prefix, 0), 0u) << p;
    }
}

INSTANTIATE_TEST_SUITE_P(Line, DriveClMtEcSpeeds, ::testing::Values(TLine::Tcp, TLine::Rtu),
                         [](const auto& info) { return SimLineName(info); });

} // namespace clmtec_speeds
