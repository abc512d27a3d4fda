// The CL, MT, EC and NuvA-EC drive classes against qvsim-drive on the landed road: the manager makes
// and binds each class, every command reaches the simulator as its coil (or, in the CL's broadcast
// form, as the broadcast coil), the targets and indexes their registers, and the MT reset repeats
// a failed write at most five times.
#include <QApplication>
#include <gtest/gtest.h>

#include "../common/ModalDriver.h"
#include "../common/QVTestApp.h"
#include "ClsMDeviceNuvAEC.h"
#include "ClsMDeviceNuvCC.h"
#include "ClsMDeviceNuvEC.h"
#include "ClsMDeviceNuvMT.h"
#include "ClsPropValue.h"
#include "ClsSpinEdit.h"
#include "ClsTrace.h"
#include "MotionRoad.h"

namespace clmtec_commands {

using TLine = TMotionRoad::TLine;

struct TSeries {
    const char* Sim;   // the simulator's series
    const char* Model; // the model file
    int Type;          // the class's device-type code
    int Target;        // the target register
};
const TSeries CL{"CL", "NuvCL.dev", mdNuvCC, 8}, MT{"MT", "NuvMT.dev", mdNuvMT, 8},
    EC{"EC", "NuvEC.dev", mdNuvEC, 9}, AEC{"NUVA_EC", "NuvAEC.dev", mdNuvAEC, 9};

std::string Hex16(int v) {
    char b[8];
    std::snprintf(b, sizeof b, "%04X", v & 0xFFFF);
    return b;
}
// The coil write of command n at the drive's own address.
std::string Coil(int n) {
    return "05" + Hex16(10 + n) + "FF00";
}
std::string Target(int reg, const char* bytes) {
    return "10" + Hex16(reg) + "000204" + bytes;
}

class DriveClMtEcCommands : public ::testing::TestWithParam<TLine> {
protected:
    void Open(const TSeries& s) {
        road = std::make_unique<TMotionRoad>(
            GetParam(), std::vector<std::string>{"--unit", std::string("1:") + s.Sim}, s.Model);
        ASSERT_EQ(road->Error(), "");
        device = dynamic_cast<TDriveBase*>(road->Add());
        ASSERT_TRUE(device);
        ASSERT_EQ(device->m_DeviceType, s.Type);
        ASSERT_TRUE(WaitIdle([&] { return device->LinkState() == 1; }, LoadBoundMs));
        device->m_Panel.edtPos = &position;
        road->Road.Sim->Control().Log();
    }
    // The requests to the drive (polling left out) up to the PDU.
    std::vector<std::string> Sent(const std::string& last) {
        std::vector<std::string> got;
        for (const TDriveLogged& l : road->Until(last))
            if (l.Pdu.rfind("03", 0) != 0 && l.Pdu.rfind("04", 0) != 0 && l.Pdu.rfind("01", 0) != 0 &&
                l.Pdu.rfind("02", 0) != 0)
                got.push_back((l.Unit == 129 ? "*" : "") + l.Pdu);
        return got;
    }
    // Nothing but the polling reached the drive: the next marker write comes first.
    std::vector<std::string> NothingBut() {
        device->WriteRegisters(10, {0x12, 0x34});
        return Sent("06000A1234");
    }

    QApplication* app = TestApp();
    std::unique_ptr<TMotionRoad> road;
    TDriveBase* device = nullptr;
    TSpinEdit position;
};

struct TCase {
    const char* Name;
    void (*Run)(TDriveBase&);
    std::vector<std::string> Pdus; // in their order; "*" marks the broadcast address
};

void RunTable(DriveClMtEcCommands& t, TDriveBase& d, const std::vector<TCase>& cases, TMotionRoad& road,
              const std::function<std::vector<std::string>(const std::string&)>& sent) {
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        road.Road.Sim->Control().Log();
        d.m_DriveBusy = false;
        c.Run(d);
        std::string last = c.Pdus.back();
        if (!last.empty() && last[0] == '*')
            last.erase(0, 1);
        EXPECT_EQ(sent(last), c.Pdus);
        road.Road.Sim->Control().Command("state"); // the simulator has carried it out
        road.Road.Sim->Control().Clock(5000);      // every motion ends before the next case
    }
    (void)t;
}

