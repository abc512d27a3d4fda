// The two-axis controller class on the whole road: qvsim-ktr7r with two controllers on one line
// (TCP or a socat pty pair), the port, the Modbus master, the device plug-in with two "KTR-7R/7T"
// units, the motion manager and the class bound to unit 1 with the Control window's widgets. The
// simulator's request log is the witness of every register write, its state of the motion.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

#include "../common/QVTestApp.h"
#include "ClsIOStatusTree.h"
#include "ClsMDeviceKTR_7R.h"
#include "ClsMotionManager.h"
#include "ClsMotionTree.h"
#include "ClsPropValue.h"
#include "ClsRadioGroup.h"
#include "ClsSpinEdit.h"
#include "FormControl.h"
#include "FormIOControl.h"
#include "FormIOStatus.h"
#include "FormMsg.h"
#include "MainHost.h"
#include "MotionRoad.h"

namespace {

using TLine = TMotionRoad::TLine;
using TDevice = TVX_DeviceKTR_7R;

// Closes every modal message box that comes up (OK, or Cancel when asked to) and keeps its text.
class TMsgWatch {
public:
    // Polls every 5 ms instead of waiting for a signal, because a modal box blocks the calling
    // code in its own event loop and only events such as this timer still run there. The watch has
    // to exist before the operation that may raise a box; it stops with its scope, since the timer
    // is a member.
    explicit TMsgWatch(bool ok = true) : FOk(ok) {
        FTimer.setInterval(5);
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            // The cast gives null when there is no modal widget or when the modal widget is
            // something other than a TfrmMsg. Such a window is left open, and a box that is not
            // visible yet is picked up on a later tick.
            auto* box = qobject_cast<TfrmMsg*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            // The text is taken before the box is closed. A box without a label still adds an
            // empty entry, so the size of Texts counts the boxes even then.
            Texts.push_back(box->lbMsg ? box->lbMsg->text().toStdString() : std::string());
            // A watch that is to cancel still presses OK on a box that shows no Cancel button, so
            // a plain notice cannot hang the test.
            QPushButton* b =
                FOk || !box->btnCancel || !box->btnCancel->isVisible() ? box->btnOk : box->btnCancel;
            // When the chosen button cannot be clicked, the box is ended with the matching result
            // code, so the blocked caller returns either way.
            if (b && b->isVisible() && b->isEnabled())
                b->click();
            else
                box->done(FOk ? TfrmMsg::mrOk : TfrmMsg::mrCancel);
        });
        FTimer.start();
    }
    std::vector<std::string> Texts;

private:
    bool FOk;
    QTimer FTimer;
};

// Spies on the device's write closure: every request goes on to the unit, its id and register noted.
struct TWriteSpy {
    // One request as the device handed it over. The bytes are copied because the pointer passed to
    // Write belongs to the caller, while the tests compare them long after the call.
    struct TWrite {
        int Slave, Register, Kind, Id;
        std::vector<uint8_t> Bytes;
    };
    TMBWriteEvent Real;
    std::vector<TWrite> Writes;
    // Has the same signature as the device's write closure, so it can stand in its place. It notes
    // the request first and then returns the real closure's answer unchanged, which leaves retries
    // and results to behave as without the spy.
    int Write(int slave, int reg, int kind, int length, const uint8_t* data, TMBWriteResult done, int wait,
              int id, int timeout) {
        Writes.push_back({slave, reg, kind, id, std::vector<uint8_t>(data, data + length)});
        return Real(slave, reg, kind, length, data, done, wait, id, timeout);
    }
    // The real closure has to be saved before the member is overwritten; in the other order Real
    // would point back to this spy and Write would call itself without end.
    void Attach(TDevice& device) {
        Real = device.m_WriteFunc;
        device.m_WriteFunc = MakeClosure<TMBWriteEvent, &TWriteSpy::Write>(this);
    }
};

// The motion manager's state notices as the device gives them, passed on to the manager.
struct TStateSpy {
    // The notice that was installed before the spy. It is forwarded so that whatever reacts to the
    // states still does so; a device without one is tolerated.
    TDeviceCommState Real;
    std::vector<int> States;
    void On(int state, TMotionBase* device) {
        States.push_back(state);
        if (Real)
            Real(state, device);
    }
};

