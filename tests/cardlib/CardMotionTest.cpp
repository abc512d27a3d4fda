// The card's C API driving the model for real: waits that end when the axes stand, time-outs in
// real time, the dispatch callback, paths, the status readers during motion and the interrupt.
#include <chrono>

#include "CardFixture.h"

namespace {

using Clock = std::chrono::steady_clock;

// There is no ManualClock() here, so the move runs in real time. X starts at 0 and Y at the preset
// 500, so the absolute target -1500 takes them over 1500 and 2000 pulses, and the wait has to
// cover both.
TEST_F(TCardApiTest, PosMoveWaitReturnsWhenTheAxesStandOnTheTarget) {
    // Bits 8 to 11 of an axis argument name X, Y, Z and U: 0x200 is Y alone, 0x300 below is X and
    // Y. A move taken as relative would leave Y at -1000.
    ktr4qcard_set_lpcounter(0, 0x200, 500);
    EXPECT_EQ(ktr4qcard_pos_move_wait(0, 0x300, -1500, 8000, 1000), KTR4Q_OK);
    for (int axis : {0, 1}) {
        EXPECT_EQ(Axis(axis).logical, -1500);
        EXPECT_FALSE(Axis(axis).driving);
    }
    EXPECT_EQ(ktr4qcard_get_logicalposition(0, 0x200), -1500);
    EXPECT_EQ(ktr4qcard_get_encoderposition(0, 0x100), -1500);
}

TEST_F(TCardApiTest, WaitsFollowTheModelClock) {
    ManualClock();
    TClockDispatch clock;
    clock.Install();
    const uint64_t start = Model().time();
    // Start speed 1,000, drive speed 4,000, acceleration 125,000 pulses/s^2 (the open's values):
    // 24 ms of ramp and 60 pulses at each end, 0.47 s at the drive speed.
    EXPECT_EQ(ktr4qcard_pls_move_wait(0, 0x400, 2000, 4000, 1000), KTR4Q_OK);
    const double seconds = (Model().time() - start) / 1e6;
    EXPECT_NEAR(seconds, 0.518, 0.0015);
    EXPECT_EQ(Axis(2).logical, 2000);
    // The number of callbacks has to match the model time in milliseconds, about 518, so the wait
    // must call back once per step and stop as soon as the axis stands.
    EXPECT_EQ(clock.calls, int(std::lround(seconds * 1000)));

    clock.calls = 0;
    EXPECT_EQ(ktr4qcard_pls_smove_wait(0, 0x400, -2000, 4000, 1000, 100, 1000, 100), KTR4Q_OK);
    EXPECT_EQ(Axis(2).logical, 0);
    EXPECT_GT(clock.calls, 400);
}

TEST_F(TCardApiTest, WaitTimeoutOnAContinuousDriveAnswers7AfterTheTimeOut) {
    // A continuous drive has no end of its own, so only the time-out can end the wait. It is an
    // ASSERT because on a standing axis the wait would answer OK.
    ASSERT_EQ(ktr4qcard_cmove(0, 0x100, 500), KTR4Q_OK);
    const auto start = Clock::now();
    EXPECT_EQ(ktr4qcard_wait_timeout(0, 0x100, 100), KTR4Q_ERR_TIMEOUT);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(100));
    EXPECT_EQ(ktr4qcard_error(), KTR4Q_ERR_TIMEOUT);
    EXPECT_EQ(ktr4qcard_is_drive(0, 0x100), 1) << "the drive is left running";
}

TEST_F(TCardApiTest, WaitOnStandingAxesCallsNoCallback) {
    TClockDispatch counter;
    counter.Install();
    EXPECT_EQ(ktr4qcard_wait(0, 0xF00), KTR4Q_OK);
    EXPECT_EQ(ktr4qcard_wait_timeout(0, 0x100, 10), KTR4Q_OK);
    EXPECT_EQ(counter.calls, 0);
}

struct TStopWaitCase {
    const char* name;
    uint16_t (*wait)();
};

class DispatchStopTest : public TCardApiTest, public ::testing::WithParamInterface<TStopWaitCase> {};

// X drives on; two long lines keep the segment buffer full.
void Busy() {
    ktr4qcard_cmove(0, 0x100, 100);
    const uint16_t yz[2] = {1, 2 << 2};
    const int32_t far[2] = {1000000, 1000000};
    // The first line starts to run and the second takes the one place in the buffer, so a wait for
    // a free buffer lasts until the first line's million pulses are done.
    ktr4qcard_pls_imove2(0, yz, far);
    ktr4qcard_pls_imove2(0, yz, far);
}