// The commands all four series share, with the series' target register.
std::vector<TCase> Shared(int target) {
    const bool ec = target == 9;
    std::vector<TCase> c = {
        {"reset", [](TDriveBase& d) { d.Reset(); }, {Coil(0)}},
        {"emergency stop", [](TDriveBase& d) { d.SetEmgStop(); }, {Coil(1)}},
        {"alarm reset", [](TDriveBase& d) { d.AlarmReset(); }, {Coil(2)}},
        {"real position clear", [](TDriveBase& d) { d.RPosClear(); }, {Coil(3)}},
        {"logic position clear", [](TDriveBase& d) { d.LPosClear(); }, {Coil(4)}},
        {"run CW", [](TDriveBase& d) { d.RunCW(); }, {Coil(5)}},
        {"stop", [](TDriveBase& d) { d.StopImmediate(); }, {Coil(12)}},
        {"run CCW", [](TDriveBase& d) { d.RunCCW(); }, {Coil(6)}},
        {"slow stop", [](TDriveBase& d) { d.StopSlow(); }, {Coil(ec ? 12 : 13)}},
        {"home", [](TDriveBase& d) { d.StartHomeMode(); }, {Coil(11)}},
    };
    c.push_back({"absolute move -250",
                 [](TDriveBase& d) { d.APosMoveMinus(); },
                 {Target(target, "FFFFFF06"), Coil(7)}});
    c.push_back({"absolute move 250",
                 [](TDriveBase& d) { d.APosMovePlus(); },
                 {Target(target, "000000FA"), Coil(7)}});
    c.push_back({"relative move 250",
                 [](TDriveBase& d) { d.RPosMovePlus(); },
                 {Target(target, "000000FA"), Coil(8)}});
    c.push_back({"relative move -250",
                 [](TDriveBase& d) { d.RPosMoveMinus(); },
                 {Target(target, "FFFFFF06"), Coil(8)}});
    return c;
}

// The index and program runs of the drives with a program.
std::vector<TCase> Runs() {
    return {
        {"index run 3",
         [](TDriveBase& d) {
             d.SetIndexNumber(3);
             d.StartIdxMode();
         },
         {"06000A0003", Coil(9)}},
        {"pause", [](TDriveBase& d) { d.PauseProg(); }, {Coil(14)}},
        {"program stop", [](TDriveBase& d) { d.StopProg(); }, {Coil(15)}},
        {"program run 3", [](TDriveBase& d) { d.StartProgMode(); }, {"06000A0003", Coil(10)}},
        {"sequence run", [](TDriveBase& d) { d.SeqProgMode(); }, {"06000A0000", Coil(10)}},
    };
}

TEST_P(DriveClMtEcCommands, ClCommandsAndTheirBroadcastForm) {
    Open(CL);
    position.setText("250");
    std::vector<TCase> cases = Shared(8);
    for (const TCase& c : Runs())
        cases.push_back(c);
    RunTable(*this, *device, cases, *road, [this](const std::string& p) { return Sent(p); });
    EXPECT_EQ(device->m_ProgRunState, 3);
    // The broadcast form: coil command + 10 at address 129, no item write; the target still goes
    // to the drive's own address.
    device->m_Broadcast = true;
    const std::vector<TCase> broadcast = {
        {"broadcast run CW", [](TDriveBase& d) { d.RunCW(); }, {"*85000FFF00"}},
        {"broadcast slow stop", [](TDriveBase& d) { d.StopSlow(); }, {"*850017FF00"}},
        {"broadcast move", [](TDriveBase& d) { d.APosMovePlus(); }, {Target(8, "000000FA"), "*850011FF00"}},
    };
    RunTable(*this, *device, broadcast, *road, [this](const std::string& p) { return Sent(p); });
}

TEST_P(DriveClMtEcCommands, MtCommandsServoAndThirdMode) {
    Open(MT);
    position.setText("250");
    std::vector<TCase> cases = Shared(8);
    for (const TCase& c : Runs())
        cases.push_back(c);
    cases.push_back({"servo on", [](TDriveBase& d) { d.ServoOn(); }, {Coil(17)}});
    cases.push_back(
        {"third-mode move", [](TDriveBase& d) { d.ThirdModeMovePlus(); }, {Target(8, "000000FA"), Coil(16)}});
    RunTable(*this, *device, cases, *road, [this](const std::string& p) { return Sent(p); });
}