// The parameter is the line type, so every test body below runs against the same simulator set-up
// over TCP and over the serial pair.
class Ktr7rDeviceRoad : public ::testing::TestWithParam<TLine> {
protected:
    // Builds the road from the simulator up to the window. The order counts: the device is added
    // and linked before the form is bound to it, and the end parameters are read last, over the
    // working link. A failed ASSERT here keeps the test body from running.
    void SetUp() override {
        road =
            std::make_unique<TMotionRoad>(GetParam(), std::vector<std::string>{"--unit", "1", "--unit", "2"},
                                          "KTR7R.dev", std::vector<int>{1, 2}, SimKtr7rProgram);
        ASSERT_EQ(road->Error(), "");
        road->Select(0);
        device = dynamic_cast<TDevice*>(road->Add(0));
        ASSERT_TRUE(device);
        ASSERT_EQ(device->m_UnitAddress, 1);
        ASSERT_TRUE(road->SetFrameTimeMs(4)); // its requests go out at the unit's least pause
        // The state notice and the unit selection come before the form is bound; the check of
        // LinkState below proves that the device counts as linked from here on.
        device->NotifyCommState(3);
        road->Manager.GetSelectUnit(1, road->Links[0].get());
        ASSERT_EQ(device->LinkState(), 1);
        form.setLocals(&road->Texts, "");
        form.setMotionBase(device);
        form.activate(true);
        form.show(true);
        form.resize(form.sizeHint());
        // The program commands take their axis from this second combo box, while the motion
        // commands use the form's cbbAxis. The tests can therefore set the two independently.
        device->SetProgramAxisCombo(&programAxis);
        ASSERT_TRUE(device->ReadEndParameters());
        ASSERT_NE(device->NodeRow(103), nullptr);
        // The step angle in degrees as read from the simulated controller. The rpm conversions in
        // the speed test rest on it: 360 / 1.8 = 200 pulses per turn.
        ASSERT_EQ(std::string(device->NodeRow(103)->Value), "1.8");
        Control().Log();
    }
    // GoogleTest calls this even when SetUp failed, so the road may still be null. The pause is
    // lifted in case a test ended in the middle of a transfer.
    void TearDown() override {
        if (road)
            road->Manager.SetPause(false);
    }
    TControlClient& Control() { return road->Road.Sim->Control(); }
    QJsonObject Axis(int unit, const char* axis) { return Control().Unit(unit).value(axis).toObject(); }
    // The ASSERT leaves only this helper, not the calling test, but a missing row is still
    // reported with its number and the null pointer is not used.
    void Row(int row, const std::string& text) {
        ASSERT_NE(device->NodeRow(row), nullptr) << row;
        device->NodeRow(row)->SetValue(text);
    }
    // The requests ("unit PDU") the simulator received up to the marker command word 0x0201 (an X
    // position clear, harmless), the marker left out.
    std::vector<std::string> SentUntilMarker() {
        // The marker goes out through the device's own item list and so takes the same way as the
        // commands under test. Waiting for it replaces a fixed delay: once it is in the log, an
        // empty result means that the command before it sent nothing. In the PDU 0600000201 the
        // function is 06, the register 0000 and the value 0201. Unit 128 is kept because
        // broadcasts are logged under that number.
        TIOList* io = (*device->m_IOList)[68];
        io->OnWrite(io, 1, QVariant(0x0201), {});
        std::vector<std::string> out;
        for (const TDriveLogged& l : road->Until("0600000201"))
            if (l.Pdu != "0600000201" && (l.Unit == 1 || l.Unit == 128))
                out.push_back(std::to_string(l.Unit) + " " + l.Pdu);
        return out;
    }

    // Declared first because members are built in order of declaration, and the form and the combo
    // box below are widgets, which need the application object to exist.
    QApplication* app = TestApp();
    std::unique_ptr<TMotionRoad> road;
    TDevice* device = nullptr;
    // Declared after the road, so it is destroyed before it; the window, which is bound to the
    // device, goes while the device's surroundings still stand.
    TfrmControl form;
    QComboBox programAxis;
};

