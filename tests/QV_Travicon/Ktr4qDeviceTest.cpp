// The four-axis card controller on the whole road: the software card model, the card plug-in
// sampling into data maps, the motion manager's polling worker, the device and the control, I/O
// status and I/O control windows. Commands are checked as the records the plug-in receives and as
// the motion of the model's axes; screenshots of the three windows.
#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QToolButton>
#include <QStandardItemModel>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <limits>

#include "../datamap/DataMapPeers.h"
#include "ClsIOStatusTree.h"
#include "ClsMDeviceKTR_7R.h"
#include "ClsMotionTree.h"
#include "ClsPropValue.h"
#include "ClsSpinEdit.h"
#include "FormIOControl.h"
#include "FormIOStatus.h"
#include "FormProgram.h"
#include "ClsProgramTree.h"
#include "Ktr4qRoad.h"
#include "MainHost.h"

namespace {

// Puts the card's device class to work through a fixture that holds a whole TKtr4qRoad: model,
// plug-in, manager, device and control window. A test ticks axes, acts through a button or a
// device method, and then looks at the captured records or waits with road.Until for the model's
// axes, the samples and the labels to agree. Axis a has the bit 1 << a here, its page items lie 18
// * a further on, and its logical position is sampled as item 167 + a. Records are captured only
// after RecordCommands, and waits stand wherever a later step depends on a finished move or a
// fresh sample.
enum : int { X = 1, Y = 2, Z = 4, U = 8 };

// GoogleTest builds a new fixture for each test, so edits, ticks and positions do not carry over
// from one test to the next.
class Ktr4qDeviceTest : public ::testing::Test {
protected:
    // The road is built as a member, before SetUp runs, so its success can only be asked for here.
    // A fatal failure in SetUp makes GoogleTest skip the test body.
    void SetUp() override { ASSERT_TRUE(road.Ready) << road.Host.Model.Error(); }

    // The axis's page row (row + 18 * axis).
    TPropValue* Item(int row, int axis) { return road.Item(row + 18 * axis); }
    // Item 4 is the S-curve choice of axis 0; for Z (axis 2) it is 4 + 36 = 40. The assertion
    // leaves only this helper, so a test goes on after a failed pick.
    void SCurve(int axis, bool on) { ASSERT_EQ(road.Host.Pick(4 + 18 * axis, on ? 1 : 0), crSuccess); }
    // Every axis at a drive speed the moves finish in under a few model seconds.
    void FastAxes() {
        // Drive speed is item 10 of an axis's page, so this edits items 10, 28, 46 and 64.
        for (int a = 0; a < 4; ++a)
            road.Host.Edit(10 + 18 * a, "8000");
    }
    // Moves the ticked axes to target through the form and waits for the model and the samples.
    void MoveTo(int mask, int32_t target) {
        // mask is made of the axis bits, target is absolute: index 1 of the mode box means an
        // absolute move, index 0 a relative one.
        road.Tick(mask);
        road.Form.cbbPosMode->setCurrentIndex(1);
        road.Form.edtPos->setText(QString::number(target));
        road.Form.btnPosRun->click();
        // The model reaching the target is not enough. The axis must also have stopped, and the
        // sample must show the target, because a relative move takes its start from the sample.
        ASSERT_TRUE(road.Until([&] {
            for (int a = 0; a < 4; ++a)
                if ((mask & (1 << a)) && (road.Axis(a).logical != target || road.Axis(a).driving ||
                                          !road.SampledAs(167 + a, target)))
                    return false;
            return true;
        }));
    }
    // Writes the model's access log saw with the command register's decelerating stop (0x26).
    bool LogHasStop() {
        for (uint32_t i = 0; i < road.Host.Model.logCount(); ++i) {
            KTR4QMODEL_ACCESS e{};
            road.Host.Model.logEntry(i, &e);
            // Only the low byte is compared, so a stop is found whatever the upper bits of the
            // written value hold.
            if (e.kind == KTR4QMODEL_LOG_WRITE && (e.value & 0xFF) == 0x26)
                return true;
        }
        return false;
    }

    TKtr4qRoad road;
};

// ---- records

TEST_F(Ktr4qDeviceTest, CommandsSendTheirRecordsAndTheCardCarriesThemOut) {
    // Mask is the whole selection and Index the axis the record is for, so a drive of X and Z
    // gives two records with mask 1 + 4 = 5 and the indexes 0 and 2.
    struct TExpect {
        int Code, Mask, Index;
    };
    struct TCase {
        const char* Name;
        int Ticked;
        // A pointer to a member of the base class lets one table hold commands that share a
        // signature without arguments.
        void (TMotionBase::*Slot)();
        std::vector<TExpect> Records;
    };
    // The drive cases rest on this: X goes out with code 14 or 15, the axes without S-curve with
    // code 1 or 2.
    SCurve(0, true); // X only
    const std::vector<TCase> cases = {
        {"RunCW X and Z, S-curve on X", X | Z, &TMotionBase::RunCW, {{14, 5, 0}, {1, 5, 2}}},
        {"StopSlow X and Z", X | Z, &TMotionBase::StopSlow, {{3, 5, 0}}},
        {"RunCW nothing ticked", 0, &TMotionBase::RunCW, {}},
        {"StartHomeMode nothing ticked", 0, &TMotionBase::StartHomeMode, {}},
        {"SetEmgStop nothing ticked", 0, &TMotionBase::SetEmgStop, {{7, 0, 0}}},
        {"StopSlow nothing ticked", 0, &TMotionBase::StopSlow, {{3, 0, 0}}},
        {"RunCCW all four, S-curve on X",
         15,
         &TMotionBase::RunCCW,
         {{15, 15, 0}, {2, 15, 1}, {2, 15, 2}, {2, 15, 3}}},
        {"SetEmgStop all four", 15, &TMotionBase::SetEmgStop, {{7, 15, 0}}},
        {"Reset all four", 15, &TMotionBase::Reset, {{6, 15, 0}}},
        {"LPosClear Y", Y, &TMotionBase::LPosClear, {{4, 2, 0}}},
        {"RPosClear Y and U", Y | U, &TMotionBase::RPosClear, {{5, 10, 0}}},
        {"StartHomeMode Y alone sets its index", Y, &TMotionBase::StartHomeMode, {{10, 2, 1}}},
        {"StartProgMode", 15, &TMotionBase::StartProgMode, {}},
        {"PauseProg", 15, &TMotionBase::PauseProg, {}},
        {"StopProg", 15, &TMotionBase::StopProg, {}},
        {"StartIdxMode", 15, &TMotionBase::StartIdxMode, {}},
        {"StopImmediate", 15, &TMotionBase::StopImmediate, {}},
        {"ThirdModeMovePlus", 15, &TMotionBase::ThirdModeMovePlus, {}},
        {"AlarmReset", 15, &TMotionBase::AlarmReset, {}},
        {"ServoOn", 15, &TMotionBase::ServoOn, {}},
    };
    // Recording does not hold the commands back: the axes still start to drive below, and each
    // record's answer is kept with it.
    road.RecordCommands();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Needed for each case, because the emergency stop that ends a drive case is itself
        // recorded with code 7.
        road.Recorder.Sent.clear();
        road.Tick(c.Ticked);
        ASSERT_EQ(road.Device->GetSelectedAxes(), c.Ticked);
        (road.Device->*c.Slot)();
        // A fatal check, since the loop below uses one index for both vectors and would run past
        // the end of the shorter one.
        ASSERT_EQ(road.Recorder.Sent.size(), c.Records.size());
        for (size_t i = 0; i < c.Records.size(); ++i) {
            const TSentRecord& r = road.Recorder.Sent[i];
            EXPECT_EQ(r.Code, c.Records[i].Code) << i;
            EXPECT_EQ(r.Mask, c.Records[i].Mask) << i;
            EXPECT_EQ(r.Index, c.Records[i].Index) << i;
            // The plug-in refuses a record that names no axis, except the emergency stop.
            EXPECT_EQ(r.Answer, r.Mask != 0 || r.Code == 7) << "record " << i;
            EXPECT_EQ(road.Recorder.Lengths[i], int(sizeof(TControlCmd)));
        }
        // Let a drive begin, then bring every axis to a stand for the next case.
        if (c.Slot == &TMotionBase::RunCW || c.Slot == &TMotionBase::RunCCW) {
            for (int a = 0; a < 4; ++a) {
                if (c.Ticked & (1 << a)) {
                    EXPECT_TRUE(road.Axis(a).driving) << "axis " << a;
                }
            }
            // The axes of the case are still ticked, so this stops just what was started. Waiting
            // for a stand keeps one case's motion out of the next.
            road.Device->SetEmgStop();
            ASSERT_TRUE(road.Until([&] { return road.Standing(); }));
        }
    }
    road.Recorder.Sent.clear();
    // Kept out of the table because it takes arguments. Neither this nor the next call has a
    // record to send on the card.
    road.Device->WriteSpeedParameters(1, 2, 3, 4);
    road.Device->ThirdModeMoveMinus();
    EXPECT_TRUE(road.Recorder.Sent.empty());

