// The CL, MT, EC and NuvA-EC drives worked through the motion windows against qvsim-drive: a held
// jog runs the axis and the labels follow it, a move ends on its target, a home search ends at 0, a
// limit stops a run and lights its lamp, the I/O status rows per series and column count, an output
// switched from its lamp, the MT's value cells, the I/O panel's rows, and the control window's
// shape per series and after a language change. Screenshots of each.
#include <QApplication>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QStandardItemModel>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "../common/ImageShare.h"
#include "../common/QVTestApp.h"
#include "ClsDriveBase.h"
#include "ClsIOStatusTree.h"
#include "ClsMotionTree.h"
#include "ClsMDeviceNuvAEC.h"
#include "ClsMDeviceNuvMT.h"
#include "ClsMotionManager.h"
#include "ClsRadioGroup.h"
#include "ClsSpinEdit.h"
#include "ClsStatusRecords.h"
#include "FormControl.h"
#include "FormIOControl.h"
#include "FormIOStatus.h"
#include "MainHost.h"
#include "MotionRoad.h"

namespace clmtec_forms {

using TLine = TMotionRoad::TLine;

// Sim goes into the simulator's --unit option after the unit number, as in 1:NUVA_EC, while Model
// picks the model file the road loads.
struct TSeries {
    const char* Sim;
    const char* Model;
    const char* Shot; // file name stem
};
const TSeries CL{"CL", "NuvCL.dev", "cl"}, MT{"MT", "NuvMT.dev", "mt"}, EC{"EC", "NuvEC.dev", "ec"},
    AEC{"NUVA_EC", "NuvAEC.dev", "nuva_ec"};

// Holds one drive as unit 1 over TCP with a control window and an I/O status window bound to it.
// The tests act on the windows and compare them with the simulator, whose clock they move
// themselves.
class DriveClMtEcForms : public ::testing::Test {
protected:
    // Builds the whole setup for one series. It closes the previous one first, so a test can call
    // it in a loop over several series. The extra options go to the simulator after the unit, such
    // as --limit-plus 3000.
    void Open(const TSeries& s, const std::vector<std::string>& extra = {}) {
        Close();
        std::vector<std::string> options{"--unit", std::string("1:") + s.Sim};
        options.insert(options.end(), extra.begin(), extra.end());
        road = std::make_unique<TMotionRoad>(TLine::Tcp, options, s.Model);
        ASSERT_EQ(road->Error(), "");
        device = dynamic_cast<TDriveBase*>(road->Add());
        ASSERT_TRUE(device);
        ASSERT_TRUE(WaitUntil([&] { return device->LinkState() == 1; }));
        device->NotifyCommState(3);
        ASSERT_EQ(road->Manager.GetSelectUnit(1, road->Links[0].get()), device);
        device->ModelChange(); // as the program window does when it binds the device
        control = std::make_unique<TfrmControl>();
        control->setLocals(&road->Texts, "");
        control->setMotionBase(device);
        control->activate(true);
        control->show(true);
        control->resize(control->sizeHint());
        control->QWidget::show();
        // The read-end builds the lamp lists in m_Status, so it comes before the status window is
        // made and bound to the device.
        ASSERT_TRUE(device->ReadEndParameters());
        status = std::make_unique<TfrmIOStatus>();
        status->setLocals(&road->Texts, "");
        status->setMotionBase(device);
        status->activate(true);
        status->resize(1100, 520);
        status->QWidget::show();
        // The callback reaches both windows through the fixture, so it is set once both exist. It
        // is what carries polled values into the labels and lamps.
        road->Manager.m_OnUpdate = [this] {
            control->Update();
            status->Update();
        };
        ASSERT_TRUE(road->Road.Poll());
        road->Manager.SetPause(true);
        road->Road.Sim->Control().Log();
    }
    // Takes the setup down in reverse. The windows were given pointers to the device and to the
    // road's texts, so they go before the road that holds both. With nothing open each step does
    // nothing, which lets Open and TearDown both call it freely.
    void Close() {
        if (road)
            road->Manager.SetPause(false);
        status.reset();
        control.reset();
        device = nullptr;
        road.reset();
    }
    void TearDown() override { Close(); }
    // Asks the simulator on each call, so two calls can give different values while its clock is
    // being moved.
    QJsonObject Sim() { return road->Road.Sim->Control().Unit(1); }
    // The simulator's clock runs by steps until the condition holds.
    bool RunUntil(const std::function<bool()>& done, int step = 20) {
        // The clock moves before the condition is looked at, so at least one step passes even if
        // it holds already. WaitUntil alone leaves the clock standing and just lets the windows
        // catch up.
        return WaitUntil([&] {
            road->Road.Sim->Control().Clock(step);
            return done();
        });
    }
    // Waits for the request through the log and wants an exact match at unit 1, so the same coil
    // sent to another address does not count.
    bool Sent(const std::string& pdu) {
        for (const TDriveLogged& l : road->Until(pdu))
            if (l.Unit == 1 && l.Pdu == pdu)
                return true;
        return false;
    }
    QStandardItemModel* Model() { return status->vst->Model(); }
    QModelIndex Header(int g) { return Model()->index(g, 0, Model()->index(0, 0)); }
    // Lamps begin in column 1, so a cell shows entry row * columns + column - 1 of its group: row
    // 1, column 8 at 15 columns is entry 22.
    QModelIndex Cell(int g, int row, int column) { return Model()->index(row, column, Header(g)); }
    // Gives null when the group or the entry is not there, so conditions that wait for a lamp test
    // the pointer first. The pointer leads into the group's own list and is fetched anew for each
    // check.
    const TStat* Lamp(int g, int entry) {
        const TLampGroup* group = device->m_Status.Group(g);
        return group && entry < int(group->Lamps.size()) ? &group->Lamps[size_t(entry)] : nullptr;
    }
    std::string T(int n) { return road->Texts[n]; }

