// The two-axis controller in the motion module's windows against qvsim-ktr7r with polling running:
// the Control window's buttons move the simulator's axes and its labels follow them in display
// units, the run-status text follows the eight live bits, the I/O status window shows the
// controller's signals and switches its outputs, the I/O control panel repeats the labels, and the
// control panel is shaped for the controller. Screenshots of the three windows.
#include <QApplication>
#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "../common/QVTestApp.h"
#include "ClsIOStatusTree.h"
#include "ClsMDeviceKTR_7R.h"
#include "ClsMotionManager.h"
#include "ClsMotionTree.h"
#include "ClsRadioGroup.h"
#include "ClsSpinEdit.h"
#include "ClsStatusRecords.h"
#include "DAQData.h"
#include "FormControl.h"
#include "FormIOControl.h"
#include "FormIOStatus.h"
#include "MainHost.h"
#include "MotionRoad.h"

namespace {

using TLine = TMotionRoad::TLine;
using TDevice = TVX_DeviceKTR_7R;

// Each test runs over both lines, TCP and RTU, with a fresh simulator, manager and three windows.
// A click goes out through the device as a request; the polled reply comes back as samples, which
// m_OnUpdate carries into the windows. Tests therefore wait on three stages in turn: the
// simulator's own state, the device's flags, then the label text.
class Ktr7rDeviceForms : public ::testing::TestWithParam<TLine> {
protected:
    void SetUp() override {
        // The simulator runs units 1 and 2, but only the first link becomes a device, so every
        // helper below reads unit 1.
        road =
            std::make_unique<TMotionRoad>(GetParam(), std::vector<std::string>{"--unit", "1", "--unit", "2"},
                                          "KTR7R.dev", std::vector<int>{1, 2}, SimKtr7rProgram);
        ASSERT_EQ(road->Error(), "");
        road->Select(0);
        device = dynamic_cast<TDevice*>(road->Add(0));
        ASSERT_TRUE(device);
        ASSERT_TRUE(road->SetFrameTimeMs(4)); // its requests go out at the unit's least pause
        device->NotifyCommState(3);
        road->Manager.GetSelectUnit(1, road->Links[0].get());
        // Comes before the windows are given the device, because it fills the I/O status row and
        // the caption lists from which the status tree takes its shape.
        ASSERT_TRUE(device->ReadEndParameters());
        form.setLocals(&road->Texts, "");
        form.setMotionBase(device);
        form.activate(true);
        form.show(true);
        form.resize(form.sizeHint());
        form.QWidget::show();
        status.setLocals(&road->Texts, "");
        status.setMotionBase(device);
        status.activate(true);
        status.resize(900, 460);
        status.QWidget::show();
        grid.setLocals(&road->Texts, "");
        grid.setMotionBase(device);
        grid.activate(true);
        grid.resize(300, 200);
        grid.QWidget::show();
        // The windows are refreshed through this callback, in this order, so a test that has seen
        // a new text in the Control window may still have to wait for the grid.
        road->Manager.m_OnUpdate = [this] {
            form.Update();
            status.Update();
            grid.Update();
        };
        ASSERT_TRUE(road->Road.Poll());
        // Against what the name suggests, true lets the polling go on and the false in TearDown
        // ends it. It comes last, when the callback and all three windows are in place.
        road->Manager.SetPause(true);
        Control().Log();
    }
    // Polling has to end here, while the windows still exist, because the update callback reaches
    // them through this. TearDown also runs after a failed SetUp, and road is null if its
    // construction threw.
    void TearDown() override {
        if (road)
            road->Manager.SetPause(false);
    }
    TControlClient& Control() { return road->Road.Sim->Control(); }
    // Reads the simulator's own state, not the device's copy of it. An axis name that is not there
    // gives an empty object, so Motion then returns an empty text and Output false.
    QJsonObject Axis(const char* axis) { return Control().Unit(1).value(axis).toObject(); }
    std::string Motion(const char* axis) { return Axis(axis).value("motion").toString().toStdString(); }
    // The run mode chosen as the user does: its page shows.
    void Mode(int m) {
        // The radio group and the page stack are set separately, with the same index: 0 is the jog
        // page, 1 continuous running, 2 positioning.
        form.rgRunMode->SetItemIndex(m);
        form.nbRunMode->setCurrentIndex(m);
    }
    QStandardItemModel* Model() { return status.vst->Model(); }
    // The tree has one root row, the seven groups under it, and the lines of lamps under each
    // group. In a line the lamps start at column 1, so item i of a group that fits on one line is
    // at column i + 1.
    QModelIndex Header(int g) { return Model()->index(g, 0, Model()->index(0, 0)); }
    QModelIndex Cell(int g, int line, int column) { return Model()->index(line, column, Header(g)); }
    // The cell is scrolled into view first, since visualRect is empty for a cell that is not
    // shown. The plain click makes it the pressed index, without which the item view takes a
    // double-click as an ordinary press.
    void DoubleClick(const QModelIndex& cell) {
        status.vst->scrollTo(cell);
        const QPoint at = status.vst->visualRect(cell).center();
        QTest::mouseClick(status.vst->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(status.vst->viewport(), Qt::LeftButton, {}, at);
    }
    bool Output(const char* axis, const char* key) {
        return Axis(axis).value("outputs").toArray().contains(QString(key));
    }

    // Must stay the first member: the windows below are widgets and need the application to exist
    // before they are constructed.
    QApplication* app = TestApp();
    std::unique_ptr<TMotionRoad> road;
    // Not owned here; the pointer comes from road->Add and is good only as long as road lives.
    TDevice* device = nullptr;
    // The windows are declared after road, so they are destroyed before it.
    TfrmControl form;
    TfrmIOStatus status;
    TfrmIOControl grid;
};

// Starts and stops X in continuous mode, then jogs Y, checking each time that the other axis or
// the idle state is left as it should be.
TEST_P(Ktr7rDeviceForms, TheControlWindowRunsAndStopsTheAxes) {
    form.cbbAxis->setCurrentIndex(0);
    Mode(1);
    QTest::mouseClick(form.btnContCW, Qt::LeftButton);
    ASSERT_TRUE(WaitIdle([&] { return Motion("x") == "run"; }, LoadBoundMs)) << road->Road.SimLog();
    EXPECT_EQ(Motion("y"), "idle");
    ASSERT_TRUE(Control().Clock(500));
    // The simulator already reports the run; this waits until a poll has brought it to the device,
    // before the label that is built from these flags is checked.
    ASSERT_TRUE(WaitIdle([&] { return device->m_XDriving && device->m_ControllerBusy; }, LoadBoundMs));
    ASSERT_TRUE(WaitIdle([&] { return form.lbRunStatus->text() == "X Driving"; }, LoadBoundMs))
        << form.lbRunStatus->text().toStdString();
    EXPECT_FALSE(device->m_YDriving);
    // A dash means no sample yet and 0 may be a sample from before the start, so neither counts as
    // a running speed.
    ASSERT_TRUE(
        WaitIdle([&] { return form.lbLogicSpd->text() != "-" && form.lbLogicSpd->text() != "0"; }, LoadBoundMs));
    EXPECT_NE(form.lbRotSpd->text().toStdString().find("X: "), std::string::npos);
    // The suffix keeps the pictures of the two lines apart, as both runs save under the same base
    // name.
    SaveMainShot(form, std::string("7r_control_run") + (GetParam() == TLine::Tcp ? "" : "_rtu") + ".png");
    // The result is dropped; the call is there to put the requests logged so far out of the way
    // before the stop request is waited for.
    Control().Log();
    QTest::mouseClick(form.btnContStop, Qt::LeftButton);
    // The last byte of the stop request follows the axis choice: 01 for X here, 02 for Y and 03
    // for both in the waits further down.
    ASSERT_FALSE(road->Until("0600000501").empty());
    ASSERT_TRUE(Control().Clock(5000)); // the deceleration ends
    ASSERT_TRUE(WaitIdle([&] { return Motion("x") == "idle"; }, LoadBoundMs));
    ASSERT_TRUE(WaitIdle([&] { return !device->m_XDriving && !device->m_ControllerBusy; }, LoadBoundMs));
    ASSERT_TRUE(WaitIdle([&] { return form.lbRunStatus->text() == "Ready"; }, LoadBoundMs));
    // A held jog of Y counterclockwise runs Y only while it is held.
    form.cbbAxis->setCurrentIndex(1);
    Mode(0);
    Control().Log();
    // A press without a release keeps the button held, so the jog lasts until mouseRelease below,
    // whose effect is a stop request for Y.
    QTest::mousePress(form.btnJogCCW, Qt::LeftButton);
    ASSERT_FALSE(road->Until("0600000101").empty());
    ASSERT_TRUE(WaitIdle([&] { return Motion("y") == "run"; }, LoadBoundMs));
    // Gives Y time to travel while the button is held, so that its position is clearly below zero
    // at the end.
    ASSERT_TRUE(Control().Clock(300));
    QTest::mouseRelease(form.btnJogCCW, Qt::LeftButton);
    ASSERT_FALSE(road->Until("0600000502").empty());
    ASSERT_TRUE(Control().Clock(5000));
    ASSERT_TRUE(WaitIdle([&] { return Motion("y") == "idle"; }, LoadBoundMs));
    EXPECT_LT(Axis("y").value("position").toInteger(), 0) << "counterclockwise";
}

TEST_P(Ktr7rDeviceForms, AnAbsoluteMoveInDisplayUnitsEndsOnItsTarget) {
    device->NodeRow(35)->SetValue("1000"); // 1000 pulses a unit
    device->NodeRow(36)->SetValue("1");
    // Setting the rows alone does not change the gear; this call reads them and recomputes it. The
    // argument 0 is the X axis, so Y stays without a scale.
    device->UpdateGearRatio(0);
    form.cbbAxis->setCurrentIndex(0);
    Mode(2);
    form.cbbPosMode->setCurrentIndex(1); // absolute
    form.edtPos->setText("12.5");
    QTest::mouseClick(form.btnPosRun, Qt::LeftButton);
    // The target is sent in pulses: 12.5 units times 1000 is 12500, hex 30D4, which is the 0030D4
    // in the second half of the request.
    ASSERT_FALSE(road->Until("1000010004087101"
                             "0030D4000000")
                     .empty())
        << road->Road.SimLog();
    ASSERT_TRUE(Control().Clock(20000));
    ASSERT_TRUE(WaitIdle([&] { return Axis("x").value("position").toInteger() == 12500; }, LoadBoundMs));
    // The way back uses the same gear: 12500 pulses are shown as 12.500, with three decimals for
    // 1000 pulses a unit.
    ASSERT_TRUE(WaitIdle([&] { return form.lbLogicPos->text() == "12.500"; }, LoadBoundMs))
        << form.lbLogicPos->text().toStdString();
    EXPECT_EQ(form.lbRealPos->text(), "0") << "Y keeps whole pulses";
}

// A pulse-scale row read back beyond 32 bits is no gear: the one taken before stays.
TEST_P(Ktr7rDeviceForms, APulseScaleBeyondThirtyTwoBitsKeepsTheGear) {
    device->NodeRow(35)->SetValue("1000");
    device->NodeRow(36)->SetValue("1");
    device->UpdateGearRatio(0);
    ASSERT_EQ(device->m_Numerator_X, 1000);
    // The limit is that of a signed 32-bit number: 2147483648 is just one above the largest, -3e9
    // lies below the smallest, and 1e300 is far outside any integer type.
    for (const char* beyond : {"1e300", "-3e9", "2147483648"}) {
        device->NodeRow(35)->SetValue(beyond);
        device->UpdateGearRatio(0);
        EXPECT_EQ(device->m_Numerator_X, 1000) << beyond;
        EXPECT_DOUBLE_EQ(device->m_UnitsPerPulse_X, 0.001) << beyond;
    }
}

TEST_P(Ktr7rDeviceForms, TheIOStatusWindowShowsAndSwitchesTheSignals) {
    // Items per group in tree order. They add up to 50, the number of lines expected below when
    // each line holds one item.
    const size_t counts[7] = {12, 8, 3, 8, 3, 8, 8};
    ASSERT_EQ(Model()->rowCount(), 1);
    ASSERT_EQ(Model()->rowCount(Model()->index(0, 0)), 7);
    const char* const headers[7] = {"Parallel I/O Status ", "X Axis InputStatus ",  "X Axis OutputStatus ",
                                    "Y Axis InputStatus ",  "Y Axis OutputStatus ", "X Axis ErrorStatus ",
                                    "Y Axis ErrorStatus "};
    for (int g = 0; g < 7; ++g) {
        const TStatusDisp* header = TIOStatusTree::Record(Header(g));
        ASSERT_TRUE(header);
        EXPECT_EQ(header->Name, headers[g]);
        // The groups are numbered from 7 in the device's records, so tree row 4, the Y outputs, is
        // group 11; the AlarmSwitch call below uses that number.
        EXPECT_EQ(header->Group, 7 + g);
        const TStatusDisp* line = TIOStatusTree::Record(Cell(g, 0, 1));
        ASSERT_TRUE(line && line->Items);
        EXPECT_EQ(line->Items->size(), counts[g]) << g;
    }
    EXPECT_EQ(TIOStatusTree::Record(Model()->index(0, 0))->Name, "I/O List ");
    // Lines per group with 5 and with 1 column.
    status.edtCol->setText("5");
    // A group takes its item count divided by the columns, rounded up: 12 items in fives need 3
    // lines, 8 need 2 and 3 need 1.
    EXPECT_EQ(Model()->rowCount(Header(0)), 3);
    EXPECT_EQ(Model()->rowCount(Header(1)), 2);
    EXPECT_EQ(Model()->rowCount(Header(2)), 1);
    status.edtCol->setText("1");
    int lines = 0;
    for (int g = 0; g < 7; ++g)
        lines += Model()->rowCount(Header(g));
    EXPECT_EQ(lines, 50);
    status.edtCol->setText("15");
    // Inputs, errors and the parallel port light their lamps.
    ASSERT_EQ(Control().Command("set x.limit+ 1 1"), "ok");
    ASSERT_EQ(Control().Command("set par.stepsl5 1 1"), "ok");
    ASSERT_EQ(Control().Command("set y.in1 1 1"), "ok");
    ASSERT_TRUE(Control().Clock(1));
    // One signal in each of three groups is set, and all three lamps must be on at the same time.
    // The names checked afterwards prove that the columns point at the intended signals.
    ASSERT_TRUE(WaitIdle(
        [&] {
            return status.CellItem(Cell(1, 0, 4))->On && status.CellItem(Cell(0, 0, 12))->On &&
                   status.CellItem(Cell(3, 0, 8))->On;
        },
        LoadBoundMs));
    EXPECT_EQ(status.CellItem(Cell(1, 0, 4))->Name, "Limit+");
    EXPECT_EQ(status.CellItem(Cell(0, 0, 12))->Name, "STEPSL5");
    EXPECT_FALSE(status.CellItem(Cell(1, 0, 5))->On);
    // Out0 of X by double-click, Out1 of Y by the menu; Drive/End Pulse is no switch.
    DoubleClick(Cell(2, 0, 1));
    ASSERT_TRUE(WaitIdle([&] { return Output("x", "out0"); }, LoadBoundMs)) << road->Road.SimLog();
    ASSERT_TRUE(WaitIdle([&] { return status.CellItem(Cell(2, 0, 1))->On; }, LoadBoundMs));
    status.vst->setCurrentIndex(Cell(4, 0, 2));
    ASSERT_EQ(status.CellItem(Cell(4, 0, 2))->Name, "Out1");
    // The switch is called on the device directly: 11 is the group of the Y outputs. X has an
    // output of the same name, so the check below that X's out1 stays off shows the group decides
    // the axis.
    device->AlarmSwitch(1, 11, 1);
    ASSERT_TRUE(WaitIdle([&] { return Output("y", "out1"); }, LoadBoundMs)) << road->Road.SimLog();
    EXPECT_FALSE(Output("x", "out1"));
    EXPECT_FALSE(status.CellItem(Cell(2, 0, 3))->Switchable);
    ASSERT_TRUE(WaitIdle([&] { return status.CellItem(Cell(4, 0, 2))->On; }, LoadBoundMs));
    status.vst->clearSelection();
    status.edtWidth->setText("130");
    status.edtCol->setText("8");
    status.resize(1120, 560);
    // Changing the column count lays the tree out again; the lamp must keep its state. The X
    // outputs still fit on one line, so Out0 is at the same cell.
    ASSERT_TRUE(status.CellItem(Cell(2, 0, 1))->On);
    SaveMainShot(status, std::string("7r_iostatus") + (GetParam() == TLine::Tcp ? "" : "_rtu") + ".png");
    DoubleClick(Cell(2, 0, 1)); // off again
    ASSERT_TRUE(WaitIdle([&] { return !Output("x", "out0"); }, LoadBoundMs));
    // A second read-end leaves one row and the same caption lists.
    ASSERT_TRUE(device->ReadEndParameters());
    EXPECT_EQ(device->m_IOStatusList.size(), 1u);
    EXPECT_EQ(device->m_ParallelIONames.size(), 12u);
    EXPECT_EQ(device->m_YErrorNames.size(), 8u);
    EXPECT_EQ(Model()->rowCount(), 1);
}

TEST_P(Ktr7rDeviceForms, TheIOControlPanelRepeatsTheLabels) {
    ASSERT_EQ(grid.vst->RowCount(), 6);
    // Index 2 is XY, so one click starts both axes.
    form.cbbAxis->setCurrentIndex(2);
    Mode(1);
    QTest::mouseClick(form.btnContCCW, Qt::LeftButton);
    ASSERT_TRUE(WaitIdle([&] { return Motion("y") == "run"; }, LoadBoundMs));
    ASSERT_TRUE(Control().Clock(700));
    ASSERT_TRUE(WaitIdle([&] { return form.lbRunStatus->text() == "X and Y Driving"; }, LoadBoundMs))
        << form.lbRunStatus->text().toStdString();
    // Waited for separately because the grid is updated after the Control window in the callback.
    ASSERT_TRUE(WaitIdle([&] { return grid.vst->CellText(1, 1) == "X and Y Driving"; }, LoadBoundMs));
    EXPECT_EQ(grid.vst->CellText(2, 0).toStdString(), "X Position");
    // The expected text is taken from the label itself, not from a fixed number. No events run
    // between the two reads, so an update cannot come between them.
    EXPECT_EQ(grid.vst->CellText(2, 1), form.lbLogicPos->text() + "  PULSE");
    EXPECT_EQ(grid.vst->CellText(5, 1), form.lbRealSpd->text() + "  PPS");
    EXPECT_EQ(grid.vst->CellText(0, 1), form.lbNode->text());
    SaveMainShot(grid, std::string("7r_iocontrol") + (GetParam() == TLine::Tcp ? "" : "_rtu") + ".png");
    QTest::mouseClick(form.btnContStop, Qt::LeftButton);
    ASSERT_FALSE(road->Until("0600000503").empty());
}

TEST_P(Ktr7rDeviceForms, TheControlPanelIsShapedForTheController) {
    EXPECT_EQ(form.rgRunMode->Count(), 3);
    EXPECT_TRUE(form.cbbAxis->isVisible());
    EXPECT_EQ(form.cbbAxis->count(), 3);
    EXPECT_EQ(form.cbbAxis->itemText(2), "XY");
    EXPECT_FALSE(form.cbbAxisInpo->isVisible());
    EXPECT_FALSE(form.btnServoOn->isEnabled());
    EXPECT_FALSE(form.btnSpeedUp1->isEnabled());
    const struct {
        TSpinEdit* edit;
        const char* hint;
        int64_t min, max;
    } ranges[] = {{form.edtAccelTime, "1~8000", 1, 8000},
                  {form.edtDecelTime, "1~8000", 1, 8000},
                  {form.edtStartSpeed, "1~8000", 1, 8000},
                  {form.edtMaxSpeed, "1~8000", 1, 8000},
                  {form.edtPos, "0~8388607", 0, 8388607}};
    // The hint and the limits are separate properties of the edit, so both are checked against the
    // same row.
    for (const auto& r : ranges) {
        EXPECT_EQ(r.edit->toolTip().toStdString(), r.hint);
        EXPECT_EQ(r.edit->MinValue(), r.min);
        EXPECT_EQ(r.edit->MaxValue(), r.max);
    }
    const QList<QAction*> menu = form.btnSpeedUp2->menu()->actions();
    ASSERT_EQ(menu.size(), 6);
    EXPECT_TRUE(menu[2]->isChecked());
    EXPECT_TRUE(menu[5]->isChecked());
    EXPECT_EQ(form.cbbStartSpeed->count(), 1);
    EXPECT_EQ(form.cbbMaxSpeed->itemText(0).toStdString(), "Level 1");
    EXPECT_EQ(form.pnlLogicPos->text().toStdString(), "X Position");
    EXPECT_EQ(form.pnlCurrSpd->text().toStdString(), "Y Speed");
    EXPECT_EQ(form.pnlAccelTime->text().toStdString(), "Acceleration Rate");
    QComboBox programAxis, model;
    // The device fills whatever combo box it is given, so two loose ones do. Three axis choices
    // leave the first enabled, while the single model leaves the second disabled.
    device->SetProgramAxisCombo(&programAxis);
    device->SetModelCombo(&model);
    EXPECT_TRUE(programAxis.isEnabled());
    EXPECT_EQ(programAxis.count(), 3);
    EXPECT_FALSE(model.isEnabled());
    ASSERT_EQ(model.count(), 1);
    EXPECT_EQ(model.itemText(0), "KTR-7R/7T");
    EXPECT_EQ(form.btnHomeOption->menu(), nullptr) << "the home option button is the home-search stop";
    // Broadcast mode leaves only the buttons whose commands have a broadcast form.
    QTest::mouseClick(form.btnBroad, Qt::LeftButton);
    ASSERT_TRUE(device->m_Broadcast);
    for (QToolButton* b : {form.btnJogCCW, form.btnJogCW, form.btnResetPos, form.btnContStop, form.btnPosRun,
                           form.btnPosStop, form.btnPosMinusRun})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_TRUE(form.btnContCW->isEnabled());
    EXPECT_TRUE(form.btnEMGStop->isEnabled());
    Control().Log();
    // Has to come before broadcast mode is switched off again, since the request expected next is
    // the broadcast form.
    QTest::mouseClick(form.btnHomeOption, Qt::LeftButton);
    ASSERT_FALSE(road->Until("8600000701").empty()) << "the home-search stop to every controller";
    // The same button toggles the mode, and leaving it must enable again each button that was
    // disabled above.
    QTest::mouseClick(form.btnBroad, Qt::LeftButton);
    ASSERT_FALSE(device->m_Broadcast);
    for (QToolButton* b : {form.btnJogCCW, form.btnJogCW, form.btnResetPos, form.btnContStop, form.btnPosRun,
                           form.btnPosStop, form.btnPosMinusRun, form.btnReset})
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Line, Ktr7rDeviceForms, ::testing::Values(TLine::Tcp, TLine::Rtu),
                         [](const auto& info) { return SimLineName(info); });

// The run-status text and the program buttons from the eight live bits, without a line: the
// records as the poll worker stores them.
TEST(Ktr7rDeviceStatus, TheLiveBitsGiveTheTextTheButtonAndTheBusyFlag) {
    // The labels and buttons below are widgets, so the application has to exist first.
    TestApp();
    TTList<std::string> texts;
    MotionTexts(texts);
    TDevice device;
    device.SetViewForm(&texts);
    std::vector<std::unique_ptr<TIOList>> items;
    TTList<TIOList*> list;
    // The list holds bare pointers and items owns the objects. Its 69 entries match the size given
    // to m_Values, as tags index both.
    for (int i = 0; i < 69; ++i) {
        items.push_back(std::make_unique<TIOList>());
        list.Add(items.back().get());
    }
    device.m_IOList = &list;
    device.m_Values.Reset(69);
    QLabel status, logic, real, logicSpeed, realSpeed, rot;
    TControlPanel panel;
    panel.lbRunStatus = &status;
    panel.lbLogicPos = &logic;
    panel.lbRealPos = &real;
    panel.lbLogicSpd = &logicSpeed;
    panel.lbRealSpd = &realSpeed;
    panel.lbRotSpd = &rot;
    device.m_Panel = panel;
    QToolButton run, step, seq, pause, stop;
    TProgramPanel program;
    program.btnRun = &run;
    program.btnStep = &step;
    program.btnSeqRun = &seq;
    program.btnPause = &pause;
    program.btnStop = &stop;
    device.m_Program = program;
    // State 1 marks the record as a sample. A tag never stored, or stored with State 0, counts as
    // having none.
    const auto store = [&](int tag, double v) {
        TDAQData d{};
        d.Value = v;
        d.State = 1;
        device.m_Values.Store(tag, d);
    };
    // Bit b of a case's code goes to tag Bits[b]. Code 36 is 4 + 32, bits 2 and 5, so tags 54 and
    // 57 are set: the X and Y programs run.
    static constexpr int Bits[8] = {52, 53, 54, 55, 56, 57, 61, 65};
    // The last command picks the button while a program runs: 2 run, 1 step, 3 sequence. With none
    // running, stop is down, except that 4 gives pause, and code 64 then reads Paused instead of X
    // Error. Code 164 is 128 + 32 + 4: the Y error wins over both running programs. The last row
    // relies on the order, as stop is still down from the row before it.
    const struct {
        int code, lastCommand;
        const char* text;
        QToolButton* pressed;
        bool busy;
    } cases[] = {
        {0, 2, "Ready", &stop, false},
        {36, 2, "X and Y Programs Running: -1, -1", &run, true},
        {4, 1, "X Program Running: -1", &step, true},
        {32, 3, "Y Program Running: -1", &seq, true},
        {64, 2, "X Error", &stop, false},
        {64, 4, "Paused", &pause, false},
        {164, 2, "Y Error: programs stopped", &stop, false},
        {1, 0, "X Driving", &stop, true}, // no program command: the buttons stay
    };
    for (const auto& c : cases) {
        // All eight tags are written in each case, zeros too, so no bit is left over from the case
        // before.
        for (int b = 0; b < 8; ++b)
            store(Bits[b], (c.code >> b) & 1);
        device.m_RunState = c.lastCommand;
        device.UpdateControl();
        EXPECT_EQ(status.text().toStdString(), c.text) << c.code;
        for (QToolButton* b : {&run, &step, &seq, &pause, &stop})
            EXPECT_EQ(b->isDown(), b == c.pressed) << c.code;
        EXPECT_EQ(device.m_ControllerBusy, c.busy) << c.code;
    }
    // Positions in display units, speeds as they come, the motor speed from the step angle.
    device.m_UnitsPerPulse_X = 0.001;
    // Only X gets a scale: 24680 pulses times 0.001 show as 24.680, while the -5 of Y is shown as
    // it is.
    device.m_PulsesPerUnit_X = 1000;
    store(0, 24680);
    store(1, -5);
    store(2, 1000);
    // Tag 60 is not among the eight status bits; it alone sets the X driving flag checked below.
    store(60, 1);
    device.UpdateControl();
    EXPECT_EQ(logic.text(), "24.680");
    EXPECT_EQ(real.text(), "-5");
    EXPECT_EQ(logicSpeed.text(), "1000");
    EXPECT_EQ(realSpeed.text(), "-") << "no sample";
    EXPECT_TRUE(device.m_XDriving);
    EXPECT_EQ(rot.text(), "-") << "no step angle without a node";
    // No sample for the busy item: the flag keeps its value.
    TDAQData none;
    none.State = 0;
    // Replaces the earlier sample of tag 60 with a record that is none. The flag must stay true,
    // because a missing sample says nothing about whether the axis has stopped.
    device.m_Values.Store(60, none);
    device.UpdateControl();
    EXPECT_TRUE(device.m_XDriving);
    // The device is declared before the list and so outlives it; the pointer is cleared so that
    // the device's destructor does not meet a list that is gone.
    device.m_IOList = nullptr;
}

} // namespace
