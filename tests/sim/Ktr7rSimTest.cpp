// The two-axis controller simulator on the wire, in motion and under the faults: tables of raw
// requests and their answers over Modbus TCP and RTU, the broadcasts to 128, and commands, moves
// and stored programs driven by the manual clock.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>

#include "SimFaultCheck.h"
#include "SimPeers.h"

namespace {

using TBytes = TRawModbus::TBytes;
using TLine = TDriveSim::TLine;

// The manual flag decides who moves time. With it on, axes move when a test calls Clock on the
// control client, so speeds and positions can be compared exactly. The timing test passes false,
// because it measures against the real steady clock.
std::unique_ptr<TDriveSim> Ktr7r(TLine line, std::vector<std::string> options = {}, bool manual = true) {
    return std::make_unique<TDriveSim>(line, options, manual, SimKtr7rProgram);
}

// A program word: code byte, then 24 bits.
std::vector<uint16_t> StepWord(uint8_t code, int32_t value) {
    // Masking keeps the low 24 bits of the two's complement value, so the sign fits below the code
    // byte. Code 0x83 with -1234 gives v = 0xFFFB2E and the registers 0x83FF and 0xFB2E. A value
    // outside the 24-bit range would lose its upper bits without any error.
    const uint32_t v = uint32_t(value) & 0xFFFFFF;
    return {uint16_t(code << 8 | v >> 16), uint16_t(v & 0xFFFF)};
}

// The reply of a write of registers (function 16).
TBytes Written(uint16_t address, size_t count) {
    // A normal answer repeats the start address and the register count, each high byte first, and
    // not the data. A test that must know what was stored therefore reads the registers back.
    return {16, uint8_t(address >> 8), uint8_t(address), uint8_t(count >> 8), uint8_t(count)};
}

// The 'q' and 'r' blocks: letter, selector, X and Y in 24 bits each.
std::vector<uint16_t> MoveBlock(char letter, int selector, int32_t x, int32_t y) {
    // The two 24-bit values are packed without a gap, so the third register is shared: its high
    // byte ends X and its low byte begins Y. For 'r', 3, -500, -1500 the values are 0xFFFE0C and
    // 0xFFFA24, and the registers 0x7203, 0xFFFE, 0x0CFF, 0xFA24. Selector 1 moves X, 2 moves Y
    // and 3 both; the value of an axis that is not selected is ignored.
    const uint32_t ux = uint32_t(x) & 0xFFFFFF, uy = uint32_t(y) & 0xFFFFFF;
    return {uint16_t(uint8_t(letter) << 8 | selector), uint16_t(ux >> 8),
            uint16_t((ux & 0xFF) << 8 | uy >> 16), uint16_t(uy & 0xFFFF)};
}

// The sixteen 50-register reads of the program memory, joined: the X area, then the Y area.
std::vector<uint16_t> ReadProgramMemory(TRawModbus& client, uint8_t unit) {
    std::vector<uint16_t> all;
    // Sixteen reads of 50 cover registers 50 to 849, which makes 800 words. Indexes 0 to 399 of
    // the result are the X program from register 50, and 400 to 799 the Y program from register
    // 450.
    for (int k = 0; k < 16; ++k) {
        const auto reply = client.Ask(unit, ReadPdu(3, uint16_t(50 + 50 * k), 50));
        const std::vector<uint16_t> part = reply ? ReplyRegisters(*reply) : std::vector<uint16_t>{};
        // No reply, or one without exactly 50 registers, gives an empty result rather than a
        // shorter image in which the later words would sit at the wrong index.
        if (part.size() != 50)
            return {};
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// The parameter is the kind of line, so each test of this suite runs once over TCP and once over
// RTU with the same request and answer bytes. Framing is left to the client.
class Ktr7rSimWire : public ::testing::TestWithParam<TLine> {};

// The rows share one simulator with two units and run in order, so a row may depend on what an
// earlier one wrote. Time stands still throughout, which keeps the 'q' move of unit 1 under way
// until the coil rows look at it.
TEST_P(Ktr7rSimWire, RequestsAndAnswers) {
    auto sim = Ktr7r(GetParam(), {"--unit", "1", "--unit", "2", "--firmware", "20240305"});
    ASSERT_TRUE(sim->Ready());
    auto client = sim->Client();
    ASSERT_TRUE(client->Ok());

    const std::vector<uint16_t> options = {0x0302, 0x0131};
    // Ten registers for 1052 to 1061, five for each axis, with the 32-bit offset in the last two
    // of each five. That puts the X offset at 1055 and the Y offset at 1060: 70000 is 0x00011170
    // and -70000 is 0xFFFEEE90, high word first.
    const std::vector<uint16_t> home =
        Joined(Joined({0x0155, 200, 3000}, Words32({70000})), Joined({0x0D00, 150, 1500}, Words32({-70000})));
    // Consecutive values, from 10 for X and from 40 for Y, make the registers outside the limits
    // differ from one another, so a block stored one register off or under the wrong axis shows up
    // in the read back.
    std::vector<uint16_t> x(18), y(20);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = uint16_t(10 + i);
    for (size_t i = 0; i < y.size(); ++i)
        y[i] = uint16_t(40 + i);
    const std::vector<uint16_t> xLimits = Words32({100000, -100000}), yLimits = Words32({8000000, -8000000});
    // Index 11 of the X block is register 1102 + 11 = 1113, and index 11 of the Y block is 1120 +
    // 11 = 1131. Each pair of limits fills four registers, the positive limit first, and the later
    // rows read them at these addresses.
    std::copy(xLimits.begin(), xLimits.end(), x.begin() + 11);
    std::copy(yLimits.begin(), yLimits.end(), y.begin() + 11);
    // Request and Answer start at the function code; the unit is given apart. A refusal is the
    // function with 0x80 added and then the exception code: 1 for the function, 2 for the address,
    // 3 for the value or the count.
    struct TCase {
        const char* What;
        uint8_t Unit;
        TBytes Request;
        TBytes Answer;
    };
    // Keep each write ahead of its read back, and the 'q' row ahead of the drive flags. Those
    // flags read 0x26 from coil 20: bit 1 is coil 21, set a few rows before, and bits 2 and 5 are
    // coils 22 and 25, X and Y driving. The range rows miss by one: 800 with 51 registers ends at
    // 850. Unit 2 is read where values untouched by the writes to unit 1 are wanted.
    const TCase cases[] = {
        {"the identification text", 1, ReadPdu(4, 0x68, 10), Registers(4, TextRegisters("KTR-7R"))},
        {"its first two characters", 2, ReadPdu(4, 0x68, 1), {4, 2, 'K', 'T'}},
        {"the firmware date", 1, ReadPdu(4, 100, 4), Registers(4, TextRegisters("20240305", 4))},
        {"the command word by function 6", 1, {6, 0, 0, 0x03, 0x01}, {6, 0, 0, 0x03, 0x01}},
        {"read back", 1, ReadPdu(3, 0, 1), Registers(3, {0x0301})},
        {"the command word by function 16", 1, WriteRegistersPdu(0, {0x0D01}), Written(0, 1)},
        {"read back", 1, ReadPdu(3, 0, 1), Registers(3, {0x0D01})},
        {"an unknown command code", 1, {6, 0, 0, 0x04, 0x01}, {0x86, 3}},
        {"no axis selected", 1, {6, 0, 0, 0x05, 0x00}, {0x86, 3}},
        {"a run without a direction", 1, {6, 0, 0, 0x01, 0x00}, {0x86, 3}},
        {"two registers at the command word", 1, WriteRegistersPdu(0, {0x0201, 0}), {0x90, 3}},
        {"'q' XY (2000, 1000)", 1, WriteRegistersPdu(1, MoveBlock('q', 3, 2000, 1000)), Written(1, 4)},
        {"the block reads back", 1, ReadPdu(3, 1, 4), Registers(3, MoveBlock('q', 3, 2000, 1000))},
        {"'a' of four registers", 1, WriteRegistersPdu(1, {0x6103, 1, 2, 3}), {0x90, 3}},
        {"a letter the controller does not know", 1, WriteRegistersPdu(1, {0x7A01, 0}), {0x90, 3}},
        {"a block that does not start at register 1", 1, WriteRegistersPdu(2, {1}), {0x90, 2}},
        {"block 1000-1001 written", 1, WriteRegistersPdu(1000, options), Written(1000, 2)},
        {"read back", 1, ReadPdu(3, 1000, 2), Registers(3, options)},
        {"block 1052-1061 written", 1, WriteRegistersPdu(1052, home), Written(1052, 10)},
        {"read back", 1, ReadPdu(3, 1052, 10), Registers(3, home)},
        {"the X home offset, high word first", 1, ReadPdu(3, 1055, 2), Registers(3, {0x0001, 0x1170})},
        {"the Y home offset", 1, ReadPdu(3, 1060, 2), Registers(3, {0xFFFE, 0xEE90})},
        {"block 1102-1119 written", 1, WriteRegistersPdu(1102, x), Written(1102, 18)},
        {"block 1120-1139 written", 1, WriteRegistersPdu(1120, y), Written(1120, 20)},
        {"read back as one", 1, ReadPdu(3, 1102, 38), Registers(3, Joined(x, y))},
        {"the X software limits", 1, ReadPdu(3, 1113, 4), Registers(3, xLimits)},
        {"the Y software limits", 1, ReadPdu(3, 1131, 4), Registers(3, yLimits)},
        {"the other controller keeps its own", 2, ReadPdu(3, 1102, 4), Registers(3, {1, 100, 100, 100})},
        {"the settings after the blocks", 2, ReadPdu(3, 1140, 5), Registers(3, {0, 0, 0x3FE6, 0x6666, 1})},
        {"a pulse output mode other than 0 or 1", 1, {6, 0x04, 0x74, 0, 2}, {0x86, 3}},
        {"command 11 chooses it", 1, {6, 0, 0, 0x0B, 0x02}, {6, 0, 0, 0x0B, 0x02}},
        {"read back", 1, ReadPdu(3, 1140, 1), Registers(3, {1})},
        {"between the blocks", 1, ReadPdu(3, 1002, 1), {0x83, 2}},
        {"a read past 849", 1, ReadPdu(3, 800, 51), {0x83, 2}},
        {"a write past 849", 1, WriteRegistersPdu(848, {1, 2, 3}), {0x90, 2}},
        {"a read of 126 registers", 1, ReadPdu(3, 50, 126), {0x83, 3}},
        {"an input register past the live state", 1, ReadPdu(4, 66, 1), {0x84, 2}},
        {"past the model text", 1, ReadPdu(4, 104, 11), {0x84, 2}},
        {"an unknown function", 1, ReadPdu(7, 0, 1), {0x87, 1}},
        {"no discrete inputs", 1, ReadPdu(2, 0, 1), {0x82, 2}},
        {"X Out1 written", 1, WriteCoilPdu(21, true), {5, 0, 21, 0xFF, 0}},
        {"Y Out0 written", 2, WriteCoilPdu(23, true), {5, 0, 23, 0xFF, 0}},
        {"X Out1 and the drive flags of the move to the q target", 1, ReadPdu(1, 20, 6), {1, 1, 0x26}},
        {"the output ports word", 2, ReadPdu(4, 65, 1), Registers(4, {0x0004})},
        {"Drive/End Pulse is read only", 1, WriteCoilPdu(22, true), {0x85, 2}},
        {"a coil between the commands and the outputs", 1, WriteCoilPdu(15, true), {0x85, 2}},
        {"the command coils read 0", 1, ReadPdu(1, 10, 2), {1, 1, 0}},
        {"the X and Y steps before any program", 1, ReadPdu(4, 8, 2), Registers(4, {0xFFFF, 0xFFFF})},
    };
    // A missing answer ends the test, since there is nothing to dereference and later rows build
    // on this one. A wrong answer is only recorded, so one run can report several bad rows.
    for (const TCase& c : cases) {
        const auto answer = client->Ask(c.Unit, c.Request);
        ASSERT_TRUE(answer) << c.What << ": no answer";
        EXPECT_EQ(TestHex(*answer), TestHex(c.Answer)) << c.What;
    }

    // X and Y step 7 as words, in the X and Y halves of the sixteen reads.
    std::vector<uint16_t> image(800, 0xFFFF);
    // A step takes two registers, so step 7 lies 14 registers into its area: 50 + 14 = 64 for X
    // and 450 + 14 = 464 for Y. All the other words must still read 0xFFFF, the value of memory
    // that nothing has written.
    const std::vector<uint16_t> x7 = StepWord(0x83, -1234), y7 = StepWord(0x09, 500);
    ASSERT_EQ(client->Ask(2, WriteRegistersPdu(50 + 14, x7)), Written(64, 2));
    ASSERT_EQ(client->Ask(2, WriteRegistersPdu(450 + 14, y7)), Written(464, 2));
    std::copy(x7.begin(), x7.end(), image.begin() + 14);
    std::copy(y7.begin(), y7.end(), image.begin() + 400 + 14);
    EXPECT_EQ(ReadProgramMemory(*client, 2), image);
    // A 48-block download: block b of 32, 32 and 36 bytes in groups of three from register 50.
    for (int b = 1; b <= 48; ++b) {
        // Each group of three blocks fills 16 + 16 + 18 = 50 registers, and 16 groups fill all
        // 800. Block 6 is the third of the second group: 50 + 50 * 1 + 16 * 2 = 132, with 18
        // registers up to 149.
        const int first = 50 + 50 * ((b - 1) / 3) + 16 * ((b - 1) % 3);
        const int count = (b - 1) % 3 == 2 ? 18 : 16;
        std::vector<uint16_t> block;
        for (int i = 0; i < count; ++i)
            block.push_back(uint16_t(b << 8 | i));
        ASSERT_EQ(client->Ask(1, WriteRegistersPdu(uint16_t(first), block)),
                  Written(uint16_t(first), block.size()))
            << "block " << b;
        // The image is indexed from 0 while the registers start at 50, hence the subtraction.
        // After the last block no word of the earlier image is left, so the comparison covers the
        // whole memory of unit 1.
        std::copy(block.begin(), block.end(), image.begin() + (first - 50));
    }
    EXPECT_EQ(ReadProgramMemory(*client, 1), image);
    EXPECT_NE(ReadProgramMemory(*client, 2), image) << "the other controller's memory is its own";
}

// 133, 134 and 144 at 128 reach every controller on the line; none answers, and other functions at
// 128 are not carried out.
TEST_P(Ktr7rSimWire, ABroadcastIsCarriedOutByBothUnitsAndAnsweredByNeither) {
    auto sim = Ktr7r(GetParam(), {"--unit", "1", "--unit", "2"});
    ASSERT_TRUE(sim->Ready());
    auto client = sim->Client();
    ASSERT_TRUE(client->Ok());
    TControlClient& control = sim->Control();
    // 0x3230 is the text "20", the start of the firmware date. A unit that wrongly answered the
    // broadcast would have its reply taken for the answer to this read, and the comparison would
    // fail.
    const auto probe = [&](uint8_t unit) {
        // The first answer after a broadcast is the probe's own.
        const auto reply = client->Ask(unit, ReadPdu(4, 100, 1));
        return reply && *reply == Registers(4, {0x3230});
    };
    // An empty Pdu stands for 200 ms on the manual clock instead of a request. Driving and Errors
    // are the state expected of both units once the row is done.
    struct TCase {
        const char* What;
        TBytes Pdu;
        bool Driving; // X of both units afterwards
        QJsonArray Errors;
    };
    // The rows build on one another. The stop row still expects a driving axis, because braking
    // needs time and the clock has not moved; the next row lets it pass. The emergency stop then
    // blocks the run until the reset. 0x85, 0x86 and 0x90 are function codes of requests here,
    // although the same bytes mark refusals of functions 5, 6 and 16 in replies.
    const TCase cases[] = {
        {"134: run X CW", {0x86, 0, 0, 0x01, 0x20}, true, {}},
        {"144: decelerating stop", {0x90, 0, 0, 0, 1, 2, 0x05, 0x01}, true, {}},
        {"time passes", {}, false, {}},
        {"144: 'a' drive speeds", {0x90, 0, 1, 0, 3, 6, 0x61, 0x03, 0x0B, 0xB8, 0x0B, 0xB8}, false, {}},
        {"133: emergency stop", {0x85, 0, 11, 0xFF, 0}, false, {"emg"}},
        {"134: no run while it holds", {0x86, 0, 0, 0x01, 0x20}, false, {"emg"}},
        {"133: reset", {0x85, 0, 10, 0xFF, 0}, false, {}},
        {"function 6 at 128 is no broadcast", {6, 0, 0, 0x01, 0x20}, false, {}},
        {"function 3 at 128 is no broadcast", ReadPdu(3, 0, 1), false, {}},
    };
    for (const TCase& c : cases) {
        // Nothing waits for a reply after Send, as a broadcast has none. The probes that follow
        // get an answer from each unit before its state is looked at.
        if (c.Pdu.empty())
            ASSERT_TRUE(control.Clock(200));
        else
            client->Send(128, c.Pdu);
        EXPECT_TRUE(probe(1)) << c.What;
        EXPECT_TRUE(probe(2)) << c.What;
        for (int unit : {1, 2}) {
            const QJsonObject x = control.Unit(unit).value("x").toObject();
            EXPECT_EQ(x.value("driving").toBool(), c.Driving) << c.What << ", unit " << unit;
            EXPECT_EQ(x.value("errors").toArray(), c.Errors) << c.What << ", unit " << unit;
        }
    }
    // The 'a' row changes neither the driving flag nor the errors, so its effect is checked here:
    // 0x0BB8 is 3000, and both units must hold it.
    for (int unit : {1, 2})
        EXPECT_EQ(control.Unit(unit).value("x").toObject().value("drive_speed").toInt(), 3000) << unit;
    // Of the nine rows one only moves the clock, which leaves eight requests sent to 128. The two
    // with functions 6 and 3 count as well, which shows that they arrived and were not acted on,
    // rather than getting lost.
    int broadcasts = 0;
    for (const std::string& line : control.Log())
        broadcasts += line.find(" 128 ") != std::string::npos;
    EXPECT_EQ(broadcasts, 8) << "every broadcast reached the line";
}

// The answer times of reads, for readers outside the tests (no bound is asserted here): from the
// request's last byte, as the simulator logs its arrival, to the reply's arrival at the client.
TEST_P(Ktr7rSimWire, AnswerTimesAreKept) {
    auto sim = Ktr7r(GetParam(), {}, false);
    ASSERT_TRUE(sim->Ready());
    auto client = sim->Client();
    ASSERT_TRUE(client->Ok());
    std::vector<int64_t> us;
    for (int i = 0; i < 200; ++i) {
        // The read takes in the whole live state, input registers 0 to 65, so the times belong to
        // a long reply and not to a minimal one.
        ASSERT_TRUE(client->Ask(1, ReadPdu(4, 0, 66))) << i;
        const int64_t answered = std::chrono::duration_cast<std::chrono::microseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count();
        // The log is fetched after the time of the answer was taken, so this exchange does not add
        // to the result. Exactly one line is required, so that the stamp surely belongs to the
        // request just made.
        const std::vector<std::string> log = Logged(sim->Control(), 1);
        ASSERT_EQ(log.size(), 1u);
        // The log line begins with its time in microseconds, up to the first space. The difference
        // means something only while the simulator stamps its lines from the same steady clock as
        // this process.
        us.push_back(answered - std::stoll(log[0].substr(0, log[0].find(' '))));
    }
    // Sorting lets the figures be read by index: of 200 values the median is us[100], the 95th
    // percentile us[190] and the largest the last.
    std::sort(us.begin(), us.end());
    // The results go beside the binary directory and not into it. Each line has a file of its own,
    // so the TCP and RTU runs do not overwrite each other.
    const std::filesystem::path dir = std::filesystem::path(QV_BIN_DIR).parent_path() / "tests/kept/ktr7r";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / (GetParam() == TLine::Tcp ? "answer_us_tcp.txt" : "answer_us_rtu.txt"))
        << "reads of 66 input registers: 200\nmedian us: " << us[us.size() / 2]
        << "\n95th percentile us: " << us[us.size() * 95 / 100] << "\nlargest us: " << us.back() << "\n";
}

INSTANTIATE_TEST_SUITE_P(Lines, Ktr7rSimWire, ::testing::Values(TLine::Tcp, TLine::Rtu),
                         SimLineName<::testing::TestParamInfo<TLine>>);

// ---- faults ----

class Ktr7rSimFaults : public ::testing::TestWithParam<TLine> {};

// CheckEachFault does the checking; this test only supplies requests and replies that fit this
// controller. The two reads have different answers, so a reply to one cannot pass for a reply to
// the other.
TEST_P(Ktr7rSimFaults, EachFaultDoesWhatItSays) {
    auto sim = Ktr7r(GetParam(), {"--firmware", "20190816"});
    ASSERT_TRUE(sim->Ready());
    TFaultProbe probe;
    probe.Ident = ReadPdu(4, 0x68, 2);
    // Two registers give four bytes of text, the first half of what the wire test reads as
    // "KTR-7R". The other reply is the start of the date passed as the firmware option, so the two
    // must change together.
    probe.IdentReply = {4, 4, 'K', 'T', 'R', '-'};
    probe.Other = ReadPdu(4, 100, 1);
    probe.OtherReply = {4, 2, '2', '0'};
    probe.Register = 1118; // the X pulse scale numerator
    probe.PowerOn = 1;
    CheckEachFault(*sim, probe);
}

INSTANTIATE_TEST_SUITE_P(Lines, Ktr7rSimFaults, ::testing::Values(TLine::Tcp, TLine::Rtu),
                         SimLineName<::testing::TestParamInfo<TLine>>);

// ---- motion with the manual clock ----

// One step of a motion case: a write of registers, a coil, time or a signal; then what the
// controller shows. An expectation names a value of the unit's state ("x.position", "path.kind"),
// an input register ("ir 8", signed) or a coil ("coil 22"); a key ending in ">" or "<" is a bound.
struct TExpect {
    // The key decides where the value is looked up: over the wire for "ir " and "coil ", and
    // otherwise in the state object of the unit, split at the dot.
    std::string Key;
    QJsonValue Value;
};

// The Act functions below fill this struct by position, so the order of the members matters: a
// member added in the middle would shift their arguments.
struct TAct {
    enum TKind { Write, Coil, Clock, Signal } Kind;
    int Address = 0; // register or coil; milliseconds
    std::vector<uint16_t> Values{};
    std::string Name{}; // signal, "name 0|1"
    std::vector<TExpect> Expect{};
};

// The command word is register 0. Its high byte is the command and its low byte the axes or
// directions.
TAct ActWord(uint16_t word, std::vector<TExpect> expect = {}) {
    return {TAct::Write, 0, {word}, {}, std::move(expect)};
}
// Blocks such as 'q', 'r' and 'a' must start at register 1, and a write starting inside the block
// is refused, so the address is fixed here.
TAct ActBlock(std::vector<uint16_t> values, std::vector<TExpect> expect = {}) {
    return {TAct::Write, 1, std::move(values), {}, std::move(expect)};
}
TAct ActWrite(int address, std::vector<uint16_t> values, std::vector<TExpect> expect = {}) {
    return {TAct::Write, address, std::move(values), {}, std::move(expect)};
}
// The test switches the coil on; there is no act for switching one off.
TAct ActCoil(int coil, std::vector<TExpect> expect = {}) {
    return {TAct::Coil, coil, {}, {}, std::move(expect)};
}
// Address carries the milliseconds here. The expectations are checked once the whole time has
// passed, so a state in between needs an act of its own, as with the 71 and 1 ms around the end of
// the ramp.
TAct ActClock(int ms, std::vector<TExpect> expect = {}) {
    return {TAct::Clock, ms, {}, {}, std::move(expect)};
}
// A signal takes effect with the next clock step and not when it is set: the limit case still
// expects the axis to drive right after this act, and to stand after 1 ms more.
TAct ActSignal(std::string signal, std::vector<TExpect> expect = {}) {
    return {TAct::Signal, 0, {}, std::move(signal), std::move(expect)};
}

// Every case gets a new simulator, so nothing carries over between cases. Within one, the acts run
// in order and each starts from the state the last one left.
struct TKtrCase {
    const char* What;
    std::vector<TAct> Acts;
};

// A program of X and Y words from step 0, as the controller stores them.
std::vector<TAct> KtrProgram(const std::vector<std::vector<uint16_t>>& x,
                             const std::vector<std::vector<uint16_t>>& y) {
    const auto join = [](const std::vector<std::vector<uint16_t>>& words) {
        std::vector<uint16_t> all;
        for (const auto& w : words)
            all.insert(all.end(), w.begin(), w.end());
        return all;
    };
    // Only the steps given are written, from 50 for X and from 450 for Y, each area in a single
    // request. Programs here have to stay short enough for one function 16 write, at two registers
    // a step.
    return {ActWrite(50, join(x)), ActWrite(450, join(y))};
}

// The first list is taken by value and extended, so the shared programs stay unchanged and
// LongMove can begin more than one case.
std::vector<TAct> Then(std::vector<TAct> a, const std::vector<TAct>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The expected value of an empty error list. This constant and the two programs have to stay above
// KtrCases, which copies them while it is being initialized: within one file that happens from top
// to bottom.
const QJsonArray None;

// The relative move of an axis, a two-axis line and a full clockwise circle of radius 1000 that
// slows down after 5000 of its 5657 pulses; the Y program moves Y, passes over the two-axis rows
// and ends.
const std::vector<TAct> LinesAndCircle = KtrProgram(
    {StepWord(0x80, 1000), StepWord(0x40, 500), StepWord(0x40, 1000), StepWord(0x40, 5000),
     StepWord(0x08, -1)},
    {StepWord(0x80, -200), StepWord(0x10, 500), StepWord(0x20, -1), StepWord(0x70, 0), StepWord(0x08, -1)});

// X moves by 10000 and ends.
const std::vector<TAct> LongMove =
    KtrProgram({StepWord(0x80, 10000), StepWord(0x08, -1)}, {StepWord(0x08, -1)});

// In a run word the low byte has a digit for X and then one for Y, 2 for clockwise with positive
// speed and 1 for the reverse: 0x0122 runs both, 0x0101 runs Y backwards. The other command words
// here carry a mask: 1 for X, 2 for Y, 3 for both. A program start has its first step in the high
// byte of the second register, so 0xC800 asks for step 200, one past the last. The circle program
// ends at X 1000 + 500 = 1500 and Y -200 + 500 = 300, as a full circle adds nothing.
const TKtrCase KtrCases[] = {
    {"a run of X reaches the drive speed after the ramp; the decelerating stop brings it to rest",
     {ActWord(0x0120), ActClock(71, {{"x.speed", 988}, {"x.driving", true}, {"coil 22", 1}, {"ir 56", 1}}),
      ActClock(1, {{"x.speed", 1000}, {"ir 5", 1000}, {"y.speed", 0}, {"coil 25", 0}}),
      ActClock(1000, {{"x.speed", 1000}}), ActWord(0x0501),
      ActClock(36, {{"x.speed<", 600}, {"x.speed>", 500}, {"x.driving", true}}),
      ActClock(40,
               {{"x.speed", 0}, {"x.driving", false}, {"coil 22", 0}, {"ir 56", 0}, {"x.motion", "idle"}})}},
    {"a run of Y CCW",
     {ActWord(0x0101),
      ActClock(72, {{"y.speed", -1000}, {"x.speed", 0}, {"ir 59", 1}, {"ir 6", 0xFFFF}, {"ir 7", 0xFC18}}),
      ActWord(0x0502), ActClock(100, {{"y.speed", 0}, {"y.position<", -50}, {"ir 59", 0}})}},
    {"a run of XY at the drive speed of 'a'",
     {ActBlock({0x6103, 3000, 2000}), ActWord(0x0122),
      ActClock(300, {{"x.speed", 3000}, {"y.speed", 2000}, {"ir 56", 1}, {"ir 59", 1}, {"ir 10", 3000}}),
      ActWord(0x0503),
      ActClock(300, {{"x.speed", 0}, {"y.speed", 0}, {"x.driving", false}, {"y.driving", false}})}},
    {"'q' and 'r' end exactly on their targets",
     {ActBlock(MoveBlock('q', 3, 2000, 1000), {{"x.motion", "move"}}),
      ActClock(5000, {{"x.position", 2000}, {"y.position", 1000}, {"x.motion", "idle"}, {"ir 1", 2000}}),
      ActBlock(MoveBlock('r', 3, -500, -1500)),
      ActClock(5000, {{"x.position", 1500}, {"y.position", -500}, {"ir 2", 0xFFFF}, {"ir 3", 0xFE0C}}),
      ActBlock(MoveBlock('q', 2, 9999, 0)), ActClock(5000, {{"x.position", 1500}, {"y.position", 0}})}},
    {"a motion command while the axis moves is ignored",
     {ActBlock(MoveBlock('r', 1, 3000, 0)), ActClock(100), ActBlock(MoveBlock('r', 1, -3000, 0)),
      ActWord(0x0110), ActClock(5000, {{"x.position", 3000}})}},
    {"a home search ends at 0; its stop ends it early",
     {ActBlock(MoveBlock('r', 3, 5000, -300)), ActClock(10000, {{"x.position", 5000}}),
      ActWord(0x0603, {{"x.motion", "home"}, {"y.motion", "home"}}),
      ActClock(20000, {{"x.position", 0}, {"y.position", 0}, {"x.real_position", 0}, {"x.motion", "idle"}}),
      ActBlock(MoveBlock('r', 1, 5000, 0)), ActClock(10000), ActWord(0x0601),
      ActClock(500, {{"ir 57", 1}, {"x.motion", "home"}}), ActWord(0x0701),
      ActClock(200, {{"x.motion", "idle"},
                     {"ir 57", 0},
                     {"x.position>", 0},
                     {"x.position<", 5000},
                     {"x.errors", None}})}},
    {"the home offset and the position clear",
     {ActWrite(1055, Words32({250})), ActWrite(1052, {0x0000}), ActWord(0x0D01),
      ActBlock(MoveBlock('r', 1, 800, 0)), ActClock(3000), ActWord(0x0601),
      ActClock(10000, {{"x.position", 250}, {"x.machine_position", 250}}), ActWrite(1052, {0x0100}),
      ActWord(0x0D01), ActWord(0x0601), ActClock(10000, {{"x.position", 0}, {"x.machine_position", 250}})}},
    {"an active limit stops a run into it at once and lets a run away from it go",
     {ActWord(0x0120), ActClock(200), ActSignal("x.limit+ 1", {{"x.driving", true}}),
      ActClock(1, {{"x.driving", false},
                   {"x.speed", 0},
                   {"x.errors", QJsonArray{"hw-limit+"}},
                   {"ir 42", 1},
                   {"ir 62", 1}}),
      ActWord(0x0120), ActClock(50, {{"x.driving", false}}), ActWord(0x0110),
      ActClock(100, {{"x.driving", true}, {"x.speed<", 0}}), ActWord(0x0501), ActClock(200),
      ActSignal("x.limit+ 0"), ActWord(0x0C01, {{"x.errors", None}, {"ir 62", 0}})}},
    {"with the limit stop mode a limit slows the axis down",
     {ActWrite(1001, {0x0001}), ActWord(0x0D01), ActWord(0x0120), ActClock(200), ActSignal("x.limit+ 1"),
      ActClock(20, {{"x.driving", true}, {"x.speed<", 1000}}), ActClock(100, {{"x.driving", false}})}},
    {"a software limit stops a move at the limit",
     {ActWrite(1001, {0x0020}), ActWrite(1113, Words32({3000, -200})), ActWord(0x0D01),
      ActBlock(MoveBlock('q', 1, 5000, 0)),
      ActClock(10000, {{"x.position", 3000}, {"x.errors", QJsonArray{"sw-limit+"}}, {"ir 40", 1}}),
      ActBlock(MoveBlock('q', 1, 4000, 0)), ActClock(100, {{"x.position", 3000}}), ActWord(0x0110),
      ActClock(5000, {{"x.position", -200}, {"x.errors", QJsonArray{"sw-limit+", "sw-limit-"}}})}},
    {"the emergency stop coil halts both axes until a reset",
     {ActWord(0x0122), ActClock(200),
      ActCoil(11, {{"x.driving", false},
                   {"y.driving", false},
                   {"ir 44", 1},
                   {"ir 52", 1},
                   {"ir 62", 1},
                   {"ir 63", 1}}),
      ActWord(0x0120), ActClock(10, {{"x.driving", false}}), ActCoil(10, {{"x.errors", None}, {"ir 44", 0}}),
      ActWord(0x0120), ActClock(10, {{"x.driving", true}})}},
    {"a program of lines and a full circle ends where its steps say",
     Then(LinesAndCircle, {ActBlock({0x5103, 0x0000}, {{"ir 8", 0}, {"ir 9", 0}}),
                           ActClock(1, {{"x.program", "running"}, {"ir 58", 1}, {"ir 61", 1}}),
                           ActClock(2500, {{"x.step", 2},
                                           {"ir 8", 2},
                                           {"ir 9", 0xFFFF},
                                           {"x.motion", "circle"},
                                           {"coil 22", 1},
                                           {"coil 25", 1},
                                           {"y.program", "idle"}}),
                           ActClock(3000, {{"path.kind", "circle"},
                                           {"path.pulses", 5657},
                                           {"path.decel_point", 5000},
                                           {"path.braking_from", QJsonValue::Null}}),
                           ActClock(20000, {{"x.position", 1500},
                                            {"y.position", 300},
                                            {"x.program", "idle"},
                                            {"ir 8", 0xFFFF},
                                            {"path.braking_from>", 4999},
                                            {"path.braking_from<", 5002},
                                            {"path.way", 5657},
                                            {"ir 58", 0}})})},
    {"pause holds it, resume continues, program stop ends it",
     Then(LongMove,
          {ActBlock({0x5101, 0x0000}), ActClock(2000),
           ActWord(0x0801, {{"x.program", "paused"}, {"ir 58", 0}}),
           ActClock(200, {{"x.driving", false}, {"x.speed", 0}, {"x.motion", "move"}, {"ir 8", 0}}),
           ActClock(5000, {{"x.position<", 3000}}), ActWord(0x0A01, {{"x.program", "running"}}),
           ActClock(100, {{"x.driving", true}}),
           ActClock(15000, {{"x.position", 10000}, {"x.program", "idle"}}), ActBlock({0x5101, 0x0000}),
           ActClock(2000), ActWord(0x0901, {{"x.program", "idle"}, {"ir 8", 0xFFFF}}),
           ActClock(200, {{"x.driving", false}, {"x.position<", 13000}, {"x.position>", 11000}})})},
    {"an index run runs one step",
     Then(LongMove, {ActBlock({0x5201, 0x0000}),
                     ActClock(15000, {{"x.position", 10000}, {"x.program", "idle"}, {"x.step", -1}})})},
    {"a program started past 199 raises the program error",
     {ActBlock({0x5101, 0xC800},
               {{"x.program", "idle"}, {"x.errors", QJsonArray{"program"}}, {"ir 45", 1}})}},
};

class Ktr7rSimMotion : public ::testing::TestWithParam<TKtrCase> {};

// One loop plays all the cases: it carries out an act, takes the state, and checks the
// expectations of that act before the next one begins. A failed act ends the case, while a missed
// expectation is recorded and the case goes on.
TEST_P(Ktr7rSimMotion, CommandsAndEndStates) {
    const TKtrCase& c = GetParam();
    auto sim = Ktr7r(TLine::Tcp);
    ASSERT_TRUE(sim->Ready());
    auto client = sim->Client();
    ASSERT_TRUE(client->Ok());
    TControlClient& control = sim->Control();
    // Counts the acts from 1 for the failure messages, since a case has many acts and one
    // description.
    int n = 0;
    for (const TAct& a : c.Acts) {
        ++n;
        switch (a.Kind) {
        case TAct::Write: {
            const auto reply = client->Ask(1, WriteRegistersPdu(uint16_t(a.Address), a.Values));
            // A refusal would start with 0x90. The check concerns only the request: a command
            // ignored because the axis is already moving is still answered normally, and its lack
            // of effect shows in later expectations.
            ASSERT_TRUE(reply && (*reply)[0] == 16)
                << "act " << n << ": " << (reply ? TestHex(*reply) : "none");
            break;
        }
        case TAct::Coil: {
            const auto reply = client->Ask(1, WriteCoilPdu(uint16_t(a.Address), true));
            ASSERT_TRUE(reply && (*reply)[0] == 5) << "act " << n;
            break;
        }
        case TAct::Clock:
            ASSERT_TRUE(control.Clock(a.Address)) << "act " << n;
            break;
        case TAct::Signal:
            // The text is the signal and its new level, so "x.limit+ 1" is sent as "set x.limit+
            // 1". Anything but "ok" ends the case.
            ASSERT_EQ(control.Command("set " + a.Name), "ok") << "act " << n;
            break;
        }
        // Taken once per act and used for all its state keys. The registers and coils are read
        // later, but the manual clock stands still in between, so both views describe the same
        // moment.
        const QJsonObject unit = control.Unit(1);
        for (const TExpect& e : a.Expect) {
            std::string key = e.Key;
            // The last character marks a bound and is removed before the lookup: "x.speed<" looks
            // up "x.speed". The full key stays in e.Key for the message.
            const char bound = key.back() == '<' || key.back() == '>' ? key.back() : 0;
            if (bound)
                key.pop_back();
            QJsonValue got;
            if (key.rfind("ir ", 0) == 0 || key.rfind("coil ", 0) == 0) {
                const bool coil = key[0] == 'c';
                // The number follows the prefix, five characters for "coil " and three for "ir ",
                // so "coil 22" gives 22 and "ir 8" gives 8.
                const uint16_t address = uint16_t(std::stoi(key.substr(coil ? 5 : 3)));
                const auto reply = client->Ask(1, ReadPdu(coil ? 1 : 4, address, 1));
                ASSERT_TRUE(reply) << key;
                // A good reply for one coil has three bytes, with the coil in bit 0 of the last. A
                // reply of another shape becomes -1, which no coil or register can hold, so it
                // cannot match. Registers are compared as unsigned 16-bit numbers: a Y speed of
                // -1000 is expected as 0xFFFF and 0xFC18.
                if (coil)
                    got = reply->size() == 3 ? (*reply)[2] & 1 : -1;
                else
                    got = ReplyRegisters(*reply).size() == 1 ? ReplyRegisters(*reply)[0] : -1;
            } else {
                const size_t dot = key.find('.');
                // A name that does not exist gives an undefined value, which differs from null. An
                // expected null, as for path.braking_from before the braking starts, therefore
                // also requires the member to be there.
                got = unit.value(QString::fromStdString(key.substr(0, dot)))
                          .toObject()
                          .value(QString::fromStdString(key.substr(dot + 1)));
            }
            // Both bounds are exclusive: above 4999 and below 5002 admits the whole numbers 5000
            // and 5001. Without a bound the JSON values must be equal in type as well as in
            // content.
            if (bound == '<')
                EXPECT_LT(got.toDouble(), e.Value.toDouble()) << c.What << ", act " << n << ": " << e.Key;
            else if (bound == '>')
                EXPECT_GT(got.toDouble(), e.Value.toDouble()) << c.What << ", act " << n << ": " << e.Key;
            else
                EXPECT_EQ(got, e.Value) << c.What << ", act " << n << ": " << e.Key << " is "
                                        << got.toVariant().toString().toStdString();
        }
    }
}

// The descriptions contain spaces and punctuation, which test names may not, so the index is used.
// A case inserted in the middle of the table renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Cases, Ktr7rSimMotion, ::testing::ValuesIn(KtrCases),
                         [](const ::testing::TestParamInfo<TKtrCase>& info) {
                             return "Case" + std::to_string(info.index);
                         });

} // namespace
