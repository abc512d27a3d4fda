// A device that drops out while the motion tool watches it, for every family on its simulator:
// the drives on qvsim-drive (TCP killed and started again, the socat pair of an RTU line ended, the
// drive made silent), the two-axis controller on qvsim-ktr7r, the ASCII controller on qvsim-ktr9.
// Within one time-out of the drop the Control, I/O Status, I/O Control and Program windows mark
// the unit's values as not current and the Control window's run-state area says so; a command
// pressed meanwhile is refused with a message that it was not sent (a stop still goes while the
// line is up); when the device is back the marks go with its next sample, and a program read
// before the drop is read again or marked as not in step, so that Run never runs another program
// than the one shown. Pictures of the Control window during a drop land in tests/screenshots/.
#include <QApplication>
#include <QComboBox>
#include <QTest>
#include <fstream>
#include <gtest/gtest.h>

#include "../common/ModalDriver.h"
#include "../common/QVTestApp.h"
#include "../common/TempFolder.h"
#include "ClsMDeviceKTR_7R.h"
#include "ClsMDeviceNuv.h"
#include "ClsPropValue.h"
#include "ClsRadioGroup.h"
#include "ClsSpinEdit.h"
#include "ClsStepImage.h"
#include "FormMsg.h"
#include "Ktr4qRoad.h"
#include "MotionLinkWindows.h"
#include "MotionRoad.h"
#include "NodeHubConst.h"

namespace {

using TLine = TMotionRoad::TLine;
constexpr int ReturnMs = 30000; // a bound that holds a reconnect, a check and a program read

// A drive program of the simulator in the folder: an absolute move to position, then END, the rest
// empty.
std::string DriveProgramFile(const TTempFolder& folder, int position) {
    const std::string path = (folder.path / ("program_" + std::to_string(position) + ".hex")).string();
    std::ofstream out(path);
    const auto write = [&](int32_t command, const std::array<int32_t, 12>& values) {
        TStepImage image;
        EXPECT_TRUE(EncodeStepImage(command, values, image, false));
        out << TestHex(std::vector<uint8_t>(image.begin(), image.end())) << "\n";
    };
    write(scABS, {position, 1, 100, 2, 200000, 3, 300, 4, 400, 1, 500, 0});
    write(scEND, {});
    return path;
}

// The unit's frame time the shortest its page takes, so that the reads come soon, a master whose
// time-out ends a request the drop left unanswered soon (its three retries still hold the unit
// for four time-outs before it gives up), and a TCP port that reconnects soon (the user's settings
// of unit, master and port).
void SoonBack(TMotionRoad& road, TLine line) {
    ASSERT_TRUE(road.SetFrameTimeMs(4));
    ASSERT_TRUE(road.Road.SetMasterTimeoutMs(500));
    if (line != TLine::Tcp)
        return;
    constexpr int ReconnectIntervalRow = 12;
    TPinzQV* port = road.Road.Port;
    ASSERT_TRUE(port->PropList && port->PropList->count > ReconnectIntervalRow);
    TPropValue* row = (*port->PropList)[ReconnectIntervalRow];
    row->SetValue("200");
    ASSERT_EQ(port->PropertyChange(row, ReconnectIntervalRow, pcTextCommitted, nullptr), crSuccess);
}

// ---- the drives

enum class TOutage { Killed, Silent };
struct TDriveCase {
    const char* Name;
    TLine Line;
    TOutage Outage;
};

class MotionOutageDrive : public ::testing::TestWithParam<TDriveCase> {
protected:
    void SetUp() override {
        road = std::make_unique<TMotionRoad>(
            GetParam().Line,
            std::vector<std::string>{"--unit", "1:base", "--program", DriveProgramFile(files, 1000)});
        ASSERT_EQ(road->Error(), "");
        road->Manager.m_MsgLog = &road->Road.Log.Sender;
        device = dynamic_cast<TVX_DeviceNuv*>(road->Add());
        ASSERT_TRUE(device);
        ASSERT_NO_FATAL_FAILURE(SoonBack(*road, GetParam().Line));
        device->NotifyCommState(3);
        ASSERT_EQ(road->Manager.GetSelectUnit(1, road->Links[0].get()), device);
        // The connect sequence's read-end and the read after connect.
        ASSERT_TRUE(device->ReadEndParameters());
        windows.Attach(road->Manager, device, road->Texts);
        device->ReadProgram();
        ASSERT_TRUE(WaitIdle([&] { return !device->m_Transferring && !IsMsgShowing(); }, ReturnMs));
        ASSERT_EQ(device->ProgStep(0)->Value[0], 1000);
        ASSERT_TRUE(road->Road.Poll());
        road->Manager.SetPause(true);
        ASSERT_TRUE(WaitIdle([&] { return windows.RunState() == T(126); })) << windows.RunState();
    }
    void TearDown() override {
        if (road)
            road->Manager.SetPause(false);
    }
    std::string T(int n) const { return road->Texts[n]; }
    TDriveSim& Sim() { return *road->Road.Sim; }
    std::vector<std::string> UnitPdus() { return PdusOf(ParsedDriveLog(Sim().Control().Log()), 1); }