    // The S-curve axis carries its rates of change, the plain one only its speeds, each at its entry.
    road.Tick(X | Z);
    // Drops the emergency stops and starts a fresh pair: X is still on S-curve and comes first, Z
    // follows as the plain axis.
    road.Recorder.Sent.clear();
    road.Device->RunCW();
    ASSERT_EQ(road.Recorder.Sent.size(), 2u);
    const TSentRecord& x = road.Recorder.Sent[0];
    // The items are texts that may carry a unit, so the expected numbers are read with the
    // device's own ItemNumber. Arrays in the record are indexed by axis.
    EXPECT_EQ(x.Drive[0], TVX_DeviceKTR_4Q::ItemNumber(Item(10, 0)->Value));
    EXPECT_EQ(x.AcAc[0], TVX_DeviceKTR_4Q::ItemNumber(Item(5, 0)->Value));
    EXPECT_EQ(x.DcAc[0], TVX_DeviceKTR_4Q::ItemNumber(Item(6, 0)->Value));
    const TSentRecord& z = road.Recorder.Sent[1];
    // Z is axis 2: its start speed is item 9 + 36 = 45 and its acceleration item 7 + 36 = 43, both
    // at entry 2 of the record.
    EXPECT_EQ(z.Start[2], TVX_DeviceKTR_4Q::ItemNumber(Item(9, 2)->Value));
    EXPECT_EQ(z.Acc[2], TVX_DeviceKTR_4Q::ItemNumber(Item(7, 2)->Value));
    EXPECT_EQ(z.AcAc[2], 0) << "no rates of change without S-curve";
    EXPECT_EQ(z.Drive[0], x.Drive[0]) << "the earlier axis's entries stay in the record";
    road.Device->SetEmgStop();
}

TEST(Ktr4qDeviceItemNumber, ReadsTheLeadingDecimalNumberOfAnItemText) {
    // Leading blanks and one sign are accepted and reading stops at the first other character. No
    // digits give 0, and so does a number beyond 32 bits, which is not clamped. The lowest value
    // is written as a difference because 2147483648 does not fit an int literal.
    const std::pair<const char*, int32_t> cases[] = {
        {"2000 PPS", 2000}, {" -5", -5},
        {"+7", 7},          {"12abc", 12},
        {"abc", 0},         {"", 0},
        {"-", 0},           {"2147483647", 2147483647},
        {"2147483648", 0},  {"-2147483648", -2147483647 - 1},
    };
    for (const auto& [text, number] : cases)
        EXPECT_EQ(TVX_DeviceKTR_4Q::ItemNumber(text), number) << text;
}

// ---- moves

TEST_F(Ktr4qDeviceTest, RelativeMovesGoFromTheSampledLogicalPosition) {
    // X and Z are first brought to different positions, so a target worked out from the wrong axis
    // would show: 1200 + 500 = 1700 for Z, 300 - 500 = -200 for X.
    FastAxes();
    MoveTo(Z, 1200);
    MoveTo(X, 300);
    // Switched on after the two preparing moves, so that their records do not enter the counts
    // below.
    road.RecordCommands();
    road.Form.cbbPosMode->setCurrentIndex(0); // relative
    road.Form.edtPos->setText("500");
    road.Tick(Z);
    road.Form.btnPosRun->click();
    ASSERT_EQ(road.Recorder.Sent.size(), 1u);
    EXPECT_EQ(road.Recorder.Sent[0].Code, 8);
    EXPECT_EQ(road.Recorder.Sent[0].Position[2], 1700);
    road.Tick(X);
    // Pressed while Z may still be on its way: the two axes are commanded one after the other and
    // waited for together.
    road.Form.btnPosMinusRun->click();
    ASSERT_EQ(road.Recorder.Sent.size(), 2u);
    EXPECT_EQ(road.Recorder.Sent[1].Code, 8);
    EXPECT_EQ(road.Recorder.Sent[1].Position[0], -200);
    ASSERT_TRUE(road.Until([&] { return road.Standing() && road.Axis(2).logical == 1700; }));
    EXPECT_EQ(road.Axis(0).logical, -200);
    // The next relative move adds 500 to the sample, not to the model's position. Without this
    // wait an older sample could give a target short of 2200.
    ASSERT_TRUE(road.Until([&] { return road.SampledAs(169, 1700); }));
    // With S-curve the same move goes out as code 12.
    SCurve(2, true);
    road.Tick(Z);
    road.Form.btnPosRun->click();
    ASSERT_EQ(road.Recorder.Sent.size(), 3u);
    EXPECT_EQ(road.Recorder.Sent[2].Code, 12);
    EXPECT_EQ(road.Recorder.Sent[2].Position[2], 2200) << "from the newest sample, 1700";
    ASSERT_TRUE(road.Until([&] { return road.Standing() && road.Axis(2).logical == 2200; }));
}

