// The motion module's commands through a card's code-68 closure, on the model's manual clock: jogs
// until a stop, moves onto their targets, home, counters and reset, the emergency stop, records
// that name nothing, and failing card calls.
#include <gtest/gtest.h>

#include "CardHost.h"
#include "CardLinkConst.h"
#include "ktr4qcard.h"

namespace {

using TAxes = TTestCommand::TAxes;
using TCmd = TTestCommand;

// Gives each test card 0 connected and then put on the model's manual clock, so axes move only
// while a test calls advance. Commands go in through Run. Their effect is read back past the
// plug-in from the model (Axis, Writes) and from the plug-in's own status (State).
class CardCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Host.Loaded());
        Host.AddCardNodes();
        ASSERT_TRUE(Host.Connect());
        ASSERT_EQ(Host.Model.setManualClock(1), 0);
        Command = Host.CommandOf(Host.Nodes[0]);
        ASSERT_TRUE(Command);
    }

    // sizeof is taken from the declared type, so the length passed is that of TControlCmd even
    // when a test hands in the derived TTestCommand.
    bool Run(const TControlCmd& c) { return Command(&c, int(sizeof c), {}, 0, 0); }

    KTR4QMODEL_AXIS Axis(int axis) {
        KTR4QMODEL_AXIS a{};
        EXPECT_EQ(Host.Model.axisState(0, axis, &a), 0);
        return a;
    }

    // Model time runs in 5 ms steps until no axis drives; false when that takes over a minute.
    bool UntilStopped() {
        // 12000 steps of 5000 microseconds make 60 seconds of model time. The axes are looked at
        // before each step, so a card already at rest returns true without moving the clock.
        for (int step = 0; step < 12000; ++step) {
            bool driving = false;
            for (int a = 0; a < 4; ++a)
                driving = driving || Axis(a).driving;
            if (!driving)
                return true;
            Host.Model.advance(5000);
        }
        return false;
    }

    // Param3 points at the plug-in's state, which is copied out at once: 1 for a working card, -1
    // after a failed card call or a disconnect.
    int32_t State() { return *static_cast<const int32_t*>(Host.Send(pcmStatus, Host.Nodes[0]).Param3); }

    // Counts writes since the last logClear, so a test has to enable and clear the log before the
    // command it checks.
    int Writes() {
        int n = 0;
        for (uint32_t i = 0; i < Host.Model.logCount(); ++i) {
            KTR4QMODEL_ACCESS e{};
            Host.Model.logEntry(i, &e);
            n += e.kind == KTR4QMODEL_LOG_WRITE;
        }
        return n;
    }

    TCardHost Host{std::vector<uint16_t>{0}};
    // Fetched once in SetUp. One test calls it again after a disconnect and a new connect, so it
    // has to outlive the connection it was taken under.
    TCardCommandEvent Command;
};

TEST_F(CardCommandTest, JogsRunUntilAStop) {
    const struct {
        int Code;
        int Direction;
        int Stop;
        bool SCurve;
    } cases[] = {
        {ccJogPlus, 1, ccSlowStop, false},
        {ccJogMinus, -1, ccHomeStop, false},
        {ccSJogPlus, 1, ccEmergencyStop, true},
        {ccSJogMinus, -1, ccSlowStop, true},
    };
    // The cases follow each other on the same axis without a reset, so the position is read anew
    // each time and the direction judged from the difference.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Code);
        const int32_t before = Axis(1).logical;
        // The speed list is indexed by axis: 3000 sits in entry 1 for Y. X has a 0 there, yet must
        // keep the 4000 written at connect.
        ASSERT_TRUE(Run(TCmd(c.Code, caY, 0, {}, {0, 3000, 0, 0})));
        EXPECT_EQ(State(), 1);
        ASSERT_EQ(Host.Model.advance(2000000), 0); // two seconds and still going
        const KTR4QMODEL_AXIS y = Axis(1);
        EXPECT_TRUE(y.driving);
        EXPECT_EQ((y.logical - before > 0) ? 1 : -1, c.Direction);
        EXPECT_EQ(y.driveSpeed, 3000);
        EXPECT_EQ(y.wr3, c.SCurve ? 4 : 0);
        EXPECT_FALSE(Axis(0).driving) << "X is not touched";
        EXPECT_EQ(Axis(0).driveSpeed, 4000);
        ASSERT_TRUE(Run(TCmd(c.Stop, caY)));
        EXPECT_TRUE(UntilStopped());
        if (c.SCurve) { // leave the next case a plain drive
            ASSERT_EQ(ktr4qcard_smove_stop(0, KTR4Q_AXIS_Y), KTR4Q_OK);
        }
    }
}

