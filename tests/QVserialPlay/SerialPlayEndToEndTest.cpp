// Polling end to end: each sample script drives two units below the real RS-232 port plug-in on a
// socat pty pair and below the real TCP/IP port plug-in on 127.0.0.1, against the peer device; a
// second process reads the values from the data maps, and the peer's log shows the pacing.
#include <gtest/gtest.h>

#include "SerialPlayRig.h"

namespace {

struct TRunCase {
    const char* Sample;
    TSerialPlayRig::TPortKind Port;
};

std::string CaseName(const testing::TestParamInfo<TRunCase>& info) {
    std::string name = info.param.Sample;
    for (char& c : name)
        if (c == '.')
            c = '_';
    return name + (info.param.Port == TSerialPlayRig::pkSerial ? "_pty" : "_tcp");
}

class SerialPlayPolling : public testing::TestWithParam<TRunCase> {};

void PrintTo(const TRunCase& c, std::ostream* out) {
    *out << c.Sample << (c.Port == TSerialPlayRig::pkSerial ? " on a pty" : " on TCP");
}

} // namespace

TEST_P(SerialPlayPolling, EveryUnitsTagsReachTheMapsPacedByIntervalAndFrameTime) {
    // The units' Repeat Interval and frame time: each well above the gap of a line without pacing.
    constexpr int IntervalMs = 100;
    constexpr int FrameTimeMs = 20;
    TSerialPlayRig rig(GetParam().Port);
    ASSERT_TRUE(rig.Ready());
    ASSERT_NE(rig.AddDevice(GetParam().Sample), nullptr);
    TScriptUnit& first = *rig.AddUnit(0, "1", {0, 1, 2, 3, 4}, IntervalMs, FrameTimeMs);
    rig.AddUnit(0, "2", {1, 2}, IntervalMs, FrameTimeMs);
    // The peer's log is read on the peer's clock: its checks hold by cause and effect only while no
    // reply times out.
    ASSERT_TRUE(SetReplyTimeout(first, ReplyBoundMs));
    ASSERT_TRUE(rig.Connect());
    EXPECT_EQ(rig.Unit(0, 0).ReadTagCount(), 5);
    rig.Run();
    EXPECT_EQ(rig.Unit(0, 0).MapCount(), 5);

    std::vector<std::string> guids = rig.Guids(0, 0, {0, 1, 2, 3, 4});
    for (const std::string& g : rig.Guids(0, 1, {1, 2}))
        guids.push_back(g);
    TMapReader maps(guids);
    for (int i = 0; i < 7; ++i)
        ASSERT_TRUE(maps.WaitRecords(i, 3)) << "map " << i;
    rig.Stop();

    const std::vector<TMapRecord>& temperature = maps.Read(0);
    EXPECT_EQ(temperature[0].Decimals, 1) << "the tag's decimals (the script passes -4)";
    EXPECT_EQ(temperature[0].State, 1u);
    const std::vector<TMapRecord>& pressure = maps.Read(1);
    EXPECT_DOUBLE_EQ(pressure[0].Value, -12.5);
    EXPECT_EQ(pressure[0].Decimals, 1);
    const std::vector<TMapRecord>& counter = maps.Read(2);
    for (std::size_t i = 1; i < counter.size(); ++i)
        EXPECT_EQ(counter[i].Value, counter[i - 1].Value + 1) << "one read per pass, none lost";
    EXPECT_GT(counter[0].Value, 1000);
    EXPECT_LT(counter[0].Value, 2000) << "station 1's counter";
    const std::vector<TMapRecord>& running = maps.Read(3);
    EXPECT_TRUE(running[0].Value == 0 || running[0].Value == 1);
    EXPECT_EQ(running[0].Decimals, 0);
    const std::vector<TMapRecord>& mode = maps.Read(4);
    EXPECT_EQ(mode[0].Value, 2);
    EXPECT_EQ(mode[0].Text, "Auto") << "the script's message is the record's text";
    const std::vector<TMapRecord>& other = maps.Read(6);
    EXPECT_GT(other[0].Value, 2000) << "station 2's counter reached the second unit's tag";

    // The peer's log: every request at least the frame time after the line's last traffic, and a
    // unit's next pass at least its interval (less the 1 ms the due test truncates) after its last
    // completed reply.
    const std::vector<TPeerLine> lines = rig.PeerDevice().Lines();
    int64_t lastTraffic = 0, lastReplyStation1 = 0;
    int requests = 0, passes = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const TPeerLine& line = lines[i];
        if (!line.Rx) {
            lastTraffic = line.Us;
            if (line.Text.rfind("!01", 0) == 0)
                lastReplyStation1 = line.Us;
            continue;
        }
        ++requests;
        if (lastTraffic > 0) {
            EXPECT_GE(line.Us - lastTraffic, FrameTimeMs * 1000) << line.Text;
        }
        if (IsRequest(line, "$01RDD000") && lastReplyStation1 > 0) {
            ++passes;
            EXPECT_GE(line.Us - lastReplyStation1, (IntervalMs - 1) * 1000) << line.Text;
        }
    }
    EXPECT_GE(passes, 2);
    EXPECT_GE(requests, 14);
}

INSTANTIATE_TEST_SUITE_P(Samples, SerialPlayPolling,
                         testing::Values(TRunCase{"SampleAscii.pas", TSerialPlayRig::pkSerial},
                                         TRunCase{"SampleAscii.cpp", TSerialPlayRig::pkSerial},
                                         TRunCase{"SampleAscii.bas", TSerialPlayRig::pkSerial},
                                         TRunCase{"SampleAscii.js", TSerialPlayRig::pkSerial},
                                         TRunCase{"SampleAscii.pas", TSerialPlayRig::pkTcp},
                                         TRunCase{"SampleAscii.cpp", TSerialPlayRig::pkTcp},
                                         TRunCase{"SampleAscii.bas", TSerialPlayRig::pkTcp},
                                         TRunCase{"SampleAscii.js", TSerialPlayRig::pkTcp}),
                         CaseName);
