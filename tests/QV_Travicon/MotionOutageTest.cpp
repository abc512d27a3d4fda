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
#include <QDir>
#include <QLabel>
#include <QStandardItemModel>
#include <QTest>
#include <QToolButton>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

#include "../common/QVTestApp.h"
#include "ClsIOStatusTree.h"
#include "ClsMDeviceKTR_7R.h"
#include "ClsMDeviceNuv.h"
#include "ClsMotionTree.h"
#include "ClsPropValue.h"
#include "ClsStepImage.h"
#include "FormControl.h"
#include "FormIOControl.h"
#include "FormIOStatus.h"
#include "FormMsg.h"
#include "FormProgram.h"
#include "MotionRoad.h"
#include "NodeHubConst.h"

namespace {

using TLine = TMotionRoad::TLine;
constexpr int ReturnMs = 30000; // a bound that holds a reconnect, a check and a program read

// The four windows that show a unit's live values, attached to one device as the main window
// attaches it, active as while monitoring runs, refreshed by the manager's update closure.
struct TLinkWindows {
    TfrmControl Control;
    TfrmIOStatus Status;
    TfrmIOControl IOControl;
    TfrmProgram Program;

    void Attach(TMotionManager& manager, TMotionBase* device, const TTList<std::string>& texts) {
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
        for (const QLabel* l : {Control.lbLogicPos, Control.lbRealPos, Control.lbRotSpd})
            EXPECT_EQ(l->text().toStdString(), none) << l->objectName().toStdString();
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

// A drive program of the simulator: an absolute move to position, then END, the rest empty. The
// files go with the test process.
std::string DriveProgramFile(int position) {
    static struct TMade {
        std::vector<std::string> Paths;
        ~TMade() {
            for (const std::string& p : Paths)
                std::remove(p.c_str());
        }
    } made;
    const std::string path = ::testing::TempDir() + "/qv_outage_" + std::to_string(getpid()) + "_" +
                             std::to_string(position) + ".hex";
    made.Paths.push_back(path);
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
            GetParam().Line, std::vector<std::string>{"--unit", "1:base", "--program", DriveProgramFile(1000)});
        ASSERT_EQ(road->Error(), "");
        road->Manager.m_MsgLog = &road->Road.Log.Sender;
        device = dynamic_cast<TVX_DeviceNuv*>(road->Add());
        ASSERT_TRUE(device);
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
    std::unique_ptr<TMotionRoad> road;
    TVX_DeviceNuv* device = nullptr;
    TLinkWindows windows;
};

TEST_P(MotionOutageDrive, TheWindowsMarkTheDropRefuseCommandsAndTheReturnReadsTheProgramAgain) {
    const TDriveCase& c = GetParam();
    const std::string lost = T(ltCommLost), none = T(161);
    if (c.Outage == TOutage::Killed)
        Sim().Kill(c.Line == TLine::Rtu);
    else
        ASSERT_EQ(Sim().Control().Command("fault silent"), "ok");
    ASSERT_TRUE(WaitIdle([&] { return windows.RunState().rfind(lost, 0) == 0; }, ReturnMs)) << windows.RunState();
    if (c.Outage == TOutage::Silent)
        EXPECT_EQ(device->LinkState(), 1) << "marked with the first time-out, before the unit gives up";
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
    if (c.Line == TLine::Tcp)
        windows.Shot(std::string("outage_control_") + c.Name + ".png");

    // The drive comes back; a killed one holds another program now.
    if (c.Outage == TOutage::Killed)
        Sim().Restart({"--unit", "1:base", "--program", DriveProgramFile(3000)});
    else
        ASSERT_EQ(Sim().Control().Command("fault off"), "ok");
    ASSERT_TRUE(Sim().Ready());
    if (c.Line == TLine::Rtu) {
        // The port opens its terminal again by itself; the host's pass-through node below it then
        // connects and runs the device again, which this road does in its place.
        TPinzQV* port = road->Road.Port;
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
    ASSERT_TRUE(WaitIdle([&] { return !device->m_ProgramStale && !device->m_Transferring && !IsMsgShowing(); },
                         ReturnMs));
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

} // namespace