// Runs each command of the device once with a given axis, broadcast flag and position text, and
// compares the exact requests on the line. Commands that must be refused have an empty list, and
// the message flag tells a refusal with a box from a silent one.
TEST_P(Ktr7rDeviceRoad, CommandsGoOutInTheirWriteForms) {
    // The axis index 0, 1 or 2 stands for X, Y or both, and -1 for no choice. The low byte of the
    // command words shows it as bits: 01, 02 or 03. The message field defaults to false, so a case
    // that omits it also asserts that no box came up.
    struct TCase {
        const char* what;
        int axis, programAxis;
        bool broadcast;
        const char* position;
        std::function<void(TDevice&)> op;
        std::vector<std::string> sent;
        bool message = false;
    };
    // How to read a move: in 10000100040871030007D00003E8 function 10 writes 4 registers (8 bytes)
    // from register 1. The data are 71 for the absolute move, 03 for both axes and two 24-bit
    // positions: X 1000 x 10 / 5 = 2000 = 0007D0, Y 1000 = 0003E8. The relative move by -5 uses 72
    // and the two's complement FFFFFB. Broadcasts go to unit 128 with 86 or 85 in place of 06, and
    // the emergency stop takes that form with the flag off as well.
    const std::vector<TCase> cases = {
        // The moves first, while both axes stand still (the runs below start them).
        {"absolute move 1000, XY, gears 10/5 and 1/1",
         2,
         0,
         false,
         "1000",
         [](TDevice& d) { d.APosMovePlus(); },
         {"1 10000100040871030007D00003E8"}},
        {"relative move -5, Y",
         1,
         0,
         false,
         "5",
         [](TDevice& d) { d.RPosMoveMinus(); },
         {"1 1000010004087202000000FFFFFB"}},
        {"a move has no broadcast form",
         0,
         0,
         true,
         "7",
         [](TDevice& d) { d.RPosMovePlus(); },
         {"1 100001000408720100000E000000"}}, // 7 x 10 / 5
        {"a position that is no number", 0, 0, false, "12x", [](TDevice& d) { d.APosMovePlus(); }, {}, true},
        {"a second minus", 0, 0, false, "-5", [](TDevice& d) { d.RPosMoveMinus(); }, {}, true},
        {"RunCW XY", 2, 0, false, "", [](TDevice& d) { d.RunCW(); }, {"1 0600000122"}},
        {"RunCW XY, broadcast", 2, 0, true, "", [](TDevice& d) { d.RunCW(); }, {"128 8600000122"}},
        {"RunCCW Y", 1, 0, false, "", [](TDevice& d) { d.RunCCW(); }, {"1 0600000101"}},
        {"Reset", 0, 0, false, "", [](TDevice& d) { d.Reset(); }, {"1 0600000C01"}},
        {"Reset, broadcast", 0, 0, true, "", [](TDevice& d) { d.Reset(); }, {"128 85000AFF00"}},
        {"emergency stop", 0, 0, false, "", [](TDevice& d) { d.SetEmgStop(); }, {"128 85000BFF00"}},
        {"emergency stop, broadcast", 0, 0, true, "", [](TDevice& d) { d.SetEmgStop(); }, {"128 85000BFF00"}},
        {"Reset after the emergency stop", 0, 0, false, "", [](TDevice& d) { d.Reset(); }, {"1 0600000C01"}},
        {"decelerating stop X", 0, 0, false, "", [](TDevice& d) { d.StopSlow(); }, {"1 0600000501"}},
        {"decelerating stop, broadcast",
         2,
         0,
         true,
         "",
         [](TDevice& d) { d.StopSlow(); },
         {"128 8600000503"}},
        {"home search Y", 1, 0, false, "", [](TDevice& d) { d.StartHomeMode(); }, {"1 0600000602"}},
        {"home-search stop XY",
         2,
         0,
         false,
         "",
         [](TDevice& d) { d.SetHomeStop(nullptr); },
         {"1 0600000703"}},
        {"home-search stop, broadcast",
         2,
         0,
         true,
         "",
         [](TDevice& d) { d.SetHomeStop(nullptr); },
         {"128 8600000703"}},
        {"real position clear Y", 1, 0, false, "", [](TDevice& d) { d.RPosClear(); }, {"1 0600000302"}},
        {"index run of step 300",
         0,
         0,
         false,
         "",
         [](TDevice& d) {
             // An index run is accepted only while the program counts as in step with the
             // controller. The flag is set for this call and taken back, because the next case
             // needs it false to see the refusal.
             d.m_ProgSynced = true;
             d.m_IndexNumber = 300;
             d.StartIdxMode();
             d.m_ProgSynced = false;
         },
         {"1 10000100020452012C2C"}},
        {"index run of a program not in step with the controller",
         0,
         0,
         false,
         "",
         [](TDevice& d) {
             d.m_IndexNumber = 3;
             d.StartIdxMode();
         },
         {},
         true},
        {"pause XY", 0, 2, false, "", [](TDevice& d) { d.PauseProg(); }, {"1 0600000803"}},
        {"resume X from the pause",
         0,
         0,
         false,
         "",
         [](TDevice& d) {
             d.m_XDriving = true; // a paused program resumes even while its axis reports driving
             d.StartProgMode();
             d.m_XDriving = false;
         },
         {"1 0600000A01"}},
        {"program stop Y", 0, 1, false, "", [](TDevice& d) { d.StopProg(); }, {"1 0600000902"}},
        {"X drives: RunCW X sends nothing",
         0,
         0,
         false,
         "",
         [](TDevice& d) {
             // Neither the run nor the position clear may pass while the chosen axis reports
             // driving. The flag is set by hand and cleared again, so it does not block the cases
             // after this one.
             d.m_XDriving = true;
             d.RunCW();
             d.RPosClear();
             d.m_XDriving = false;
         },
         {}},
        {"Y drives: XY sends nothing",
         2,
         0,
         false,
         "1",
         [](TDevice& d) {
             // With both axes chosen, one driving axis is enough to hold back the command,
             // although X stands still here.
             d.m_YDriving = true;
             d.RunCCW();
             d.APosMovePlus();
             d.m_YDriving = false;
         },
         {}},
        {"no axis chosen", -1, -1, false, "1", [](TDevice& d) { d.RunCW(), d.StopSlow(), d.StopProg(); }, {}},
    };
    // Rows 35 and 36 hold the X gear as numerator and denominator, so an X position is multiplied
    // by 10 / 5 = 2. Y keeps 1/1, which is why its values go out unchanged.
    Row(35, "10");
    Row(36, "5");
    for (const TCase& c : cases) {
        form.cbbAxis->setCurrentIndex(c.axis);
        programAxis.setCurrentIndex(c.programAxis);
        // The flag holds for the operation alone and is cleared before the marker is sent, so
        // neither the marker nor the next case runs in broadcast mode.
        device->m_Broadcast = c.broadcast;
        form.edtPos->setText(c.position);
        // Created anew in each pass, so the texts belong to this case alone, and alive before the
        // operation, which would otherwise wait in a box that nobody closes.
        TMsgWatch messages;
        c.op(*device);
        device->m_Broadcast = false;
        EXPECT_EQ(SentUntilMarker(), c.sent) << c.what;
        EXPECT_EQ(!messages.Texts.empty(), c.message) << c.what;
    }
    EXPECT_EQ(device->m_RunState, 2) << "the resume set the program run";
}

// Checks the effect instead of the bytes: a command given through unit 1 has to move and stop the
// axes of both simulated controllers.
TEST_P(Ktr7rDeviceRoad, BroadcastsReachBothControllersOnTheLine) {
    form.cbbAxis->setCurrentIndex(2);
    device->m_Broadcast = true;
    device->RunCW();
    ASSERT_FALSE(road->Until("8600000122").empty());
    // The request being in the log does not yet mean that the motion state has changed, so the
    // test waits on the second unit before it looks at all four axes.
    ASSERT_TRUE(WaitIdle([&] { return Axis(2, "x").value("motion").toString() == "run"; }, LoadBoundMs));
    for (int unit : {1, 2})
        for (const char* axis : {"x", "y"})
            EXPECT_EQ(Axis(unit, axis).value("motion").toString(), "run") << unit << axis;
    device->m_Broadcast = false;
    // Sent with the broadcast flag off on purpose: the emergency stop still has to reach unit 2,
    // which the device is not bound to.
    device->SetEmgStop();
    ASSERT_FALSE(road->Until("85000BFF00").empty());
    ASSERT_TRUE(WaitIdle([&] { return Axis(2, "y").value("motion").toString() == "idle"; }, LoadBoundMs));
    for (int unit : {1, 2})
        for (const char* axis : {"x", "y"})
            EXPECT_EQ(Axis(unit, axis).value("motion").toString(), "idle") << unit << axis;
}

