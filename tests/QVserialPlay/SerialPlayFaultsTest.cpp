// The peer's faults below the RS-232 port plug-in: silence, wrong reply checksums, replies split into
// several writes or behind noise, the line vanishing during a run; and a tag write made while a read
// waits for its reply.
#include <gtest/gtest.h>

#include "../common/TraceListener.h"
#include "SerialPlayConst.h"
#include "SerialPlayRig.h"

namespace {

// The number of requests of the first kind between consecutive requests of the second kind. Markers
// with nothing counted between them are one pass: a marker's read repeated after a late reply (the
// reply time-out is the device's, a loaded machine answers late) is no new pass.
std::vector<int> RequestsBetween(const std::vector<TPeerLine>& lines, const std::string& counted,
                                 const std::string& marker) {
    std::vector<int> runs;
    int run = -1;
    for (const TPeerLine& line : lines) {
        if (Request(line, marker)) {
            if (run > 0)
                runs.push_back(run);
            run = 0;
        } else if (run >= 0 && Request(line, counted)) {
            ++run;
        }
    }
    return runs;
}

} // namespace

TEST(SerialPlayFaults, ASilentStationTimesOutAFewTimesAndThePassMovesOn) {
    TSerialPlayRig rig(TSerialPlayRig::pkSerial, {"--silent", "1"});
    ASSERT_TRUE(rig.Ready());
    // The answering station sits on a device of its own: its reply time-out is not the silent
    // one's short one, so no reply of its comes late and is taken by the silent station's read.
    rig.AddDevice("SampleAscii.pas");
    rig.AddDevice("SampleAscii.pas");
    TScriptUnit& silent = *rig.AddUnit(0, "1", {1}, 100);
    TScriptUnit& answering = *rig.AddUnit(1, "2", {1}, 100);
    ASSERT_TRUE(SetReplyTimeout(silent, 100));
    ASSERT_TRUE(SetReplyTimeout(answering, ReplyBoundMs));
    ASSERT_TRUE(rig.Connect());
    rig.Run();
    TMapReader maps(rig.Guids(1, 0, {1}));
    ASSERT_TRUE(maps.WaitRecords(0, 3)) << "the answering station is still polled";
    ASSERT_TRUE(WaitFor([&] {
        return RequestsBetween(rig.PeerDevice().Lines(), "$01RDD002", "$02RDD002").size() >= 2;
    }));
    rig.Stop();
    // One read and three repeats of the silent station's tag in every pass, then the next unit.
    const std::vector<int> runs = RequestsBetween(rig.PeerDevice().Lines(), "$01RDD002", "$02RDD002");
    ASSERT_GE(runs.size(), 2u);
    for (const int run : runs)
        EXPECT_EQ(run, 1 + SerialPlay::MaxReadRepeats);
    EXPECT_EQ(rig.Unit(0, 0).MapCount(), 0) << "stopped";
}

TEST(SerialPlayFaults, ARejectedReplyIsReadAgainWithinTheBound) {
    // Station 1 sends a wrong checksum in every reply, station 2 in its first two.
    TSerialPlayRig rig(TSerialPlayRig::pkSerial, {"--badsum", "1:0", "--badsum", "2:2"});
    ASSERT_TRUE(rig.Ready());
    rig.AddDevice("SampleAscii.pas");
    TScriptUnit& first = *rig.AddUnit(0, "1", {1}, 100);
    rig.AddUnit(0, "2", {1}, 100);
    ASSERT_TRUE(SetReplyTimeout(first, ReplyBoundMs)); // every read is answered: none may time out
    ASSERT_TRUE(rig.Connect());
    rig.Run();
    std::vector<std::string> guids = rig.Guids(0, 0, {1});
    guids.push_back(rig.Guids(0, 1, {1})[0]);
    TMapReader maps(guids);
    ASSERT_TRUE(maps.WaitRecords(1, 2));
    rig.Stop();
    EXPECT_DOUBLE_EQ(maps.Read(1)[0].Value, -12.5);
    EXPECT_TRUE(maps.Read(0).empty()) << "no rejected reply is stored";
    const std::vector<TPeerLine> lines = rig.PeerDevice().Lines();
    std::vector<int> secondReads; // station 2's reads in each pass
    for (const int run : RequestsBetween(lines, "$02RDD002", "$01RDD002"))
        if (run > 0)
            secondReads.push_back(run);
    ASSERT_FALSE(secondReads.empty());
    EXPECT_EQ(secondReads[0], 3) << "two rejected replies, then the third read";
    for (const int run : RequestsBetween(lines, "$01RDD002", "$02RDD002"))
        EXPECT_LE(run, 1 + SerialPlay::MaxReadRepeats);
}