// A mask with one axis decides alone: caY with index 3 still moves axis 1. With several axes in
// the mask the index is the axis number: X and Z with index 2 moves Z. The ccMove and ccSMove
// cases use axes still at 0, where a distance and a target give the same end position, so
// reordering the cases can break them.
TEST_F(CardCommandTest, MovesEndOnTheirTargets) {
    const TAxes targets = {1000, -2000, 3000, 4000};
    const struct {
        int Code, Mask, Index, Axis;
    } cases[] = {
        {ccMove, caX, 0, 0},  {ccMoveAbsolute, caY, 3, 1},  {ccMove, caX | caZ, 2, 2},
        {ccSMove, caU, 0, 3}, {ccSMoveAbsolute, 0xF, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.Code) + " mask " + std::to_string(c.Mask));
        // Taken before the command, so the axes that were not chosen can be shown to have stayed
        // where they were.
        std::array<int32_t, 4> before;
        for (int a = 0; a < 4; ++a)
            before[std::size_t(a)] = Axis(a).logical;
        TAxes shifted = targets;
        for (int32_t& t : shifted)
            t += 100 * c.Code; // a new target for every case
        ASSERT_TRUE(Run(TCmd(c.Code, c.Mask, c.Index, shifted)));
        const bool sCurve = c.Code == ccSMove || c.Code == ccSMoveAbsolute;
        // Checked while the command's mode is still set, before the clean-up at the end of the
        // round.
        EXPECT_EQ(Axis(c.Axis).wr3, sCurve ? 4 : 0);
        ASSERT_TRUE(UntilStopped());
        for (int a = 0; a < 4; ++a) {
            const KTR4QMODEL_AXIS axis = Axis(a);
            EXPECT_EQ(axis.logical, a == c.Axis ? shifted[std::size_t(a)] : before[std::size_t(a)]) << a;
            EXPECT_EQ(axis.encoder, axis.logical) << a;
        }
        EXPECT_EQ(State(), 1);
        if (sCurve) {
            ASSERT_EQ(ktr4qcard_smove_stop(0, AxisWord(c.Axis)), KTR4Q_OK);
        }
    }
}

TEST_F(CardCommandTest, HomeSearchDrivesBackToZeroAndWaitsForNoDrive) {
    ASSERT_TRUE(Run(TCmd(ccMoveAbsolute, caZ, 0, {0, 0, 2500, 0})));
    ASSERT_TRUE(UntilStopped());
    ASSERT_EQ(Axis(2).logical, 2500);
    ASSERT_TRUE(Run(TCmd(ccHomeSearch, caZ)));
    ASSERT_TRUE(UntilStopped());
    EXPECT_EQ(Axis(2).logical, 0);

    // An axis that drives refuses the home search at once: nothing waits, nothing changes.
    ASSERT_TRUE(Run(TCmd(ccJogPlus, caZ)));
    // The log is started only now, so the writes of the jog itself are not counted against the
    // refused home search.
    Host.Model.logEnable(1);
    Host.Model.logClear();
    EXPECT_FALSE(Run(TCmd(ccHomeSearch, caZ)));
    EXPECT_EQ(Writes(), 0);
    // A refusal is no card failure: the command answers false but the state stays 1. The zero
    // speed below does reach -1.
    EXPECT_EQ(State(), 1);
    EXPECT_TRUE(Axis(2).driving);
    // A speed the library refuses: the axis stands and the state turns -1.
    ASSERT_TRUE(Run(TCmd(ccEmergencyStop, 0)));
    EXPECT_FALSE(Run(TCmd(ccHomeSearch, caZ, 0, {}, {0, 0, 0, 0})));
    EXPECT_EQ(State(), -1);
    EXPECT_FALSE(Axis(2).driving);
}

TEST_F(CardCommandTest, CountersAndReset) {
    ASSERT_TRUE(Run(TCmd(ccMoveAbsolute, caX, 0, {700, 0, 0, 0})));
    // Sent while X is still driving. Both moves then run together and UntilStopped waits for the
    // later one.
    ASSERT_TRUE(Run(TCmd(ccMoveAbsolute, caY, 0, {0, 900, 0, 0})));
    ASSERT_TRUE(UntilStopped());
    ASSERT_TRUE(Run(TCmd(ccClearLogical, caX)));
    EXPECT_EQ(Axis(0).logical, 0);
    // The two counters are separate: clearing the logical one leaves the encoder at 700, and the
    // reverse is shown on Y.
    EXPECT_EQ(Axis(0).encoder, 700);
    ASSERT_TRUE(Run(TCmd(ccClearReal, caY)));
    EXPECT_EQ(Axis(1).encoder, 0);
    EXPECT_EQ(Axis(1).logical, 900);
    ASSERT_TRUE(Run(TCmd(ccReset, caX | caY)));
    for (int a : {0, 1}) {
        const KTR4QMODEL_AXIS axis = Axis(a);
        EXPECT_EQ(axis.logical, 0);
        EXPECT_EQ(axis.encoder, 0);
        EXPECT_EQ(axis.range, 8000000u) << "the reset's power-on values";
    }
    // Still the range written at connect, ten times smaller than the one a reset leaves.
    EXPECT_EQ(Axis(2).range, 800000u) << "Z is not reset";
}