    QApplication* app = TestApp();
    TTempFolder files{"qv-outage-"};
    std::unique_ptr<TMotionRoad> road;
    TVX_DeviceNuv* device = nullptr;
    TLinkWindows windows;
};

TEST_P(MotionOutageDrive, TheWindowsMarkTheDropRefuseCommandsAndTheReturnReadsTheProgramAgain) {
    const TDriveCase& c = GetParam();
    const std::string lost = T(ltCommLost), none = T(161);
    TPinzQV* port = road->Road.Port;
    if (c.Outage == TOutage::Killed) {
        Sim().Kill(c.Line == TLine::Rtu);
        // The port hears the line end (a TCP peer closing, the terminal hanging up).
        ASSERT_TRUE(WaitIdle([&] { return LinkLoad(&port->Connected) != 1; }, ReturnMs));
    } else {
        ASSERT_EQ(Sim().Control().Command("fault silent"), "ok");
    }
    // The run-state area says so at once; the values go with the windows' next refresh.
    ASSERT_TRUE(WaitIdle(
        [&] {
            return windows.RunState().rfind(lost, 0) == 0 &&
                   windows.Control.lbLogicPos->text().toStdString() == none;
        },
        ReturnMs))
        << windows.RunState();
    if (c.Outage == TOutage::Silent) {
        EXPECT_EQ(device->LinkState(), 1) << "marked with the first time-out, before the unit gives up";
    }
    windows.ExpectMarked(lost, none);
    EXPECT_FALSE(windows.Program.btnRun->isEnabled()) << "the program shown may not be the drive's";

    // Commands pressed meanwhile: a jog is refused and says so; EMG says whether it went.
    if (c.Outage == TOutage::Silent)
        Sim().Control().Log();
    QTest::mouseClick(windows.Control.btnContCW, Qt::LeftButton);
    EXPECT_EQ(windows.RunState(), lost + ":\n" + T(34) + T(ltNotSentShort));
    EXPECT_TRUE(road->Road.Log.Saw(T(34) + T(ltNotSentLost))) << road->Road.Log.All();
    windows.Control.btnEMGStop->click();
    if (c.Outage == TOutage::Silent) {
        EXPECT_EQ(windows.RunState(), lost + ":\n" + T(84) + T(ltSentShort));
        EXPECT_TRUE(road->Road.Log.Saw(T(84) + T(ltSentNoAnswer))) << road->Road.Log.All();
        EXPECT_TRUE(WaitIdle([&] { return Contains(UnitPdus(), "05000BFF00"); })) << "the stop still went";
    } else {
        EXPECT_EQ(windows.RunState(), lost + ":\n" + T(84) + T(ltNotSentShort));
        EXPECT_TRUE(road->Road.Log.Saw(T(84) + T(ltNotSentLost))) << road->Road.Log.All();
    }
    // A parameter written on the settings page meanwhile is not sent either, and says so; a unit
    // that its line disconnected offers its rows for no edit at all.
    constexpr int JogSpeedRow = 16;
    if (c.Line == TLine::Tcp) {
        TPropValue* row = device->NodeRow(JogSpeedRow);
        ASSERT_TRUE(row);
        std::vector<std::string> boxes;
        TakeNextBox(boxes);
        row->SetValue("1500");
        road->Road.Host.Hub->PropertyChange(row, JogSpeedRow, pcTextCommitted, nullptr);
        EXPECT_EQ(boxes, std::vector<std::string>{T(60) + T(ltNotSentLost)});
    } else {
        EXPECT_TRUE(WaitIdle([&] {
            const TPropValue* row = device->NodeRow(JogSpeedRow);
            return row && !row->Enabled;
        }));
    }
    if (c.Line == TLine::Tcp)
        windows.Shot(std::string("outage_control_") + c.Name + ".png");
    if (c.Outage == TOutage::Silent)
        windows.Shot("guide_motion_dropout.png"); // the user guide's picture (docs/images/)

    // The drive comes back; a killed one holds another program now.
    if (c.Outage == TOutage::Killed)
        Sim().Restart({"--unit", "1:base", "--program", DriveProgramFile(files, 3000)});
    else
        ASSERT_EQ(Sim().Control().Command("fault off"), "ok");
    ASSERT_TRUE(Sim().Ready());
    if (c.Line == TLine::Rtu) {
        // The port opens its terminal again by itself; the host's pass-through node below it then
        // connects and runs the device again, which this road does in its place.
        ASSERT_TRUE(WaitIdle([&] { return LinkLoad(&port->Connected) == 1; }, ReturnMs));
        ASSERT_EQ(road->Road.Host.Hub->Connect(nullptr), 1);
        ASSERT_TRUE(WaitIdle([&] { return device->LinkState() == 1; }, ReturnMs));
        ASSERT_TRUE(road->Road.Poll());
    }
    ASSERT_TRUE(WaitIdle([&] { return windows.Control.ValuesCurrent(); }, ReturnMs))
        << windows.RunState() << ", link " << device->LinkState() << ", check " << device->LinkCheck();
    windows.ExpectCurrent(lost);
    EXPECT_TRUE(WaitIdle([&] { return windows.Control.lbRealPos->text().toStdString() != none; }))
        << "each value shows again with its next sample";
    ASSERT_TRUE(WaitIdle(
        [&] { return !device->m_ProgramStale && !device->m_Transferring && !IsMsgShowing(); }, ReturnMs));
    EXPECT_EQ(device->ProgStep(0)->Value[0], c.Outage == TOutage::Killed ? 3000 : 1000)
        << "the program read again is the drive's";
    EXPECT_TRUE(WaitIdle([&] { return windows.Program.lbOperStatus->text().toStdString() == T(292); }))
        << windows.Program.lbOperStatus->text().toStdString();
    EXPECT_TRUE(windows.Program.btnRun->isEnabled());
}

const TDriveCase DriveCases[] = {
    {"tcp_killed", TLine::Tcp, TOutage::Killed},
    {"rtu_line_ended", TLine::Rtu, TOutage::Killed},
    {"tcp_silent", TLine::Tcp, TOutage::Silent},
};
INSTANTIATE_TEST_SUITE_P(Outage, MotionOutageDrive, ::testing::ValuesIn(DriveCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// ---- the two-axis controller

class MotionOutageKtr7r : public ::testing::Test {
protected:
    void SetUp() override {
        road = std::make_unique<TMotionRoad>(TLine::Tcp, std::vector<std::string>{"--unit", "1"}, "KTR7R.dev",
                                             std::vector<int>{1}, SimKtr7rProgram);
        ASSERT_EQ(road->Error(), "");
        road->Manager.m_MsgLog = &road->Road.Log.Sender;
        device = dynamic_cast<TVX_DeviceKTR_7R*>(road->Add());
        ASSERT_TRUE(device);
        ASSERT_NO_FATAL_FAILURE(SoonBack(*road, TLine::Tcp));
        device->NotifyCommState(3);
        ASSERT_EQ(road->Manager.GetSelectUnit(1, road->Links[0].get()), device);
        windows.Attach(road->Manager, device, road->Texts);
        device->ReadEndParameters(); // the connect sequence's read-end: the I/O status rows
        ASSERT_TRUE(road->Road.Poll());
        road->Manager.SetPause(true);
        // The controller's program taken into the editor: the rows are the controller's.
        windows.Program.btnUpload->click();
        ASSERT_TRUE(WaitIdle(
            [&] { return !device->m_Transferring && device->m_ProgSynced && !IsMsgShowing(); }, ReturnMs));
        // The upload's end is handled on a later turn of the event loop: it enables the run buttons.
        ASSERT_TRUE(WaitIdle([&] { return windows.Program.btnRun->isEnabled(); }, ReturnMs))
            << "the program shown is the controller's";
        ASSERT_TRUE(WaitIdle([&] { return windows.Control.lbLogicPos->text().toStdString() != T(161); }));
    }
    void TearDown() override {
        if (road)
            road->Manager.SetPause(false);
    }
    std::string T(int n) const { return road->Texts[n]; }
    TDriveSim& Sim() { return *road->Road.Sim; }

    QApplication* app = TestApp();
    std::unique_ptr<TMotionRoad> road;
    TVX_DeviceKTR_7R* device = nullptr;
    TLinkWindows windows;
};

TEST_F(MotionOutageKtr7r, AKilledControllerIsMarkedAndItsProgramIsNotInStepWhenItIsBack) {
    const std::string lost = T(ltCommLost), none = T(161);
    EXPECT_TRUE(windows.Program.btnRun->isEnabled()) << "the program shown is the controller's";
    Sim().Kill();
    // The run-state area says so at once; the values go with the windows' next refresh.
    ASSERT_TRUE(WaitIdle(
        [&] {
            return windows.RunState().rfind(lost, 0) == 0 &&
                   windows.Control.lbLogicPos->text().toStdString() == none;
        },
        ReturnMs))
        << windows.RunState();
    windows.ExpectMarked(lost, none);
    windows.Control.btnEMGStop->click();
    EXPECT_EQ(windows.RunState(), lost + ":\n" + T(84) + T(ltNotSentShort));
    EXPECT_TRUE(road->Road.Log.Saw(T(84) + T(ltNotSentLost))) << road->Road.Log.All();
    windows.Shot("outage_control_ktr7r.png");

    // Back with a controller whose program memory is its own: the rows are the editor's now.
    Sim().Restart({"--unit", "1"});
    ASSERT_TRUE(Sim().Ready());
    ASSERT_TRUE(WaitIdle([&] { return windows.Control.ValuesCurrent(); }, ReturnMs)) << windows.RunState();
    windows.ExpectCurrent(lost);
    EXPECT_FALSE(device->m_ProgSynced);
    EXPECT_TRUE(WaitIdle([&] { return windows.Program.btnUpload->isEnabled(); })) << "Upload takes it again";
    EXPECT_FALSE(windows.Program.btnRun->isEnabled());
    // Run refuses while the rows are not the controller's, and says why.
    std::vector<std::string> boxes;
    TakeNextBox(boxes);
    Sim().Control().Log();
    device->StartProgMode();
    EXPECT_EQ(boxes, std::vector<std::string>{T(50) + T(ltNotRunStale)});
    for (const TDriveLogged& l : ParsedDriveLog(Sim().Control().Log()))
        EXPECT_NE(l.Pdu.substr(0, 2), "10") << "nothing written: " << l.Pdu;
}

// ---- the four-axis card

TEST(MotionOutageKtr4q, ACardClosedIsMarkedItsCommandsRefusedAndItsValuesComeBackWithIt) {
    TKtr4qRoad road;
    ASSERT_TRUE(road.Ready);
    const std::string lost = road.Text(ltCommLost), none = road.Text(161);
    const auto runState = [&] { return road.Form.lbRunStatus->text().toStdString(); };
    ASSERT_TRUE(road.Until([&] { return runState() == road.Text(126); })) << runState();
    road.Host.Stop();
    road.Host.Disconnect();
    ASSERT_TRUE(road.Until([&] { return runState().rfind(lost, 0) == 0; })) << runState();
    EXPECT_FALSE(road.Form.ValuesCurrent());
    EXPECT_EQ(road.Form.lbLogicPos->text().toStdString(), none);
    road.RecordCommands();
    road.Form.btnContCW->click();
    road.Form.btnEMGStop->click();
    EXPECT_TRUE(road.Recorder.Sent.empty()) << "nothing reached the card plug-in";
    EXPECT_EQ(runState(), lost + ":\n" + road.Text(84) + road.Text(ltNotSentShort));
    ASSERT_TRUE(road.Host.Connect() && road.Host.Run());
    ASSERT_TRUE(road.Until([&] { return road.Form.ValuesCurrent() && runState() == road.Text(126); }))
        << runState();
    EXPECT_NE(road.Form.lbLogicPos->text().toStdString(), none);
}

// ---- the unit's rows and another unit's values

TEST(MotionOutageProperty, AfterADisconnectThePropertyRowsKeepTheValuesReadFromTheDrive) {
    TestApp();
    TMotionRoad road(TLine::Tcp, {"--unit", "1:base"});
    ASSERT_EQ(road.Error(), "");
    TMotionBase* device = road.Add();
    device->CheckConnect(); // as the connect sequence does: the unit's parameters are read
    ASSERT_TRUE(WaitIdle([&] { return device->Progress() == 100.0; }, ReturnMs)) << "the parameters read";
    constexpr int JogSpeedRow = 16;
    TPropValue* row = device->NodeRow(JogSpeedRow);
    ASSERT_TRUE(row);
    ASSERT_STREQ(row->Name, "Jog Speed");
    ASSERT_STREQ(row->Value, "1000") << "the drive's power-on value";
    // Written on the settings page as the user does; the drive holds it.
    row->SetValue("2000");
    ASSERT_EQ(road.Road.Host.Hub->PropertyChange(row, JogSpeedRow, pcTextCommitted, nullptr), crSuccess);
    const std::unique_ptr<TRawModbus> client = road.Road.Sim->Client();
    ASSERT_TRUE(WaitIdle([&] {
        const auto reply = client->Ask(1, ReadPdu(3, 3032, 2));
        return reply && ReplyRegisters(*reply) == std::vector<uint16_t>{0, 2000};
    }));
    // The unit has read it back.
    ASSERT_TRUE(WaitIdle([&] {
        for (const __TParamValues* g : road.Road.Hub->Unit().FParamGroups)
            if (g->Row == JogSpeedRow)
                return g->Value.Value == 2000;
        return false;
    }));
    road.Road.Host.Hub->DAQStop(drFirst);
    road.Road.Host.Hub->Disconnect();
    ASSERT_TRUE(WaitIdle([&] { return device->LinkState() != 1; }));
    // The motion tool asks for the unit's rows again (the node made current).
    device->SetPropList();
    row = device->NodeRow(JogSpeedRow);
    ASSERT_TRUE(row);
    EXPECT_STREQ(row->Value, "2000") << "the value read back, not the model's default";
    EXPECT_FALSE(row->Enabled) << "not written while not connected";
}

TEST(MotionOutageUnits, AnotherUnitAttachedShowsNoneOfTheUnitsValuesBeforeIt) {
    TestApp();
    TMotionRoad road(TLine::Tcp, {"--unit", "1:base", "--unit", "2:base"}, "Nuv.dev", {1, 2});
    ASSERT_EQ(road.Error(), "");
    TMotionBase* first = road.Add(0);
    TMotionBase* second = road.Add(1);
    ASSERT_TRUE(first && second);
    for (TMotionBase* d : {first, second})
        d->NotifyCommState(3);
    TLinkWindows windows;
    ASSERT_EQ(road.Manager.GetSelectUnit(1, road.Links[0].get()), first);
    windows.Attach(road.Manager, first, road.Texts);
    ASSERT_TRUE(road.Road.Poll());
    road.Manager.SetPause(true);
    // Unit 1 moves to 16028; unit 2 stands at 0.
    windows.Control.rgRunMode->SetItemIndex(2);
    windows.Control.cbbPosMode->setCurrentIndex(1);
    windows.Control.edtPos->setText("16028");
    windows.Control.btnPosRun->click();
    ASSERT_TRUE(WaitIdle(
        [&] {
            road.Road.Sim->Control().Clock(1000);
            return windows.Control.lbRealPos->text() == "16028";
        },
        ReturnMs))
        << windows.Control.lbRealPos->text().toStdString();
    const auto shown = [&] {
        return std::vector<QString>{windows.Control.lbLogicPos->text(), windows.Control.lbRealPos->text(),
                                    windows.IOControl.vst->CellText(3, 1),
                                    windows.IOControl.vst->CellText(5, 1)};
    };
    const auto noneOf = [&](const QString& value) {
        for (const QString& text : shown())
            if (text.contains(value))
                return false;
        return true;
    };
    // Online: the other unit's own values come, never the first one's.
    ASSERT_EQ(road.Manager.GetSelectUnit(1, road.Links[1].get()), second);
    windows.Control.setMotionBase(second);
    windows.IOControl.setMotionBase(second);
    EXPECT_TRUE(noneOf("16028"));
    ASSERT_TRUE(WaitIdle([&] { return windows.Control.lbRealPos->text() == "0"; }));
    EXPECT_TRUE(noneOf("16028"));
    // Offline, as the Connect button ends the connection: the first unit attached again shows
    // nothing of what was read before, and says that it is not connected.
    road.Manager.SetPause(false);
    road.Manager.StopConnectAll();
    road.Road.Host.Hub->DAQStop(drFirst);
    road.Road.Host.Hub->Disconnect();
    ASSERT_TRUE(WaitIdle([&] { return first->LinkMark() != 0 && second->LinkMark() != 0; }));
    for (TFormVXFunc* f : std::initializer_list<TFormVXFunc*>{&windows.Control, &windows.IOControl})
        f->activate(false);
    ASSERT_EQ(road.Manager.GetSelectUnit(1, road.Links[0].get()), first);
    windows.Control.setMotionBase(first);
    windows.IOControl.setMotionBase(first);
    const QString none = QString::fromStdString(road.Texts[161]);
    for (const QString& text : shown())
        EXPECT_TRUE(text.startsWith(none)) << text.toStdString();
    EXPECT_EQ(windows.RunState(), road.Texts[ltNotConnected]);
}

} // namespace