TEST(SerialPlayFaults, SplitRepliesAndNoiseBeforeAReplyAreStillAssembled) {
    TSerialPlayRig rig(TSerialPlayRig::pkSerial, {"--split", "1", "--garbage", "2"});
    ASSERT_TRUE(rig.Ready());
    rig.AddDevice("SampleAscii.pas");
    TScriptUnit& first = *rig.AddUnit(0, "1", {1, 2}, 100);
    rig.AddUnit(0, "2", {1, 2}, 100);
    ASSERT_TRUE(SetReplyTimeout(first, ReplyBoundMs)); // every read is answered: none may time out
    ASSERT_TRUE(rig.Connect());
    rig.Run();
    std::vector<std::string> guids = rig.Guids(0, 0, {1, 2});
    for (const std::string& g : rig.Guids(0, 1, {1, 2}))
        guids.push_back(g);
    TMapReader maps(guids);
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(maps.WaitRecords(i, 3)) << "map " << i;
    rig.Stop();
    EXPECT_DOUBLE_EQ(maps.Read(0)[0].Value, -12.5);
    EXPECT_DOUBLE_EQ(maps.Read(2)[0].Value, -12.5);
    for (const int map : {1, 3}) {
        const std::vector<TMapRecord>& counter = maps.Read(map);
        for (std::size_t i = 1; i < counter.size(); ++i)
            EXPECT_EQ(counter[i].Value, counter[i - 1].Value + 1) << "every reply taken once";
    }
}

TEST(SerialPlayFaults, ALineThatVanishesTimesOutWithoutAHangAndPollingResumesOnReconnect) {
    TTraceListener listener;
    ASSERT_TRUE(listener.Live());
    TSerialPlayRig rig;
    ASSERT_TRUE(rig.Ready());
    rig.AddDevice("SampleAscii.pas");
    TScriptUnit& unit = *rig.AddUnit(0, "1", {2}, 100);
    ASSERT_TRUE(SetReplyTimeout(unit, 150));
    ASSERT_TRUE(rig.Connect());
    rig.Run();
    TMapReader maps(rig.Guids(0, 0, {2}));
    ASSERT_TRUE(maps.WaitRecords(0, 2));

    rig.Pair()->Stop(); // socat ends: both ends of the line hang up
    ASSERT_TRUE(WaitFor([&] { return rig.PortObject()->Connected != 1; })) << "the port noticed";
    listener.Drain();
    ASSERT_TRUE(WaitFor([&] {
        for (const std::string& line : listener.Drain())
            if (line.find("Timeout1") != std::string::npos)
                return true;
        return false;
    })) << "the reads time out and say so";
    const std::size_t before = maps.Read(0).size();

    rig.RestartLine();
    ASSERT_TRUE(rig.PeerDevice().Ready());
    ASSERT_TRUE(rig.Reconnect());
    ASSERT_TRUE(maps.WaitRecords(0, before + 2)) << "polling resumed on the same run";
    EXPECT_TRUE(rig.Comm().WorkerRunning());
    rig.Stop();
}

TEST(SerialPlayFaults, AWriteDuringAReadsWaitLeavesTheReadsValueInTheReadsTag) {
    // Station 1 answers late; while its read waits, the main thread writes a tag of station 2.
    TSerialPlayRig rig(TSerialPlayRig::pkSerial, {"--late", "1:600"});
    ASSERT_TRUE(rig.Ready());
    rig.AddDevice("SampleAscii.pas");
    TScriptUnit& first = *rig.AddUnit(0, "1", {2}, 100);
    TScriptUnit& second = *rig.AddUnit(0, "2", {2}, 100);
    ASSERT_TRUE(SetReplyTimeout(first, 3000));
    ASSERT_TRUE(rig.Connect());
    rig.Run();
    TMapReader maps({rig.Guids(0, 0, {2})[0], rig.Guids(0, 1, {2})[0]});
    // The script learns a unit's station from its reads.
    ASSERT_TRUE(rig.PeerDevice().WaitLines([](const TPeerLine& l) { return Request(l, "$02RDD001"); }, 1));
    for (int round = 0; round < 3; ++round) {
        const int asked = rig.PeerDevice().Count([](const TPeerLine& l) { return Request(l, "$01RDD001"); });
        ASSERT_TRUE(rig.PeerDevice().WaitLines([](const TPeerLine& l) { return Request(l, "$01RDD001"); },
                                               asked + 1));
        TIOList* tag = second.Tag(5);
        EXPECT_EQ(tag->OnWrite(tag, 1, 100 + round, TIOWriteResult()), 1); // queued while the read waits
    }
    ASSERT_TRUE(maps.WaitRecords(0, 3));
    ASSERT_TRUE(maps.WaitRecords(1, 2));
    ASSERT_TRUE(rig.PeerDevice().WaitLines([](const TPeerLine& l) { return Request(l, "$02WRD005="); }, 3));
    rig.Stop();
    for (const TMapRecord& r : maps.Read(0))
        EXPECT_TRUE(r.Value > 1000 && r.Value < 2000) << r.Value << ": station 1's value in station 1's tag";
    for (const TMapRecord& r : maps.Read(1))
        EXPECT_TRUE(r.Value > 2000 && r.Value < 3000)
            << r.Value << ": nothing of station 1 in station 2's tag";
}
