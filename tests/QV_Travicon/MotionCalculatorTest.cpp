// The motion calculator: the numbers as the user types and reads them, each section's checks and
// results as tables, and the window opened by the Program window's calculator button, driven
// through its buttons with the language texts of the messages it shows.
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <gtest/gtest.h>

#include "../common/ModalDriver.h"
#include "../common/QVTestApp.h"
#include "ClsCalculator.h"
#include "FormCalculator.h"
#include "FormMsg.h"
#include "FormProgram.h"
#include "MotionTexts.h"

namespace {

using TOut = std::vector<std::optional<std::string>>;
// An empty optional in an expected output means the calculation gives no new value for that box,
// so the window leaves its old text. It differs from "", which empties the box.
const std::optional<std::string> kept;

TEST(MotionCalculatorNumbers, ReadingAndShowing) {
    struct TIntCase {
        const char* Text;
        bool Ok;
        int Value;
    };
    // Blanks around the number and a plus sign are accepted, and both "$" and "0x" mark
    // hexadecimal: $1F is 1 * 16 + 15 = 31. 2147483647 is the largest 32-bit int, so the next
    // number up must be refused and not wrap.
    for (const TIntCase& c : {TIntCase{"10", true, 10},
                              {" -8388608 ", true, -8388608},
                              {"+7", true, 7},
                              {"$1F", true, 31},
                              {"0x10", true, 16},
                              {"2147483647", true, 2147483647},
                              {"2147483648", false, 0},
                              {"1.5", false, 0},
                              {"", false, 0},
                              {"12abc", false, 0}}) {
        int v = 0;
        EXPECT_EQ(CalcReadInt(c.Text, v), c.Ok) << c.Text;
        // The value is compared only after a successful read; what a failed read leaves in v is
        // not pinned down.
        if (c.Ok) {
            EXPECT_EQ(v, c.Value) << c.Text;
        }
    }
    struct TRealCase {
        const char* Text;
        char Point;
        bool Ok;
        double Value;
    };
    // The third argument is the user's decimal separator. A comma counts only when it is that
    // separator, so "1,000" with a point is refused instead of being read as 1. Infinity and NaN
    // are refused although the standard parsers accept those words.
    for (const TRealCase& c : {TRealCase{"0.5", '.', true, 0.5},
                               {"-1000.25", '.', true, -1000.25},
                               {"0,5", ',', true, 0.5},
                               {"0.5", ',', true, 0.5},  // "." is read with any separator
                               {"1,000", '.', false, 0}, // no thousands read as a decimal point
                               {"1e3", '.', true, 1000},
                               {"inf", '.', false, 0},
                               {"nan", '.', false, 0},
                               {"x", '.', false, 0}}) {
        double v = 0;
        EXPECT_EQ(CalcReadFloat(c.Text, v, c.Point), c.Ok) << c.Text;
        if (c.Ok) {
            EXPECT_DOUBLE_EQ(v, c.Value) << c.Text;
        }
    }
    EXPECT_EQ(CalcFloatText(100), "100");
    // Negative zero must not show its sign.
    EXPECT_EQ(CalcFloatText(-0.0), "0");
    EXPECT_EQ(CalcFloatText(63.992), "63.992");
    EXPECT_EQ(CalcFloatText(1.0 / 3), "0.333333333333333");
    // The text holds 15 significant digits with trailing zeros dropped: 1414.21356237310 loses its
    // last 0. The 1/3 above shows all 15.
    EXPECT_EQ(CalcFloatText(std::sqrt(2e6)), "1414.2135623731");
    EXPECT_EQ(CalcFloatText(0.5, ','), "0,5");
}

// The pulse rate is multiplier * drive speed, 10 * 10 = 100 for the designed inputs. The ramp time
// fits (drive - start) / (125 * acceleration), as the multiplier cancels out: 7999 / 125 = 63.992,
// and with acceleration 8000 it is 7999 / 1000000 = 0.007999. A start speed above the drive speed
// gives 0, not a negative time.
TEST(MotionCalculatorPps, PulseRateAndRampTime) {
    struct TCase {
        const char* Name;
        TOutputPpsTexts In; // multiplier, acceleration, start speed, drive speed
        // Text numbers in the order they are shown. Rate and time are checked as separate halves
        // that both need the multiplier and the drive speed, so one bad value there is named
        // twice.
        std::vector<int> Messages;
        TOut Outputs;
    };
    const std::vector<TCase> cases = {
        {"the designed inputs: the start speed lies above the drive speed",
         {"10", "400", "50", "10"},
         {},
         {"100", "0"}},
        {"a ramp of 7999 pulses per second at 125", {"1", "1", "1", "8000"}, {}, {"8000", "63.992"}},
        {"multiplier 0 fails both halves", {"0", "400", "50", "10"}, {213, 213}, {kept, kept}},
        {"a drive speed that is no number", {"10", "400", "50", "ten"}, {217, 217}, {kept, kept}},
        {"an acceleration out of range fails only the time", {"10", "0", "50", "10"}, {214}, {"100", kept}},
        {"a start speed that is no number fails only the time",
         {"10", "400", "x", "10"},
         {216},
         {"100", kept}},
        // A parse failure comes before every range check: the out-of-range multiplier is not named.
        {"reading goes before the ranges", {"501", "400", "x", "10"}, {213, 216}, {kept, kept}},
        {"the largest pulse rate", {"500", "8000", "1", "8000"}, {}, {"4000000", "0.007999"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TCalcOutcome out = CalcOutputPps(c.In);
        EXPECT_EQ(out.Messages, c.Messages);
        EXPECT_EQ(out.Outputs, c.Outputs);
    }
}

// The start is the origin and the centre is given relative to it, so with centre (1000, 0) the
// start lies to the left of the centre. A quarter counter-clockwise then ends below the centre at
// (1000, -1000), a quarter clockwise above it at (1000, 1000).
TEST(MotionCalculatorCircle, AngleToEndPosition) {
    struct TCase {
        const char* Name;
        TAngleToEndTexts In; // centre X, centre Y, angle, clockwise
        char Point;
        std::vector<int> Messages;
        // The centre is shown cut to whole pulses, 0.6 as 0 and 1000,5 as 1000, while the radius
        // is worked out from the uncut values: sqrt(0.36 + 0.04) = 0.632...
        TOut Outputs; // radius, centre X, centre Y, end X, end Y
    };
    // One empty entry per output. The vectors are compared with their sizes, so the count has to
    // match the number of outputs even when nothing is calculated.
    const TOut none(5);
    // The coordinate range is not symmetric: -8388608 is accepted and 8388608 refused. The angle
    // must be a whole number; 360 passes, while 0, 361 and 1.5 give 222.
    const std::vector<TCase> cases = {
        {"the designed inputs: a whole turn ends at the start",
         {"1000", "1000", "360", true},
         '.',
         {},
         {"1414.2135623731", "1000", "1000", "0", "0"}},
        {"a quarter counter-clockwise from the left of the centre",
         {"1000", "0", "90", false},
         '.',
         {},
         {"1000", "1000", "0", "1000", "-1000"}},
        {"a quarter clockwise", {"1000", "0", "90", true}, '.', {}, {"1000", "1000", "0", "1000", "1000"}},
        {"half a turn", {"0", "-500", "180", false}, '.', {}, {"500", "0", "-500", "0", "-1000"}},
        // Below one pulse on both axes the start has no octant and counts as an odd one: the end
        // comes out at (1, 0), where the start's own octant would give (0, 0).
        {"a centre below one pulse",
         {"0.6", "0.2", "360", false},
         '.',
         {},
         {"0.632455532033676", "0", "0", "1", "0"}},
        {"the user's decimal comma",
         {"1000,5", "0", "180", false},
         ',',
         {},
         {"1000,5", "1000", "0", "2001", "0"}},
        {"the centre at the start", {"0", "0", "90", false}, '.', {223}, none},
        {"the centre at the start comes before the angle's range", {"0", "0", "0", false}, '.', {223}, none},
        {"angle 0", {"1000", "0", "0", false}, '.', {222}, none},
        {"angle 361", {"1000", "0", "361", false}, '.', {222}, none},
        {"a fractional angle", {"1000", "0", "1.5", false}, '.', {222}, none},
        {"centre X no number", {"abc", "0", "0", false}, '.', {218}, none},
        {"centre Y with a comma where the point is '.'", {"1000", "1,5", "90", false}, '.', {219}, none},
        {"centre X out of range", {"8388608", "0", "90", false}, '.', {218}, none},
        // From the top of the centre a quarter to its left.
        {"centre Y at the range's end",
         {"0", "-8388608", "90", false},
         '.',
         {},
         {"8388608", "0", "-8388608", "-8388608", "-8388608"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The same separator is used for reading the inputs and for writing the results, which is
        // why the comma row expects "1000,5" back.
        const TCalcOutcome out = CalcAngleToEnd(c.In, c.Point);
        EXPECT_EQ(out.Messages, c.Messages);
        EXPECT_EQ(out.Outputs, c.Outputs);
    }
}

// The reverse calculation. An end equal to the start means a whole turn, 360 in both directions
// and never 0. For other ends the two directions add up to 360: 270 and 90, or 8 and 352.
TEST(MotionCalculatorCircle, EndPositionToAngle) {
    struct TCase {
        const char* Name;
        TEndToAngleTexts In; // centre X, centre Y, end X, end Y, clockwise
        std::vector<int> Messages;
        TOut Outputs; // radius, centre X, centre Y, angle
    };
    const TOut none(4);
    // Not the same as none: here the inputs are valid but the end cannot be reached, so the
    // outputs are overwritten with zeros and no message appears. With none there is a message and
    // the outputs stay.
    const TOut zero = {"0", "0", "0", "0"};
    // The short move can be checked by hand: from the centre (1000, 0) the end (10, -141) lies at
    // (-990, -141), and atan(141 / 990) is about 8.1 degrees, shown as 8. The end (293, -707) lies
    // at (-707, -707), which is exactly 45 degrees past the start.
    const std::vector<TCase> cases = {
        {"the end at the start, counter-clockwise",
         {"1000", "1000", "0", "0", false},
         {},
         {"1414.2135623731", "1000", "1000", "360"}},
        {"the end at the start, clockwise",
         {"1000", "1000", "0", "0", true},
         {},
         {"1414.2135623731", "1000", "1000", "360"}},
        {"from the left of the centre to its top",
         {"1000", "0", "1000", "1000", false},
         {},
         {"1000", "1000", "0", "270"}},
        {"the same clockwise", {"1000", "0", "1000", "1000", true}, {}, {"1000", "1000", "0", "90"}},
        // Both in octant 4, the end ahead: the angle between them only.
        {"a short move", {"1000", "0", "10", "-141", false}, {}, {"1000", "1000", "0", "8"}},
        {"a short move clockwise goes the long way",
         {"1000", "0", "10", "-141", true},
         {},
         {"1000", "1000", "0", "352"}},
        // Octant 4 to octant 5 counter-clockwise: the rest of octant 4 plus the covered part.
        {"the next octant", {"1000", "0", "293", "-707", false}, {}, {"1000", "1000", "0", "45"}},
        {"the designed inputs put the end on the centre", {"1000", "1000", "1000", "1000", true}, {}, zero},
        {"an end farther from the centre than the start", {"1000", "0", "3000", "2000", false}, {}, zero},
        {"the centre at the start", {"0", "0", "10", "10", false}, {223}, none},
        {"an end out of range comes before the centre at the start",
         {"0", "0", "8388608", "10", false},
         {220},
         none},
        {"a fractional end", {"1000", "0", "1.5", "0", false}, {220}, none},
        {"end Y no number", {"1000", "0", "0", "y", false}, {221}, none},
        {"centre Y no number", {"1000", "y", "0", "0", false}, {219}, none},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TCalcOutcome out = CalcEndToAngle(c.In);
        EXPECT_EQ(out.Messages, c.Messages);
        EXPECT_EQ(out.Outputs, c.Outputs);
    }
}

// Only one message comes out of this section: every text is read first, then the ranges are
// checked in field order, and the first failure ends the calculation.
TEST(MotionCalculatorDecel, TheTabsChecksAndOutputs) {
    struct TCase {
        const char* Name;
        // Rows that list only the nine texts leave the two flags at their defaults; those rows
        // fail before a result exists.
        TDecelPointTexts In; // M, A, D, S, V, centre X, Y, end X, Y, clockwise, fixed line speed
        std::vector<int> Messages;
        // The changed speed is "" when the drive speed is not altered. Message 224 is the
        // exception among the failures: it still writes outputs, "" and "0", where the others
        // leave both boxes alone.
        TOut Outputs; // changed drive speed, deceleration point
    };
    const TOut none(2);
    // In the first row the arc is a half circle of radius 1000, four octants of about 707.1 pulses
    // each, which agrees with the total of 2828. Multiplier 501 and speeds 0 and 8001 lie just
    // outside their ranges; speed 8000 still passes.
    const std::vector<TCase> cases = {
        {"equal speeds: the total pulses, no changed speed",
         {"1", "1", "1", "100", "100", "1000", "0", "2000", "0", false, false},
         {},
         {"", "2828"}},
        {"too short for the drive speed: the changed speed in multiplier units",
         {"10", "1", "1", "10", "800", "-1000", "0", "-10", "300", false, false},
         {},
         {"44", "227"}},
        {"drive speed 8000 with multiplier 10",
         {"10", "8000", "8000", "1", "8000", "-1000000", "0", "-10000", "100000", false, false},
         {},
         {"", "99681"}},
        {"a centre at the start shows 224 and the all-zero result",
         {"1", "1", "1", "1", "100", "0", "0", "100", "100", false, false},
         {224},
         {"", "0"}},
        {"multiplier 501", {"501", "1", "1", "1", "1", "0", "0", "0", "0"}, {213}, none},
        {"deceleration no number", {"1", "1", "x", "1", "1", "0", "0", "0", "0"}, {215}, none},
        {"start speed 0", {"1", "1", "1", "0", "1", "0", "0", "0", "0"}, {216}, none},
        {"drive speed 8001", {"1", "1", "1", "1", "8001", "0", "0", "0", "0"}, {217}, none},
        {"a fractional centre", {"1", "1", "1", "1", "1", "0.5", "0", "0", "0"}, {218}, none},
        {"end Y out of range", {"1", "1", "1", "1", "1", "0", "0", "0", "-8388609"}, {221}, none},
        {"reading goes before the ranges", {"0", "1", "1", "1", "1", "0", "0", "e", "0"}, {220}, none},
        {"the first range in order", {"1", "0", "1", "1", "1", "9000000", "0", "0", "0"}, {214}, none},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TCalcOutcome out = CalcDecelPoint(c.In);
        EXPECT_EQ(out.Messages, c.Messages);
        EXPECT_EQ(out.Outputs, c.Outputs);
    }
}

// Opens the calculator the way a user does, through the Program window, for each test. The window
// tests then work on the designed inputs and on the edits made earlier in the same test, so the
// order of their steps matters.
class MotionCalculatorWindow : public testing::Test {
protected:
    void SetUp() override {
        // The texts are filled before the window receives the pointer to them.
        MotionTexts(texts);
        program = std::make_unique<TfrmProgram>();
        program->setLocals(&texts, "DejaVu Sans");
        program->resize(900, 600);
        program->QWidget::show();
        // The drive classes hide the button; the window's own road is what is checked here.
        program->btnCalculator->setEnabled(true);
        program->btnCalculator->click();
        calc = program->Calculator();
        // A fatal failure in SetUp keeps the test body from running, so the tests can use calc
        // without checking it.
        ASSERT_TRUE(calc);
    }
    // The messages of the boxes the next action shows, each closed once read.
    void AnswerMessages() {
        // Has to be armed before the click that raises a box, because a modal box holds that click
        // until it is closed. The handler arms itself again, so a click that shows two boxes in a
        // row gets both answered, and messages keeps their order.
        WhenModalNamed("frmMsg", [this](QWidget* box) {
            messages.push_back(static_cast<TfrmMsg*>(box)->lbMsg->text().toStdString());
            box->close();
            AnswerMessages();
        });
    }
    std::string Text(int n) const { return texts[n]; }
    void Shot(int tab, const char* name) {
        calc->PageControl->setCurrentIndex(tab);
        // QPixmap::save does not create directories, so the target is made first.
        QDir().mkpath(QV_SCREENSHOT_DIR);
        EXPECT_TRUE(calc->grab().save(QString(QV_SCREENSHOT_DIR "/") + name));
    }

    // Declared first, so the application exists before any widget member is made; texts stands
    // before program and therefore outlives the window that points to it.
    QApplication* app = TestApp();
    TTList<std::string> texts;
    std::unique_ptr<TfrmProgram> program;
    // Borrowed from program, not owned by the fixture.
    TfrmCalculator* calc = nullptr;
    std::vector<std::string> messages;
};

TEST_F(MotionCalculatorWindow, TheCalculatorButtonOpensOneModelessWindow) {
    EXPECT_TRUE(calc->isVisible());
    EXPECT_TRUE(calc->isWindow());
    EXPECT_FALSE(calc->isModal());
    EXPECT_EQ(calc->windowTitle(), "Motion Calculator") << "a title that says what the window is";
    EXPECT_EQ(calc->size(), QSize(634, 448));
    EXPECT_EQ(calc->PageControl->count(), 3);
    EXPECT_EQ(calc->cbxDirectionIn->currentText(), "CW(FID)");
    EXPECT_EQ(calc->cbxFLS->currentText(), "Enable");
    EXPECT_EQ(calc->font().family(), "DejaVu Sans");
    // Hiding and clicking again must give the same pointer, so the contents the user typed stay
    // with the one window.
    calc->hide();
    program->btnCalculator->click();
    EXPECT_EQ(program->Calculator(), calc) << "one window, shown again";
    EXPECT_TRUE(calc->isVisible());
    // Guards the message checks: if the text were empty, comparing a box with Text(224) would
    // prove little.
    EXPECT_FALSE(Text(224).empty());
}

TEST_F(MotionCalculatorWindow, EachTabCalculatesClearsAndShowsItsMessages) {
    // Output PPS: the designed inputs, then a multiplier of 0 keeps the outputs and shows 213 twice.
    calc->btnOutPPSCal->click();
    EXPECT_EQ(calc->ebxPPS->text(), "100");
    EXPECT_EQ(calc->ebxTime->text(), "0");
    // The failed calculation comes right after a good one, so that "100" still in the box shows
    // the old output was kept and not calculated anew.
    calc->ebxSpeedMultiplierPPS->setText("0");
    AnswerMessages();
    calc->btnOutPPSCal->click();
    EXPECT_EQ(messages, (std::vector<std::string>{Text(213), Text(213)}));
    EXPECT_EQ(calc->ebxPPS->text(), "100");
    calc->ebxSpeedMultiplierPPS->setText("10");
    // With multiplier 10 this makes the rate 8000, values that differ from the designed ones for
    // the picture.
    calc->ebxDrSpeedPPS->setText("800");
    calc->btnOutPPSCal->click();
    Shot(0, "motion_calculator_pps.png");
    calc->btnOutPPSClear->click();
    EXPECT_EQ(calc->ebxPPS->text(), "");
    EXPECT_EQ(calc->ebxTime->text(), "");

    // Circle Interpolation with its designed inputs: end 0, 0, and the end on the centre gives zeros.
    messages.clear();
    // Both halves of the tab run on their designed inputs. The second has its end on the centre,
    // so its zeros arrive without a message box; no answer is armed here.
    calc->btnAngleToEndPCal->click();
    calc->btnEndPToAngleCal->click();
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(calc->ebxRadiusOut->text(), "1414.2135623731");
    EXPECT_EQ(calc->ebxEndXOut->text(), "0");
    EXPECT_EQ(calc->ebxEndYOut->text(), "0");
    EXPECT_EQ(calc->ebxAngleOut2->text(), "0");
    EXPECT_EQ(calc->ebxRadiusOut2->text(), "0");
    // End (0, 0) is the start itself, so the angle turns from 0 to a whole turn of 360.
    calc->ebxEndXIn->setText("0");
    calc->ebxEndYIn->setText("0");
    calc->btnEndPToAngleCal->click();
    EXPECT_EQ(calc->ebxAngleOut2->text(), "360");
    EXPECT_EQ(calc->ebxCenterXOut2->text(), "1000");
    Shot(1, "motion_calculator_circle.png");
    calc->btnAngleToEndPClear->click();
    calc->btnEndPToAngleClear->click();
    for (QLineEdit* e :
         {calc->ebxRadiusOut, calc->ebxCenterXOut, calc->ebxCenterYOut, calc->ebxEndXOut, calc->ebxEndYOut,
          calc->ebxRadiusOut2, calc->ebxCenterXOut2, calc->ebxCenterYOut2, calc->ebxAngleOut2})
        EXPECT_EQ(e->text(), "") << e->objectName().toStdString();
    // Centre and start now coincide. The outputs were cleared just above, so an empty end X shows
    // that the refused calculation wrote nothing.
    calc->ebxCoorXIn->setText("0");
    calc->ebxCoorYIn->setText("0");
    AnswerMessages();
    calc->btnAngleToEndPCal->click();
    EXPECT_EQ(messages, (std::vector<std::string>{Text(223)}));
    EXPECT_EQ(calc->ebxEndXOut->text(), "");

    // Manual Deceleration Point: a move too short for its drive speed, then a centre at the start.
    messages.clear();
    // The same numbers as the "too short for the drive speed" row of the table, so the changed
    // speed is again 44. The table has fixed line speed off and expects 227; the window has it
    // enabled, which moves the deceleration point to 234.
    calc->ebxCenterX->setText("-1000");
    calc->ebxCenterY->setText("0");
    calc->ebxEndX->setText("-10");
    calc->ebxEndY->setText("300");
    calc->ebxSpeedMultiplier->setText("10");
    calc->ebxAccelRate->setText("1");
    calc->ebxDecelRate->setText("1");
    calc->ebxStartSpeed->setText("10");
    calc->ebxDriveSpeed->setText("800");
    calc->cbxDirection->setCurrentIndex(0);
    calc->btnMDPCal->click();
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(calc->ebxChangedSpeed->text(), "44");
    EXPECT_EQ(calc->ebxMDP->text(), "234") << "fixed line speed is enabled by design";
    Shot(2, "motion_calculator_decel.png");
    // Centre Y is still "0" from the step before, so clearing X alone puts the centre on the start
    // and brings up 224.
    calc->ebxCenterX->setText("0");
    calc->ebxEndX->setText("100");
    calc->ebxEndY->setText("100");
    calc->ebxStartSpeed->setText("1");
    calc->ebxDriveSpeed->setText("100");
    AnswerMessages();
    calc->btnMDPCal->click();
    EXPECT_EQ(messages, (std::vector<std::string>{Text(224)}));
    // The box held "44", so an empty text here shows that this failure overwrites the outputs
    // instead of keeping them.
    EXPECT_EQ(calc->ebxChangedSpeed->text(), "");
    EXPECT_EQ(calc->ebxMDP->text(), "0");
    calc->btnMDPClear->click();
    EXPECT_EQ(calc->ebxMDP->text(), "");
}

} // namespace
