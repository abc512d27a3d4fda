// The KTR-9A/9B device against qvsim-ktr9 through QVportLink and QVserialPlay's KTR9.pas unit, the
// device created by the motion manager and worked through the control window's widgets: the
// command table per model and axis as the simulator's log has it (kept as a reader's file), the
// speed and register writes with their clamping, conversion and the registers the simulator then
// holds, and the refusals that put nothing on the wire.
#include <QTest>
#include <QToolButton>
#include <QComboBox>
#include <gtest/gtest.h>

#include "ClsPropValue.h"
#include "Ktr9Fixture.h"

namespace {

// One row of the command table: the index put into the axis box, the action worked on the fixture
// and the exact texts expected from it, in order. Wire must not be empty, because its last entry
// is the text the test waits for before it compares.
struct TCommandRow {
    const char* Model; // "" both
    int Axis;
    const char* What;
    std::function<void(Ktr9CoreFixture&)> Act;
    std::vector<std::string> Wire;
};

// Setting the text is no entry by the user: a QLineEdit reports Return for a key press only, which
// is why the rows for the register writes press the key afterwards.
void SetText(QLineEdit* edit, const QString& text) {
    edit->setText(text);
}

// The order of the rows matters, since a row works with the edits, items and modes that earlier
// ones left. The minus move, for example, sets nothing itself and sends the 1200 and the speed 500
// of the row before. A row for both models may lean only on rows that also run for both, because
// the KTR-9A skips the others.
std::vector<TCommandRow> CommandRows() {
    const auto speed = [](const char* v) {
        return [v](Ktr9CoreFixture& f) { SetText(f.form.edtMaxSpeed, v); };
    };
    // Nested for longer chains. Both actions are captured by value, as the closures run long after
    // the arguments they were built from are gone.
    const auto then = [](auto first, auto second) {
        return [first, second](Ktr9CoreFixture& f) {
            first(f);
            second(f);
        };
    };
    // A pointer to member lets the table be built without a form; the button is looked up in the
    // fixture's form when the row runs.
    const auto click = [](QToolButton* TfrmControl::*button) {
        return [button](Ktr9CoreFixture& f) { (f.form.*button)->click(); };
    };
    const auto call = [](void (TMotionBase::*op)()) {
        return [op](Ktr9CoreFixture& f) { (f.Device().*op)(); };
    };
    // Step numbers go out as two hex digits, so 10 becomes 0A, and axis index 2 gives XY, as in
    // PST XY0A. The first sequence run expects PRG X00 although the step is 10; the same call
    // after a pause expects PRS X0A. The pause row therefore has to stay directly before the
    // resume row.
    const auto step = [](int n, int axis) {
        return [n, axis](Ktr9CoreFixture& f) {
            f.Device().m_StepNo = n;
            f.road->PgmAxis.setCurrentIndex(axis);
        };
    };
    // Mode 1 gives an absolute move, sent as PAB, and mode 0 a relative one, sent as PIC.
    const auto position = [](const char* pos, int mode) {
        return [pos, mode](Ktr9CoreFixture& f) {
            SetText(f.form.edtPos, pos);
            f.form.cbbPosMode->setCurrentIndex(mode);
        };
    };
    // RPM speeds: 200 rpm at 0.6 degrees a pulse is 2000 pulses/s; X divides by its multiplier 2.
    const auto rpm = [](Ktr9CoreFixture& f) {
        // 360 / 0.6 is 600 pulses a turn, and 200 turns a minute times 600 / 60 gives the 2000.
        // Row 18 is the multiplier of X; the same item of Y lies 47 rows further on, here 1, so Y
        // keeps 2000 while X gets 1000.
        f.road->SetRow(103, "0.6");
        f.road->SetRow(18, "2");
        f.road->SetRow(18 + 47, "1");
        f.Device().m_SpeedPPS = false;
        SetText(f.form.edtMaxSpeed, "200");
    };
    // Placed after the click in the jog-back row: that jog still needs the RPM mode for its
    // 1000,2000, and the rows behind it count in pulses again.
    const auto pps = [](Ktr9CoreFixture& f) { f.Device().m_SpeedPPS = true; };
    // Values 27 to 29 supply bits 0 to 2 of the low byte and 43 to 45 those of the high byte:
    // 1,0,0 is 01 and 0,1,1 is 06. Switching on bit 2 of the low byte gives OUT 0605. The next row
    // toggles bit 1 of the high byte, 06 to 04, and its low byte is 01 again, so the text follows
    // these values and not the one sent last.
    const auto outputs = [](Ktr9CoreFixture& f) {
        f.Device().m_Values.Reset(68);
        const double on[6] = {1, 0, 0, 0, 1, 1};
        for (int k = 0; k < 3; ++k) {
            f.Output(27 + k, on[k]);
            f.Output(43 + k, on[3 + k]);
        }
    };
    return {
        {"",
         0,
         "absolute move",
         then(then(speed("500"), position("1200", 1)), click(&TfrmControl::btnPosRun)),
         {"SPD 500", "SPD 500,", "PAB 1200,0"}},
        {"",
         0,
         "absolute move minus",
         click(&TfrmControl::btnPosMinusRun),
         {"SPD 500", "SPD 500,", "PAB -1200,0"}},
        {"",
         0,
         "relative move",
         then(position("1200", 0), click(&TfrmControl::btnPosRun)),
         {"SPD 500", "SPD 500,", "PIC 1200,0"}},
        {"KTR-9B",
         1,
         "Y relative move",
         then(speed("700"), click(&TfrmControl::btnPosRun)),
         {"SPD ,700", "SPD ,700", "PIC ,1200"}},
        {"KTR-9B",
         2,
         "XY absolute move",
         then(position("1200", 1), click(&TfrmControl::btnPosRun)),
         {"SPD 700,700", "SPD 700,700,", "PAB 1200,1200"}},
        {"KTR-9B",
         2,
         "XY jog in RPM",
         then(rpm, click(&TfrmControl::btnContCW)),
         {"SPD 1000,2000", "SPD 1000,2000,", "JOG XY"}},
        {"KTR-9B",
         2,
         "XY jog back",
         then(click(&TfrmControl::btnContCCW), pps),
         {"SPD 1000,2000", "SPD 1000,2000,", "JOG -X-Y"}},
        {"",
         0,
         "X jog",
         then(speed("300"), click(&TfrmControl::btnContCW)),
         {"SPD 300", "SPD 300,", "JOG X"}},
        {"", 0, "X jog back", click(&TfrmControl::btnContCCW), {"SPD 300", "SPD 300,", "JOG -X"}},
        {"KTR-9B", 1, "Y jog back", click(&TfrmControl::btnContCCW), {"SPD ,300", "SPD ,300", "JOG -Y"}},
        {"", 0, "stop", click(&TfrmControl::btnContStop), {"STO X"}},
        {"KTR-9B", 1, "stop Y", click(&TfrmControl::btnPosStop), {"STO Y"}},
        {"KTR-9B", 2, "stop both", click(&TfrmControl::btnContStop), {"STO XY"}},
        {"", 0, "home", click(&TfrmControl::btnHomeGo), {"HOM X"}},
        {"", 0, "home stop", click(&TfrmControl::btnHomeOption), {"OGE X"}},
        {"KTR-9B", 2, "home stop both", click(&TfrmControl::btnHomeOption), {"OGE XY"}},
        {"", 0, "position clear", click(&TfrmControl::btnResetPos), {"CLL X", "CLR X"}},
        {"KTR-9B", 1, "Y position clear", click(&TfrmControl::btnResetPos), {"CLL Y", "CLR Y"}},
        {"", 0, "reset", call(&TMotionBase::Reset), {"RST"}},
        {"KTR-9B", 2, "step", then(step(10, 2), call(&TMotionBase::StartIdxMode)), {"PST XY0A"}},
        {"KTR-9B", 2, "end", call(&TMotionBase::StopProg), {"EDP XY0A"}},
        {"", 0, "sequence run", then(step(10, 0), call(&TMotionBase::SeqProgMode)), {"PRG X00"}},
        {"", 0, "pause", call(&TMotionBase::PauseProg), {"PSP X"}},
        {"", 0, "resume", call(&TMotionBase::SeqProgMode), {"PRS X0A"}},
        {"", 0, "run from the step", call(&TMotionBase::StartProgMode), {"PRG X0A"}},
        {"KTR-9B",
         1,
         "Y pause, end, resume",
         then(step(0x3F, 1), then(call(&TMotionBase::PauseProg),
                                  then(call(&TMotionBase::StopProg), call(&TMotionBase::StartProgMode)))),
         {"PSP Y", "EDP Y3F", "PRS Y3F"}},
        {"KTR-9B",
         0,
         "output",
         then(outputs, [](Ktr9CoreFixture& f) { f.Device().AlarmSwitch(2, 9, 1); }),
         {"OUT 0605"}},
        {"KTR-9B",
         0,
         "output toggled off",
         [](Ktr9CoreFixture& f) { f.Device().AlarmSwitch(1, 11, -1); },
         {"OUT 0401"}},
        {"",
         0,
         "acceleration 8001",
         [](Ktr9CoreFixture& f) {
             // 8001 is clamped to 8000, which is 1F40 in hex. Return commits the entry, and the
             // IHS write is followed by a SET for the same axis.
             SetText(f.form.edtAccelTime, "8001");
             QTest::keyClick(f.form.edtAccelTime, Qt::Key_Return);
         },
         {"IHS XE8,1F40", "SET X"}},
        {"KTR-9B",
         2,
         "start speed 0",
         [](Ktr9CoreFixture& f) {
             // 0 is raised to 1. With XY selected, each axis gets its own pair of IHS and SET, X
             // first.
             SetText(f.form.edtStartSpeed, "0");
             QTest::keyClick(f.form.edtStartSpeed, Qt::Key_Return);
         },
         {"IHS XEA,0001", "SET X", "IHS YEA,0001", "SET Y"}},
        {"KTR-9B",
         1,
         "deceleration 500",
         [](Ktr9CoreFixture& f) {
             // 500 is within the range and goes out unchanged as 01F4, to Y alone. The checks
             // after the loop read it back.
             SetText(f.form.edtDecelTime, "500");
             QTest::keyClick(f.form.edtDecelTime, Qt::Key_Return);
         },
         {"IHS YE9,01F4", "SET Y"}},
        {"",
         0,
         "speed in RPM",
         [](Ktr9CoreFixture& f) {
             // 360 / 1.8 is 200 pulses a turn, so 100 rpm is 20000 / 60 = 333.33 pulses/s, sent as
             // 333. The multiplier must be set to 1 here because the RPM jog of the KTR-9B left it
             // at 2. Entering a speed expects a single SPD, where a move expects two.
             f.road->SetRow(103, "1.8");
             f.road->SetRow(18, "1");
             f.Device().m_SpeedPPS = false;
             SetText(f.form.edtMaxSpeed, "100");
             QTest::keyClick(f.form.edtMaxSpeed, Qt::Key_Return);
             f.Device().m_SpeedPPS = true;
         },
         {"SPD 333"}},
    };
}

class Ktr9CoreCommands : public ::testing::TestWithParam<const char*> {};

// One fixture goes through the whole table, and the later parts build on what it leaves: the
// register checks need the clamped values of the last rows, and the step writes need the program
// marked as online.
TEST_P(Ktr9CoreCommands, EachControlSendsItsTextAsTheTableHasIt) {
    const std::string model = GetParam();
    Ktr9CoreFixture f(model);
    ASSERT_TRUE(f.road->Ready());
    ASSERT_TRUE(f.road->Run());
    ASSERT_EQ(f.form.cbbAxis->count(), 3);
    ASSERT_EQ(f.Device().LinkState(), 1);
    ASSERT_TRUE(f.road->WaitHeard("STA")) << "the read cycle polls";
    ASSERT_TRUE(f.form.btnPosRun->isEnabled());
    f.Device().m_PgmOnline = 1; // the program shown is the controller's, as after an upload
    for (const TCommandRow& row : CommandRows()) {
        if (*row.Model && model != row.Model)
            continue;
        f.form.cbbAxis->setCurrentIndex(row.Axis);
        row.Act(f);
        // The whole list is compared, so an extra, missing or reordered text fails the row just as
        // a wrong one does.
        EXPECT_EQ(f.Take(row.Wire.back()), row.Wire) << row.What;
    }
    // The register writes took: the edits show what was sent, the items hold it, and so does the
    // controller after SET.
    EXPECT_EQ(f.form.edtAccelTime->text(), "8000");
    EXPECT_STREQ(f.road->Host.Plugin->PropList->operator[](19)->Value, "8000");
    // The acceleration field starts at character 13 of the reply. A reply too short to reach it
    // makes substr throw, which fails the test as well.
    EXPECT_EQ(f.Ask("IXR X74\r").substr(13, 4), "1F40") << "acceleration of X";
    if (model == "KTR-9B") {
        EXPECT_EQ(f.form.edtStartSpeed->text(), "1");
        // 67 is 20 + 47, the deceleration item of Y.
        EXPECT_STREQ((*f.road->Host.Plugin->PropList)[67]->Value, "500");
        EXPECT_EQ(f.Ask("IXR X75\r").substr(13, 4), "0001") << "start speed of X";
        EXPECT_EQ(f.Ask("IXR Y75\r").substr(13, 4), "0001") << "start speed of Y";
        // The reply to this query holds the deceleration at character 9, ahead of the acceleration
        // at 13.
        EXPECT_EQ(f.Ask("IXR Y74\r").substr(9, 4), "01F4") << "deceleration of Y";
    }
    // The emergency stop stops every axis of the model.
    f.Device().SetEmgStop();
    // The last row left X selected, yet the KTR-9B must get STO XY: the emergency stop does not go
    // by the axis box. A size of 1 means that nothing else was sent with it.
    EXPECT_EQ(f.Take(model == "KTR-9B" ? "STO XY" : "STO X").size(), 1u);
    // The step writes of the encoder's table.
    struct TStep {
        int Index;
        char Axis;
        int Code;
        std::vector<int> Params;
        const char* Wire;
    };
    // Each text has the step number in hex without padding, then a 32-bit word as eight hex
    // digits. For codes 1 and 2 the distance fills the low 24 bits: 1000 is 0003E8, and -1000 is
    // 1000000 - 3E8 = FFFC18. Code 0 gives all ones, the word that every step holds after the
    // clear in the TCP test.
    const TStep steps[] = {
        {5, 'X', 1, {1000, 2, 1, 0, 1}, "IXS X5,4D0003E8"},
        {63, 'X', 2, {-1000, 0, 0, 1, 0}, "IXS X3F,20FFFC18"},
        {10, 'Y', 4, {1, 1}, "IXS YA,F1000000"},
        {12, 'X', 6, {3, 1}, "IXS XC,C3830000"},
        {7, 'X', 7, {500}, "IXS X7,C40001F4"},
        {18, 'X', 11, {1500}, "IXS X12,C80005DC"},
        {63, 'X', 12, {}, "IXS X3F,DF000000"},
        {0, 'X', 0, {}, "IXS X0,FFFFFFFF"},
    };
    for (const TStep& s : steps) {
        if (s.Axis == 'Y' && model != "KTR-9B")
            continue;
        // A new row for each step keeps parameters of a longer command, such as the five of code
        // 1, out of a shorter one that follows.
        TVX_DeviceKTR_9::TProgData row;
        (s.Axis == 'X' ? row.XCmd : row.YCmd) = s.Code;
        for (size_t i = 0; i < s.Params.size(); ++i)
            (s.Axis == 'X' ? row.XParams : row.YParams)[int(i)] = s.Params[i];
        // A refused write ends the test here with its reason, as Take would otherwise wait for a
        // text that was not sent.
        ASSERT_TRUE(s.Axis == 'X' ? f.Device().WriteProgData_X(s.Index, &row)
                                  : f.Device().WriteProgData_Y(s.Index, &row))
            << f.Device().LastRefusal();
        EXPECT_EQ(f.Take(s.Wire), std::vector<std::string>{s.Wire});
    }
    // The KTR-9B runs every row of the table, those for both models included, so its log alone
    // covers all the commands.
    if (model == "KTR-9B") {
        std::vector<std::string> log = f.kept;
        KeepKtr9File("commands.log", log);
    }
}

// The names become 9A and 9B, because GoogleTest does not allow the hyphen in a parameter name.
INSTANTIATE_TEST_SUITE_P(Ktr9CoreModels, Ktr9CoreCommands, ::testing::Values("KTR-9A", "KTR-9B"),
                         [](const auto& info) { return std::string(info.param).substr(4); });

} // namespace

