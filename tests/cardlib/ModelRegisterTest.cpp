// The card model at register level, through the low-level library's register functions, with the
// manual clock: drives and their profiles, stops, lines, arcs and continuous interpolation.
#include <cmath>

#include "CardFixture.h"

namespace {

constexpr unsigned kX = 1, kY = 2, kZ = 4;

// The values are in register units, and the braces further down fill them by position, so a field
// added in the middle would shift the rest. Speeds and accelerations are multiplied by
// floor(8,000,000 / range): the default gives 1, and acc 10 then means 1,250 pulses/s^2.
struct TProfileSetup {
    int32_t range = 8000000;
    uint16_t startSpeed = 100, speed = 1000, acc = 10, dec = 10;
    uint16_t jerk = 0, decJerk = 0;
    bool sCurve = false;
};

class ModelRegisterTest : public TCardTest {
protected:
    void SetUp() override {
        TCardTest::SetUp();
        OpenLowLevel();
        ManualClock();
    }

    void Configure(unsigned mask, const TProfileSetup& p) {
        Set(mask, 0x00, p.range);
        Set(mask, 0x04, p.startSpeed);
        Set(mask, 0x05, p.speed);
        Set(mask, 0x02, p.acc);
        Set(mask, 0x03, p.dec);
        Set(mask, 0x01, p.jerk);
        Set(mask, 0x0E, p.decJerk);
        // Command 0x0F selects the axes that the next register writes reach; the Set() calls above
        // do not select. The write to port 6 must therefore follow it, and the selection stays on
        // mask for the caller's own writes.
        Command(mask, 0x0F);
        Out(6, p.sCurve ? 4 : 0);
    }

    // This also moves the selection to mask, so a later Out(2) or Out(6) reaches these axes.
    uint16_t Rr1(unsigned mask) {
        Command(mask, 0x0F);
        return In(2);
    }