// The Broadcast button shows the device's state: pressed, activated again, and after another unit
// had the window; in broadcast the one-unit buttons stay disabled with their disabled pictures.
TEST_P(Ktr7rDeviceRoad, TheBroadcastButtonShowsTheDevicesStateThroughActivationAndUnitSwitches) {
    auto* other = dynamic_cast<TDevice*>(road->Add(1));
    ASSERT_TRUE(other);
    other->NotifyCommState(3);
    form.activate(true);
    form.cbbAxis->setCurrentIndex(0);
    // The buttons whose commands address one unit only. They are the ones that must change with
    // the broadcast flag, while Run CW and the emergency stop stay usable.
    QToolButton* const single[] = {form.btnResetPos, form.btnContStop, form.btnPosRun, form.btnPosMinusRun,
                                   form.btnPosStop,  form.btnJogCCW,   form.btnJogCW};
    // The pictures come in pairs: an even index is the normal picture and the odd one after it the
    // disabled picture, so the remainder by 2 tells which is shown.
    const auto image = [](QToolButton* b) { return b->property("ImageIndex").toInt(); };
    // Compares the whole button row with one expected broadcast state. The second half does not
    // depend on the flag: it holds what must stay the same through each switch, including the tool
    // tips and the disabled servo button.
    const auto expect = [&](bool broadcast, const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(form.btnBroad->isChecked(), broadcast);
        EXPECT_TRUE(form.btnBroad->isEnabled());
        for (QToolButton* b : single) {
            EXPECT_EQ(b->isEnabled(), !broadcast) << b->objectName().toStdString();
            // The position reset button is checked for its enabled state alone; the even and odd
            // picture rule is not applied to it.
            if (b != form.btnResetPos) {
                EXPECT_EQ(image(b) % 2, broadcast ? 1 : 0) << b->objectName().toStdString();
            }
        }
        EXPECT_TRUE(form.btnContCW->isEnabled());
        EXPECT_EQ(image(form.btnContCW), 2);
        EXPECT_TRUE(form.btnEMGStop->isEnabled());
        EXPECT_FALSE(form.btnServoOn->isEnabled());
        EXPECT_FALSE(form.btnSpeedUp1->isEnabled());
        EXPECT_EQ(form.btnHomeGo->toolTip().toStdString(), road->Texts[128]);
        EXPECT_EQ(form.btnHomeOption->toolTip().toStdString(), road->Texts[183]);
        EXPECT_EQ(image(form.btnHomeOption), 8);
    };
    expect(false, "at the start");
    QTest::mouseClick(form.btnBroad, Qt::LeftButton);
    ASSERT_TRUE(device->m_Broadcast);
    expect(true, "pressed");
    form.activate(false);
    form.activate(true);
    expect(true, "the window activated again");
    // The flag belongs to the device and not to the window: the other unit shows its own state,
    // and returning to the first one brings the pressed button back.
    form.setMotionBase(other);
    expect(false, "the other unit, not in broadcast");
    form.setMotionBase(device);
    expect(true, "back to the unit in broadcast");
    // Taken on one line type only, since the second run would write the same file name again.
    if (GetParam() == TLine::Tcp)
        SaveMainShot(form, "7r_control_broadcast.png");
    // What the button shows is what Run CW does: every controller on the line runs.
    QTest::mouseClick(form.btnContCW, Qt::LeftButton);
    // The axis combo stands on X, so the command word is 0120; with both axes it would be 0122 as
    // in the command table. The emergency stop then halts both controllers before the button is
    // released.
    ASSERT_FALSE(road->Until("8600000120").empty());
    QTest::mouseClick(form.btnEMGStop, Qt::LeftButton);
    ASSERT_FALSE(road->Until("85000BFF00").empty());
    QTest::mouseClick(form.btnBroad, Qt::LeftButton);
    EXPECT_FALSE(device->m_Broadcast);
    expect(false, "released");
}