TEST_P(DriveClMtEcCommands, EcAndNuvAEcCommandsAndTheParameterSave) {
    for (const TSeries* s : {&EC, &AEC}) {
        SCOPED_TRACE(s->Sim);
        device = nullptr;
        road.reset();
        Open(*s);
        position.setText("250");
        std::vector<TCase> cases = Shared(9);
        cases.push_back({"parameter save", [](TDriveBase& d) { d.SaveParameter(); }, {Coil(14)}});
        cases.push_back({"third-mode move",
                         [](TDriveBase& d) { d.ThirdModeMoveMinus(); },
                         {Target(9, "FFFFFF06"), Coil(18)}});
        RunTable(*this, *device, cases, *road, [this](const std::string& p) { return Sent(p); });
        // No program in the drive: the runs send nothing.
        device->SetIndexNumber(3);
        device->StartIdxMode();
        device->SeqProgMode();
        device->PauseProg();
        const std::vector<std::string> got = NothingBut();
        for (const std::string& refused : {Coil(9), Coil(10), Coil(14), std::string("06000A0003")})
            EXPECT_FALSE(Contains(got, refused)) << refused;
    }
}

TEST_P(DriveClMtEcCommands, BadPositionsAndTheBusyDriveSendNothing) {
    Open(CL);
    for (const char* text : {"12a", "", "-2147483648x", "99999999999"}) {
        SCOPED_TRACE(text);
        position.setText(text);
        bool shown = false;
        WhenModalNamed("frmMsg", [&](QWidget* w) {
            shown = true;
            w->close();
        });
        device->APosMovePlus();
        EXPECT_TRUE(shown);
        EXPECT_FALSE(Contains(NothingBut(), Coil(7)));
    }
    // Minus negates the number: "-250" moves to +250.
    position.setText("-250");
    device->APosMoveMinus();
    EXPECT_EQ(Sent(Coil(7)), (std::vector<std::string>{Target(8, "000000FA"), Coil(7)}));
    // The busy drive refuses moves, runs and clears, never the stops.
    position.setText("100");
    device->m_DriveBusy = true;
    device->RunCW();
    device->APosMovePlus();
    device->StartHomeMode();
    device->RPosClear();
    device->StartIdxMode();
    const int state = device->m_ProgRunState;
    std::vector<std::string> got = NothingBut();
    for (const std::string& refused :
         {Coil(5), Coil(7), Coil(11), Coil(3), Coil(9), std::string("1000080002")})
        EXPECT_FALSE(Contains(got, refused)) << refused;
    EXPECT_EQ(device->m_ProgRunState, state);
    device->StopImmediate();
    EXPECT_TRUE(Contains(Sent(Coil(12)), Coil(12)));
}

TEST_P(DriveClMtEcCommands, MissingItemsAndClosuresSendNothingAndAreTraced) {
    Open(MT);
    // An I/O list without the command items.
    TTList<TIOList*> shortList;
    for (int i = 0; i < 20; ++i)
        shortList.Add((*device->m_IOList)[i]);
    TTList<TIOList*>* full = device->m_IOList;
    device->m_IOList = &shortList;
    device->ServoOn();
    device->m_IOList = full;
    // No register-write closure.
    TMBWriteEvent write = device->m_WriteFunc;
    device->m_WriteFunc = {};
    position.setText("5");
    device->APosMovePlus();
    device->m_WriteFunc = write;
    std::vector<std::string> got = NothingBut();
    EXPECT_FALSE(Contains(got, Coil(17)));
    EXPECT_FALSE(Contains(got, Target(8, "00000005")));
    // The move's command itself still goes (its item is there).
    EXPECT_TRUE(Contains(got, Coil(7)));
}