    // Advances in 1 ms steps until RR0's bits under mask clear; the time in seconds, or -1.
    double RunUntilClear(uint16_t rr0Mask, double limitS, const std::function<void()>& each = {}) {
        // At least one step is made, so bits that are already clear give 0.001 and not 0. The each
        // function also runs in the last step, before the bits are tested, so it sees the state
        // after the end. Callers detect the time limit by expecting a result above 0.
        for (int ms = 1; ms <= int(limitS * 1000); ++ms) {
            AdvanceMs(1);
            if (each)
                each();
            if (!(Rr0() & rr0Mask))
                return ms / 1000.0;
        }
        return -1;
    }
};

// ---- fixed-pulse drives ----

struct TFixedCase {
    const char* name;
    TProfileSetup profile;
    // The count is positive in each case; the direction lies in code, 0x20 for plus and 0x21 for
    // minus.
    int32_t pulses;
    uint8_t code;
    double seconds; // the profile's own time
    bool cruises;
};

class FixedDriveTest : public ModelRegisterTest, public ::testing::WithParamInterface<TFixedCase> {};

TEST_P(FixedDriveTest, TakesTheProfileTimeAndEndsOnItsCount) {
    const TFixedCase& c = GetParam();
    Configure(kX, c.profile);
    Out(2, 0xE000); // WR1 of X: latch the start and end of constant speed and the end of the drive
    Set(kX, 0x06, c.pulses);
    Command(kX, c.code);
    ASSERT_TRUE(Rr0() & 1) << "driving";

    const double m = std::floor(8000000.0 / c.profile.range);
    uint16_t phases = 0;
    std::vector<int> order; // phase bits in the order they first appear
    double topSpeed = 0;
    const double end = RunUntilClear(1, c.seconds + 1, [&] {
        const uint16_t rr1 = Rr1(kX);
        // RR1 bits 2, 3 and 4 stand for acceleration, constant speed and deceleration, bits 5 to 7
        // for the phases of an S-curve.
        for (uint16_t bit : {4, 8, 16, 32, 64, 128}) {
            if ((rr1 & bit) && !(phases & bit))
                order.push_back(bit);
        }
        phases |= rr1 & 0xFC;
        topSpeed = std::max(topSpeed, std::fabs(Axis(0).speed));
    });
    // The state is sampled once a millisecond, so the measured end is the first whole millisecond
    // at or after the true one: 0.98263 s is seen as 0.983. The 1e-9 absorbs floating-point
    // rounding.
    EXPECT_GE(end, c.seconds - 1e-9);
    EXPECT_LE(end, c.seconds + 0.001);
    const int32_t sign = c.code == 0x21 ? -1 : 1;
    EXPECT_EQ(Axis(0).logical, sign * c.pulses);
    EXPECT_EQ(Axis(0).encoder, sign * c.pulses);
    EXPECT_LE(topSpeed, m * c.profile.speed + 1e-6);
    // Accelerating, then constant speed (when the pulses reach the drive speed), then decelerating.
    std::vector<int> linear;
    for (int bit : order)
        if (bit <= 16)
            linear.push_back(bit);
    EXPECT_EQ(linear, c.cruises ? std::vector<int>({4, 8, 16}) : std::vector<int>({4, 16}));
    EXPECT_EQ((phases & 0xE0) != 0, c.profile.sCurve);
    if (c.profile.sCurve) {
        EXPECT_EQ(phases & 0xE0, 0xE0);
    }
    EXPECT_EQ(Rr1(kX) & 0xFC, 0) << "no phase once it stands";
    // RR3 latches a cause that WR1 enables 8 bits higher: 0xE000 there gives 0xE0 here. Without a
    // phase of constant speed only the end of the drive, 0x80, is left.
    EXPECT_EQ(In(6), c.cruises ? 0xE0 : 0x80) << "RR3";
}

const TProfileSetup kLinear{};
const TProfileSetup kAsymmetric{8000000, 100, 1000, 10, 20};
const TProfileSetup kScaled{800000, 10, 400, 8, 8};
const TProfileSetup kSCurve{8000000, 100, 1000, 10, 10, 12500, 12500, true};

// Trapezoid: each ramp takes 900 / 1,250 = 0.72 s and 396 pulses, and the other 2,208 pulses run
// at 1,000 pulses/s, 3.648 s in all. Triangle: 200 pulses each way peak at sqrt(100^2 + 2 * 1,250
// * 200) = 714 pulses/s, 0.4913 s per side. S-curve: the jerk lengthens each ramp by 0.25 s to
// 0.97 s and 533.5 pulses, which leaves 1,933 pulses, 3.873 s in all.
INSTANTIATE_TEST_SUITE_P(Profiles, FixedDriveTest,
                         ::testing::Values(TFixedCase{"trapezoid", kLinear, 3000, 0x20, 3.648, true},
                                           TFixedCase{"minus", kLinear, 3000, 0x21, 3.648, true},
                                           TFixedCase{"asymmetric", kAsymmetric, 3000, 0x20, 3.486, true},
                                           TFixedCase{"triangle", kLinear, 400, 0x20, 0.98263, false},
                                           TFixedCase{"range", kScaled, 20000, 0x20, 5.38025, true},
                                           TFixedCase{"scurve", kSCurve, 3000, 0x20, 3.873, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Two full ramps of this profile need 1,067 pulses, so with 300 the drive has to turn to
// deceleration early and still neither lose nor add a pulse.
TEST_F(ModelRegisterTest, TriangularSCurveEndsOnItsCount) {
    Configure(kX, kSCurve);
    Set(kX, 0x06, 300);
    Command(kX, 0x20);
    EXPECT_GT(RunUntilClear(1, 5), 0);
    EXPECT_EQ(Axis(0).logical, 300);
}

TEST_F(ModelRegisterTest, ZeroPulsesEndAtOnce) {
    Configure(kX, kLinear);
    Set(kX, 0x06, 0);
    Command(kX, 0x20);
    // No time is advanced before this check: a count of 0 has to end within the command itself.
    EXPECT_EQ(Rr0() & 1, 0);
    EXPECT_EQ(Axis(0).logical, 0);
}

// ---- continuous drives and stops ----

struct TStopCase {
    const char* name;
    uint8_t drive;
    uint8_t stop;
};

class StopTest : public ModelRegisterTest, public ::testing::WithParamInterface<TStopCase> {};

TEST_P(StopTest, ContinuousDriveRunsUntilStopped) {
    const TStopCase& c = GetParam();
    Configure(kY, kLinear);
    Command(kY, c.drive);
    AdvanceMs(2000); // 0.72 s of acceleration, then constant speed
    const int sign = c.drive == 0x23 ? -1 : 1;
    EXPECT_EQ(Rr0() & 2, 2);
    EXPECT_NEAR(Axis(1).logical, sign * 1676, 1); // 396 pulses of ramp, then 1.28 s at 1000 pulses/s
    // Command 0x12 puts the current speed into the data ports and 0x13 the current acceleration,
    // so each has to come before its own read of port 12.
    Command(kY, 0x12);
    EXPECT_EQ(In(12), 1000) << "current speed in register units";
    Command(kY, 0x13);
    EXPECT_EQ(In(12), 0) << "no acceleration at constant speed";
    EXPECT_EQ(Rr1(kY) & 0x1C, 0x08);

    Command(kY, c.stop);
    if (c.stop == 0x27) {
        EXPECT_EQ(Rr0() & 2, 0) << "a sudden stop stops at once";
    } else {
        AdvanceMs(700);
        EXPECT_EQ(Rr0() & 2, 2) << "0.72 s of deceleration to the start speed";
        EXPECT_EQ(Rr1(kY) & 0x1C, 0x10);
        Command(kY, 0x13);
        EXPECT_EQ(In(12), 10);
        AdvanceMs(21);
        EXPECT_EQ(Rr0() & 2, 0);
    }
    const int32_t stopped = Axis(1).logical;
    AdvanceMs(500);
    EXPECT_EQ(Axis(1).logical, stopped);
    EXPECT_EQ(Rr0() & 0x20, 0) << "a commanded stop is no error";
}

INSTANTIATE_TEST_SUITE_P(Stops, StopTest,
                         ::testing::Values(TStopCase{"plusDecelerating", 0x22, 0x26},
                                           TStopCase{"plusSudden", 0x22, 0x27},
                                           TStopCase{"minusDecelerating", 0x23, 0x26},
                                           TStopCase{"minusSudden", 0x23, 0x27}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- linear interpolation ----

struct TLineCase {
    const char* name;
    std::vector<int> axes; // axis indices: the first one's profile drives the path
    std::vector<int32_t> delta;
};

class LineTest : public ModelRegisterTest, public ::testing::WithParamInterface<TLineCase> {};

TEST_P(LineTest, EveryPointLiesWithinOnePulseOfTheLineAndTheDriveEndsOnTheTarget) {
    const TLineCase& c = GetParam();
    const size_t n = c.axes.size();
    uint16_t wr5 = 0;
    for (size_t i = 0; i < n; ++i) {
        // WR5 takes two bits per axis, the first axis lowest: U, X, Y gives 3 + (0 << 2) + (1 <<
        // 4) = 0x13.
        wr5 |= uint16_t(c.axes[i] << (2 * i));
        Set(1u << c.axes[i], 0x06, c.delta[i]);
    }
    Configure(1u << c.axes[0], TProfileSetup{8000000, 200, 3000, 80, 80});
    Out(10, wr5);
    if (n == 3)
        Command(0, 0x3B);
    // The mask is 0 because an interpolation command takes its axes from WR5.
    Command(0, n == 3 ? 0x31 : 0x30);
    ASSERT_EQ(Rr0() & 0x100, 0x100) << "interpolating";

    double length2 = 0;
    for (int32_t d : c.delta)
        length2 += double(d) * d;
    double worst = 0;
    const double end = RunUntilClear(0x100, 10, [&] {
        double p[3] = {}, dot = 0;
        for (size_t i = 0; i < n; ++i) {
            p[i] = Axis(c.axes[i]).logical;
            dot += p[i] * c.delta[i];
        }
        double dist2 = 0;
        for (size_t i = 0; i < n; ++i) {
            // Subtracting the projection onto delta leaves the distance from the line. In the xy
            // case the point (5, -1) has dot 16,200; divided by 10,440,000 this gives the foot
            // (4.655, -1.862) and a distance of 0.93, just within the limit of 1.
            const double off = p[i] - c.delta[i] * dot / length2;
            dist2 += off * off;
        }
        worst = std::max(worst, std::sqrt(dist2));
    });
    EXPECT_GT(end, 0);
    EXPECT_LT(worst, 1.0);
    for (size_t i = 0; i < n; ++i)
        EXPECT_EQ(Axis(c.axes[i]).logical, c.delta[i]) << "axis " << c.axes[i];
    EXPECT_EQ(Rr0() & 0x10F, 0) << "no axis drives any more";
}

INSTANTIATE_TEST_SUITE_P(Lines, LineTest,
                         ::testing::Values(TLineCase{"xy", {0, 1}, {3000, -1200}},
                                           TLineCase{"zy", {2, 1}, {-500, 4000}},
                                           TLineCase{"xyz", {0, 1, 2}, {1000, 2000, -3000}},
                                           TLineCase{"uxy", {3, 0, 1}, {-2500, 700, 1}}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- circular interpolation ----

struct TArcCase {
    const char* name;
    // Both points are relative to the start of the arc, which the test leaves at 0. An end equal
    // to the start, {0, 0}, makes a full circle.
    int32_t centre[2], end[2];
    uint8_t code; // 0x32 clockwise, 0x33 counter-clockwise
    double sweep; // radians
};

class ArcTest : public ModelRegisterTest, public ::testing::WithParamInterface<TArcCase> {};

TEST_P(ArcTest, PathStaysOnTheCircleAndEndsOnTheEndPoint) {
    const TArcCase& c = GetParam();
    Configure(kX, TProfileSetup{8000000, 200, 4000, 100, 100});
    Set(kX, 0x08, c.centre[0]);
    Set(kY, 0x08, c.centre[1]);
    Set(kX, 0x06, c.end[0]);
    Set(kY, 0x06, c.end[1]);
    Out(10, 0x0004 | 0x100); // X, Y, circular
    Command(0, c.code);

    const double r = std::hypot(c.centre[0], c.centre[1]);
    // Seen from the centre the start point lies at minus centre, so this is the angle at which the
    // path begins.
    double worst = 0, travelled = 0, previous = std::atan2(-c.centre[1], -c.centre[0]);
    int zoneChecks = 0;
    const double end = RunUntilClear(0x100, 20, [&] {
        const double x = Axis(0).logical - c.centre[0], y = Axis(1).logical - c.centre[1];
        worst = std::max(worst, std::fabs(std::hypot(x, y) - r));
        const double angle = std::atan2(y, x);
        double step = angle - previous;
        // This brings the step to within half a turn of 0. From 3.1 to -3.1 the raw step is -6.2,
        // and adding 2 pi makes it 0.083, so a full circle adds up to 2 pi instead of cancelling
        // out.
        step -= 2 * M_PI * std::round(step / (2 * M_PI));
        travelled += step;
        previous = angle;
        const double turn = angle < 0 ? angle + 2 * M_PI : angle;
        const double inOctant = std::fmod(turn, M_PI / 4);
        // Samples close to an octant border are skipped, as a single pulse can decide the octant
        // there, and the zone is compared only while the arc runs.
        if ((Rr0() & 0x100) && inOctant > 0.02 && inOctant < M_PI / 4 - 0.02) {
            // RR0 bits 10 to 12 hold the octant, counted counter-clockwise from the centre's
            // right: a turn of 4.0 divided by 0.785 gives 5.
            EXPECT_EQ((Rr0() >> 10) & 7, int(turn / (M_PI / 4))) << "zone at " << turn;
            ++zoneChecks;
        }
    });
    EXPECT_GT(end, 0);
    EXPECT_LE(worst, 1.0);
    EXPECT_GT(zoneChecks, 10);
    EXPECT_NEAR(travelled, c.code == 0x33 ? c.sweep : -c.sweep, 0.01);
    EXPECT_EQ(Axis(0).logical, c.end[0]);
    EXPECT_EQ(Axis(1).logical, c.end[1]);
}

INSTANTIATE_TEST_SUITE_P(Arcs, ArcTest,
                         ::testing::Values(TArcCase{"ccwQuarter", {5000, 0}, {5000, -5000}, 0x33, M_PI / 2},
                                           TArcCase{"cwQuarter", {-3000, 0}, {-3000, -3000}, 0x32, M_PI / 2},
                                           TArcCase{"ccwFull", {0, 2000}, {0, 0}, 0x33, 2 * M_PI},
                                           TArcCase{"cwHalf", {1500, 1500}, {3000, 3000}, 0x32, M_PI}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- continuous interpolation ----

TEST_F(ModelRegisterTest, ContinuousInterpolationBuffersOneSegmentAndKeepsItsSpeed) {
    Configure(kX, TProfileSetup{8000000, 200, 2000, 100, 100});
    Out(10, 0x0004); // X, Y
    auto line = [&](int32_t dx, int32_t dy) {
        // The end points of both axes have to be loaded before 0x30, which takes them as one
        // segment.
        Set(kX, 0x06, dx);
        Set(kY, 0x06, dy);
        Command(0, 0x30);
    };
    line(3000, 0);
    EXPECT_EQ(Rr0() & 0x300, 0x300) << "interpolating, the next segment may be written";
    line(0, 3000);
    EXPECT_EQ(Rr0() & 0x300, 0x100) << "one segment waits";
    // This line must be dropped as a whole: the final position below is 3000 - 1000 and 0 + 3000,
    // with nothing of the 5000s in it.
    line(5000, 5000);
    EXPECT_EQ(Axis(1).logical, 0) << "a full buffer takes no third segment";

    double junctionSpeed = 0;
    for (int ms = 0; ms < 5000 && !(Rr0() & 0x200); ++ms)
        AdvanceMs(1);
    ASSERT_TRUE(Rr0() & 0x200) << "the waiting segment was taken";
    // The motion passes from X to Y at the corner, so the path speed is formed from both axes;
    // 2,000 would be the full drive speed.
    junctionSpeed = std::hypot(Axis(0).speed, Axis(1).speed);
    EXPECT_EQ(Axis(0).logical, 3000);
    EXPECT_GT(junctionSpeed, 1900) << "no stop between the segments";

    line(-1000, 0);
    const double end = RunUntilClear(0x100, 10);
    EXPECT_GT(end, 0);
    EXPECT_EQ(Axis(0).logical, 2000);
    EXPECT_EQ(Axis(1).logical, 3000);
    EXPECT_EQ(Rr0() & 0x300, 0x200) << "standing, the buffer empty";
}

// ---- registers ----

TEST_F(ModelRegisterTest, DataRegistersSelectionAndBoardNumber) {
    Set(kZ, 0x09, -123456);
    // -123456 is 0xFFFE1DC0 in 32 bits, so port 12 gives 0x1DC0 and port 14 gives 0xFFFE.
    Command(kZ, 0x10);
    EXPECT_EQ(In(12), uint16_t(-123456 & 0xFFFF));
    EXPECT_EQ(In(14), uint16_t(uint32_t(-123456) >> 16));
    Set(kZ, 0x0A, 77);
    Command(kZ, 0x11);
    EXPECT_EQ(In(12), 77);

    Command(kY, 0x0F); // select Y
    Out(2, 0x1234);    // WR1 of Y only
    Set(kX, 0x05, 10); // another command: the selection persists
    Command(kX, 0x0F);
    Out(2, 0x00FF);
    EXPECT_EQ(Axis(1).wr1, 0x1234);
    EXPECT_EQ(Axis(0).wr1, 0x00FF);
    Command(kX | kZ, 0x0F); // two axes: writes reach both
    Out(6, 4);
    EXPECT_EQ(Axis(0).wr3, 4);
    EXPECT_EQ(Axis(2).wr3, 4);
    EXPECT_EQ(Axis(1).wr3, 0);

    EXPECT_EQ(In(16), 0) << "board number";
    EXPECT_EQ(In(1), 0) << "odd ports read 0";
    EXPECT_EQ(In(18), 0);
    EXPECT_EQ(Rr0(), 0x200) << "power-on: standing, the segment buffer empty";
}

TEST_F(ModelRegisterTest, ResetReturnsTheNamedAxesToPowerOn) {
    Configure(kX | kY, kLinear);
    Set(kX | kY, 0x09, 500);
    Command(kX | kY, 0x22);
    AdvanceMs(100);
    Out(0, 0x8000); // names no axis: resets nothing
    EXPECT_EQ(Rr0() & 3, 3);
    EXPECT_EQ(Axis(0).driveSpeed, 1000);

    // Bit 15 asks for the reset and the bits from 8 up name the axes, so 0x8100 is X alone.
    Out(0, 0x8100); // X
    EXPECT_EQ(Rr0() & 3, 2);
    const KTR4QMODEL_AXIS x = Axis(0);
    EXPECT_EQ(x.logical, 0);
    EXPECT_EQ(x.range, 8000000u);
    EXPECT_EQ(x.driveSpeed, 0);
    EXPECT_EQ(x.startSpeed, 0);
    EXPECT_EQ(x.wr3, 0);
    EXPECT_GT(Axis(1).logical, 500) << "Y drives on";
    EXPECT_EQ(Axis(1).driveSpeed, 1000);
}

TEST_F(ModelRegisterTest, CompareRegistersAndEncoderSlip) {
    Configure(kX, kLinear);
    Set(kX, 0x0B, 500);  // COMP+
    Set(kX, 0x0C, -100); // COMP-
    Command(kX, 0x0F);
    Out(2, 0x1000 | 0x0100); // WR1: latch "at or above COMP+" and "pulse output"
    // The counter stands at 0, between -100 and 500, so neither compare bit is set yet.
    EXPECT_EQ(Rr1(kX) & 3, 0);
    ASSERT_EQ(Model().setSlip(0, 0, 0.25), 0);
    Set(kX, 0x06, 1000);
    Command(kX, 0x20);
    RunUntilClear(1, 5);
    EXPECT_EQ(Rr1(kX) & 3, 1) << "at or above COMP+";
    EXPECT_EQ(Axis(0).encoder, 750) << "the encoder lost a quarter";
    Command(kX, 0x0F);
    // The 0x1100 written to WR1 comes back as 0x11. The end of the drive was not enabled, so 0x80
    // is absent.
    EXPECT_EQ(In(6), 0x11) << "RR3: pulses and the COMP+ crossing";
    EXPECT_EQ(In(6), 0) << "read clears";
    // Writing the counter is enough to change the compare bits; no drive is needed.
    Set(kX, 0x09, -200);
    EXPECT_EQ(Rr1(kX) & 3, 2) << "below COMP-";
}

} // namespace