// Drive speeds go out at once as a three-register block, while the acceleration, deceleration and
// start speed are written as single parameters followed by the command word 0D01.
TEST_P(Ktr7rDeviceRoad, SpeedsGoOutAsBlocksAndParameters) {
    // The rows are written before the operation and stay for the cases after it, so the order of
    // the table matters: a multiplier or step angle changed in one case holds until a later one
    // sets it back.
    struct TCase {
        const char* what;
        int axis;
        bool pps;
        std::vector<std::pair<int, std::string>> rows;
        std::function<void(TDevice&)> op;
        std::vector<std::string> sent;
        bool message = false;
    };
    // In the block 6101 00C8 0000 the bytes are 61, the axis bits, the X speed and the Y speed;
    // the axis not chosen gets 0. At 60 rpm and 1.8 degrees the speed is 1 turn per second x 200
    // pulses = 200 = 00C8. With multiplier 1000 that is 0.2, which is raised to the smallest value
    // 1. A step angle of 0 or of no number allows no conversion and is refused with a message.
    const std::vector<TCase> cases = {
        {"60 rpm, X, multiplier 1",
         0,
         false,
         {{20, "1"}},
         [](TDevice& d) { d.SetMaxSpeedKeyDown(60); },
         {"1 100001000306610100C80000"}},
        {"60 rpm, X, multiplier 1000: 0.2 is sent as 1",
         0,
         false,
         {{20, "1000"}},
         [](TDevice& d) { d.SetMaxSpeedKeyDown(60); },
         {"1 100001000306610100010000"}},
        {"5000 pps, XY",
         2,
         true,
         {{20, "1"}},
         [](TDevice& d) { d.SetMaxSpeedKeyDown(5000); },
         {"1 100001000306610313881388"}},
        {"the torque buttons send the drive speed only",
         1,
         true,
         {},
         [](TDevice& d) { d.WriteSpeedParameters(1, 300, 2, 3); },
         {"1 100001000306610200000"
          "12C"}},
        {"rpm with step angle 0",
         0,
         false,
         {{103, "0"}},
         [](TDevice& d) { d.SetMaxSpeedKeyDown(60); },
         {},
         true},
        {"rpm with a step angle that is no number",
         0,
         false,
         {{103, "abc"}},
         [](TDevice& d) { d.SetMaxSpeedKeyDown(60); },
         {},
         true},
        {"acceleration 250, Y",
         1,
         true,
         {{103, "1.8"}},
         [](TDevice& d) { d.SetAccelTimeKeyDown(250); },
         {"1 06046100FA", "1 0600000D01"}},
        {"deceleration 300, XY",
         2,
         true,
         {},
         [](TDevice& d) { d.SetDecelTimeKeyDown(300); },
         {"1 060450012C", "1 060462012C", "1 0600000D01"}},
        {"deceleration without an axis",
         -1,
         true,
         {},
         [](TDevice& d) { d.SetDecelTimeKeyDown(300); },
         {"1 0600000D01"}},
        {"start speed 0", 0, true, {}, [](TDevice& d) { d.SetStartSpeedKeyDown(0); }, {}},
        {"acceleration above 16 bits",
         0,
         true,
         {},
         [](TDevice& d) { d.SetAccelTimeKeyDown(65536); },
         {},
         true},
        {"start speed 200, X",
         0,
         true,
         {},
         [](TDevice& d) { d.SetStartSpeedKeyDown(200); },
         {"1 06045100C8", "1 0600000D01"}},
    };
    for (const TCase& c : cases) {
        // Several cases give no rows and work on what the earlier ones left behind.
        for (const auto& [row, text] : c.rows)
            Row(row, text);
        form.cbbAxis->setCurrentIndex(c.axis);
        device->m_SpeedPPS = c.pps;
        TMsgWatch messages;
        c.op(*device);
        EXPECT_EQ(SentUntilMarker(), c.sent) << c.what;
        EXPECT_EQ(!messages.Texts.empty(), c.message) << c.what;
    }
    // The keys also update the parameter rows: 67 and 68 are the acceleration and deceleration of
    // Y, 23 and 24 the deceleration and start speed of X. The refused value 65536 has left no
    // trace here.
    EXPECT_EQ(std::string(device->NodeRow(67)->Value), "250") << "the Y acceleration item";
    EXPECT_EQ(std::string(device->NodeRow(68)->Value), "300");
    EXPECT_EQ(std::string(device->NodeRow(23)->Value), "300");
    EXPECT_EQ(std::string(device->NodeRow(24)->Value), "200");
    // Broadcast mode: the keys say why and write nothing, the item keeps its value.
    device->m_Broadcast = true;
    {
        TMsgWatch messages;
        // The value 999 appears in no earlier case, so a wrongly stored item or a stray request
        // would show in the checks below.
        device->SetAccelTimeKeyDown(999);
        device->SetMaxSpeedKeyDown(999);
        EXPECT_EQ(messages.Texts.size(), 2u);
    }
    device->m_Broadcast = false;
    EXPECT_EQ(SentUntilMarker(), std::vector<std::string>{});
    EXPECT_EQ(std::string(device->NodeRow(67)->Value), "250");
}

// Follows the drive speed through its three entries: the level list, the up and down buttons with
// a chosen step, and the mouse wheel. A changed value has to show in the edit field and go out in
// the speed block.
TEST_P(Ktr7rDeviceRoad, TheDriveSpeedControlsStepLevelAndWheel) {
    device->m_SpeedPPS = true;
    form.cbbAxis->setCurrentIndex(0);
    // Levels: the chosen level's speed of the axis, read-only; the free entry editable.
    ASSERT_EQ(form.cbbMaxSpeed->count(), 5);
    // Index 4 is the free entry; the entries 0 to 3 are the fixed levels, whose speed comes from
    // the controller's parameters.
    EXPECT_EQ(form.cbbMaxSpeed->currentIndex(), 4);
    form.cbbMaxSpeed->setCurrentIndex(1);
    EXPECT_EQ(SentUntilMarker(), std::vector<std::string>{"1 100001000306610107D00000"});
    EXPECT_TRUE(form.edtMaxSpeed->isReadOnly());
    EXPECT_EQ(form.edtMaxSpeed->text(), "2000");
    // With both axes chosen the level's speed goes into both words of the block, here 1 and 1.
    form.cbbAxis->setCurrentIndex(2);
    form.cbbMaxSpeed->setCurrentIndex(2);
    EXPECT_EQ(SentUntilMarker(), std::vector<std::string>{"1 100001000306610300010001"});
    EXPECT_EQ(form.edtMaxSpeed->text(), "1");
    // Going back to the free entry unlocks the field but sends nothing, since no new speed has
    // been given yet.
    form.cbbMaxSpeed->setCurrentIndex(4);
    EXPECT_FALSE(form.edtMaxSpeed->isReadOnly());
    EXPECT_EQ(SentUntilMarker(), std::vector<std::string>{});
    // Steps of 1, 10 and 100 from the speed menu's marks.
    form.cbbAxis->setCurrentIndex(0);
    // Entries 0 to 2 choose the step 1, 10 or 100, and entries 4 and 5 the unit; the index of the
    // step entry is what m_SpeedStep holds.
    const QList<QAction*> menu = form.btnSpeedUp2->menu()->actions();
    ASSERT_EQ(menu.size(), 6);
    // Upwards the result lands on a multiple of the step: 125 becomes 130 with step 10 and 200
    // with step 100, while with step 1 it stays 125 and is still sent. Downwards 60 with step 100
    // would fall below zero and ends at 1, the lowest speed.
    const struct {
        int entry;
        bool up;
        const char* from;
        const char* to;
        const char* sent;
    } steps[] = {{0, true, "125", "125", "1 1000010003066101007D0000"},
                 {1, true, "125", "130", "1 100001000306610100820000"},
                 {2, true, "125", "200", "1 100001000306610100C80000"},
                 {2, false, "60", "1", "1 100001000306610100010000"}};
    for (const auto& s : steps) {
        menu[s.entry]->trigger();
        EXPECT_EQ(device->m_SpeedStep, s.entry);
        form.edtMaxSpeed->setText(s.from);
        s.up ? device->OnMaxSpeedUp() : device->OnMaxSpeedDown();
        EXPECT_EQ(form.edtMaxSpeed->text(), s.to) << s.from;
        EXPECT_EQ(SentUntilMarker(), std::vector<std::string>{s.sent}) << s.from;
    }
    // The wheel clamps first (8000 at most), then steps.
    form.edtMaxSpeed->setText("9000");
    // The step of 100 is left over from the last table row. 9000 is first cut to 8000 and then
    // raised to 8100 = 1FA4, so the result may lie one step above the limit. The field is polled
    // because the change need not be there when the call returns.
    device->MaxSpeedWheelUp();
    ASSERT_TRUE(WaitIdle([&] { return form.edtMaxSpeed->text() == "8100"; }, LoadBoundMs));
    EXPECT_EQ(SentUntilMarker(), std::vector<std::string>{"1 10000100030661011FA40000"});
    // RPM and PPS switch the unit and the caption.
    menu[4]->trigger();
    EXPECT_FALSE(device->m_SpeedPPS);
    EXPECT_EQ(form.pnlMaxSpeed->text().toStdString(), road->Texts[344]);
    menu[5]->trigger();
    EXPECT_TRUE(device->m_SpeedPPS);
    EXPECT_EQ(form.pnlMaxSpeed->text().toStdString(), road->Texts[44]);
}