    QApplication* app = TestApp();
    std::unique_ptr<TMotionRoad> road;
    TDriveBase* device = nullptr;
    std::unique_ptr<TfrmControl> control;
    std::unique_ptr<TfrmIOStatus> status;
};

TEST_F(DriveClMtEcForms, AHeldJogRunsTheAxisAndTheLabelsFollowIt) {
    for (const TSeries& s : {CL, MT}) {
        SCOPED_TRACE(s.Sim);
        Open(s);
        ASSERT_TRUE(control->btnJogCW->isEnabled());
        // Pressed without a release, the button keeps the jog going until mouseRelease below. The
        // run command is coil 15, written as 000F, and comes after a delay, so the log is awaited
        // before the state is checked.
        QTest::mousePress(control->btnJogCW, Qt::LeftButton);
        ASSERT_TRUE(Sent("05000FFF00")) << "the run command after the jog delay";
        EXPECT_EQ(Sim()["state"].toInt(), 3);
        ASSERT_TRUE(RunUntil([&] { return Sim()["real_position"].toInt() > 2000; }));
        // Within a polling pass the labels show the simulator's positions (its clock stands; the two
        // positions may come with different reads).
        const int at = Sim()["real_position"].toInt(), logic = Sim()["logic_position"].toInt();
        ASSERT_TRUE(WaitUntil([&] { return control->lbRealPos->text().toInt() == at; }))
            << control->lbRealPos->text().toStdString() << " against " << at;
        EXPECT_TRUE(WaitUntil([&] { return control->lbLogicPos->text().toInt() == logic; }))
            << control->lbLogicPos->text().toStdString() << " against " << logic;
        EXPECT_EQ(control->lbRunStatus->text().toStdString(), T(37));
        const std::string shot = SaveMainShot(*control, std::string(s.Shot) + "_control_jog.png");
        // The loop works on copies of CL and MT, so their addresses differ from the constants; the
        // copied Sim pointer is still the same and tells the series.
        if (s.Sim == CL.Sim) {
            // Compared as grabbed, not read back from the picture's file, which other copies of
            // this test running at once write too.
            const QImage grabbed = control->grab().toImage().convertToFormat(QImage::Format_RGB32);
            const QString ref = QStringLiteral(QV_TEST_DATA_DIR "/cl_control_jog.png");
            // With this variable set the run replaces the reference by its own picture, and the
            // comparison below then reads that back.
            if (qEnvironmentVariableIsSet("QV_UPDATE_REFERENCES")) {
                ASSERT_TRUE(grabbed.save(ref));
            }
            const QImage expected(ref);
            ASSERT_FALSE(expected.isNull()) << "reference picture missing";
            // The position values change from run to run; the rest may not.
            EXPECT_LT(DifferentShare(grabbed, expected.convertToFormat(QImage::Format_RGB32), 40), 0.03)
                << shot;
        }
        // Letting go sends the slow stop, coil 23 or 0017, and the axis still needs clock steps to
        // come to rest.
        QTest::mouseRelease(control->btnJogCW, Qt::LeftButton);
        ASSERT_TRUE(Sent("050017FF00")) << "the stop on release";
        ASSERT_TRUE(RunUntil([&] { return Sim()["state"].toInt() == 0; }));

        // An absolute move ends with the window showing the target.
        control->cbbPosMode->setCurrentIndex(1);
        control->edtPos->setText("1500");
        // A move pressed while m_DriveBusy is set is not sent. The simulator can be at rest before
        // polling has cleared the flag, so its state alone is not enough to go on.
        ASSERT_TRUE(RunUntil([&] { return !device->m_DriveBusy; }));
        control->btnPosRun->click();
        // Both parts are needed: the label shows that the window has followed, the state that the
        // axis has ended its motion. The long message gives the values of either side when the
        // wait runs out.
        ASSERT_TRUE(RunUntil([&] {
            return control->lbLogicPos->text() == "1500" && Sim()["state"].toInt() == 0;
        })) << control->lbLogicPos->text().toStdString()
            << " sim " << Sim()["logic_position"].toInt() << " state " << Sim()["state"].toInt() << " busy "
            << device->m_DriveBusy << " edit " << control->edtPos->text().toStdString() << " mode "
            << control->cbbPosMode->currentIndex() << " enabled " << control->btnPosRun->isEnabled() << "\n"
            << road->Road.SimLog();
        // A home search ends at 0; while it runs the status names it.
        ASSERT_TRUE(RunUntil([&] { return !device->m_DriveBusy; }));
        control->btnHomeGo->click();
        ASSERT_TRUE(Sent("050015FF00")) << "the home search command";
        // The simulator's clock stands while the window catches up with the running search.
        road->Road.Sim->Control().Clock(30);
        ASSERT_TRUE(WaitUntil([&] { return control->lbRunStatus->text().toStdString() == T(128); }))
            << control->lbRunStatus->text().toStdString() << " state "
            << QJsonDocument(Sim()).toJson().toStdString();
        // The label and the simulator's state are awaited together, as the position has to reach
        // the window after the search has ended. The status text may follow with a later read and
        // gets its own wait.
        ASSERT_TRUE(
            RunUntil([&] { return control->lbRealPos->text() == "0" && Sim()["state"].toInt() == 0; }));
        ASSERT_TRUE(WaitUntil([&] { return control->lbRunStatus->text().toStdString() == T(126); }));
    }
}

// A move pressed while the drive still runs the last one is not sent (the drive takes none while it
// runs), and the message log says so: the drive ends on the first move's target.
TEST_F(DriveClMtEcForms, AMovePressedWhileTheDriveRunsIsNotSentAndTheMessageLogSaysSo) {
    Open(CL);
    device->m_MsgLog = &road->Road.Log.Sender;
    control->cbbPosMode->setCurrentIndex(1);
    control->edtPos->setText("20000");
    // The first move must itself find the drive free, or it would be refused like the second.
    // After the click the clock goes in steps of 5 instead of 20, which leaves polling time to see
    // the drive busy while the move still runs.
    ASSERT_TRUE(RunUntil([&] { return !device->m_DriveBusy; }));
    control->btnPosRun->click();
    // The window's poll has seen the drive run (the simulator's clock stands meanwhile).
    ASSERT_TRUE(RunUntil([&] { return device->m_DriveBusy && Sim()["state"].toInt() != 0; }, 5));
    // The opposite sign tells the moves apart: had this one gone to the drive after all, the axis
    // would not come to rest at 20000.
    control->edtPos->setText("-20000");
    control->btnPosRun->click();
    // An error line, which the Message panel shows at its default level.
    const std::string refused = "4|opKinara|" + T(318) + "1: " + T(129) + T(ltNotSentBusy);
    EXPECT_TRUE(road->Road.Log.Saw(refused)) << road->Road.Log.All();
    // The wide step of 200 only shortens the wait for the long move, since nothing between start
    // and end is checked.
    ASSERT_TRUE(RunUntil([&] { return Sim()["state"].toInt() == 0; }, 200));
    EXPECT_EQ(Sim()["logic_position"].toInt(), 20000) << "the second move went to the drive";
}

TEST_F(DriveClMtEcForms, ALimitStopsTheRunAndLightsItsLampAndALampSwitchesItsOutput) {
    Open(CL, {"--limit-plus", "3000"});
    EXPECT_FALSE(device->QueryNodeFlag()) << "the unit acquires";
    control->rgRunMode->SetItemIndex(1);
    control->btnContCW->click();
    // Awaiting the command first matters: the state is also 0 before the run begins, and the next
    // wait could end on that.
    ASSERT_TRUE(Sent("05000FFF00"));
    ASSERT_TRUE(RunUntil([&] { return Sim()["state"].toInt() == 0; })) << "the limit stops the run";
    // The axis may come to rest a little past the limit, so the position is not compared for
    // equality.
    EXPECT_GE(Sim()["real_position"].toInt(), 3000);
    ASSERT_TRUE(WaitUntil([&] { return Lamp(0, 1) && Lamp(0, 1)->On; })) << "the Limit+ lamp";
    EXPECT_EQ(Lamp(0, 1)->Name, "Limit+");
    EXPECT_FALSE(Lamp(0, 2)->On);
    // The output lamp of Out2 shows item 48 and switches item 55.
    const QModelIndex out2 = Cell(1, 0, 3);
    // Column 3 of the first row is the third lamp of the output group, since the lamps begin in
    // column 1.
    ASSERT_TRUE(status->CellItem(out2));
    EXPECT_TRUE(status->CellItem(out2)->Switchable);
    // The click needs a point inside the viewport, so the cell is scrolled into view before its
    // rectangle is taken.
    status->vst->scrollTo(out2);
    const QPoint at = status->vst->visualRect(out2).center();
    QTest::mouseClick(status->vst->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(status->vst->viewport(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(Sent("05002FFF00")) << "coil 47 on";
    EXPECT_TRUE(Sim()["outputs"].toArray().contains("out2"));
    // The simulator has switched the output by now, but the lamp follows the polled state, so it
    // is awaited.
    ASSERT_TRUE(WaitUntil([&] { return status->CellItem(out2)->On; }));
    SaveMainShot(*status, "cl_iostatus.png");
    // The inputs are no switches; the MT switches nothing.
    EXPECT_FALSE(status->CellItem(Cell(0, 0, 1))->Switchable);
}

TEST_F(DriveClMtEcForms, TheStatusRowsFollowTheSeriesAndTheColumnCount) {
    struct TCase {
        const TSeries* Series;
        // One number per lamp group, in the order of the tree. The row counts after it are these
        // divided by the columns and rounded up: 23 lamps take 2 rows at 15 columns and 5 rows at
        // 5.
        std::vector<size_t> Lamps;
        std::vector<int> Rows15, Rows5;
        // Compared letter for letter, so trailing spaces and spelling belong to the expected text.
        std::vector<std::string> Captions;
    };
    const TCase cases[] = {
        {&CL,
         {11, 7, 23, 5},
         {1, 1, 2, 1},
         {3, 2, 5, 1},
         {"InputStatus ", "OutputStatus ", "ErrorStatus ", "WarningStatus "}},
        {&MT,
         {12, 40, 15, 8, 20, 8, 22, 2},
         {1, 3, 1, 1, 2, 1, 2, 1},
         {3, 8, 3, 2, 4, 2, 5, 1},
         {"Pin Input Status", "Digital Input Status", "Pin Output Status ", "Remote Output Status",
          "Error Status", "Warnning Status", "Operation Status", "Info Status"}},
        {&EC, {12, 6, 15}, {1, 1, 1}, {3, 2, 3}, {"InputStatus ", "OutputStatus ", "ErrorStatus "}},
        {&AEC, {12, 7, 15}, {1, 1, 1}, {3, 2, 3}, {"InputStatus ", "OutputStatus ", "ErrorStatus "}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Series->Sim);
        Open(*c.Series);
        for (int columns : {15, 5}) {
            SCOPED_TRACE(columns);
            // Setting the text is enough to lay the rows out anew; the checks below follow without
            // a wait.
            status->edtCol->setText(QString::number(columns));
            ASSERT_EQ(Model()->rowCount(Model()->index(0, 0)), int(c.Lamps.size()));
            for (size_t g = 0; g < c.Lamps.size(); ++g) {
                SCOPED_TRACE(g);
                EXPECT_EQ(TIOStatusTree::Record(Header(int(g)))->Name, c.Captions[g]);
                EXPECT_EQ(device->m_Status.Group(int(g))->Lamps.size(), c.Lamps[g]);
                EXPECT_EQ(Model()->rowCount(Header(int(g))), (columns == 15 ? c.Rows15 : c.Rows5)[g]);
            }
        }
        if (c.Series == &CL) {
            // 15 columns: the alarms' second row holds entries 15 to 22 in columns 1 to 8.
            status->edtCol->setText("15");
            ASSERT_TRUE(status->CellItem(Cell(2, 1, 8)));
            EXPECT_EQ(status->CellItem(Cell(2, 1, 8))->Name, T(351));
            // The group has 23 lamps, entries 0 to 22. Column 9 would be entry 23, so the rest of
            // the row holds no lamp.
            EXPECT_EQ(status->CellItem(Cell(2, 1, 9)), nullptr);
        }
        if (c.Series == &MT) {
            // The value cells: temperature and load factor.
            ASSERT_TRUE(RunUntil([&] { return Lamp(7, 0) && Lamp(7, 0)->Text == "35"; }));
            // Kind 1 marks a cell that shows its Text as a value.
            EXPECT_EQ(Lamp(7, 0)->Kind, 1);
            EXPECT_EQ(Lamp(7, 1)->Text, "0");
            EXPECT_TRUE(Lamp(4, 0)->On) << "alarm code 0 lights the first alarm lamp";
            status->edtCol->setText("8");
            SaveMainShot(*status, "mt_iostatus.png");
            device->AlarmSwitch(0, 20, 1);
            // A marker write of 0x1234 to register 10, logged as 06000A1234. Whatever AlarmSwitch
            // sent would stand before it in the log, so its absence can be shown without waiting
            // for some fixed time.
            device->WriteRegisters(10, {0x12, 0x34});
            for (const TDriveLogged& l : road->Until("06000A1234"))
                EXPECT_FALSE(l.Pdu.starts_with("05")) << "the MT switches nothing: " << l.Pdu;
        }
    }
}

TEST_F(DriveClMtEcForms, TheIoPanelShowsItsRowsWithUnits) {
    for (const TSeries* s : {&EC, &MT}) {
        SCOPED_TRACE(s->Sim);
        Open(*s);
        // Made inside the loop so that it is gone before the next Open takes down the device it is
        // bound to.
        TfrmIOControl panel;
        panel.setLocals(&road->Texts, "");
        panel.setMotionBase(device);
        panel.activate(true);
        panel.resize(300, s == &EC ? 260 : 220);
        panel.QWidget::show();
        // The cells are compared with the control window's labels, which are empty until the first
        // values have been polled.
        ASSERT_TRUE(RunUntil([&] { return !control->lbRealSpd->text().isEmpty(); }));
        // The last row has a caption and the row after it gives an empty text, which together pin
        // the count.
        const int rows = s == &EC ? 9 : 7;
        EXPECT_EQ(device->CellText(rows - 1, 0).isEmpty(), false);
        EXPECT_EQ(device->CellText(rows, 0), "");
        EXPECT_EQ(device->CellText(0, 0).toStdString(), T(74));
        EXPECT_EQ(device->CellText(2, 1), control->lbRotSpd->text() + "  RPM");
        EXPECT_EQ(device->CellText(3, 1), control->lbLogicPos->text() + "  PULSE");
        EXPECT_EQ(device->CellText(6, 1), control->lbRealSpd->text() + "  PPS");
        if (s == &EC) {
            EXPECT_EQ(device->CellText(7, 0).toStdString(), T(397));
            EXPECT_EQ(device->CellText(8, 1), "0");
            SaveMainShot(panel, "ec_iopanel.png");
        }
        device->TreeResized(300);
        // The second column takes what the first leaves, less 2: with a first column of 120 it
        // would be 178.
        EXPECT_EQ(panel.vst->columnWidth(1), 300 - panel.vst->columnWidth(0) - 2);
    }
}

TEST_F(DriveClMtEcForms, TheControlWindowTakesEachSeriesShape) {
    struct TCase {
        const TSeries* Series;
        int RunModes;
        const char* StartHint;
        int64_t StartMin, StartMax;
        const char* MaxHint;
        const char* TimeHint;
        // Whether the position field's hint is exactly 0~2147483647, which holds for the CL and
        // the MT.
        bool PosRange;
        // Expected enabled states once the controls are switched on, in the run mode the window
        // opens with. Servo is set for the MT and Broad for the CL alone.
        bool Jog, Home, Start, Speeds, Broad, Servo;
    };
    const TCase cases[] = {
        {&CL, 3, "1~1000000", 1, 1000000, "1~1000000", "0~10000", true, true, true, true, true, true, false},
        {&MT, 3, "1~500000", 1, 500000, "1~500000", "0~10000", true, true, true, true, true, false, true},
        {&EC, 2, "1~50000", 1, 50000, "1~1000000", "1~30000", false, false, false, false, false, false,
         false},
        {&AEC, 3, "10~700", 10, 700, "1~550000", "5~10000", false, true, false, false, true, false, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Series->Sim);
        Open(*c.Series);
        // The device decides which controls really come on, so enabling them all here shows the
        // shape of the series.
        control->SetControlsEnabled(true);
        EXPECT_EQ(control->rgRunMode->Count(), c.RunModes);
        EXPECT_EQ(control->edtStartSpeed->toolTip().toStdString(), c.StartHint);
        EXPECT_EQ(control->edtStartSpeed->MinValue(), c.StartMin);
        EXPECT_EQ(control->edtStartSpeed->MaxValue(), c.StartMax);
        EXPECT_EQ(control->edtMaxSpeed->toolTip().toStdString(), c.MaxHint);
        EXPECT_EQ(control->edtAccelTime->toolTip().toStdString(), c.TimeHint);
        EXPECT_EQ(control->edtPos->toolTip() == "0~2147483647", c.PosRange);
        EXPECT_EQ(control->btnJogCW->isEnabled(), c.Jog);
        EXPECT_EQ(control->btnHomeGo->isEnabled(), c.Home);
        EXPECT_EQ(control->edtStartSpeed->isEnabled(), c.Start);
        EXPECT_EQ(control->edtMaxSpeed->isEnabled(), c.Speeds);
        EXPECT_EQ(control->btnBroad->isEnabled(), c.Broad);
        EXPECT_EQ(control->btnServoOn->isEnabled(), c.Servo);
        EXPECT_TRUE(control->btnReset->isEnabled());
        EXPECT_TRUE(control->btnEMGStop->isEnabled());
        EXPECT_EQ(control->pnlHome->isEnabled(), c.Series == &CL || c.Series == &MT);
        EXPECT_EQ(control->cbbPosMode->itemText(0).toStdString(), T(182));
        // With the controls off only the Nuv-EC keeps its emergency stop.
        control->SetControlsEnabled(false);
        EXPECT_EQ(control->btnEMGStop->isEnabled(), c.Series == &EC);
        control->SetControlsEnabled(true);
        if (c.Series == &EC || c.Series == &AEC) {
            // The last run mode opens fields that the first mode may keep closed: the EC has its
            // speeds off in the table but on at index 1 of its 2 modes. The AEC, at index 2 of 3,
            // still keeps the start speed closed.
            control->rgRunMode->SetItemIndex(c.RunModes - 1);
            device->SetRunMode(c.RunModes - 1);
            EXPECT_TRUE(control->edtMaxSpeed->isEnabled());
            EXPECT_TRUE(control->cbbDecelTime->isEnabled());
            EXPECT_EQ(control->edtStartSpeed->isEnabled(), c.Series == &EC);
            SaveMainShot(*control, std::string(c.Series->Shot) + "_control.png");
        }
        if (c.Series == &MT) {
            EXPECT_EQ(control->cbbPosMode->count(), 3);
            // The third position mode has its own text; entry 362 names a warning.
            EXPECT_EQ(control->cbbPosMode->itemText(2).toStdString(), T(TDriveBase::ThirdModeText));
            EXPECT_NE(control->cbbPosMode->itemText(2).toStdString(), T(362));
            // The reset popup of the MT.
            QMenu* reset = control->btnReset->menu();
            ASSERT_TRUE(reset);
            // popup returns at once, so the open menu can be photographed and then hidden by the
            // test itself.
            reset->popup(control->btnReset->mapToGlobal(QPoint(0, control->btnReset->height())));
            SaveMainShot(*reset, "mt_reset_popup.png");
            reset->hide();
        }
        if (c.Series == &CL) {
            QMenu* home = control->btnHomeOption->menu();
            ASSERT_TRUE(home);
            EXPECT_EQ(home->actions().size(), 4);
            home->popup(control->btnHomeOption->mapToGlobal(QPoint(0, control->btnHomeOption->height())));
            SaveMainShot(*home, "cl_home_popup.png");
            home->hide();
        }
    }
}

TEST_F(DriveClMtEcForms, ALanguageChangeRecaptionsTheWindowAndTheTextLamps) {
    for (const TSeries* s : {&CL, &MT}) {
        SCOPED_TRACE(s->Sim);
        Open(*s);
        // The step menus keep the device's choices after a rebinding.
        device->m_OptionSel2 = 1;
        device->m_SpeedPPS = false;
        // Unbinding first makes the second call a real rebinding, which has to take the checked
        // entries from the device again.
        control->setMotionBase(nullptr);
        control->setMotionBase(device);
        const QList<QAction*> steps = control->btnSpeedUp2->menu()->actions();
        // Entry 1 answers to m_OptionSel2 = 1 and entry 4 to m_SpeedPPS = false. The list from
        // actions() counts separators too, so a new menu entry shifts these indexes.
        EXPECT_TRUE(steps[1]->isChecked());
        EXPECT_TRUE(steps[4]->isChecked());
        device->m_SpeedPPS = true;
        TTList<std::string> other;
        MotionTexts(other, "Korean.lang");
        // Guards the indexes used below against a language file that was not found or loaded only
        // in part.
        ASSERT_GT(other.count, 400);
        road->Manager.SetViewFormAll(&other);
        EXPECT_EQ(control->pnlStatus->text().toStdString(), other[75]);
        EXPECT_EQ(control->pnlCurrPos->text().toStdString(), other[79]);
        // The error group is the third on the CL and the fifth on the MT. Text 251 names its first
        // lamp on the CL but its second on the MT, where the first stands for alarm code 0.
        const int alarms = s == &CL ? 2 : 4;
        EXPECT_EQ(Lamp(alarms, s == &CL ? 0 : 1)->Name, other[251]);
        EXPECT_EQ(Lamp(0, 0)->Name, "ORG") << "the fixed names stay";
        if (s == &CL)
            SaveMainShot(*control, "cl_control_korean.png");
        // Switches back before other goes out of scope with this pass, and shows that the names
        // change in both directions.
        road->Manager.SetViewFormAll(&road->Texts);
        EXPECT_EQ(Lamp(alarms, s == &CL ? 0 : 1)->Name, T(251));
    }
}

} // namespace clmtec_forms