// A refused input must send no record for either ticked axis, and the operator must be told why;
// the second half checks the inputs that are accepted.
TEST_F(Ktr4qDeviceTest, APositionTextThatIsNoIntegerOrATargetBeyond32BitsMovesNothing) {
    FastAxes();
    MoveTo(X, 300);
    road.RecordCommands();
    road.Tick(X | Y);
    // Mode 1 is absolute, 0 relative. The minus button refuses a text that already has a sign, so
    // "-200" fails with it although it is a plain integer.
    const struct {
        int Mode;
        bool Minus;
        const char* Text;
    } cases[] = {
        {1, false, ""},    {1, false, "12.5"}, {1, true, "-200"},
        {0, false, "abc"}, {0, true, "--1"},   {1, false, "99999999999"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Text) + (c.Minus ? " minus" : "") + " mode " + std::to_string(c.Mode));
        road.Form.cbbPosMode->setCurrentIndex(c.Mode);
        road.Form.edtPos->setText(c.Text);
        // The answer has to be arranged before the click that brings up the message; the message's
        // text can be read from said afterwards.
        const std::shared_ptr<std::string> said = AnswerNextChoice(1);
        (c.Minus ? road.Form.btnPosMinusRun : road.Form.btnPosRun)->click();
        EXPECT_TRUE(road.Recorder.Sent.empty());
        EXPECT_NE(said->find("not a valid integer"), std::string::npos) << *said;
    }
    // X stands at 300: a distance that takes it past the 32-bit range is refused, Y's too.
    const std::shared_ptr<std::string> said = AnswerNextChoice(1);
    // X would go to 300 + 2147483647, past the range, while Y at 0 would just fit. That nothing is
    // sent shows that one bad target holds back the whole move, not only its own axis.
    road.Device->RPosMove(std::numeric_limits<int32_t>::max());
    EXPECT_TRUE(road.Recorder.Sent.empty());
    EXPECT_NE(said->find("outside the 32-bit"), std::string::npos) << *said;
    EXPECT_EQ(road.Axis(0).logical, 300);
    EXPECT_FALSE(road.Axis(0).driving);
    // The minus button negates a plain number.
    road.Form.cbbPosMode->setCurrentIndex(1);
    // The leading blank is on purpose: it is accepted, and the minus button turns 40 into -40.
    road.Form.edtPos->setText(" 40");
    road.Form.btnPosMinusRun->click();
    // One record per ticked axis, X before Y, both with the absolute code 9; each has its target
    // at its own axis's entry.
    ASSERT_EQ(road.Recorder.Sent.size(), 2u);
    EXPECT_EQ(road.Recorder.Sent[0].Position[0], -40);
    EXPECT_EQ(road.Recorder.Sent[1].Position[1], -40);
    EXPECT_EQ(road.Recorder.Sent[1].Code, 9);
    // The card's positions go below 0: a typed negative target stays as typed, down to the range.
    road.Form.SetControlsEnabled(true);
    road.Form.edtPos->clear();
    // Sent as key presses, so the edit's own handling of typed characters takes part and has to
    // let the minus sign through.
    QTest::keyClicks(road.Form.edtPos, "-75");
    EXPECT_EQ(road.Form.edtPos->text(), "-75");
    road.Form.btnPosRun->click();
    ASSERT_EQ(road.Recorder.Sent.size(), 4u);
    EXPECT_EQ(road.Recorder.Sent[2].Position[0], -75);
    road.Form.edtPos->clear();
    // One digit string further out than the edit's lower limit of -268435455; the text ends at the
    // limit instead of being refused.
    QTest::keyClicks(road.Form.edtPos, "-300000000");
    EXPECT_EQ(road.Form.edtPos->text(), "-268435455");
    road.Device->SetEmgStop();
}

// The device's end takes its parameter reports back from the card: the card's edits report to the
// closure without a node again, and nothing reaches the device that went.
TEST_F(Ktr4qDeviceTest, ARemovedDeviceTakesItsReportsBackFromTheCard) {
    // The card's page is shown before the edits, here and again after the device is gone, so the
    // same edit is made under the same conditions both times.
    road.Host.Show(road.Node);
    road.Host.ParamChanges.clear();
    // Item 10 is X's drive speed. While the device lives it takes the report itself, and the
    // host's list stays empty.
    ASSERT_EQ(road.Host.Edit(10, "7000"), crSuccess);
    EXPECT_EQ(road.Form.edtMaxSpeed->text(), "7000") << "the device heard the report";
    EXPECT_TRUE(road.Host.ParamChanges.empty());
    // The window is taken off the device first, since it would otherwise keep pointing at a device
    // the manager has removed. The road's own pointer is cleared for the same reason.
    road.Form.setMotionBase(nullptr);
    road.Manager.RemoveDevice(road.Device);
    road.Device = nullptr;
    road.Host.Show(road.Node);
    ASSERT_EQ(road.Host.Edit(10, "6000"), crSuccess);
    // Exactly one entry is expected: the report comes back to the host once, not doubled and not
    // lost.
    EXPECT_EQ(road.Host.ParamChanges, (std::vector<std::pair<int, int>>{{10, 2}}));
}

TEST_F(Ktr4qDeviceTest, WithoutACommandClosureNothingIsSent) {
    // An empty closure stands for a card that gave none. The calls below must return without
    // invoking it, as calling an empty function object would throw or crash.
    road.Device->m_WriteFunc = {};
    // Cleared before logging starts, so a stop found later can only come from the calls in
    // between.
    road.Host.Model.logClear();
    road.Host.Model.logEnable(1);
    road.Tick(X | Y);
    road.Device->RunCW();
    road.Device->StopSlow();
    road.Device->SetEmgStop();
    road.Device->StartHomeMode();
    road.Device->APosMove(100);
    EXPECT_FALSE(LogHasStop());
    EXPECT_FALSE(road.Axis(0).driving);
    road.Host.Model.logEnable(0);
    // The plug-in gives none for a node it does not know.
    road.Link.Node = &road;
    road.Device->BindWriteCallback();
    EXPECT_FALSE(road.Device->m_WriteFunc);
    road.Link.Node = road.Node;
}

// ---- motion

TEST_F(Ktr4qDeviceTest, AHeldJogButtonDrivesYUntilItIsReleased) {
    // Only Y is ticked, so X doubles as the control: it must stay at rest while Y drives.
    road.Tick(Y);
    QTest::mousePress(road.Form.btnJogCW, Qt::LeftButton);
    ASSERT_TRUE(road.Until([&] { return road.Axis(1).driving && road.Axis(1).logical > 0; }));
    EXPECT_FALSE(road.Axis(0).driving);
    // The status text is 145 plus the bits of the driving axes: Y alone gives 145 + 2 = 147. Text
    // 126 is shown when none drives.
    ASSERT_TRUE(road.Until([&] { return road.Form.lbRunStatus->text().toStdString() == road.Text(147); }))
        << road.Form.lbRunStatus->text().toStdString() << " " << road.Form.lbLogicSpd->text().toStdString()
        << " " << road.Updates;
    // The log is emptied right before the release, so a stop found in it belongs to the release
    // and not to something earlier.
    road.Host.Model.logClear();
    road.Host.Model.logEnable(1);
    QTest::mouseRelease(road.Form.btnJogCW, Qt::LeftButton);
    // Checked without waiting: the command must have been written by the time the release event
    // returns, not on a later poll.
    EXPECT_TRUE(LogHasStop()) << "the release sent the decelerating stop at once";
    ASSERT_TRUE(road.Until([&] { return !road.Axis(1).driving; }));
    road.Host.Model.logEnable(0);
    ASSERT_TRUE(road.Until([&] { return road.Form.lbRunStatus->text().toStdString() == road.Text(126); }));
    // Read only after the axis stands, because a decelerating stop lets it run on beyond the
    // release. Y's position then has to arrive first in the sample and then in lbLogicSpd, the
    // label that holds Y for this card.
    const int32_t stopped = road.Axis(1).logical;
    ASSERT_TRUE(road.Until([&] { return road.SampledAs(168, stopped); }));
    ASSERT_TRUE(road.Until([&] { return road.Form.lbLogicSpd->text() == QString::number(stopped); }));
}