// The first argument names the parameter, the second the moment: 0 comes before the write and 2
// after it. The answer to the first is 1 to go on, 0 to refuse and 2 for a parameter the unit
// never writes.
TEST_P(Ktr7rDeviceRoad, ParameterNoticesConvertAskAndFollowWithTheCommand) {
    // A gear edit asks first; Cancel leaves the parameter unwritten and the factors as they were.
    Row(35, "1000");
    Row(36, "1");
    {
        TMsgWatch cancel(false);
        EXPECT_EQ(device->OnParameterCommResult(25, 0), 0);
        EXPECT_EQ(cancel.Texts.size(), 1u);
    }
    // The rows already read 1000 and 1, yet the factor is still 1.0: it follows the confirmed edit
    // and not the text of the rows.
    EXPECT_EQ(device->m_PulsesPerUnit_X, 1.0);
    {
        TMsgWatch ok;
        EXPECT_EQ(device->OnParameterCommResult(25, 0), 1);
    }
    // The factor is numerator by denominator, 1000 / 1, and the limit below is converted with it.
    EXPECT_EQ(device->m_PulsesPerUnit_X, 1000.0);
    // The software limit in display units goes out in pulses, then the parameter command.
    Row(32, "10.5");
    // 10.5 display units x 1000 = 10500 pulses = 00002904, written as two registers from 0459. The
    // conversion rests on the gear confirmed above, so this step cannot come earlier.
    EXPECT_EQ(device->OnParameterCommResult(22, 2), 1);
    EXPECT_EQ(SentUntilMarker(), (std::vector<std::string>{"1 100459000204"
                                                           "00002904",
                                                           "1 0600000D01"}));
    // The pulse output mode asks, then goes to every controller.
    {
        TMsgWatch ok;
        EXPECT_EQ(device->OnParameterCommResult(85, 0), 1);
    }
    const TPropValue* mode = device->NodeRow(101);
    // A missing row or an index of -1 counts as the first mode, so the expected command word is
    // 0B01 for it and 0B02 otherwise.
    const int v = mode ? std::max(mode->ItemIndex, 0) : 0;
    EXPECT_EQ(SentUntilMarker(),
              std::vector<std::string>{"128 860000" + std::string(v == 0 ? "0B01" : "0B02")});
    // Parameters that need nothing, and those never written by the unit.
    EXPECT_EQ(device->OnParameterCommResult(11, 0), 1);
    // None of these three calls is followed by its own marker. The check after them covers all
    // three and shows that the last one alone sent something, its parameter command.
    EXPECT_EQ(device->OnParameterCommResult(86, 0), 2);
    EXPECT_EQ(device->OnParameterCommResult(24, 2), 1);
    EXPECT_EQ(SentUntilMarker(), std::vector<std::string>{"1 0600000D01"});
    // A speed edit without circle steps asks nothing and re-writes nothing.
    {
        TMsgWatch none;
        // This is the counterpart of the circle step test below: the same speed parameter, but
        // with no circle in the program there is no question and no transfer.
        EXPECT_EQ(device->OnParameterCommResult(12, 0), 1);
        EXPECT_TRUE(none.Texts.empty());
    }
    EXPECT_FALSE(device->m_Transferring) << "no transfer is marked without a re-write";
    EXPECT_EQ(device->OnParameterCommResult(12, 2), 1);
    EXPECT_EQ(form.cbbAxis->currentIndex(), 0);
    EXPECT_EQ(SentUntilMarker(), std::vector<std::string>{"1 0600000D01"});
}