TEST_P(DispatchStopTest, CallbackAnswering12EndsTheWait) {
    Busy();
    TClockDispatch dispatch;
    dispatch.stopAt = 3;
    dispatch.stepMs = 0; // the steady clock: no manual time
    dispatch.Install();
    StartLog();
    EXPECT_EQ(GetParam().wait(), KTR4Q_ERR_STOPPED);
    EXPECT_EQ(ktr4qcard_error(), KTR4Q_ERR_STOPPED);
    EXPECT_EQ(dispatch.calls, 3);
    EXPECT_EQ(ktr4qcard_is_drive(0, 0x100), 1) << "the drive is left running";
}

// The first three cases wait on what Busy() started; the two move waits start U with 1,000,000
// pulses at 100 pulses/s, about 10,000 s. The 60,000 ms time-out is also far longer than three
// callbacks take, so the callback's answer is what ends each wait.
INSTANTIATE_TEST_SUITE_P(
    Waits, DispatchStopTest,
    ::testing::Values(
        TStopWaitCase{"wait", [] { return ktr4qcard_wait(0, 0x100); }},
        TStopWaitCase{"waitTimeout", [] { return ktr4qcard_wait_timeout(0, 0x100, 60000); }},
        TStopWaitCase{"nextwait", [] { return ktr4qcard_nextwait(0, 0); }},
        TStopWaitCase{"plsMoveWait", [] { return ktr4qcard_pls_move_wait(0, 0x800, 1000000, 100, 1); }},
        TStopWaitCase{"posSmoveWait",
                      [] { return ktr4qcard_pos_smove_wait(0, 0x800, 1000000, 100, 1, 1, 1, 1); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TCardApiTest, SoftwareHomeSearchStoppedByTheCallbackMovesNothing) {
    ktr4qcard_set_lpcounter(0, 0x200, 5000);
    // Y is already driving when the search is called, so the search has to wait first, and the
    // callback can stop it before any register is written.
    ktr4qcard_cmove(0, 0x200, 100);
    TClockDispatch dispatch;
    dispatch.stepMs = 0;
    dispatch.stopAt = 1;
    dispatch.Install();
    StartLog();
    EXPECT_EQ(ktr4qcard_homesearch_sw(0, 0x200, 700), KTR4Q_ERR_STOPPED);
    EXPECT_TRUE(LoggedWrites().empty()) << Describe(LoggedWrites());
}

TEST_F(TCardApiTest, CallbackThatClosesTheCardEndsTheWait) {
    Busy();
    // The callback answers OK, so the wait must end because it finds the card closed after the
    // callback, not because of the answer.
    ktr4qcard_set_msgdispatch(
        [](uintptr_t) -> uint16_t {
            ktr4qcard_close(0);
            return KTR4Q_OK;
        },
        0);
    EXPECT_EQ(ktr4qcard_nextwait(0, 0), KTR4Q_ERR_NOT_OPEN);
}

TEST_F(TCardApiTest, PathStoppedByTheCallbackAnswers12) {
    const uint16_t xy[2] = {0, 1 << 2};
    // Four points make three segments, the first point being the start. At 100 pulses per unit
    // each segment is 10,000 pulses long, far more than can run during five callbacks.
    const KTR4Q_PATH_POINT points[4] = {{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}};
    ManualClock();
    TClockDispatch dispatch;
    dispatch.stopAt = 5; // during the wait for the second segment to be taken
    dispatch.Install();
    StartLog();
    EXPECT_EQ(ktr4qcard_con_imove2abs(0, xy, points, 3, 100), KTR4Q_ERR_STOPPED);
    int segments = 0;
    // A two-axis line is started by writing 0x30 to port 0, so counting these writes counts the
    // segments handed to the card.
    for (const TWrite& w : LoggedWrites())
        segments += w.first == 0 && w.second == 0x30;
    EXPECT_EQ(segments, 2) << "the third segment is not written";
}

TEST_F(TCardApiTest, PathWithAnAxisErrorAnswers11) {
    const uint16_t xy[2] = {0, 1 << 2};
    const KTR4Q_PATH_POINT points[3] = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}};
    // X stands on its plus limit before the path begins. The first segment leads towards plus and
    // is refused with an error, which the path must notice before it writes the second.
    Model().setSignal(0, 0, KTR4QMODEL_LIMIT_PLUS, 1);
    StartLog();
    EXPECT_EQ(ktr4qcard_con_imove2abs(0, xy, points, 2, 100), KTR4Q_ERR_OPEN);
    int segments = 0;
    for (const TWrite& w : LoggedWrites())
        segments += w.first == 0 && w.second == 0x30;
    EXPECT_EQ(segments, 1);
    EXPECT_EQ(ktr4qcard_flag_error(0, 0x100), 1);
}

TEST_F(TCardApiTest, ContinuousPathRunsThroughAllSegments) {
    const uint16_t yx[2] = {1, 0}; // Y leads
    const KTR4Q_PATH_POINT square[5] = {{0, 0, 0}, {20, 0, 0}, {20, 20, -1}, {20, 40, 0}, {0, 40, 0}};
    ManualClock();
    TClockDispatch clock;
    clock.Install();
    // With Y leading, the first coordinate goes to Y and the second to X. The last argument scales
    // units to pulses, so the end point {0, 40} puts Y at 0 and X at 40 * 50 = 2,000.
    EXPECT_EQ(ktr4qcard_con_imove2abs(0, yx, square, 4, 50), KTR4Q_OK);
    EXPECT_EQ(Axis(1).logical, 0);
    EXPECT_EQ(Axis(0).logical, 2000);
    EXPECT_FALSE(Axis(0).driving);
}

// ---- status readers during motion ----

TEST_F(TCardApiTest, StatusReadersFollowTheModel) {
    ManualClock();
    ktr4qcard_wwr1(0, 0x400, 0x8000); // Z: end-of-drive interrupt cause
    ktr4qcard_cmove(0, 0x400, 2000);  // Z drives
    // From 1,000 to 2,000 pulses/s at 125,000 pulses/s^2 the ramp lasts 8 ms, so Z still
    // accelerates after 5 ms and cruises 100 ms later. The decelerating stop below is sampled the
    // same way: 1 ms into its ramp, then well past the end.
    AdvanceMs(5);
    // The mask names X and Z; one driving axis is enough for the answer 1.
    EXPECT_EQ(ktr4qcard_is_drive(0, 0x500), 1);
    EXPECT_EQ(ktr4qcard_is_drive(0, 0x200), 0);
    EXPECT_EQ(ktr4qcard_flag_aacc(0, 0x400), 1);
    AdvanceMs(100);
    EXPECT_EQ(ktr4qcard_flag_aacc(0, 0x400), 0);
    EXPECT_EQ(ktr4qcard_flag_cons(0, 0x400), 1);
    EXPECT_EQ(ktr4qcard_get_currentvelocity(0, 0x400), 2000);
    ktr4qcard_dstop(0, 0x400);
    AdvanceMs(1);
    EXPECT_EQ(ktr4qcard_flag_dacc(0, 0x400), 1);
    AdvanceMs(100);
    EXPECT_EQ(ktr4qcard_is_drive(0, 0x400), 0);
    EXPECT_EQ(ktr4qcard_is_interrupt(0, 0x400), 1);
    EXPECT_EQ(ktr4qcard_get_interrupt(0, 0x400), 0) << "RR3 was cleared by the read";

    ktr4qcard_cmove(0, 0x400, 2000);
    AdvanceMs(10);
    ktr4qcard_stop(0, 0x400);
    EXPECT_EQ(ktr4qcard_interrupt_enddrive(0, 0x400), 1);

    // Y into its minus limit: the cause in RR1 and RR2, read for the last selected axis.
    ktr4qcard_cmove(0, 0x200, -1000);
    AdvanceMs(10);
    Model().setSignal(0, 1, KTR4QMODEL_LIMIT_MINUS, 1);
    EXPECT_EQ(ktr4qcard_flag_error(0, 0x200), 1);
    EXPECT_EQ(ktr4qcard_is_stop(0, 0x200), 1);
    EXPECT_EQ(ktr4qcard_is_error(0, 0x200), 1);
    ktr4qcard_set_axis(0, 0x200);
    EXPECT_EQ(ktr4qcard_flag_limitminus(0), 1);
    EXPECT_EQ(ktr4qcard_error_hlimitminus(0), 1);
    EXPECT_EQ(ktr4qcard_flag_limitplus(0), 0);
    ktr4qcard_set_axis(0, 0x100);
    EXPECT_EQ(ktr4qcard_flag_limitminus(0), 0) << "X's RR1";

    Model().setSignal(0, 3, KTR4QMODEL_ALARM, 1);
    Model().setSignal(0, 3, KTR4QMODEL_IN2, 1);
    EXPECT_EQ(ktr4qcard_input_status(0, 0x800), 0x84) << "U: the high byte of RR5";
    EXPECT_EQ(ktr4qcard_inputstatus_alarm(0, 0x800), 1);
    EXPECT_EQ(ktr4qcard_inputstatus_in2(0, 0x800), 1);
    EXPECT_EQ(ktr4qcard_inputstatus_in2(0, 0x400), 0);
    EXPECT_EQ(ktr4qcard_rr5(0, 0), 0x8400);

    // A slip of 0.5 makes the encoder miss half of the pulses: 1,000 are sent and 500 counted.
    ASSERT_EQ(Model().setSlip(0, 0, 0.5), 0);
    ktr4qcard_pls_move(0, 0x100, 1000, 4000, 1000);
    AdvanceMs(1000);
    EXPECT_EQ(ktr4qcard_get_logicalposition(0, 0x100), 1000);
    EXPECT_EQ(ktr4qcard_get_encoderposition(0, 0x100), 500);
}

TEST_F(TCardApiTest, InterpolationAndZoneReaders) {
    ManualClock();
    const uint16_t xy[2] = {0, 1 << 2};
    const double centre[2] = {2000, 0};
    EXPECT_EQ(ktr4qcard_flag_nextcommand(0), 1);
    // The arc starts at the origin, to the left of its centre, and +180 degrees runs
    // counter-clockwise through the lower half to (4000, 0). Zones are octants counted from the
    // centre's right, so just past 180 degrees is octant 4.
    ASSERT_EQ(ktr4qcard_pos_iarca(0, xy, centre, 180), KTR4Q_OK);
    AdvanceMs(5);
    EXPECT_EQ(ktr4qcard_is_idrive(0), 1);
    EXPECT_EQ(ktr4qcard_is_zone(0), 4) << "just below the centre's left";
    // Half a circle of radius 2,000 is 6,283 pulses; at 4,000 pulses/s that takes about 1.6 s, so
    // the arc has ended by now.
    AdvanceMs(2000);
    EXPECT_EQ(ktr4qcard_is_idrive(0), 0);
    EXPECT_EQ(ktr4qcard_is_zone(0), 0) << "the end point's zone stays";
    EXPECT_EQ(Axis(0).logical, 4000);
    EXPECT_EQ(ktr4qcard_is_bpstackcounter(0), 0);
    EXPECT_EQ(ktr4qcard_is_bpdrive(0), 0);
}

TEST_F(TCardApiTest, SCurveFlags) {
    ManualClock();
    ktr4qcard_pls_smove(0, 0x100, 100000, 4000, 100, 1000, 100, 1000);
    std::vector<uint16_t> seen(3, 0);
    // A phase may last only briefly, so the flags are collected every millisecond. 100,000 pulses
    // at 4,000 pulses/s last about 25 s, so the phases seen within 400 ms all belong to the
    // acceleration.
    for (int ms = 0; ms < 400; ++ms) {
        AdvanceMs(1);
        seen[0] |= ktr4qcard_flag_aacac(0, 0x100);
        seen[1] |= ktr4qcard_flag_acons(0, 0x100);
        seen[2] |= ktr4qcard_flag_dacac(0, 0x100);
    }
    EXPECT_EQ(seen, (std::vector<uint16_t>{1, 1, 1}));
}

// ---- interrupt ----

struct TCardInterrupts {
    // The callback writes the other fields under signal.lock, as it runs on the interrupt thread.
    // The object is global because the callback's parameters carry no user data.
    TSignal signal;
    int calls = 0;
    uint16_t causes = 0;
    KTR4Q_HANDLE device = nullptr;
};
TCardInterrupts cardInterrupts;

void OnCardInterrupt(KTR4Q_HANDLE device, KTR4Q_INT_RESULT*) {
    // Reading the causes clears them, so they are read once and the value is kept for the test.
    const uint16_t causes = ktr4qcard_get_interrupt(0, 0x100);
    {
        std::lock_guard<std::mutex> guard(cardInterrupts.signal.lock);
        ++cardInterrupts.calls;
        cardInterrupts.causes = causes;
        cardInterrupts.device = device;
    }
    cardInterrupts.signal.Set();
}

TEST_F(TCardTest, OpenHooksTheInterruptCallback) {
    {
        std::lock_guard<std::mutex> guard(cardInterrupts.signal.lock);
        cardInterrupts.calls = 0;
        cardInterrupts.device = nullptr;
    }
    ASSERT_EQ(ktr4qcard_open(0, &OnCardInterrupt), KTR4Q_OK);
    ManualClock();
    ktr4qcard_wwr1(0, 0x100, 0x8000);
    ktr4qcard_pls_move(0, 0x100, 50, 4000, 1000);
    AdvanceMs(100);
    ASSERT_TRUE(cardInterrupts.signal.WaitFor([] { return cardInterrupts.calls == 1; }));
    {
        std::lock_guard<std::mutex> guard(cardInterrupts.signal.lock);
        EXPECT_EQ(cardInterrupts.causes, 0x80);
        EXPECT_EQ(cardInterrupts.device, Model().cardHandle(0));
    }
    EXPECT_EQ(SetInterrupt_N(0, nullptr), 0);
    EXPECT_EQ(SetInterrupt_N(5, &OnCardInterrupt), -1) << "not open";
    ktr4qcard_pls_move(0, 0x100, 50, 4000, 1000);
    AdvanceMs(100);
    // With no callback to read it away, the cause stays in RR3 until this call.
    EXPECT_EQ(ktr4qcard_get_interrupt(0, 0x100), 0x80) << "latched, but no callback is hooked";
    std::lock_guard<std::mutex> guard(cardInterrupts.signal.lock);
    EXPECT_EQ(cardInterrupts.calls, 1);
}

} // namespace