TEST_F(Ktr4qDeviceTest, AnAbsoluteMoveOfXAndUEndsOnTheTargetAndHomeSearchReturnsThem) {
    // A quarter of the 8000 that FastAxes sets, which leaves time for samples taken in the middle
    // of the move.
    for (int a : {0, 3})
        road.Host.Edit(10 + 18 * a, "2000");
    road.Tick(X | U);
    road.Form.cbbPosMode->setCurrentIndex(1);
    road.Form.edtPos->setText("20000");
    road.Form.btnPosRun->click();
    // These conditions must hold in one and the same poll. lbLogicPos shows X and lbRealSpd U, the
    // status text is 145 + 1 + 8 = 154, and lbRotSpd lists one speed per ticked axis. The size is
    // tested before the two entries are read.
    ASSERT_TRUE(road.Until([&] {
        const QStringList speeds = road.Form.lbRotSpd->text().split(", ");
        return road.Form.lbLogicPos->text().toInt() > 5000 && road.Form.lbRealSpd->text().toInt() > 5000 &&
               road.Form.lbRunStatus->text().toStdString() == road.Text(145 + (X | U)) &&
               speeds.size() == 2 && speeds[0].toDouble() > 0 && speeds[1].toDouble() > 0;
    })) << road.Form.lbLogicPos->text().toStdString()
        << " " << road.Form.lbRotSpd->text().toStdString() << " "
        << road.Form.lbRunStatus->text().toStdString();
    // Has to stay between the two waits, while both axes are still moving, or the picture would
    // show a finished move.
    SaveMainShot(road.Form, "4q_control_move.png");
    ASSERT_TRUE(road.Until([&] {
        return road.Standing() && road.Form.lbLogicPos->text() == "20000" &&
               road.Form.lbRealSpd->text() == "20000";
    }));
    EXPECT_EQ(road.Axis(0).logical, 20000);
    EXPECT_EQ(road.Axis(3).logical, 20000);
    EXPECT_EQ(road.Axis(1).logical, 0);
    EXPECT_EQ(road.Form.lbLogicSpd->text(), "0") << "Y";
    ASSERT_TRUE(road.Until([&] { return road.Form.lbRunStatus->text().toStdString() == road.Text(126); }));

    road.Form.btnHomeGo->click();
    // The home search is judged twice, by the model's positions and by the labels, because the
    // labels lag behind until the next samples arrive.
    ASSERT_TRUE(road.Until([&] {
        return road.Standing() && road.Axis(0).logical == 0 && road.Axis(3).logical == 0 &&
               road.Form.lbLogicPos->text() == "0" && road.Form.lbRealSpd->text() == "0";
    }));

    // X and Y driving: language text 148.
    road.Tick(X | Y);
    road.Form.btnContCW->click();
    ASSERT_TRUE(road.Until([&] { return road.Form.lbRunStatus->text().toStdString() == road.Text(148); }));
    road.Form.btnContStop->click();
    ASSERT_TRUE(road.Until([&] { return road.Standing(); }));
}

// ---- speeds

TEST_F(Ktr4qDeviceTest, TheSpeedEditsWriteTheAxesItemsAndTheNextJogUsesThem) {
    road.Tick(X);
    // Setting the text alone writes nothing; the Return key makes the edit pass its value on to
    // the items of the ticked axes.
    road.Form.edtAccelTime->setText("250");
    QTest::keyClick(road.Form.edtAccelTime, Qt::Key_Return);
    EXPECT_STREQ(Item(7, 0)->Value, "250");
    // X has no S-curve, so the acceleration entered also becomes its deceleration.
    EXPECT_STREQ(Item(8, 0)->Value, "250");
    EXPECT_EQ(road.Form.edtDecelTime->text(), "250");
    // The leading zero checks that the item gets the number, 500, and not the typed text.
    road.Form.edtMaxSpeed->setText("0500");
    QTest::keyClick(road.Form.edtMaxSpeed, Qt::Key_Return);
    EXPECT_STREQ(Item(10, 0)->Value, "500");
    road.Form.btnContCW->click();
    // A copy taken directly after the click, with no wait: the speeds must have reached the card
    // together with the start of the drive.
    const KTR4QMODEL_AXIS x = road.Axis(0);
    EXPECT_TRUE(x.driving);
    EXPECT_EQ(x.acc, 250);
    EXPECT_EQ(x.dec, 250);
    EXPECT_EQ(x.driveSpeed, 500);
    road.Form.btnContStop->click();

    // Values outside 1~8000 change no item.
    for (const char* typed : {"0", "-5", "8001"}) {
        SCOPED_TRACE(typed);
        // Four edits with three texts each: 0 and 8001 lie just outside the range, -5 is a
        // negative number. Each refusal needs an answer of its own arranged before its key press.
        for (TSpinEdit* edit : {road.Form.edtStartSpeed, road.Form.edtMaxSpeed, road.Form.edtAccelTime,
                                road.Form.edtDecelTime}) {
            edit->setText(typed);
            const std::shared_ptr<std::string> said = AnswerNextChoice(1);
            QTest::keyClick(edit, Qt::Key_Return);
            EXPECT_NE(said->find("outside the range 1~8000"), std::string::npos) << *said;
        }
        EXPECT_STREQ(Item(7, 0)->Value, "250");
        EXPECT_STREQ(Item(8, 0)->Value, "250");
        EXPECT_STREQ(Item(9, 0)->Value, "1000");
        EXPECT_STREQ(Item(10, 0)->Value, "500");
    }

    // A notice of the plug-in for Y's start speed shows Y's value while only X is ticked.
    road.Form.edtStartSpeed->setText("1");
    // Item 27 is 9 + 18, the start speed of axis 1. The edit shows it although Y is not ticked.
    ASSERT_EQ(road.Host.Edit(27, "1234"), crSuccess);
    EXPECT_EQ(road.Form.edtStartSpeed->text(), "1234");

    // The selection loads the edits: one axis its items, none or several the defaults.
    road.Tick(Y);
    EXPECT_EQ(road.Form.edtStartSpeed->text(), "1234");
    road.Tick(0);
    EXPECT_EQ(road.Form.edtStartSpeed->text(), "1000");
    EXPECT_EQ(road.Form.edtMaxSpeed->text(), "1000");
    EXPECT_EQ(road.Form.edtAccelTime->text(), "100");
    EXPECT_EQ(road.Form.edtDecelTime->text(), "100");
    road.Tick(X);
    EXPECT_EQ(road.Form.edtAccelTime->text(), "250");
    EXPECT_EQ(road.Form.edtMaxSpeed->text(), "500");
    ASSERT_TRUE(road.Until([&] { return road.Standing(); }));
}