// Circle steps depend on the speed, so a changed speed means that they have to be computed and
// written again. The notice before the write asks and collects the steps, and the notice after it
// starts the transfer.
TEST_P(Ktr7rDeviceRoad, ASpeedChangeRewritesExactlyTheCircleSteps) {
    device->m_ProgSynced = true;
    // The values are put directly into the rows. The ABS step between the two circles is there to
    // show that other commands are passed over.
    auto& rows = device->m_ProgDataList;
    rows[3]->CmdX = 5; // CID radius 1000
    rows[3]->ValueX = {1000, 1, 0, 0, 0};
    rows[10]->CmdX = 1; // ABS: not re-written
    rows[10]->ValueX = {500, 0, 0, 0, 0};
    rows[20]->CmdX = 7; // RID: half a circle counterclockwise
    rows[20]->ValueX = {1000, 2000, 0, 0, 1, 0, 0, 0};
    TStateSpy states;
    states.Real = device->m_OnCommState;
    device->m_OnCommState = MakeClosure<TDeviceCommState, &TStateSpy::On>(&states);
    {
        TMsgWatch ok;
        ASSERT_EQ(device->OnParameterCommResult(12, 0), 1);
        EXPECT_EQ(ok.Texts.size(), 1u) << "asked once about the circle steps";
    }
    EXPECT_FALSE(device->m_Transferring) << "the check itself starts no transfer";
    // The check leaves the indexes of the steps to re-write here, and the transfer started by the
    // second notice works from them.
    EXPECT_EQ(device->m_ProgramSelected, (std::vector<int>{3, 20}));
    ASSERT_EQ(device->OnParameterCommResult(12, 2), 1);
    EXPECT_TRUE(device->m_Transferring);
    // Waits for the two transfer marks and both state notices together, because one of them alone
    // could be reached while the transfer is still closing. State 2 suspends the polling and 3
    // resumes it.
    ASSERT_TRUE(WaitIdle(
        [&] { return !device->m_Transferring && device->m_TransferMode == 0 && states.States.size() == 2; },
        15000));
    EXPECT_EQ(states.States, (std::vector<int>{2, 3}));
    std::vector<std::string> sent = SentUntilMarker();
    // CID: X 3, X 4, Y 3, Y 4; RID: X 20-22, Y 20-22; then the parameter command.
    std::vector<std::string> registers;
    // Cuts the unit number and the blank off and keeps function and register: "1 100038..."
    // becomes "100038".
    for (const std::string& s : sent)
        registers.push_back(s.substr(2, 6));
    // A step takes two registers, X from 50 and Y from 450. Step 3 of X lies at 50 + 2 x 3 = 56 =
    // 0038 and step 3 of Y at 456 = 01C8; step 20 gives 90 = 005A and 490 = 01EA. The CID fills
    // two steps and the RID three, on both axes.
    const std::vector<std::string> expected = {"100038", "10003A", "1001C8", "1001CA", "10005A", "10005C",
                                               "10005E", "1001EA", "1001EC", "1001EE", "060000"};
    EXPECT_EQ(registers, expected) << ::testing::PrintToString(sent);
    EXPECT_EQ(sent.back(), "1 0600000D01");
    // The refused check: a circle step whose point cannot be computed refuses the write.
    rows[3]->ValueX = {0, 1, 0, 0, 0}; // radius 0
    {
        TMsgWatch ok;
        // The refusal comes with the notice before the write, so the speed parameter itself is not
        // written and no transfer begins.
        EXPECT_EQ(device->OnParameterCommResult(15, 0), 0);
        EXPECT_EQ(ok.Texts.size(), 2u) << "the question, then the step that cannot be decelerated";
    }
    EXPECT_FALSE(device->m_Transferring);
}

// Follows an erase through its retries, first with a fault that is overcome and then with one that
// is not. The spy sees what the device hands over, including the ids, which the simulator's log
// does not show.
TEST_P(Ktr7rDeviceRoad, ClearingEraseProgramMemoryInFortyEightBlocksWithRetries) {
    device->SetNodePolling(2); // only the transfer meets the injected faults
    TWriteSpy spy;
    spy.Attach(*device);
    TStateSpy states;
    states.Real = device->m_OnCommState;
    device->m_OnCommState = MakeClosure<TDeviceCommState, &TStateSpy::On>(&states);
    auto& rows = device->m_ProgDataList;
    // The first step on X and the last on Y are filled, so a clearing that misses either end of
    // the list or one of the axes would be seen.
    rows[0]->CmdX = 1;
    rows[199]->CmdY = 2;
    device->m_ProgSynced = true;
    // Block 1 fails three times: it is sent again with the same id and bytes each time.
    ASSERT_EQ(Control().Command("fault exception 3"), "ok");
    device->ClearProgram(true, -1);
    EXPECT_TRUE(device->m_Transferring);
    ASSERT_TRUE(WaitIdle([&] { return !device->m_Transferring && device->m_TransferMode == 0; }, 30000));
    EXPECT_EQ(states.States, (std::vector<int>{2, 3})) << "polling suspended meanwhile";
    // 48 blocks and 3 repeats of the first one make 51 writes.
    ASSERT_EQ(spy.Writes.size(), 51u);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(spy.Writes[size_t(k)].Id, 250);
        EXPECT_EQ(spy.Writes[size_t(k)].Register, 50);
        EXPECT_EQ(spy.Writes[size_t(k)].Bytes, std::vector<uint8_t>(32, 0xFF));
    }
    // The first four entries belong to block 1, so block b lies at index b + 2: block 2 at 4 and
    // block 48 at 50. The ids run on from 250, which gives 249 + b, up to 297.
    for (int b = 2; b <= 48; ++b) {
        int reg = 0, length = 0;
        TDevice::GetProgBlockAddress(b, reg, length);
        const TWriteSpy::TWrite& w = spy.Writes[size_t(b + 2)];
        EXPECT_EQ(w.Id, 249 + b) << b;
        EXPECT_EQ(w.Register, reg) << b;
        EXPECT_EQ(w.Bytes, std::vector<uint8_t>(size_t(length), 0xFF)) << b;
    }
    EXPECT_EQ(rows[0]->CmdX, 0) << "the rows follow the erase";
    EXPECT_EQ(rows[199]->CmdY, 0);
    EXPECT_TRUE(device->m_ProgSynced);
    // The simulator's program memory is empty: a step written before reads back FFFF.
    // A fourth failure ends the transfer with a message; nothing was erased, the rows stay.
    rows[0]->CmdX = 1;
    spy.Writes.clear();
    // One fault more than the repeats can absorb: the first sending and its three repeats all
    // fail.
    ASSERT_EQ(Control().Command("fault exception 4"), "ok");
    TMsgWatch messages;
    device->ClearProgram(true, -1);
    ASSERT_TRUE(WaitIdle([&] { return device->m_TransferMode == 0 && !messages.Texts.empty(); }, 30000));
    EXPECT_EQ(spy.Writes.size(), 4u) << "the first sending and three more";
    EXPECT_NE(messages.Texts.front().find("erase block 1"), std::string::npos) << messages.Texts.front();
    // After a broken transfer the program no longer counts as in step with the controller. The
    // next call therefore finds the unit offline and clears the rows without sending.
    EXPECT_FALSE(device->m_ProgSynced);
    EXPECT_EQ(rows[0]->CmdX, 1);
    ASSERT_EQ(Control().Command("fault off"), "ok");
    // Offline the rows only are cleared.
    device->ClearProgram(true, -1);
    EXPECT_EQ(rows[0]->CmdX, 0);
    EXPECT_FALSE(device->m_Transferring);
    device->SetNodePolling(3);
}