TEST_F(CardCommandTest, EmergencyStopStopsEveryAxis) {
    for (int mask : {caX, caY, caZ, caU})
        ASSERT_TRUE(Run(TCmd(ccJogPlus, mask)));
    Host.Model.advance(100000);
    for (int a = 0; a < 4; ++a)
        ASSERT_TRUE(Axis(a).driving) << a;
    // Mask 0 is valid here, unlike for a jog or a slow stop, because this command does not choose
    // axes.
    ASSERT_TRUE(Run(TCmd(ccEmergencyStop, 0)));
    // The clock is not advanced between the command and this check, so the stop must take no model
    // time.
    for (int a = 0; a < 4; ++a)
        EXPECT_FALSE(Axis(a).driving) << "stopped at once: " << a;
    // A slow stop of several axes is one call for all of them.
    for (int mask : {caX, caZ})
        ASSERT_TRUE(Run(TCmd(ccJogMinus, mask)));
    ASSERT_TRUE(Run(TCmd(ccSlowStop, caX | caZ)));
    EXPECT_TRUE(UntilStopped());
}

TEST_F(CardCommandTest, RecordsThatNameNothingLeaveTheCardUntouched) {
    // U is axis 3, but the position list is cut to a single entry, so the record names an axis its
    // list does not cover.
    TCmd shortLists(ccMoveAbsolute, caU);
    shortLists.Position.Clear();
    shortLists.Position.Add(1);
    const struct {
        const char* Name;
        const TControlCmd* Record;
    } cases[] = {
        {"code 0", new TCmd(ccNone, caX)},
        {"code 16", new TCmd(16, caX)},
        {"code -1", new TCmd(-1, caX)},
        {"jog with mask 0", new TCmd(ccJogPlus, 0)},
        {"jog with mask 16", new TCmd(ccJogPlus, 16)},
        {"move with axis index 4", new TCmd(ccMove, caX | caY, 4)},
        {"move with axis index -1", new TCmd(ccMove, caX | caY, -1)},
        {"slow stop of mask 0", new TCmd(ccSlowStop, 0)},
        {"reset of mask 32", new TCmd(ccReset, 32)},
        {"counter of mask -1", new TCmd(ccClearLogical, -1)},
        {"a list without U's entry", &shortLists},
        {"no record", nullptr},
    };
    Host.Model.logEnable(1);
    // Cleared once for all cases, so a write made by any of them also fails the ones after it.
    Host.Model.logClear();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_FALSE(Command(c.Record, 144, {}, 0, 0));
        EXPECT_EQ(Writes(), 0);
        EXPECT_EQ(State(), 1);
        // The other records were allocated as TCmd and are deleted as that type. shortLists lives
        // on the stack and must be left out, and deleting the null record does nothing.
        if (c.Record != &shortLists)
            delete static_cast<const TCmd*>(c.Record);
    }
}

TEST_F(CardCommandTest, AFailedCardCallAnswersFalseAndTurnsTheStateToMinusOne) {
    // Closed directly through the library, so the plug-in still believes the card is open and each
    // command runs into a failing call.
    ASSERT_EQ(ktr4qcard_close(0), KTR4Q_OK);
    for (int code : {ccJogPlus, ccMoveAbsolute, ccSMove, ccSJogMinus, ccSlowStop, ccClearReal, ccReset,
                     ccEmergencyStop}) {
        SCOPED_TRACE(code);
        EXPECT_FALSE(Run(TCmd(code, caX)));
        // From the second code on the state is already -1, so those rounds show that a further
        // failure does not bring it back.
        EXPECT_EQ(State(), -1);
    }
    // A new connect is what returns the state to 1 here, and the same closure works again.
    Host.Disconnect();
    ASSERT_TRUE(Host.Connect());
    EXPECT_EQ(State(), 1);
    EXPECT_TRUE(Run(TCmd(ccEmergencyStop, 0)));
    EXPECT_EQ(State(), 1);
}

} // namespace