TEST_F(Ktr4qDeviceTest, TheDecelerationFollowsTheAccelerationWithoutSCurve) {
    // X stays without S-curve and Z gets it, so one entry made for both axes shows the two
    // behaviours side by side.
    SCurve(2, true);
    road.Tick(X | Z);
    road.Form.edtAccelTime->setText("250");
    QTest::keyClick(road.Form.edtAccelTime, Qt::Key_Return);
    EXPECT_STREQ(Item(7, 0)->Value, "250");
    EXPECT_STREQ(Item(8, 0)->Value, "250");
    EXPECT_STREQ(Item(7, 2)->Value, "250");
    EXPECT_STREQ(Item(8, 2)->Value, "100") << "Z runs with S-curve";
    // The opposite direction: an entered deceleration is kept only by an axis with S-curve. Z
    // takes 300, X stays at 250.
    road.Form.edtDecelTime->setText("300");
    QTest::keyClick(road.Form.edtDecelTime, Qt::Key_Return);
    EXPECT_STREQ(Item(8, 0)->Value, "250") << "X's follows the accel edit";
    EXPECT_STREQ(Item(8, 2)->Value, "300");
    // Item 25 is 7 + 18, Y's acceleration. Y has no S-curve, so the 300 typed for its deceleration
    // does not last: item and edit both end at 150.
    road.Host.Edit(25, "150");
    road.Tick(Y);
    road.Form.edtDecelTime->setText("300");
    QTest::keyClick(road.Form.edtDecelTime, Qt::Key_Return);
    EXPECT_STREQ(Item(8, 1)->Value, "150");
    EXPECT_EQ(road.Form.edtDecelTime->text(), "150");
}

// ---- status view

class Ktr4qDeviceStatus : public Ktr4qDeviceTest {
protected:
    void SetUp() override {
        Ktr4qDeviceTest::SetUp();
        form.setLocals(&road.Texts, "");
        form.setMotionBase(road.Device);
        form.activate(true);
        form.resize(1720, 760);
        form.QWidget::show();
        // One closure has to serve both windows, so it refreshes the control window too; the tests
        // here also use its buttons and labels.
        road.Manager.m_OnUpdate = [this] {
            road.Form.Update();
            form.Update();
        };
    }
    QStandardItemModel* Model() { return form.vst->Model(); }
    QModelIndex Root() { return Model()->index(0, 0); }
    // Header r of the root (0 register 0, 1-4 the axes, 5 and 6 registers 4 and 5).
    QModelIndex Header(int r) { return Model()->index(r, 0, Root()); }
    // Register header g (0 register 1, 1 register 2, 2 register 3) of axis a.
    QModelIndex AxisRegister(int a, int g) { return Model()->index(g, 0, Header(1 + a)); }
    // Column 0 is no lamp: caption n of a row sits in column n + 1. Null comes back for a place in
    // the last row that has no caption.
    const TStat* Cell(const QModelIndex& header, int row, int column) {
        return form.CellItem(Model()->index(row, column, header));
    }
    TfrmIOStatus form;
};

TEST_F(Ktr4qDeviceStatus, TheTreeHoldsTheFifteenRegisterListsInRowsOfTheColumnCount) {
    // The lists come in the order register 0, X's three, registers 4 and 5, then three each for Y,
    // Z and U. Sorted by item they join without a gap: X's start at 15, 15 + 16 = 31 and 31 + 6 =
    // 37, Y's at 37 + 8 = 45. The last list ends at 151 + 16 = 167, where the logical positions
    // begin.
    const std::array<int, 15> first = {0, 15, 31, 37, 135, 151, 45, 61, 67, 75, 91, 97, 105, 121, 127};
    EXPECT_EQ(TVX_DeviceKTR_4Q::FirstItems(), first);
    const std::array<const char*, 15> heads = {"bpsc1", "emg",   "emg", "d-end", "y-alm",
                                               "u-alm", "emg",   "emg", "d-end", "emg",
                                               "emg",   "d-end", "emg", "emg",   "d-end"};
    // Together 167 captions, one for each status bit item, so a caption added or dropped here
    // would shift the lamps against the items.
    const std::array<size_t, 15> counts = {15, 16, 6, 8, 16, 16, 16, 6, 8, 16, 6, 8, 16, 6, 8};
    for (int k = 0; k < 15; ++k) {
        EXPECT_EQ(road.Device->m_BitNames[size_t(k)].front(), heads[size_t(k)]) << k;
        EXPECT_EQ(road.Device->m_BitNames[size_t(k)].size(), counts[size_t(k)]) << k;
    }
    // The tree: root, register 0, four axes with three registers each, registers 4 and 5.
    ASSERT_EQ(Model()->rowCount(), 1);
    ASSERT_EQ(Model()->rowCount(Root()), 7);
    const char* const names[7] = {"Status Register0 ", "X Axis ",           "Y Axis ",          "Z Axis ",
                                  "U Axis ",           "Status Register4 ", "Status Register5 "};
    const int kinds[7] = {18, 14, 15, 16, 16, 22, 23};
    EXPECT_EQ(TIOStatusTree::Record(Root())->Name, "I/O List ");
    EXPECT_EQ(TIOStatusTree::Record(Root())->Group, 6);
    for (int r = 0; r < 7; ++r) {
        EXPECT_EQ(TIOStatusTree::Record(Header(r))->Name, names[r]);
        EXPECT_EQ(TIOStatusTree::Record(Header(r))->Group, kinds[r]);
        EXPECT_TRUE(form.vst->isExpanded(Header(r))) << r;
    }
    for (int a = 0; a < 4; ++a)
        for (int g = 0; g < 3; ++g) {
            const TStatusDisp* h = TIOStatusTree::Record(AxisRegister(a, g));
            EXPECT_EQ(h->Name, "Status Register" + std::to_string(g + 1) + " ");
            EXPECT_EQ(h->Group, 19 + g);
        }
    // Rows: ceil(count / columns), for 15 and for 5 columns.
    for (int columns : {15, 5}) {
        SCOPED_TRACE(columns);
        // A new column count changes the rows under the headers, so the indexes are fetched anew
        // below and none is kept from before.
        form.edtCol->setText(QString::number(columns));
        ASSERT_EQ(form.vst->PointColumns(), columns);
        const auto rows = [&](const QModelIndex& h) { return Model()->rowCount(h); };
        // Integer division rounded up: 16 captions need (16 + 14) / 15 = 2 rows at 15 columns and
        // (16 + 4) / 5 = 4 rows at 5.
        const auto ceil = [&](int n) { return (n + columns - 1) / columns; };
        EXPECT_EQ(rows(Header(0)), ceil(15));
        EXPECT_EQ(rows(Header(5)), ceil(16));
        EXPECT_EQ(rows(Header(6)), ceil(16));
        for (int a = 0; a < 4; ++a) {
            EXPECT_EQ(rows(AxisRegister(a, 0)), ceil(16));
            EXPECT_EQ(rows(AxisRegister(a, 1)), ceil(6));
            EXPECT_EQ(rows(AxisRegister(a, 2)), ceil(8));
        }
    }
    form.edtCol->setText("15");
    // The second row of register 1 holds only its last caption.
    ASSERT_NE(Cell(AxisRegister(0, 0), 1, 1), nullptr);
    // The 16th caption of a list is the first of row 1, hence column 1; the column after it is
    // empty.
    EXPECT_EQ(Cell(AxisRegister(0, 0), 1, 1)->Name, "cmp+");
    EXPECT_EQ(Cell(AxisRegister(0, 0), 1, 2), nullptr);
    EXPECT_EQ(form.CellText(Model()->index(1, 2, AxisRegister(0, 0))), "");
    EXPECT_EQ(Cell(Header(0), 0, 15)->Name, "x-drv");
}