// The blocks are cut from one byte image at fixed places, so the test fills a few fields with
// known values and looks for them at their offsets in the requests.
TEST_P(Ktr7rDeviceRoad, TheParameterBlocksGoOutOfTheImageAsTheyLie) {
    TDevice::TParamImage& image = device->m_ParamImage;
    // The first list belongs to X and the second to Y. An empty result means that each name and
    // value was accepted; fields not named stay 0, which the runs of zeros below rely on.
    ASSERT_TRUE(TDevice::FillParamImage(image, {{"SCurve", "1"}, {"StartSpeed", "100"}, {"JerkSpeed", "300"}},
                                        {{"Input0Level", "1"}, {"SoftwareLimitMinus", "-1000"}})
                    .empty());
    // These two bytes are the command word that the last id, 354, sends as 0D01. The high byte
    // comes first, as in the requests.
    image[100] = 0x0D;
    image[101] = 0x01;
    for (int id = 350; id <= 354; ++id)
        EXPECT_EQ(device->WriteParamBlock(id), 1) << id;
    // The id after the last block is answered with 0 and sends nothing, which marks the end of the
    // sequence.
    EXPECT_EQ(device->WriteParamBlock(355), 0);
    const std::vector<std::string> sent = SentUntilMarker();
    ASSERT_EQ(sent.size(), 5u) << ::testing::PrintToString(sent);
    const auto zeros = [](int bytes) { return std::string(size_t(2 * bytes), '0'); };
    // Request "unit 10 register count bytes data": input levels and options (Y, Y, X, X).
    EXPECT_EQ(sent[0], "1 1003E800020401000004");
    EXPECT_EQ(sent[1], "1 10041C000A14" + zeros(20));
    // X motion set: the start speed at offset 6.
    EXPECT_EQ(sent[2], "1 10044E001224" + zeros(6) + "0064" + zeros(28));
    // Y motion set: the minus limit at offset 26; then the X and the Y jerk speed.
    EXPECT_EQ(sent[3], "1 100460001428" + zeros(26) + "FFFFFC18" + zeros(2) + zeros(4) + "012C" + "0000");
    EXPECT_EQ(sent[4], "1 0600000D01");
}

// A stop must not wait behind the remaining blocks of a long erase, so it goes ahead of them and
// the transfer is given up.
TEST_P(Ktr7rDeviceRoad, TheEmergencyStopOvertakesATransferAndEndsIt) {
    device->m_ProgSynced = true;
    // Outlives the stop, because the message about the ended transfer comes later, from the event
    // loop.
    TMsgWatch messages;
    device->ClearProgram(true, -1);
    ASSERT_TRUE(device->m_Transferring);
    device->SetEmgStop();
    // The transfer mark falls within the call itself. The transfer mode and the message follow
    // later, which is why they are waited for.
    EXPECT_FALSE(device->m_Transferring);
    ASSERT_TRUE(WaitIdle([&] { return device->m_TransferMode == 0 && !messages.Texts.empty(); }, LoadBoundMs));
    const std::vector<TDriveLogged> log = road->Until("85000BFF00");
    // The log size serves as the value for a stop that was not found; the ASSERT below turns it
    // into a failure.
    size_t stop = log.size(), blocks = 0;
    for (size_t i = 0; i < log.size(); ++i) {
        if (log[i].Pdu == "85000BFF00")
            stop = i;
        // Adds 1 for each block write to unit 1, that is a PDU starting with function 10.
        blocks += log[i].Pdu.rfind("10", 0) == 0 && log[i].Unit == 1;
    }
    ASSERT_LT(stop, log.size());
    EXPECT_LE(blocks, 2u) << "at most the block on the wire and the one queued are ahead of the stop";
    EXPECT_FALSE(device->m_ProgSynced);
}

// Creates each test once per line type and appends the name of the line, so a failure tells at
// once whether TCP or the serial pair was in use.
INSTANTIATE_TEST_SUITE_P(Line, Ktr7rDeviceRoad, ::testing::Values(TLine::Tcp, TLine::Rtu),
                         [](const auto& info) { return SimLineName(info); });

} // namespace