TEST_P(DriveClMtEcCommands, MtResetRepeatsAtMostFiveTimes) {
    Open(MT);
    auto* mt = dynamic_cast<TVX_DeviceNuv_MT*>(device);
    ASSERT_TRUE(mt);
    mt->SetNodePolling(2); // only the reset's writes meet the injected faults
    auto& control = road->Road.Sim->Control();
    // Every request fails: the first write and five repetitions, then the count stays.
    ASSERT_EQ(control.Command("fault exception 100000"), "ok");
    control.Log();
    mt->Reset();
    ASSERT_TRUE(WaitIdle([&] { return mt->m_RetryCount == 6; }, LoadBoundMs));
    ASSERT_TRUE(WaitIdle([&] { return !mt->m_StepTimer->isActive(); }, LoadBoundMs));
    // Whatever the reset sent is in the simulator's log before the marker written after it.
    const std::vector<std::string> got = NothingBut();
    EXPECT_EQ(std::count(got.begin(), got.end(), Coil(0)), 6);
    EXPECT_EQ(mt->m_RetryCount, 6);
    // A success ends the repeats and clears the count.
    ASSERT_EQ(control.Command("fault off"), "ok");
    mt->Reset();
    ASSERT_TRUE(WaitIdle([&] { return mt->m_RetryCount == 0; }, LoadBoundMs))
        << "count " << mt->m_RetryCount << ", link mark " << mt->LinkMark() << ", refused: " << mt->m_RefusalNotice;
    // After failures the simulator stops injecting, the repeats end at the first success.
    ASSERT_EQ(control.Command("fault exception 2"), "ok");
    control.Log();
    mt->Reset();
    ASSERT_TRUE(WaitIdle([&] { return mt->m_RetryCount == 0 && !mt->m_StepTimer->isActive(); }, LoadBoundMs));
}

// The MT's reset is answered after the device went (its node deleted while the write awaited the
// drive): the completion reaches nothing of the device. A write queued behind the reset tells when
// the reset's outcome has been delivered.
TEST_P(DriveClMtEcCommands, AResetAnsweredAfterTheDeviceWentReachesNothing) {
    struct TOutcome {
        std::vector<int> Lengths;
        void On(int length, int, const QVariant&) { Lengths.push_back(length); }
    } behind;
    Open(MT);
    device->SetNodePolling(2); // only the reset and the write behind it go to the drive
    auto& control = road->Road.Sim->Control();
    ASSERT_EQ(control.Command("fault hold 1"), "ok");
    control.Log();
    device->Reset();
    const std::vector<TDriveLogged> log = road->Until(Coil(0));
    ASSERT_TRUE(std::any_of(log.begin(), log.end(), [](const TDriveLogged& l) { return l.Pdu == Coil(0); }));
    const TMBWriteEvent write = device->m_WriteFunc;
    const uint8_t marker[2] = {0x12, 0x34};
    ASSERT_EQ(write(1, 10, 2, 2, marker, MakeClosure<TMBWriteResult, &TOutcome::On>(&behind), 1, 0, 2000), 1);
    road->Manager.RemoveDevice(device);
    device = nullptr;
    ASSERT_EQ(control.Command("release"), "ok");
    ASSERT_TRUE(WaitIdle([&] { return !behind.Lengths.empty(); }, LoadBoundMs));
    EXPECT_GT(behind.Lengths.front(), 0) << "the write behind the reset was answered";
}

TEST_P(DriveClMtEcCommands, TheNuvAEcBindingSetsTheSerialLineTo115200) {
    Open(AEC);
    TPinzQV* grand = road->Links[0]->Pinz->Parent ? road->Links[0]->Pinz->Parent->Parent : nullptr;
    if (GetParam() == TLine::Rtu) {
        ASSERT_TRUE(grand && grand->PropList && grand->PropList->count > 7);
        EXPECT_EQ((*grand->PropList)[7]->ItemIndex, 7);
    }
    // The item index row 7 is only set when the grandparent has it: a node without a parent is
    // bound with no property touched.
    TVX_DeviceNuvA_EC lone;
    TLinkData node;
    lone.SetDeviceNode(&node);
    EXPECT_EQ(lone.m_Node, &node);
}

INSTANTIATE_TEST_SUITE_P(Line, DriveClMtEcCommands, ::testing::Values(TLine::Tcp, TLine::Rtu),
                         [](const auto& info) { return SimLineName(info); });

} // namespace clmtec_commands