TEST_F(Ktr4qDeviceStatus, TheLedsFollowTheCardsRegisters) {
    const QModelIndex xRegister2 = AxisRegister(0, 1);
    ASSERT_EQ(Cell(xRegister2, 0, 2)->Name, "alarm");
    ASSERT_EQ(Cell(xRegister2, 0, 4)->Name, "hlmt+");
    // Item 32 belongs to X's register 2 (31 to 36). Without a sample the lamp is dark anyway, so
    // the check below would prove nothing before this.
    ASSERT_TRUE(road.Until([&] { return road.Device->m_Values.Sampled(32, nullptr); }));
    EXPECT_FALSE(Cell(xRegister2, 0, 2)->On);
    // Y's alarm input, then its + limit, through the model's test interface: a drive of Y stops
    // on each and the card latches the error.
    const QModelIndex yRegister2 = AxisRegister(1, 1);
    road.Tick(Y);
    ASSERT_EQ(road.Host.Model.setSignal(0, 1, KTR4QMODEL_ALARM, 1), 0);
    road.Device->RunCW();
    ASSERT_TRUE(road.Until([&] { return Cell(yRegister2, 0, 2)->On; })) << road.Axis(1).rr2;
    // The alarm is taken away before the limit is raised, so the second drive can be ended only by
    // the limit. The drive is in the plus direction, the one that this limit guards.
    ASSERT_EQ(road.Host.Model.setSignal(0, 1, KTR4QMODEL_ALARM, 0), 0);
    ASSERT_EQ(road.Host.Model.setSignal(0, 1, KTR4QMODEL_LIMIT_PLUS, 1), 0);
    road.Device->RunCW();
    ASSERT_TRUE(road.Until([&] { return Cell(yRegister2, 0, 4)->On; })) << road.Axis(1).rr2;
    // Both checks guard against a mix-up of neighbours: the same lamp on another axis, and the
    // lamp next to it on the same axis.
    EXPECT_FALSE(Cell(xRegister2, 0, 2)->On) << "X stays clear";
    EXPECT_FALSE(Cell(yRegister2, 0, 3)->On) << "hlmt-";
    // X's drive bit lights while X drives.
    road.Tick(X);
    road.Device->RunCW();
    ASSERT_TRUE(road.Until([&] { return Cell(Header(0), 0, 15)->On; }));
    EXPECT_FALSE(Cell(Header(0), 0, 14)->On) << "y-drv";
    SaveMainShot(form, "4q_iostatus.png");
    road.Device->StopSlow();
    // Waits for the lamp as well as the axis, since the lamp goes out only with a later sample.
    ASSERT_TRUE(road.Until([&] { return road.Standing() && !Cell(Header(0), 0, 15)->On; }));
}

// ---- a node of the device's own making: data maps written here, a short I/O list

TEST(Ktr4qDeviceMaps, OnlyTheNewestRecordCountsAndAShortListReadsAsNoSample) {
    TestApp();
    TTList<std::string> texts;
    MotionTexts(texts);
    TTestMap maps[2];
    ASSERT_TRUE(maps[0].made && maps[1].made);
    // The list holds pointers, so the items have to outlive the device. Being declared before it,
    // they are destroyed after it.
    TIOList items[2];
    TTList<TIOList*> list;
    for (int i = 0; i < 2; ++i) {
        items[i].Guid = maps[i].guid;
        items[i].HasGuid = true;
        items[i].Access = srtRead;
        list.Add(&items[i]);
    }
    TVX_DeviceKTR_4Q device;
    device.SetViewForm(&texts);
    device.SetIOList(&list);
    device.SetMapActive(true);
    device.SetMapActive(true); // opens once
    // Appends one record to the chosen map with the given value and state and tells whether the
    // write succeeded; the rest comes from TestRecord.
    const auto write = [&](int map, double value, uint8_t state) {
        TDAQData r = TestRecord(0);
        r.Value = value;
        r.State = state;
        return maps[map].writer.SetData(sizeof r, &r);
    };
    EXPECT_FALSE(device.ReadMapData()) << "nothing written yet";
    // Two records are written before one read, so the value read must be the second, 5, and the 1
    // is passed over.
    ASSERT_TRUE(write(0, 1, 1) && write(0, 5, 1));
    EXPECT_TRUE(device.ReadMapData());
    double v = 0;
    EXPECT_TRUE(device.m_Values.Sampled(0, &v));
    EXPECT_EQ(v, 5);
    // The map of item 1 is open, but no record was written to it, which counts as no sample and
    // not as 0.
    EXPECT_FALSE(device.m_Values.Sampled(1, nullptr));
    ASSERT_TRUE(write(0, 9, 0));
    EXPECT_TRUE(device.ReadMapData()) << "news, though the newest record has state 0";
    EXPECT_FALSE(device.m_Values.Sampled(0, &v)) << "the value stays, no longer current";
    EXPECT_EQ(v, 5);
    // Nothing was written since the last read, so a second read reports no news.
    EXPECT_FALSE(device.ReadMapData());
    // Makes item 0 current again with a clear bit, so the lamps and the run status below start
    // from a known 0.
    ASSERT_TRUE(write(0, 0, 1));
    ASSERT_TRUE(device.ReadMapData());

    // Two items where the card has 179: what is missing reads as no sample.
    TfrmControl control;
    control.setLocals(&texts, "");
    control.setMotionBase(&device);
    device.UpdateControl();
    // Text 161 stands in for a value without a sample. The run status has no such form: missing
    // drive bits read as not driving, which gives text 126.
    EXPECT_EQ(control.lbLogicPos->text().toStdString(), texts[161]);
    EXPECT_EQ(control.lbRealSpd->text().toStdString(), texts[161]);
    EXPECT_EQ(control.lbRotSpd->text().toStdString(), texts[161]) << "X ticked, no speed sample";
    EXPECT_EQ(control.lbRunStatus->text().toStdString(), texts[126]);
    device.IOUpdate();
    for (const std::vector<TStat>& cells : device.m_StatusTables[0]->Lists)
        for (const TStat& c : cells)
            EXPECT_FALSE(c.On) << c.Name;
    // Item 0 is x-drv on the card: a set bit drives the run status, item 1 (y-drv) a NaN too.
    ASSERT_TRUE(write(0, 1, 1) && write(1, std::nan(""), 1));
    ASSERT_TRUE(device.ReadMapData());
    device.IOUpdate();
    device.UpdateControl();
    // The captions of register 0 run against the item numbers: item 0 is entry 14 and item 1 entry
    // 13.
    EXPECT_TRUE(device.m_StatusTables[0]->Lists[0][14].On) << device.m_StatusTables[0]->Lists[0][14].Name;
    EXPECT_TRUE(device.m_StatusTables[0]->Lists[0][13].On) << "a NaN shows as set";
    // 145 + 1 is X alone. Had the NaN counted as a set bit for Y, the text would be 148.
    EXPECT_EQ(control.lbRunStatus->text().toStdString(), texts[146]) << "the NaN counts as 0";
    // Without a ticked axis the speed label keeps its text; the rest is refreshed.
    SetItemChecked(control.cbbAxisInpo, 0, false);
    // Planted texts that no update would produce: the one that survives was left alone, the one
    // that changes was refreshed.
    control.lbRotSpd->setText("kept");
    control.lbLogicPos->setText("old");
    device.UpdateControl();
    EXPECT_EQ(control.lbRotSpd->text(), "kept");
    EXPECT_EQ(control.lbLogicPos->text().toStdString(), texts[161]);
    control.setMotionBase(nullptr);
    device.SetMapActive(false);
}