namespace {

// Reading multiplies pulses by denominator / numerator: 98765 at 1000 / 1 shows as 98.765, and 5
// at 1 / 10 as 50. Min and Max are the signed 24-bit range on the same scale, so 8388607 pulses
// become 8388.607 or 83886070.
TEST(Ktr9CorePulseScale, TheReadPositionsAreShownInUserUnitsWithTheirRanges) {
    Ktr9CoreFixture f("KTR-9B");
    ASSERT_TRUE(f.road->Ready());
    struct TAxis {
        int Offset;
        const char *Numerator, *Denominator;
        const char* Pulses[3]; // home offset, soft limit +, soft limit -
        const char* Shown[3];
        const char *Min, *Max;
    };
    const TAxis axes[] = {
        {0, "1000", "1", {"98765", "5000", "-5000"}, {"98.765", "5", "-5"}, "-8388.608", "8388.607"},
        {47, "1", "10", {"5", "7", "-7"}, {"50", "70", "-70"}, "-83886080", "83886070"},
    };
    for (const TAxis& a : axes) {
        f.road->SetRow(35 + a.Offset, a.Numerator);
        f.road->SetRow(36 + a.Offset, a.Denominator);
        for (int k = 0; k < 3; ++k)
            f.road->SetRow(31 + a.Offset + k, a.Pulses[k]);
    }
    f.Device().ReadProgram();
    TPropList& page = *f.road->Host.Plugin->PropList;
    for (const TAxis& a : axes)
        for (int k = 0; k < 3; ++k) {
            EXPECT_STREQ(page[31 + a.Offset + k]->Value, a.Shown[k]) << "row " << 31 + a.Offset + k;
            EXPECT_STREQ(page[31 + a.Offset + k]->Min, a.Min) << "row " << 31 + a.Offset + k;
            EXPECT_STREQ(page[31 + a.Offset + k]->Max, a.Max) << "row " << 31 + a.Offset + k;
        }
    EXPECT_DOUBLE_EQ(f.Device().m_Scale_X, 0.001);
    EXPECT_DOUBLE_EQ(f.Device().m_Scale_Y, 10);
    // The device itself keeps the offset in pulses; only the page shows it in user units.
    EXPECT_EQ(f.Device().m_HomeSearchOffset_X, 98765);
    // A zero numerator leaves the axis in pulses.
    f.road->SetRow(35, "0");
    // The row needs a new count, since it still holds the converted 98.765.
    f.road->SetRow(31, "123");
    f.Device().ReadProgram();
    EXPECT_STREQ(page[31]->Value, "123");
    // So does a ratio beyond the whole numbers or the doubles, read back or entered.
    for (const auto& [numerator, denominator] : {std::pair{"1e300", "1e-300"}, std::pair{"1e-300", "1e300"}}) {
        SCOPED_TRACE(std::string(numerator) + " / " + denominator);
        f.road->SetRow(35, numerator);
        f.road->SetRow(36, denominator);
        f.Device().ReadProgram();
        EXPECT_STREQ(page[31]->Value, "123");
        EXPECT_DOUBLE_EQ(f.Device().m_Scale_X, 0.001);
        auto shown = std::make_shared<std::string>();
        // Arranged before the call, because PulseScale puts its message up while it runs.
        Ktr9CoreFixture::AnswerNextMessage(shown);
        EXPECT_FALSE(f.Device().PulseScale(0));
        EXPECT_NE(shown->find("is out of range: the old scale is kept"), std::string::npos) << *shown;
        EXPECT_DOUBLE_EQ(f.Device().m_Scale_X, 0.001);
    }
}

TEST(Ktr9CoreTcp, OverTheWireLinkTheCommandsAndAClearReachTheController) {
    Ktr9CoreFixture f("KTR-9A", TSerialPlayRig::pkTcp);
    ASSERT_TRUE(f.road->Ready());
    ASSERT_TRUE(f.road->Run(100));
    f.form.edtMaxSpeed->setText("800");
    f.form.btnContCW->click();
    EXPECT_EQ(f.Take("JOG X"), (std::vector<std::string>{"SPD 800", "SPD 800,", "JOG X"}));
    f.form.btnContStop->click();
    EXPECT_EQ(f.Take("STO X"), std::vector<std::string>{"STO X"});
    f.Device().m_PgmOnline = 1;
    f.Device().ClearProgram(true, -1);
    // The clear runs on after the call returns, and m_PgmCmd going back to 0 marks its end.
    ASSERT_TRUE(WaitUntil([&] { return f.Device().m_PgmCmd == 0; }, 60000));
    // 3F is step 63, the last one, so 64 texts are one write for each step from 0.
    EXPECT_EQ(f.Take("IXS X3F,FFFFFFFF").size(), 64u);
    EXPECT_EQ(f.road->Program("X"), std::vector<std::string>(64, "FFFFFFFF"));
}

} // namespace
