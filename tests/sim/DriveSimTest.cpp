// The drive simulator on the wire and in motion: tables of raw requests and their answers over
// Modbus TCP and RTU, the broadcast forms, and motions driven by coil commands and the manual clock.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <fstream>
#include <optional>

#include "SimPeers.h"

namespace {

using TBytes = TRawModbus::TBytes;
using TLine = TDriveSim::TLine;

// Each test of this fixture runs once per line kind, so the same requests must get the same
// answers over TCP and over RTU.
class DriveSimWire : public ::testing::TestWithParam<TLine> {};

// One simulator serves the whole table in order, so a row may depend on the writes above it: the
// read-backs, the speed rows at 3018 and the Out3 read all expect what earlier rows stored. Moving
// or dropping a write changes the answers further down.
TEST_P(DriveSimWire, RequestsAndAnswers) {
    // Two drives share the line, unit 1 of the base series and unit 2 of the A series. The project
    // and version numbers given here come back as the first two registers of the identification,
    // 0x66 and 0x67.
    TDriveSim sim(GetParam(),
                  {"--unit", "1:base", "--unit", "2:A", "--project", "12594", "--version", "16689"});
    ASSERT_TRUE(sim.Ready());
    auto client = sim.Client();
    ASSERT_TRUE(client->Ok());

    // Step 5 of the program: ten registers at 50 + 10 x 5.
    const std::vector<uint16_t> step5 = {0x0105, 0, 1, 0x1234, 0, 0x00C8, 0, 0, 0x0A0B, 0xFFFE};
    // The expected read starts at register 50 and step 5 at register 100, so the step lands at
    // offset 50 of the 80. Program registers that were not written read 0xFFFF.
    std::vector<uint16_t> program80(80, 0xFFFF);
    std::copy(step5.begin(), step5.end(), program80.begin() + 50);
    const std::vector<uint16_t> block40(40, 0x4242);

    // Request and Answer begin with the function code; the unit goes to the client separately. A
    // refusal is two bytes, the function with its top bit set and an exception code, so {0x83, 3}
    // refuses function 3 with code 3.
    struct TCase {
        const char* What;
        uint8_t Unit;
        TBytes Request;
        TBytes Answer;
    };
    // 32-bit values travel high word first: 70000 is 0x00011170 and reads 1, 0x1170. Coils fill
    // each byte from its low bit, so in a read from coil 40, servo on (40) and inposition (41)
    // give 0x03, and Out3 (48) is bit 0 of the second byte. The length is limited to 80 registers
    // for a read and 40 for a write, else code 3; a range leaving the table gives code 2. Register
    // 3023 (0x0BCF) reads 0 inside the speed rows, yet a write to it is refused.
    const TCase cases[] = {
        {"identification of the base drive", 1, ReadPdu(4, 0x66, 12),
         Registers(4, Joined({12594, 16689}, TextRegisters("Nuv-D-A")))},
        {"identification of the A drive", 2, ReadPdu(4, 0x66, 12),
         Registers(4, Joined({12594, 16689}, TextRegisters("NuvA-D-A")))},
        {"the project alone", 1, ReadPdu(4, 0x66, 1), Registers(4, {12594})},
        {"the version alone", 2, ReadPdu(4, 0x67, 1), Registers(4, {16689})},
        {"power-on speed registers 2-10", 2, ReadPdu(3, 2, 9),
         Registers(3, {0, 100, 0, 10000, 100, 100, 0, 0, 0})},
        {"speeds 2-7 written",
         1,
         WriteRegistersPdu(2, Joined(Words32({300, 70000}), {250, 125})),
         {16, 0, 2, 0, 6}},
        {"speeds 2-7 read back", 1, ReadPdu(3, 2, 6),
         Registers(3, Joined(Words32({300, 70000}), {250, 125}))},
        {"the other drive keeps its own", 2, ReadPdu(3, 2, 6), Registers(3, {0, 100, 0, 10000, 100, 100})},
        {"target 8-9 written", 1, WriteRegistersPdu(8, Words32({-5000})), {16, 0, 8, 0, 2}},
        {"target read back", 1, ReadPdu(3, 8, 2), Registers(3, Words32({-5000}))},
        {"index 10 by function 6", 1, {6, 0, 10, 0, 5}, {6, 0, 10, 0, 5}},
        {"index read back", 1, ReadPdu(3, 10, 1), Registers(3, {5})},
        {"speed rows alias registers 2-7", 1, ReadPdu(3, 3018, 8),
         Registers(3, {0, 300, 1, 0x1170, 250, 0, 125, 0})},
        {"step 5 written at 100", 1, WriteRegistersPdu(100, step5), {16, 0, 100, 0, 10}},
        {"step 5 inside an 80-register read at 50", 1, ReadPdu(3, 50, 80), Registers(3, program80)},
        {"a 40-register block ending at 2609", 1, WriteRegistersPdu(2570, block40), {16, 0x0A, 0x0A, 0, 40}},
        {"the block read back", 1, ReadPdu(3, 2570, 40), Registers(3, block40)},
        {"80 registers ending at 2609", 1, ReadPdu(3, 2530, 80),
         Registers(3, Joined(std::vector<uint16_t>(40, 0xFFFF), block40))},
        {"an 81-register read", 1, ReadPdu(3, 50, 81), {0x83, 3}},
        {"an 81-register read of input registers", 1, ReadPdu(4, 0, 81), {0x84, 3}},
        {"a write past 2609", 1, WriteRegistersPdu(2605, std::vector<uint16_t>(10, 1)), {0x90, 2}},
        {"a read past 2609", 1, ReadPdu(3, 2600, 11), {0x83, 2}},
        {"a 41-register write", 1, WriteRegistersPdu(50, std::vector<uint16_t>(41, 1)), {0x90, 3}},
        {"a byte count that does not match", 1, {16, 0, 2, 0, 2, 2, 0, 1}, {0x90, 3}},
        {"an undefined holding register", 1, ReadPdu(3, 11, 1), {0x83, 2}},
        {"an input register past the identification", 1, ReadPdu(4, 0x72, 1), {0x84, 2}},
        {"function 2 has no table", 1, ReadPdu(2, 0, 1), {0x82, 2}},
        {"an unknown function", 1, ReadPdu(7, 0, 1), {0x87, 1}},
        {"function 8", 2, {8, 0, 0, 0x12, 0x34}, {0x88, 1}},
        {"the base drive has commands 0-17", 1, ReadPdu(1, 10, 19), {0x81, 2}},
        {"the A drive has commands 0-18", 2, ReadPdu(1, 10, 19), {1, 3, 0, 0, 0}},
        {"outputs: servo on and inposition at rest", 1, ReadPdu(1, 40, 15), {1, 2, 0x03, 0}},
        {"Out3 written", 1, WriteCoilPdu(48, true), {5, 0, 48, 0xFF, 0}},
        {"Out3 read back", 1, ReadPdu(1, 40, 15), {1, 2, 0x03, 0x01}},
        {"Servo On is read only", 1, WriteCoilPdu(40, true), {0x85, 2}},
        {"a coil value other than 0000 or FF00", 1, {5, 0, 48, 0x12, 0x34}, {0x85, 3}},
        {"the A drive's servo state row is read only", 2, {6, 0x0C, 0x20, 0, 0}, {0x86, 2}},
        {"a settings register between rows", 1, {6, 0x0B, 0xCF, 0, 1}, {0x86, 2}},
        {"below the settings area", 1, ReadPdu(3, 3015, 1), {0x83, 2}},
        {"a settings row written", 1, {6, 0x0C, 0x92, 0, 2}, {6, 0x0C, 0x92, 0, 2}},
        {"the resolution row read back", 1, ReadPdu(3, 3218, 1), Registers(3, {2})},
        {"servo status", 1, ReadPdu(4, 5002, 1), Registers(4, {0x0020})},
    };
    for (const TCase& c : cases) {
        const auto answer = client->Ask(c.Unit, c.Request);
        // A missing answer ends the test here, because the next line dereferences it and the later
        // rows depend on this one having been carried out.
        ASSERT_TRUE(answer) << c.What << ": no answer";
        // Comparing as hex text makes a failure print both messages in readable form.
        EXPECT_EQ(TestHex(*answer), TestHex(c.Answer)) << c.What;
    }
}

// 133 and 143 at 0x81 reach every drive on the line; none answers.
TEST_P(DriveSimWire, ABroadcastIsCarriedOutByBothDrivesAndAnsweredByNeither) {
    // No version option is given here, so the probe below expects the simulator's own default,
    // 16689.
    TDriveSim sim(GetParam(), {"--unit", "1:base", "--unit", "2:A"});
    ASSERT_TRUE(sim.Ready());
    auto client = sim.Client();
    ASSERT_TRUE(client->Ok());
    TControlClient& control = sim.Control();
    // A drive that wrongly answered a broadcast would leave its bytes on the line, and they would
    // be taken for the reply to this read and fail the comparison.
    const auto probe = [&](uint8_t unit) {
        // The first answer after a broadcast is the probe's own.
        const auto reply = client->Ask(unit, ReadPdu(4, 0x67, 1));
        return reply && *reply == Registers(4, {16689});
    };
    // An empty Pdu marks a row that sends nothing and lets time pass instead.
    struct TCase {
        const char* What;
        TBytes Pdu;
        int State; // of both drives afterwards
        bool Moves;
    };
    // 133 (0x85) is laid out like function 5, a coil address and FF00. 143 (0x8F) is laid out like
    // function 15: first coil, coil count, byte count, data. The rows form one motion: the
    // decelerating stop still shows state 3 because no time has passed since it was sent, and only
    // the 200 ms of the next row bring both drives to rest. The last two rows send ordinary
    // functions to 0x81 and must leave the drives at rest.
    const TCase cases[] = {
        {"133: run CW (coil 15)", {0x85, 0, 15, 0xFF, 0}, 3, true},
        {"143: decelerating stop (coil 23)", {0x8F, 0, 23, 0, 1, 1, 1}, 3, true},
        {"time passes", {}, 0, false},
        {"143: run CCW (coil 16)", {0x8F, 0, 16, 0, 1, 1, 1}, 3, true},
        {"133: immediate stop (coil 22)", {0x85, 0, 22, 0xFF, 0}, 0, false},
        {"function 5 at 0x81 is no broadcast", {0x05, 0, 15, 0xFF, 0}, 0, false},
        {"function 3 at 0x81 is no broadcast", ReadPdu(3, 2, 1), 0, false},
    };
    for (const TCase& c : cases) {
        // 200 ms is longer than the power-on deceleration of 100 ms, so both axes have surely
        // stopped.
        if (c.Pdu.empty())
            ASSERT_TRUE(control.Clock(200));
        else
            client->Send(0x81, c.Pdu);
        EXPECT_TRUE(probe(1)) << c.What;
        EXPECT_TRUE(probe(2)) << c.What;
        // Both drives are checked after each row, since a broadcast that reached just one of them
        // would otherwise go unnoticed.
        for (int unit : {1, 2}) {
            const QJsonObject u = control.Unit(unit);
            EXPECT_EQ(u.value("state").toInt(), c.State) << c.What << ", unit " << unit;
            EXPECT_EQ(u.value("logic_speed").toInt() != 0, c.Moves) << c.What << ", unit " << unit;
        }
        // One millisecond of motion before the next row, so that the following command meets an
        // axis that is already running.
        if (c.Moves) {
            ASSERT_TRUE(control.Clock(1));
        }
    }
    // The log shows every broadcast at 0x81 and every probe.
    int broadcasts = 0;
    // The log writes the address in decimal, 0x81 being 129. Each matching line adds one.
    for (const std::string& line : control.Log())
        broadcasts += line.find(" 129 ") != std::string::npos;
    // Seven rows less the one that only passes time. The two requests that are not carried out are
    // logged too.
    EXPECT_EQ(broadcasts, 6);
}

INSTANTIATE_TEST_SUITE_P(Lines, DriveSimWire, ::testing::Values(TLine::Tcp, TLine::Rtu),
                         SimLineName<::testing::TestParamInfo<TLine>>);

// ---- motion with the manual clock ----

// One step of a motion case: a command coil, a register write, a signal or time; then what the
// drive shows.
struct TStep {
    // Selects how Value and Name are used: a Coil step switches the coil on, and a Signal step
    // sends Name and Value to the control socket.
    enum TKind { Coil, Target, Clock, Signal } Kind;
    int Value;          // coil, target, milliseconds
    std::string Name{}; // signal
    // Expected afterwards (unset: not checked).
    std::optional<int> State{};
    // Signed pulses per second, negative for CCW.
    std::optional<int64_t> Speed{};
    std::optional<int64_t> Position{}; // logic position
    std::vector<std::string> Alarms{}; // checked when Check is set
    // Needed because an empty Alarms list is itself an expectation, namely that no alarm is left.
    bool CheckAlarms = false;
    std::string Input{}; // an input that must be on
};

// Each case gets a simulator of its own, so cases don't affect one another, while the steps inside
// a case build on the state left by those before.
struct TMotionCase {
    const char* What;
    std::vector<std::string> Options;
    // Six registers in this order: start speed and maximum speed as two words each, then
    // acceleration and deceleration time in milliseconds.
    std::vector<uint16_t> Speeds; // registers 2-7 written first (empty: power-on values)
    std::vector<TStep> Steps;
};

// Commands as coils 10 + c.
enum : int {
    // The enumerators are coil addresses, not command numbers: cStop is coil 22, which is command
    // 12.
    cReset = 10,
    cEmg = 11,
    cAlarmReset = 12,
    cLogicClear = 14,
    cRunCW = 15,
    cRunCCW = 16,
    cAbsolute = 17,
    cRelative = 18,
    cHome = 21,
    cStop = 22,
    cSlowStop = 23
};

TStep Coil(int coil) {
    return {TStep::Coil, coil};
}
TStep Target(int value) {
    return {TStep::Target, value};
}
// Time(0) moves nothing and serves as a step that only checks.
TStep Time(int ms) {
    return {TStep::Clock, ms};
}
TStep Signal(const std::string& name, int value) {
    return {TStep::Signal, value, name};
}
// Sets all three expectations at once, so an omitted one becomes unchecked, even if an inner Shows
// had set it. The step is taken and returned by value, which lets Shows, Alarmed and WithInput be
// nested around one another.
TStep Shows(TStep s, std::optional<int> state, std::optional<int64_t> speed = {},
            std::optional<int64_t> position = {}) {
    s.State = state;
    s.Speed = speed;
    s.Position = position;
    return s;
}
// The list must match exactly and in order; {} demands that no alarm is on.
TStep Alarmed(TStep s, std::vector<std::string> alarms) {
    s.Alarms = std::move(alarms);
    s.CheckAlarms = true;
    return s;
}
TStep WithInput(TStep s, const std::string& input) {
    s.Input = input;
    return s;
}

// start 100, maximum 10000, acceleration 100 ms (99 pps a tick), deceleration 200 ms (49.5 a tick).
const std::vector<uint16_t> Profile = Joined(Words32({100, 10000}), {100, 200});

// With Profile the speed after n ms is 100 + 99n: 5050 at 50, 9901 at 99 and 10000 at 100. Slowing
// down, 199 ticks take off 9850.5 and leave 149.5, shown as 150, and the next tick brings rest.
// Relative moves add up: 12345 - 2345 = 10000, then 0, then 777. In the home case the clear
// already makes the position 0, so it is state 5 after 20 ms and the org input at the end that
// show a search took place.
const TMotionCase MotionCases[] = {
    {"a continuous run reaches the maximum speed after the acceleration time; the decelerating "
     "stop brings it to rest over the deceleration time",
     {},
     Profile,
     {Shows(Coil(cRunCW), 3, 100), Shows(Time(99), 3, 9901), Shows(Time(1), 3, 10000),
      Shows(Time(1000), 3, 10000), Shows(Coil(cSlowStop), 3, 10000), Shows(Time(199), 3, 150),
      Shows(Time(1), 0, 0)}},
    {"a run CCW has a negative speed and position",
     {},
     Profile,
     {Shows(Coil(cRunCCW), 3, -100), Shows(Time(100), 3, -10000), Shows(Coil(cStop), 0, 0)}},
    {"the immediate stop rests at once; a second command while moving is ignored",
     {},
     Profile,
     {Coil(cRunCW), Shows(Time(50), 3, 5050), Shows(Coil(cRunCCW), 3, 5050), Shows(Coil(cStop), 0, 0),
      Shows(Time(10), 0, 0)}},
    {"an absolute move ends exactly on register 8's target, a relative one on the sum",
     {},
     Profile,
     {Target(12345), Shows(Coil(cAbsolute), 6), Shows(Time(5000), 0, 0, 12345), Target(-2345),
      Shows(Coil(cRelative), 6), Shows(Time(5000), 0, 0, 10000), Target(-10000), Coil(cRelative),
      Shows(Time(5000), 0, 0, 0), Target(777), Coil(cRelative), Shows(Time(5000), 0, 0, 777)}},
    {"a move too short to reach the maximum speed still ends on its target",
     {},
     Joined(Words32({100, 1000000}), {1000, 1000}),
     {Target(3), Coil(cAbsolute), Shows(Time(1000), 0, 0, 3), Target(-150001), Coil(cAbsolute),
      Shows(Time(10000), 0, 0, -150001)}},
    {"a home search ends at 0 with ORG",
     {},
     Profile,
     {Target(5000), Coil(cAbsolute), Shows(Time(2000), 0, 0, 5000), Shows(Coil(cLogicClear), 0, 0, 0),
      Shows(Coil(cHome), 5), Shows(Time(20), 5), WithInput(Shows(Time(3000), 0, 0, 0), "org")}},
    {"a run into an active limit stops at once with the limit alarm, and a run away from it moves",
     {"--limit-plus", "500"},
     Profile,
     {Coil(cRunCW), WithInput(Alarmed(Shows(Time(2000), 0, 0), {"limit+"}), "limit+"),
      Alarmed(Shows(Coil(cRunCW), 0, 0), {"limit+"}), Shows(Coil(cRunCCW), 3, -100),
      Shows(Time(50), 3, -5050), Coil(cStop), Shows(Coil(cAlarmReset), 0, 0), Alarmed(Time(0), {})}},
    {"a limit input set on the control socket holds the way into it only",
     {},
     Profile,
     {Signal("limit-", 1), Alarmed(Shows(Coil(cRunCCW), 0, 0, 0), {"limit-"}), Shows(Coil(cRunCW), 3, 100),
      Shows(Time(10), 3), Signal("limit-", 0), Coil(cStop), Alarmed(Coil(cAlarmReset), {})}},
    {"EMG stops at once with the EMG alarm, which holds every motion until an alarm reset",
     {},
     Profile,
     {Coil(cRunCW), Shows(Time(100), 3, 10000), Alarmed(Shows(Coil(cEmg), 0, 0), {"emg"}),
      Alarmed(Shows(Coil(cRunCCW), 0, 0), {"emg"}), Alarmed(Coil(cAlarmReset), {}),
      Shows(Coil(cRunCCW), 3, -100)}},
    {"the EMG input stops the axis; the alarm stays while the input is on",
     {},
     Profile,
     {Coil(cRunCW), Time(10), Alarmed(Shows(Signal("emg", 1), 0, 0), {"emg"}),
      Alarmed(Coil(cAlarmReset), {"emg"}), Signal("emg", 0), Alarmed(Coil(cAlarmReset), {}),
      Shows(Coil(cRunCW), 3)}},
    {"an alarm set on the control socket stops the axis; reset clears it and both positions",
     {},
     Profile,
     {Target(800), Coil(cAbsolute), Time(5),
      Alarmed(Shows(Signal("alarm.over-load", 1), 0, 0), {"over-load"}),
      Alarmed(Shows(Coil(cRunCW), 0, 0), {"over-load"}), Alarmed(Shows(Coil(cReset), 0, 0, 0), {})}},
};

// GoogleTest finds this overload through the type's namespace and prints the sentence in place of
// the raw bytes of the struct.
void PrintTo(const TMotionCase& c, std::ostream* os) {
    *os << c.What;
}

class DriveSimMotion : public ::testing::TestWithParam<TMotionCase> {};

// After each step the drive is read twice, as JSON from the control socket and as Modbus registers
// and coils. The case's expectations apply to the first, and the second must agree with it, so
// every step also checks the input table, even one without expectations of its own.
TEST_P(DriveSimMotion, CommandsAndEndStates) {
    const TMotionCase& c = GetParam();
    TDriveSim sim(TLine::Tcp, c.Options);
    ASSERT_TRUE(sim.Ready());
    auto client = sim.Client();
    ASSERT_TRUE(client->Ok());
    TControlClient& control = sim.Control();
    if (!c.Speeds.empty()) {
        // The write starts at register 2 and must come before the steps, since they run with this
        // profile.
        ASSERT_TRUE(client->Ask(1, WriteRegistersPdu(2, c.Speeds)));
    }
    int n = 0;
    for (const TStep& s : c.Steps) {
        ++n;
        switch (s.Kind) {
        case TStep::Coil: {
            // The drive echoes the coil write even when it ignores the command, as with a second
            // run while moving or a run under an alarm. The echo therefore proves only that the
            // request arrived; the state below shows its effect.
            const auto reply = client->Ask(1, WriteCoilPdu(uint16_t(s.Value), true));
            ASSERT_TRUE(reply && *reply == WriteCoilPdu(uint16_t(s.Value), true)) << "step " << n;
            break;
        }
        case TStep::Target:
            // Storing the target starts nothing; the absolute or relative coil of a later step
            // uses it.
            ASSERT_TRUE(client->Ask(1, WriteRegistersPdu(8, Words32({s.Value})))) << "step " << n;
            break;
        case TStep::Clock:
            // Simulated time advances only here, which is why exact speeds can be expected at any
            // millisecond.
            ASSERT_TRUE(control.Clock(s.Value)) << "step " << n;
            break;
        case TStep::Signal:
            // Sends a line such as "set limit- 1".
            ASSERT_EQ(control.Command("set " + s.Name + " " + std::to_string(s.Value)), "ok") << "step " << n;
            break;
        }
        // The clock stands still between this snapshot and the register reads below, so both
        // describe the same instant even while the axis is moving.
        const QJsonObject u = control.Unit(1);
        const std::string at = "step " + std::to_string(n);
        if (s.State) {
            EXPECT_EQ(u.value("state").toInt(), *s.State) << at;
        }
        if (s.Speed) {
            EXPECT_EQ(u.value("logic_speed").toInteger(), *s.Speed) << at;
        }
        if (s.Position) {
            EXPECT_EQ(u.value("logic_position").toInteger(), *s.Position) << at;
        }
        if (s.CheckAlarms) {
            QJsonArray alarms;
            for (const std::string& a : s.Alarms)
                alarms.append(QString::fromStdString(a));
            EXPECT_EQ(u.value("alarms").toArray(), alarms) << at;
        }
        if (!s.Input.empty()) {
            EXPECT_TRUE(u.value("inputs").toArray().contains(QString::fromStdString(s.Input))) << at;
        }
        // The input registers and coils say what the state says.
        const auto status = client->Ask(1, ReadPdu(4, 0, 11));
        ASSERT_TRUE(status) << at;
        const std::vector<uint16_t> r = ReplyRegisters(*status);
        // Stops before the indexing below could run past the end of a short or refused reply.
        ASSERT_EQ(r.size(), 11u) << at;
        // Joins two registers, high word first, and restores the sign: 0xFFFF, 0xFF9C becomes
        // 0xFFFFFF9C and through int32_t -100. Without that cast it would be 4294967196.
        const auto i32 = [&r](int at) { return int64_t(int32_t(uint32_t(r[at]) << 16 | r[at + 1])); };
        EXPECT_EQ(r[0], u.value("state").toInt()) << at;
        EXPECT_EQ(i32(1), u.value("logic_position").toInteger()) << at;
        EXPECT_EQ(i32(3), u.value("real_position").toInteger()) << at;
        EXPECT_EQ(i32(5), u.value("logic_speed").toInteger()) << at;
        EXPECT_EQ(i32(7), u.value("real_speed").toInteger()) << at;
        // The product comes first and the division drops the fraction toward zero: 5050 pps gives
        // 30 rpm, and -100 pps gives 0.
        EXPECT_EQ(i32(9), i32(5) * 60 / 10000) << at << ": rpm at 10000 pulses a revolution";
        const auto coils = client->Ask(1, ReadPdu(1, 40, 5));
        // Five coils fit in one data byte, which follows the function code and the byte count.
        ASSERT_TRUE(coils && coils->size() == 3) << at;
        // Bit 1 is coil 41, on exactly when the state is 0.
        EXPECT_EQ(((*coils)[2] >> 1) & 1, u.value("state").toInt() == 0 ? 1 : 0) << at << ": inposition";
        // Bit 4 is coil 44, on while at least one alarm is listed.
        EXPECT_EQ(((*coils)[2] >> 4) & 1, u.value("alarms").toArray().isEmpty() ? 0 : 1) << at << ": alarm";
    }
}

// Test names may not hold spaces or punctuation, so the index stands in for the sentence. A case
// inserted in the middle renumbers those after it.
std::string MotionName(const ::testing::TestParamInfo<TMotionCase>& info) {
    return "Case" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Cases, DriveSimMotion, ::testing::ValuesIn(MotionCases), MotionName);

// The rotation speed follows the motor resolution row (base row 109, A variant row 108).
TEST(DriveSimRpm, RotationSpeedFollowsTheResolutionRow) {
    struct TCase {
        const char* Series;
        uint16_t Register; // of the resolution row
        // Sent as the low byte of the value below, so it has to stay under 256.
        uint16_t Choice;
        int64_t Rpm; // at 10000 pps
    };
    // The speed is fixed, so rpm is 600000 divided by the pulses a revolution: 60 rpm means 10000
    // pulses, 1200 means 500 and 10 means 60000. Choice 10 gives the same result in both series,
    // although the row sits at a different register.
    const TCase cases[] = {
        {"base", 3218, 10, 60}, {"base", 3218, 0, 1200}, {"base", 3218, 19, 10},
        {"A", 3216, 10, 60},    {"A", 3216, 1, 600},     {"A", 3216, 13, 30},
    };
    for (const TCase& c : cases) {
        TDriveSim sim(TLine::Tcp, {"--unit", std::string("1:") + c.Series});
        ASSERT_TRUE(sim.Ready());
        auto client = sim.Client();
        // Function 6 put together by hand: register 3218 is 0x0C92 and goes out as 0x0C, 0x92.
        ASSERT_TRUE(client->Ask(1, {6, uint8_t(c.Register >> 8), uint8_t(c.Register), 0, uint8_t(c.Choice)}));
        ASSERT_TRUE(client->Ask(1, WriteCoilPdu(cRunCW, true)));
        // Twice the power-on acceleration time, so the axis has reached its maximum of 10000 pps.
        ASSERT_TRUE(sim.Control().Clock(200));
        const QJsonObject u = sim.Control().Unit(1);
        EXPECT_EQ(u.value("logic_speed").toInt(), 10000) << c.Series << " " << c.Choice;
        EXPECT_EQ(u.value("rpm").toInt(), c.Rpm) << c.Series << " " << c.Choice;
    }
}

// The drive moves in real time without the control socket's clock.
TEST(DriveSimRealClock, ARunMovesInRealTime) {
    // The last argument turns the manual clock off.
    TDriveSim sim(TLine::Tcp, {}, false);
    ASSERT_TRUE(sim.Ready());
    auto client = sim.Client();
    ASSERT_TRUE(client->Ask(1, WriteCoilPdu(cRunCW, true)));
    const auto start = std::chrono::steady_clock::now();
    // Power-on profile: the maximum speed 10000 pps after 100 ms.
    QJsonObject u;
    // The object starts empty and its missing value reads as 0, so at least one poll is made. The
    // five seconds keep a drive that never gets up to speed from hanging the test; the check after
    // the loop then fails.
    while (u.value("logic_speed").toInteger() < 10000 &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
        u = sim.Control().Unit(1);
    EXPECT_EQ(u.value("logic_speed").toInteger(), 10000);
    // The ramp took its time on the drive's own clock: reaching the maximum speed, the drive has
    // come at least the way of its whole ramp.
    const double ramp = (u.value("start_speed").toDouble() + u.value("max_speed").toDouble()) / 2 *
                        u.value("accel_ms").toDouble() / 1000;
    // With an acceleration time of 0 the ramp would be 0 long and the next check would pass
    // without proving anything.
    EXPECT_GT(u.value("accel_ms").toInteger(), 0);
    // A lower bound only, because the poll may come some time after the ramp ended. At power-on
    // values the ramp is (100 + 10000) / 2 x 0.1 s = 505 pulses.
    EXPECT_GE(double(u.value("logic_position").toInteger()), ramp) << "the ramp takes its time";
}

// A program file preloads the program memory.
TEST(DriveSimProgram, ProgramFileIsLoadedAtPowerOn) {
    TTempFolder folder("qvsimprog");
    const std::string path = (folder.path / "program.hex").string();
    // Nine bytes in uneven groups over several lines, with comment lines between them. The stream
    // is a temporary, so the file is closed before the simulator starts.
    std::ofstream(path) << "# step 0\n0102 0304\n05 06\n# step 0, register 3\nA0B1C2\n";
    TDriveSim sim(TLine::Tcp, {"--program", path});
    ASSERT_TRUE(sim.Ready());
    auto client = sim.Client();
    const auto reply = client->Ask(1, ReadPdu(3, 50, 6));
    ASSERT_TRUE(reply);
    // Grouping and line breaks don't matter: the bytes are joined in pairs, high byte first. The
    // ninth, C2, has no partner and is filled up with FF, and the register after it stays
    // unwritten.
    EXPECT_EQ(TestHex(*reply), TestHex(Registers(3, {0x0102, 0x0304, 0x0506, 0xA0B1, 0xC2FF, 0xFFFF})));
    // Overwrites the file for a second start. The running simulator is not affected, having loaded
    // its program at power-on.
    std::ofstream(path) << "0102 xyz\n";
    EXPECT_EQ(RunToEnd({QV_SIM_DRIVE, "--tcp", "0", "--program", path}).Status, 2) << "no hexadecimal bytes";
}

} // namespace