// ---- panels

TEST_F(Ktr4qDeviceTest, TheControlPanelIsSetUpForTheCard) {
    TfrmControl& f = road.Form;
    // The labels are shared with other devices, so their names do not fit this card: pnlLogicSpd
    // heads Y's position and pnlCurrSpd U's. Changing a caption by its label's name would hit the
    // wrong field.
    const std::pair<QLabel*, const char*> captions[] = {
        {f.pnlStatus, "동작상태"},  {f.pnlRotation, "속도"},    {f.pnlLogicPos, "X축위치"},
        {f.pnlLogicSpd, "Y축위치"}, {f.pnlCurrPos, "Z축위치"},  {f.pnlCurrSpd, "U축위치"},
        {f.pnlAccelTime, "가속도"}, {f.pnlDecelTime, "감속도"}, {f.LMDLabel2, "PULSE"},
        {f.LMDLabel3, "PULSE"},     {f.LMDLabel5, "PPS"}};
    for (const auto& [label, text] : captions)
        EXPECT_EQ(label->text(), QString::fromUtf8(text)) << label->objectName().toStdString();
    EXPECT_EQ(f.pnlHome->text().toStdString(), road.Text(128));
    ASSERT_EQ(f.cbbAxisInpo->count(), 4);
    for (int a = 0; a < 4; ++a)
        EXPECT_EQ(f.cbbAxisInpo->itemText(a), QString("XYZU"[a]));
    EXPECT_EQ(road.Device->GetSelectedAxes(), X) << "X ticked from the start";
    // A click on an entry of the open list ticks it, and the edits follow the selection.
    f.SetControlsEnabled(true);
    f.cbbAxisInpo->showPopup();
    QAbstractItemView* axes = f.cbbAxisInpo->view();
    // The entry's place is asked from the open list, as it has a usable position only once the
    // popup is shown. The click adds Z to X, which was ticked already.
    const QRect z = axes->visualRect(axes->model()->index(2, 0));
    QTest::mouseClick(axes->viewport(), Qt::LeftButton, {}, z.center());
    EXPECT_EQ(road.Device->GetSelectedAxes(), X | Z);
    EXPECT_EQ(f.cbbAxisInpo->currentText(), "X, Z");
    EXPECT_EQ(f.edtAccelTime->text(), "100") << "two axes: the defaults";
    road.Tick(X);
    EXPECT_EQ(f.cbbAxisInpo->currentText(), "X");
    // isVisibleTo tells whether the box would show together with its window, so the check does not
    // depend on the window being on the screen.
    EXPECT_TRUE(f.cbbAxisInpo->isVisibleTo(&f));
    EXPECT_FALSE(f.cbbAxis->isVisibleTo(&f));
    EXPECT_EQ(f.cbbStartSpeed->count(), 1);
    EXPECT_EQ(f.cbbStartSpeed->itemText(0).toStdString(), road.Text(64));
    for (TSpinEdit* e : {f.edtStartSpeed, f.edtMaxSpeed, f.edtAccelTime, f.edtDecelTime}) {
        EXPECT_EQ(e->MinValue(), 1);
        EXPECT_EQ(e->MaxValue(), 8000);
        EXPECT_EQ(e->toolTip(), "1~8000");
    }
    // The limits are symmetric, 2 to the power 28 less 1 on either side, much narrower than the
    // 32-bit range that the device itself checks.
    EXPECT_EQ(f.edtPos->MinValue(), -268435455);
    EXPECT_EQ(f.edtPos->MaxValue(), 268435455);
    EXPECT_EQ(f.btnHomeOption->menu(), nullptr);
    EXPECT_EQ(f.btnReset->menu(), nullptr);
    EXPECT_EQ(f.btnHomeGo->toolTip().toStdString(), road.Text(128));
    EXPECT_EQ(f.btnHomeOption->toolTip().toStdString(), road.Text(183));
    // Enabled, the card still has no broadcast, servo or speed steps; the position mode follows.
    f.SetControlsEnabled(true);
    EXPECT_FALSE(f.btnServoOn->isEnabled());
    EXPECT_FALSE(f.btnBroad->isEnabled());
    EXPECT_FALSE(f.btnSpeedUp1->isEnabled());
    EXPECT_FALSE(f.pnlBroadcast->isEnabled());
    EXPECT_TRUE(f.cbbPosMode->isEnabled());
    EXPECT_TRUE(f.btnJogCW->isEnabled());
    f.SetControlsEnabled(false);
    EXPECT_FALSE(f.cbbPosMode->isEnabled());
    EXPECT_FALSE(f.cbbAxisInpo->isEnabled());
    // The program controls stay disabled whatever the flag says.
    std::vector<std::unique_ptr<QToolButton>> program;
    TControlList list;
    // Plain buttons serve as the program controls here. The first vector owns them, while list
    // only borrows the pointers for the call.
    for (int i = 0; i < 18; ++i) {
        program.push_back(std::make_unique<QToolButton>());
        list.push_back(program.back().get());
    }
    road.Device->EnableStepControls(true, list);
    for (QWidget* w : list)
        EXPECT_FALSE(w->isEnabled() && w->isVisibleTo(nullptr)) << "program control";
    EXPECT_TRUE(road.Device->ReadEndParameters());
    EXPECT_FALSE(road.Device->QueryNodeFlag()) << "the card plug-in does not answer 74";

    // The connect check asks for the card's page (request 5) and puts the language captions on.
    TRecordingHub hub(road.Link.Pinz);
    {
        // The watch lasts for this block, so the requests counted below are those of CheckConnect
        // alone.
        const auto watched = hub.Watch(&road.Link);
        road.Device->CheckConnect();
    }
    EXPECT_EQ(hub.Codes(5).size(), 1u);
    // The same labels held the fixed captions at the start of the test; now they must show the
    // language texts.
    EXPECT_EQ(f.pnlStatus->text().toStdString(), road.Text(75));
    EXPECT_EQ(f.pnlLogicPos->text().toStdString(), road.Text(132));
    EXPECT_EQ(f.pnlAccelTime->text().toStdString(), road.Text(140));
    // Compared as a number, so a unit or other text behind the number in item 2 makes no
    // difference.
    EXPECT_EQ(f.lbNode->text(), QString::number(TVX_DeviceKTR_4Q::ItemNumber(road.Item(2)->Value)));
}

