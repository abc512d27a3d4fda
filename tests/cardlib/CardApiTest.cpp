// The card's C API against the model through the real libraries: the exact register writes of
// open, the settings and the drives (from the model's access log), and the result and last-error
// rules.
#include <cmath>
#include <cstring>

#include "CardFixture.h"

namespace {

using W = std::vector<TWrite>;

// The writes of a 32-bit setting: high half, low half, command.
W Setting32(uint16_t axes, uint8_t code, int32_t value) {
    // The conversion keeps the bit pattern of negative values: -70000 becomes 0xFFFEEE90, so
    // 0xFFFE goes to register 14 and 0xEE90 to register 12. The command goes to register 0 last,
    // after its data, with the axis bits and the code in one word: 0x300 and 0x06 give 0x306.
    const uint32_t v = uint32_t(value);
    return {{14, v >> 16}, {12, v & 0xFFFF}, {0, uint32_t(axes | code)}};
}

// A 16-bit setting uses register 12 alone. Higher bits of the value are dropped, so 0x10065 is
// written as 0x65.
W Setting16(uint16_t axes, uint8_t code, uint32_t value) {
    return {{12, value & 0xFFFF}, {0, uint32_t(axes | code)}};
}

// Strings the parts together in the order given. The tests compare whole logs, so order and number
// of the writes count as much as their values.
W Join(std::initializer_list<W> parts) {
    W all;
    for (const W& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

TEST_F(TCardTest, OpenResetsTheAxesAndWritesTheStartValues) {
    // The log starts before the open, so the writes of the open itself are in it.
    StartLog();
    ASSERT_EQ(ktr4qcard_open(0, nullptr), KTR4Q_OK);
    // The word 0xF00 addresses all four axes at once, so each start value is written one time and
    // not once per axis.
    const W expected = Join({
        {{0, 0x8F00}, {0, 0xF0F}, {2, 0}, {4, 0}, {6, 0}, {8, 0}, {10, 0x24}},
        Setting32(0xF00, 0x0D, 8),
        {{12, 0x1200}, {14, 0x7A}, {0, 0xF00}}, // range 8,000,000: low half first
        Setting16(0xF00, 0x01, 101),
        Setting16(0xF00, 0x0E, 101),
        Setting16(0xF00, 0x02, 1000),
        Setting16(0xF00, 0x03, 1000),
        Setting16(0xF00, 0x04, 1000),
        Setting16(0xF00, 0x05, 4000),
        Setting32(0xF00, 0x06, 100000),
        Setting32(0xF00, 0x09, 0),
    });
    EXPECT_EQ(LoggedWrites(), expected) << Describe(LoggedWrites());
    // Reads the values back from the model's axes, which shows that the writes were taken in as
    // meant: 0x7A and 0x1200 together are 0x7A1200, the range of 8,000,000.
    for (int axis = 0; axis < 4; ++axis) {
        const KTR4QMODEL_AXIS a = Axis(axis);
        EXPECT_EQ(a.range, 8000000u);
        EXPECT_EQ(a.driveSpeed, 4000);
        EXPECT_EQ(a.pulses, 100000);
        EXPECT_EQ(a.logical, 0);
        EXPECT_EQ(a.jerk, 101);
        EXPECT_EQ(a.accOffset, 8);
    }
    EXPECT_EQ(ktr4qcard_error(), KTR4Q_OK);
}

TEST_F(TCardTest, OpenOfAMissingCardAnswers11) {
    // There is no board with number 7 here. Number 16 is refused with the same code, so a caller
    // can't tell the two cases apart.
    EXPECT_EQ(ktr4qcard_open(7, nullptr), KTR4Q_ERR_OPEN);
    EXPECT_EQ(ktr4qcard_error(), KTR4Q_ERR_OPEN);
    EXPECT_EQ(ktr4qcard_open(16, nullptr), KTR4Q_ERR_OPEN);
}

// One setting call and the exact writes it must cause. The setters share one signature with a
// 32-bit value, also those that send only 16 bits, which lets a single test body serve them all.
struct TSettingCase {
    const char* name;
    uint16_t (*function)(uint16_t, uint16_t, int32_t);
    uint16_t axes;
    int32_t value;
    W writes;
};

// The fixture is already a gtest test class, so only the parameter interface is added;
// TestWithParam would bring in a second test base.
class SettingTest : public TCardApiTest, public ::testing::WithParamInterface<TSettingCase> {};

TEST_P(SettingTest, WritesDataThenCommand) {
    const TSettingCase& c = GetParam();
    // The card was opened by the fixture before this point, so the log holds the writes of this
    // one setting only.
    StartLog();
    EXPECT_EQ(c.function(0, c.axes, c.value), KTR4Q_OK);
    EXPECT_EQ(LoggedWrites(), c.writes) << Describe(LoggedWrites());
    EXPECT_EQ(ktr4qcard_error(), KTR4Q_OK);
}

// The names become part of the test names and must be unique and made of letters and digits. The
// range is the odd one out: it sends its low half first and its code is 0, so 3,000,000 = 0x2DC6C0
// gives 0xC6C0, 0x2D and the bare axis word. The cases "acac" and "dcac" show values being cut to
// 16 bits: 0x10065 to 0x65 and -1 to 0xFFFF.
INSTANTIATE_TEST_SUITE_P(
    Settings, SettingTest,
    ::testing::Values(
        TSettingCase{"range", ktr4qcard_set_range, 0x100, 3000000, {{12, 0xC6C0}, {14, 0x2D}, {0, 0x100}}},
        TSettingCase{"pulseMinusOne", ktr4qcard_set_pulse, 0x200, -1, Setting32(0x200, 0x06, -1)},
        TSettingCase{
            "pulse", ktr4qcard_set_pulse, 0x300, 0x12345678, {{14, 0x1234}, {12, 0x5678}, {0, 0x306}}},
        TSettingCase{"decpoint", ktr4qcard_set_decpoint, 0x400, -70000, Setting32(0x400, 0x07, -70000)},
        TSettingCase{"center", ktr4qcard_set_center, 0x800, 123, Setting32(0x800, 0x08, 123)},
        TSettingCase{"lpcounter", ktr4qcard_set_lpcounter, 0xF00, -2, Setting32(0xF00, 0x09, -2)},
        TSettingCase{"epcounter", ktr4qcard_set_epcounter, 0x100, 65536, Setting32(0x100, 0x0A, 65536)},
        TSettingCase{"compplus", ktr4qcard_set_compplus, 0x100, 9, Setting32(0x100, 0x0B, 9)},
        TSettingCase{"compminus", ktr4qcard_set_compminus, 0x100, -9, Setting32(0x100, 0x0C, -9)},
        TSettingCase{"accoffset", ktr4qcard_set_accoffset, 0x100, 8, Setting32(0x100, 0x0D, 8)},
        TSettingCase{"acac", ktr4qcard_set_acac, 0x100, 0x10065, Setting16(0x100, 0x01, 0x65)},
        TSettingCase{"acc", ktr4qcard_set_acc, 0x200, 400, Setting16(0x200, 0x02, 400)},
        TSettingCase{"dec", ktr4qcard_set_dec, 0x200, 401, Setting16(0x200, 0x03, 401)},
        TSettingCase{"startv", ktr4qcard_set_startv, 0x200, 100, Setting16(0x200, 0x04, 100)},
        TSettingCase{"speed", ktr4qcard_set_speed, 0x400, 2500, Setting16(0x400, 0x05, 2500)},
        TSettingCase{"dcac", ktr4qcard_set_dcac, 0x800, -1, Setting16(0x800, 0x0E, 0xFFFF)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TCardApiTest, AbsoluteMoveDrivesEachAxisFromItsOwnPosition) {
    // The axes start on both sides of the target 1000, so that one move needs both directions.
    ktr4qcard_set_lpcounter(0, 0x100, 400);
    ktr4qcard_set_lpcounter(0, 0x200, 1200);
    StartLog();
    EXPECT_EQ(ktr4qcard_pos_move(0, 0x300, 1000, 500, 20), KTR4Q_OK);
    // The first axis has 600 to go from 400 and drives with code 0x20, plus. The second has to
    // come back 200 from 1200 and drives with 0x21, minus. The pulses are written as a distance
    // without sign. One axis is set up and started before the next one is touched.
    const W expected = Join({{{0, 0x110}},
                             Setting16(0x100, 0x02, 20),
                             Setting16(0x100, 0x05, 500),
                             Setting32(0x100, 0x06, 600),
                             {{0, 0x120}},
                             {{0, 0x210}},
                             Setting16(0x200, 0x02, 20),
                             Setting16(0x200, 0x05, 500),
                             Setting32(0x200, 0x06, 200),
                             {{0, 0x221}}});
    EXPECT_EQ(LoggedWrites(), expected) << Describe(LoggedWrites());
}

TEST_F(TCardApiTest, RelativeAndContinuousDrivesWriteTheirDirection) {
    StartLog();
    // The sign of the pulses picks the command and only the magnitude is written: -500 gives 500
    // pulses and 0x121.
    ktr4qcard_pls_move(0, 0x100, -500, 300, 10);
    // Zero pulses still start a drive, and it takes the minus command, 0x221.
    ktr4qcard_pls_move(0, 0x200, 0, 300, 10);
    ktr4qcard_cmove(0, 0x400, -300);
    // A continuous drive with speed 0 leaves no trace in the log, neither a speed nor a command.
    // With -300 the speed is written as 300 and the direction is in the command, 0x423.
    ktr4qcard_cmove(0, 0x800, 0);
    const W expected = Join({Setting16(0x100, 0x02, 10),
                             Setting16(0x100, 0x05, 300),
                             Setting32(0x100, 0x06, 500),
                             {{0, 0x121}},
                             Setting16(0x200, 0x02, 10),
                             Setting16(0x200, 0x05, 300),
                             Setting32(0x200, 0x06, 0),
                             {{0, 0x221}},
                             Setting16(0x400, 0x05, 300),
                             {{0, 0x423}}});
    EXPECT_EQ(LoggedWrites(), expected) << Describe(LoggedWrites());
}

TEST_F(TCardApiTest, SCurveDriveWithNoPulsesWritesItsSettingsOnly) {
    StartLog();
    EXPECT_EQ(ktr4qcard_pls_smove(0, 0x100, 0, 2000, 30, 500, 40, 600), KTR4Q_OK);
    // The writes don't follow the order of the arguments: 500 goes out with code 0x01 before 30
    // with 0x02, then 600 with 0x0E, 40 with 0x03 and last the speed 2000. With zero pulses
    // neither a pulse count nor a drive command follows, unlike pls_move, which does start a drive
    // with zero.
    const W expected = Join({{{0, 0x10F}, {6, 4}},
                             Setting16(0x100, 0x01, 500),
                             Setting16(0x100, 0x02, 30),
                             Setting16(0x100, 0x0E, 600),
                             Setting16(0x100, 0x03, 40),
                             Setting16(0x100, 0x05, 2000)});
    EXPECT_EQ(LoggedWrites(), expected) << Describe(LoggedWrites());
    // Clears the log, so that only the writes of the stop are compared. The drive has put 4 into
    // register 6 and the stop puts 0 there, both after selecting the axis with 0x10F.
    Model().logClear();
    ktr4qcard_smove_stop(0, 0x100);
    EXPECT_EQ(LoggedWrites(), (W{{0, 0x10F}, {6, 0}}));
}

TEST_F(TCardApiTest, DefaultHomeRecord) {
    StartLog();
    // A null record makes the call use its built-in values, which are the ones expected below. The
    // data of command 0x160 goes low half first, the other way round than in Setting32.
    EXPECT_EQ(ktr4qcard_homesearch(0, 0x100, nullptr), KTR4Q_OK);
    const W expected = Join({{{0, 0x10F}, {12, 0x5D00}, {14, 0x495F}, {0, 0x160}},
                             Setting16(0x100, 0x05, 2000),
                             {{12, 50}, {0, 0x161}},
                             Setting32(0x100, 0x06, 3500),
                             {{0, 0x162}}});
    EXPECT_EQ(LoggedWrites(), expected) << Describe(LoggedWrites());
}

TEST_F(TCardApiTest, SoftwareHomeSearchDrivesBackToZero) {
    // One axis stands below zero and one above, so the way back needs the plus direction for the
    // first and the minus direction for the second.
    ktr4qcard_set_lpcounter(0, 0x100, -250);
    ktr4qcard_set_lpcounter(0, 0x200, 300);
    StartLog();
    EXPECT_EQ(ktr4qcard_homesearch_sw(0, 0x300, 700), KTR4Q_OK);
    // The speed is written once for both axes together, then each axis gets its own distance and
    // start: 250 pulses with 0x120 from -250, and 300 pulses with 0x221 from 300.
    const W expected = Join({Setting16(0x300, 0x05, 700),
                             {{0, 0x110}},
                             Setting32(0x100, 0x06, 250),
                             {{0, 0x120}},
                             {{0, 0x210}},
                             Setting32(0x200, 0x06, 300),
                             {{0, 0x221}}});
    EXPECT_EQ(LoggedWrites(), expected) << Describe(LoggedWrites());
}

// An arc given by its centre relative to the start and by an angle in degrees. The end is also
// relative to the start, in whole pulses; code is the command expected to start the arc.
struct TArcByAngleCase {
    const char* name;
    double centre[2];
    double angle;
    int32_t end[2];
    uint32_t code;
};

class ArcByAngleTest : public TCardApiTest, public ::testing::WithParamInterface<TArcByAngleCase> {};

TEST_P(ArcByAngleTest, WritesCentreEndPointAndDirection) {
    const TArcByAngleCase& c = GetParam();
    // Each word carries an axis number in a two-bit field of its own: the first in bits 0 and 1,
    // the second in bits 2 and 3. So this is axis 0 with axis 1, and the fields joined give 4.
    // Register 10 gets 0x104 here, as an arc by angle sets bit 0x100 as well.
    const uint16_t xy[2] = {0, 1 << 2};
    StartLog();
    EXPECT_EQ(ktr4qcard_pos_iarca(0, xy, c.centre, c.angle), KTR4Q_OK);
    // The centre is cut toward zero before it is written, so 10.9 goes out as 10.
    const W expected = Join({{{10, 0x104}},
                             Setting32(0x100, 0x08, int32_t(c.centre[0])),
                             Setting32(0x200, 0x08, int32_t(c.centre[1])),
                             Setting32(0x100, 0x06, c.end[0]),
                             Setting32(0x200, 0x06, c.end[1]),
                             {{0, c.code}}});
    EXPECT_EQ(LoggedWrites(), expected) << Describe(LoggedWrites());
}

// The end is the start turned about the centre. For "ccw" the start lies at (-20, 0) from the
// centre; turned by 90 degrees it is at (0, -20), so the end is (20, -20). A positive angle gives
// 0x33, a negative one 0x32. In "halfFromAbove" the end is worked out from the cut centre: twice
// 10 is 20, where twice 10.9 would have given 21.
INSTANTIATE_TEST_SUITE_P(Arcs, ArcByAngleTest,
                         ::testing::Values(TArcByAngleCase{"ccw", {20, 0}, 90, {20, -20}, 0x33},
                                           TArcByAngleCase{"cw", {-10, 0}, -90, {-10, -10}, 0x32},
                                           TArcByAngleCase{"halfFromAbove", {0, 10.9}, 180, {0, 20}, 0x33}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TCardApiTest, InterpolationWritesAssignmentPulsesAndCommand) {
    // The second set names the axes backwards: 2, 1, 0. Its fields join to 6 for register 10, and
    // the values have to follow the same order.
    const uint16_t xy[2] = {0, 1 << 2}, zyx[3] = {2, 1 << 2, 0};
    const int32_t pulses[2] = {-7, 9};
    // Fractions are cut toward zero on both sides of it: 10.9 becomes 10 and -10.9 becomes -10. As
    // the first word names axis 2, the 10 goes to 0x400.
    const double three[3] = {10.9, -10.9, 3};
    StartLog();
    EXPECT_EQ(ktr4qcard_pls_imove2(0, xy, pulses), KTR4Q_OK);
    EXPECT_EQ(LoggedWrites(),
              Join({{{10, 4}}, Setting32(0x100, 0x06, -7), Setting32(0x200, 0x06, 9), {{0, 0x30}}}));
    Model().logClear();
    EXPECT_EQ(ktr4qcard_pls_imove3(0, zyx, three), KTR4Q_OK);
    EXPECT_EQ(LoggedWrites(), Join({{{10, 6}},
                                    Setting32(0x400, 0x06, 10),
                                    Setting32(0x200, 0x06, -10),
                                    Setting32(0x100, 0x06, 3),
                                    {{0, 0x3B}, {0, 0x31}}}));
}

TEST_F(TCardApiTest, PathWritesEachSegmentAsCentreAndPulses) {
    // The path waits for its drives, so the clock has to move on while the call is running; the
    // test drives it by hand through the dispatch hook.
    ManualClock();
    TClockDispatch clock;
    clock.Install();
    const uint16_t xy[2] = {0, 1 << 2};
    struct TCase {
        double bulge;
        uint32_t code;
    };
    // A bulge is the tangent of a quarter of the arc's angle, so 1 and -1 are half circles, one in
    // each direction. The points lie 10 apart and the scale is 100: the centre is halfway at 500
    // pulses and the end at 1000.
    for (TCase c : {TCase{1, 0x33}, TCase{-1, 0x32}}) {
        const KTR4Q_PATH_POINT points[2] = {{0, 0, c.bulge}, {10, 0, 0}};
        StartLog();
        EXPECT_EQ(ktr4qcard_con_imove2abs(0, xy, points, 1, 100), KTR4Q_OK);
        W writes = LoggedWrites();
        ASSERT_GE(writes.size(), 14u);
        // Only the start of the log is compared: one write for the axes, three for each of the
        // four 32-bit values and one command, 14 in all. The size check before it keeps the resize
        // from padding a log that is too short.
        writes.resize(14);
        EXPECT_EQ(writes, Join({{{10, 4}},
                                Setting32(0x100, 0x08, 500),
                                Setting32(0x200, 0x08, 0),
                                Setting32(0x100, 0x06, 1000),
                                Setting32(0x200, 0x06, 0),
                                {{0, c.code}}}))
            << Describe(writes);
        // The second round goes on from where the first ended, so the axis stands on 1000 and then
        // on 2000. This also shows that the points count from the first one, not from the card's
        // zero.
        EXPECT_EQ(Axis(0).logical % 1000, 0) << "stands on the end point";
    }
    EXPECT_EQ(Axis(0).logical, 2000);
}

TEST_F(TCardApiTest, PathOfALineAndAnArcIgnoresTheLastBulge) {
    ManualClock();
    TClockDispatch clock;
    clock.Install();
    const uint16_t xy[2] = {0, 1 << 2};
    // The count passed below is that of the segments, so two segments need three points. A bulge
    // belongs to the segment that starts at its point: the first is a line, the second an arc. No
    // segment starts at the last point, so its 7 has no effect.
    const KTR4Q_PATH_POINT points[3] = {{0, 0, 0}, {10, 0, 0.5}, {20, 0, 7}};
    StartLog();
    EXPECT_EQ(ktr4qcard_con_imove2abs(0, xy, points, 2, 100), KTR4Q_OK);
    std::vector<uint32_t> commands;
    // Keeps only the commands that start a line or an arc and leaves out the data and what the
    // path writes in between.
    for (const TWrite& w : LoggedWrites())
        if (w.first == 0 && (w.second == 0x30 || w.second == 0x32 || w.second == 0x33))
            commands.push_back(w.second);
    EXPECT_EQ(commands, (std::vector<uint32_t>{0x30, 0x33}));
    EXPECT_EQ(Axis(0).logical, 2000);
    EXPECT_EQ(Axis(1).logical, 0);
}

TEST_F(TCardApiTest, PathOfNoSegmentsWritesTheAssignmentAndWaits) {
    const uint16_t xy[2] = {0, 1 << 2};
    StartLog();
    // With no segments the points aren't read, so null is allowed. With one segment the same null
    // is a range error, as the next test shows.
    EXPECT_EQ(ktr4qcard_con_imove2abs(0, xy, nullptr, 0, 1), KTR4Q_OK);
    EXPECT_EQ(LoggedWrites(), (W{{10, 4}}));
}

// Paths that cannot be formed are refused before anything is written.
TEST_F(TCardApiTest, PathThatCannotBeFormedIsRefusedBeforeAnyWrite) {
    const uint16_t xy[2] = {0, 1 << 2};
    // Start and end are the same point, so the bulge has no chord to bend into an arc.
    const KTR4Q_PATH_POINT noLength[2] = {{5, 5, 0.5}, {5, 5, 0}};
    // The first segment is fine and the second is nearly straight. The radius is about the chord
    // divided by four times the bulge: 10 / 4e-9 is 2.5e9, far too large for 32 bits once scaled
    // by 100. As no write is allowed, the whole path has to be checked before its first segment
    // starts.
    const KTR4Q_PATH_POINT tinyBulge[3] = {{0, 0, 0}, {10, 0, 1e-9}, {20, 0, 0}};
    // Scaled by 100 the end lies at 1e10 pulses, beyond the 32-bit range of about 2.1e9.
    const KTR4Q_PATH_POINT tooFar[2] = {{0, 0, 0}, {1e8, 0, 0}};
    const KTR4Q_PATH_POINT notANumber[2] = {{0, 0, NAN}, {1, 0, 0}};
    StartLog();
    EXPECT_EQ(ktr4qcard_con_imove2abs(0, xy, noLength, 1, 100), KTR4Q_ERR_RANGE);
    EXPECT_EQ(ktr4qcard_con_imove2abs(0, xy, tinyBulge, 2, 100), KTR4Q_ERR_RANGE);
    EXPECT_EQ(ktr4qcard_con_imove2abs(0, xy, tooFar, 1, 100), KTR4Q_ERR_RANGE);
    EXPECT_EQ(ktr4qcard_con_imove2abs(0, xy, notANumber, 1, 100), KTR4Q_ERR_RANGE);
    EXPECT_EQ(ktr4qcard_con_imove2abs(0, xy, nullptr, 1, 100), KTR4Q_ERR_RANGE);
    EXPECT_EQ(ktr4qcard_error(), KTR4Q_ERR_RANGE);
    EXPECT_TRUE(LoggedWrites().empty()) << Describe(LoggedWrites());
}

// ---- results and the last error ----

TEST_F(TCardTest, CheckedFunctionsOnACardThatIsNotOpenAnswer13) {
    const uint16_t xy[2] = {0, 1 << 2};
    const int32_t pulses[2] = {1, 1};
    const double values[3] = {1, 1, 1};
    const KTR4Q_PATH_POINT points[2] = {{0, 0, 0}, {1, 1, 0}};
    // Opening and closing first makes sure that the board is there and the library is loaded, so
    // the answer 13 can only come from the card not being open.
    ASSERT_EQ(ktr4qcard_open(0, nullptr), KTR4Q_OK);
    ASSERT_EQ(ktr4qcard_close(0), KTR4Q_OK);
    StartLog();
    // The calls are wrapped to one return type, so functions with 16-bit, 32-bit and signed
    // results can share the loop. For those that return a reading, the code 13 comes back in place
    // of the value.
    const std::vector<std::pair<const char*, std::function<uint32_t()>>> calls = {
        {"command", [] { return ktr4qcard_command(0, 0x100, 0x27); }},
        {"set_speed", [] { return ktr4qcard_set_speed(0, 0x100, 10); }},
        {"rr1", [] { return ktr4qcard_rr1(0, 0x100); }},
        {"wwr5", [] { return ktr4qcard_wwr5(0, 0, 1); }},
        {"write_data", [] { return ktr4qcard_write_data(0, 0, 1); }},
        {"logical", [] { return uint32_t(ktr4qcard_get_logicalposition(0, 0x100)); }},
        {"currentacc", [] { return ktr4qcard_get_currentacc(0, 0x100); }},
        {"wait", [] { return ktr4qcard_wait(0, 0x100); }},
        {"nextwait", [] { return ktr4qcard_nextwait(0, 0); }},
        {"pls_move", [] { return ktr4qcard_pls_move(0, 0x100, 1, 1, 1); }},
        {"pos_smove", [] { return ktr4qcard_pos_smove(0, 0x100, 1, 1, 1, 1, 1, 1); }},
        {"cmove", [] { return ktr4qcard_cmove(0, 0x100, 0); }},
        {"pls_imove2", [&] { return ktr4qcard_pls_imove2(0, xy, pulses); }},
        {"pos_imove2", [&] { return ktr4qcard_pos_imove2(0, xy, values); }},
        {"pos_iarc", [&] { return ktr4qcard_pos_iarc(0, xy, values, values, 1); }},
        {"homesearch", [] { return ktr4qcard_homesearch(0, 0x100, nullptr); }},
        {"homesearch_sw", [] { return ktr4qcard_homesearch_sw(0, 0x100, 10); }},
        {"con_imove2abs", [&] { return ktr4qcard_con_imove2abs(0, xy, points, 1, 1); }},
        {"is_drive", [] { return ktr4qcard_is_drive(0, 0x100); }},
        {"flag_cons", [] { return ktr4qcard_flag_cons(0, 0x100); }},
        {"flag_in0", [] { return ktr4qcard_flag_in0(0); }},
        {"input_status", [] { return ktr4qcard_input_status(0, 0x100); }},
    };
    for (const auto& [name, call] : calls) {
        // Puts the last error back to success before each call, so a 13 left over from the call
        // before can't satisfy the check.
        ktr4qcard_set_timeout(5); // last error 1
        EXPECT_EQ(call(), uint32_t(KTR4Q_ERR_NOT_OPEN)) << name;
        EXPECT_EQ(ktr4qcard_error(), KTR4Q_ERR_NOT_OPEN) << name;
    }
    EXPECT_TRUE(LoggedWrites().empty()) << Describe(LoggedWrites());
    // The angle is checked before the card, so this call gives the range error and not 13.
    EXPECT_EQ(ktr4qcard_pos_iarca(0, xy, values, 0), KTR4Q_ERR_RANGE) << "angle 0 before the card";
}

TEST_F(TCardTest, UncheckedAccessAndPortRule) {
    EXPECT_EQ(ktr4qcard_outw(3, 2, 7), KTR4Q_OK) << "not open: no effect, success";
    EXPECT_EQ(ktr4qcard_inw(3, 0), 0);
    EXPECT_EQ(ktr4qcard_rr0(3, 0), 0);
    ASSERT_EQ(ktr4qcard_open(0, nullptr), KTR4Q_OK);
    StartLog();
    EXPECT_EQ(ktr4qcard_outw(0, 16, 1), KTR4Q_ERR_PORT);
    EXPECT_EQ(ktr4qcard_error(), KTR4Q_ERR_PORT);
    // The error code comes back as if it were the value read. Only the last error tells it from a
    // register that really holds 6.
    EXPECT_EQ(ktr4qcard_inw(0, 16), KTR4Q_ERR_PORT);
    EXPECT_TRUE(LoggedWrites().empty());
    // Port 15 is the last one accepted and 16 the first refused. The successful calls also set the
    // last error back to success.
    EXPECT_EQ(ktr4qcard_outw(0, 15, 1), KTR4Q_OK);
    EXPECT_EQ(ktr4qcard_inw(0, 12), 0);
    EXPECT_EQ(ktr4qcard_error(), KTR4Q_OK);
}

TEST_F(TCardTest, LastErrorOfIdentificationAndChecks) {
    // Leaves a known error behind. The calls that follow must not change it, which a last error of
    // success couldn't show.
    ktr4qcard_inw(0, 99); // last error 6
    EXPECT_EQ(ktr4qcard_check_valid_id(0), KTR4Q_ERR_OPEN);
    // Two bytes more than the text needs: one for the terminator and one behind it as a guard. The
    // fill with 0x55 makes a write past the end visible.
    char id[KTR4QCARD_DRIVER_ID_LENGTH + 2];
    std::memset(id, 0x55, sizeof id);
    EXPECT_EQ(ktr4qcard_driver_id(id), KTR4Q_OK);
    EXPECT_EQ(ktr4qcard_error(), KTR4Q_ERR_PORT) << "both leave the last error";
    std::string text;
    // The identification is stored with each byte's bits inverted, so they are inverted back
    // before the name is looked for. The terminator is a plain 0.
    for (int i = 0; i < KTR4QCARD_DRIVER_ID_LENGTH; ++i)
        text += char(~uint8_t(id[i]));
    EXPECT_NE(text.find("KTR-4Q"), std::string::npos) << text;
    EXPECT_EQ(id[KTR4QCARD_DRIVER_ID_LENGTH], 0);
    EXPECT_EQ(uint8_t(id[KTR4QCARD_DRIVER_ID_LENGTH + 1]), 0x55) << "nothing past the terminator";
    ASSERT_EQ(ktr4qcard_open(0, nullptr), KTR4Q_OK);
    EXPECT_EQ(ktr4qcard_check_valid_id(0), KTR4Q_OK);
    EXPECT_EQ(ktr4qcard_check_valid_id(16), KTR4Q_ERR_OPEN);
    EXPECT_STREQ(ValidString(), "KTR-4Q");
    EXPECT_EQ(GetAxes(), 4);
    // The open above was a success and has reset the last error, so the marker is set again for
    // the forwarders.
    ktr4qcard_inw(0, 99);
    InW_N(0, 0);
    OutW_N(0, 14, 0);
    EXPECT_EQ(CloseCard_N(5), 0);
    EXPECT_EQ(ktr4qcard_error(), KTR4Q_ERR_PORT) << "the forwarders leave the last error";
}

TEST_F(TCardTest, CloseRules) {
    // Closing when nothing is open is an error, not a silent success. It applies again after
    // close_all has done its work.
    EXPECT_EQ(ktr4qcard_close_all(), KTR4Q_ERR_OPEN) << "none open";
    EXPECT_EQ(ktr4qcard_close(0), KTR4Q_ERR_OPEN);
    // Gives the model a second board, so that close_all has more than one card to close.
    UseBoards({0, 1});
    ASSERT_EQ(ktr4qcard_open(0, nullptr), KTR4Q_OK);
    ASSERT_EQ(ktr4qcard_open(1, nullptr), KTR4Q_OK);
    EXPECT_EQ(ktr4qcard_close_all(), KTR4Q_OK);
    EXPECT_EQ(ktr4qcard_check_valid_id(0), KTR4Q_ERR_OPEN);
    EXPECT_EQ(ktr4qcard_check_valid_id(1), KTR4Q_ERR_OPEN);
    EXPECT_EQ(ktr4qcard_close_all(), KTR4Q_ERR_OPEN);
}

TEST_F(TCardApiTest, AxisAndValueErrors) {
    // Three ways to get the axis words wrong: the same axis twice, a 4 that falls into the field
    // of the second word, and three words where the first two both name axis 1.
    const uint16_t same[2] = {0, 0}, xy[2] = {0, 1 << 2}, outside[2] = {4, 1 << 2},
                   dupes[3] = {1, 1 << 2, 2 << 4};
    const int32_t pulses[2] = {1, 1};
    const double values[3] = {1, 1, 1}, nan[2] = {NAN, 1}, huge[2] = {1e12, 1}, zero[2] = {0, 0};
    StartLog();
    // A reading belongs to exactly one axis. 0x300 names two, 0 names none and 0x1000 lies outside
    // the four axis bits; each gives the axis error.
    EXPECT_EQ(ktr4qcard_get_logicalposition(0, 0x300), KTR4Q_ERR_AXIS);
    EXPECT_EQ(ktr4qcard_error(), KTR4Q_ERR_AXIS);
    EXPECT_EQ(ktr4qcard_get_currentvelocity(0, 0), KTR4Q_ERR_AXIS);
    EXPECT_EQ(ktr4qcard_flag_cons(0, 0x300), KTR4Q_ERR_AXIS);
    EXPECT_EQ(ktr4qcard_inputstatus_alarm(0, 0x1000), KTR4Q_ERR_AXIS);
    EXPECT_EQ(ktr4qcard_pls_imove2(0, same, pulses), KTR4Q_ERR_AXIS);
    EXPECT_EQ(ktr4qcard_pls_imove2(0, outside, pulses), KTR4Q_ERR_AXIS) << "a word outside its field";
    EXPECT_EQ(ktr4qcard_pos_imove3(0, dupes, values), KTR4Q_ERR_AXIS);
    EXPECT_EQ(ktr4qcard_con_imove2abs(0, same, nullptr, 0, 1), KTR4Q_ERR_AXIS);
    EXPECT_EQ(ktr4qcard_pos_imove2(0, xy, nan), KTR4Q_ERR_RANGE);
    EXPECT_EQ(ktr4qcard_pos_iarc(0, xy, huge, values, 1), KTR4Q_ERR_RANGE);
    // A centre on the start point has no radius, so there is no arc whatever the angle.
    EXPECT_EQ(ktr4qcard_pos_iarca(0, xy, zero, 90), KTR4Q_ERR_RANGE);
    EXPECT_EQ(ktr4qcard_pos_iarca(0, xy, values, 0), KTR4Q_ERR_RANGE);
    EXPECT_EQ(ktr4qcard_homesearch_sw(0, 0x100, 0), KTR4Q_ERR_RANGE);
    EXPECT_EQ(ktr4qcard_homesearch_sw(0, 0x100, -5), KTR4Q_ERR_RANGE);
    EXPECT_TRUE(LoggedWrites().empty()) << Describe(LoggedWrites());
    // A valid call at the end shows that the log was recording all along, so its emptiness above
    // means that nothing was written.
    EXPECT_EQ(ktr4qcard_pls_imove2(0, xy, pulses), KTR4Q_OK);
    EXPECT_EQ(LoggedWrites().front(), TWrite(10, 4));
}

TEST_F(TCardApiTest, TimeoutStoredByEveryWait) {
    EXPECT_EQ(ktr4qcard_set_timeout(1234), KTR4Q_OK);
    EXPECT_EQ(ktr4qcard_get_timeout(), 1234u);
    // The timeout is one stored value and not a setting of each wait: the time given here replaces
    // the 1234.
    EXPECT_EQ(ktr4qcard_wait_timeout(0, 0x100, 77), KTR4Q_OK);
    EXPECT_EQ(ktr4qcard_get_timeout(), 77u);
    // A wait without a time stores 0 and so wipes out an earlier set_timeout. A caller who wants a
    // time has to pass it with the wait.
    EXPECT_EQ(ktr4qcard_wait(0, 0x100), KTR4Q_OK);
    EXPECT_EQ(ktr4qcard_get_timeout(), 0u);
    EXPECT_EQ(ktr4qcard_nextwait(0, 55), KTR4Q_OK);
    EXPECT_EQ(ktr4qcard_get_timeout(), 55u);
    EXPECT_EQ(ktr4qcard_bpwait(0), KTR4Q_OK) << "the bit-pattern stack reads 0";
    EXPECT_EQ(ktr4qcard_get_timeout(), 0u);
}

} // namespace