// The Broadcast button pressed for a two-axis controller is shown released once the card's unit
// has the window: the card has no broadcast.
TEST_F(Ktr4qDeviceTest, TheCardShowsTheBroadcastButtonReleased) {
    TfrmControl& f = road.Form;
    TVX_DeviceKTR_7R controller;
    controller.m_CommState = 0; // the window's controls enabled for it
    f.setMotionBase(&controller);
    ASSERT_TRUE(f.btnBroad->isEnabled());
    // A real click, so both the button's state and the controller's own flag change, which the
    // checks after the switch rely on.
    QTest::mouseClick(f.btnBroad, Qt::LeftButton);
    ASSERT_TRUE(f.btnBroad->isChecked());
    ASSERT_TRUE(controller.m_Broadcast);
    f.setMotionBase(road.Device);
    // The button is drawn from the device that now has the window, not from its last state. The
    // flag of the controller stays as it was, which is why the button is down again when the
    // controller comes back.
    EXPECT_FALSE(f.btnBroad->isChecked());
    EXPECT_FALSE(f.btnBroad->isEnabled());
    EXPECT_FALSE(road.Device->m_Broadcast);
    f.setMotionBase(&controller);
    EXPECT_TRUE(f.btnBroad->isChecked()) << "the controller is still in broadcast";
    // The controller is local to this test and the road's window outlives it, so the window has to
    // go back to the card before the controller is destroyed.
    f.setMotionBase(road.Device);
}

TEST_F(Ktr4qDeviceTest, TheIOControlTableShowsTheFourAxesPositionsAndSpeeds) {
    TfrmIOControl grid;
    grid.setLocals(&road.Texts, "");
    grid.setMotionBase(road.Device);
    grid.activate(true);
    grid.resize(420, 380);
    grid.QWidget::show();
    ASSERT_EQ(grid.vst->RowCount(), 14);
    // After the unit and the run status come three rows per axis, position, encoder and speed,
    // starting at row 2 + 3 * axis. Y's are rows 5 to 7, and row 10 is Z's speed.
    const int captions[14] = {74, 75, 132, 177, 136, 133, 178, 137, 134, 179, 138, 135, 180, 139};
    for (int r = 0; r < 14; ++r)
        EXPECT_EQ(grid.vst->CellText(r, 0).toStdString(), road.Text(captions[r])) << r;
    FastAxes();
    MoveTo(Y, -120);
    road.Tick(Z);
    road.Device->RunCCW();
    // Y stands and Z is well under way in the minus direction, so the table holds a fixed value
    // and a changing one at the same time.
    ASSERT_TRUE(road.Until([&] {
        double z = 0;
        return road.Device->m_Values.Sampled(169, &z) && z < -1000;
    }));
    road.Form.Update();
    EXPECT_EQ(grid.vst->CellText(5, 1), "-120 PULSE");
    EXPECT_EQ(grid.vst->CellText(6, 1), "-120 PULSE") << "Y's encoder";
    // Only the unit is compared, because the speed itself depends on the moment of the sample.
    EXPECT_TRUE(grid.vst->CellText(10, 1).endsWith(" PPS"));
    EXPECT_EQ(grid.vst->CellText(1, 1), road.Form.lbRunStatus->text());
    EXPECT_EQ(grid.vst->CellText(0, 1), road.Form.lbNode->text());
    SaveMainShot(grid, "4q_iocontrol.png");
    road.Device->StopSlow();
    // Paused maps show no value.
    road.Manager.SetPause(false);
    // It is false that takes the values away here; true is passed again before the test goes on.
    // The unit stays behind the replacement text.
    EXPECT_EQ(grid.vst->CellText(5, 1).toStdString(), road.Text(161) + " PULSE");
    EXPECT_EQ(grid.vst->CellText(4, 1).toStdString(), road.Text(161) + " PPS");
    road.Manager.SetPause(true);
    grid.resize(500, 380);
    QApplication::processEvents();
    // The second column takes the width that the first leaves, less 2 pixels. The events are
    // processed beforehand so that the resize has reached the table.
    EXPECT_EQ(grid.vst->columnWidth(1), grid.vst->viewport()->width() - grid.vst->columnWidth(0) - 2);
    ASSERT_TRUE(road.Until([&] { return road.Standing(); }));
}

// The Program window with the card: every program control stays disabled, the run buttons' pictures
// (the window's own list) follow the flag, and the list shows bare step numbers on alternating rows.
TEST_F(Ktr4qDeviceTest, TheProgramWindowKeepsItsControlsDisabledAndNumbersItsRows) {
    TfrmProgram program;
    program.setLocals(&road.Texts, "");
    program.resize(700, 400);
    program.QWidget::show();
    program.setMotionBase(road.Device);
    // The device serves as the list's handler, the source of its cell texts, and takes this place
    // when it is set on the window.
    ASSERT_EQ(program.vst->Handler() != nullptr, true);
    // Both states are run because only the pictures may differ between them; the controls must
    // stay out of use in either.
    for (const bool active : {true, false}) {
        SCOPED_TRACE(active ? "active" : "inactive");
        program.activate(active);
        const std::vector<QWidget*> controls = program.StepControls();
        for (size_t i = 0; i < controls.size(); ++i) {
            QWidget* w = controls[i];
            if (w == program.btnRegister)
                continue; // handed over and left alone
            // A control passes when it is disabled or hidden; only one that could really be used
            // is a failure.
            EXPECT_FALSE(w->isEnabled() && w->isVisible()) << w->objectName().toStdString();
        }
        EXPECT_FALSE(program.btnCalculator->isVisible());
        EXPECT_FALSE(program.pnlInputCmd->isVisible());
        const std::pair<QToolButton*, int> pictures[] = {{program.btnRun, 8},    {program.btnStep, 10},
                                                         {program.btnPause, 12}, {program.btnStop, 14},
                                                         {program.btnDel, 1},    {program.btnSave, 7}};
        for (const auto& [button, index] : pictures) {
            // The run buttons have pairs of pictures: 8 while active and 9 while not, likewise 10
            // and 11. Indexes below 8, here 1 and 7, have one picture for both states.
            const int want = index < 8 ? index : index + (active ? 0 : 1);
            EXPECT_EQ(button->property("ImageIndex").toInt(), want) << button->objectName().toStdString();
            EXPECT_EQ(button->iconSize(), QSize(24, 24)) << "the Program window's own pictures";
        }
    }
    program.vst->SetRowCount(4);
    EXPECT_EQ(program.vst->CellText(0, 0), "0");
    EXPECT_EQ(program.vst->CellText(3, 0), "3");
    // Beyond the step number the device supplies no text, so the other cells are empty.
    EXPECT_EQ(program.vst->CellText(2, 1), "");
    QApplication::processEvents();
    const QImage rows = program.vst->viewport()->grab().toImage();
    // Samples the middle of a cell in column 1, which is empty, so no character can hide the
    // background. The grabbed picture is in device pixels, hence the factor on a scaled display.
    const auto colour = [&](int row) {
        const QRect cell = program.vst->visualRect(program.vst->model()->index(row, 1));
        return rows.pixelColor(cell.center() * rows.devicePixelRatio());
    };
    // Even rows are tinted and odd ones white; the third row proves that the colours alternate
    // instead of only the first row standing out.
    EXPECT_EQ(colour(0), QColor(244, 243, 234));
    EXPECT_EQ(colour(1), QColor(255, 255, 255));
    EXPECT_EQ(colour(2), QColor(244, 243, 234));
    // Taken off the window, the device leaves the list.
    program.setMotionBase(nullptr);
    EXPECT_EQ(program.vst->Handler(), nullptr);
}

} // namespace
