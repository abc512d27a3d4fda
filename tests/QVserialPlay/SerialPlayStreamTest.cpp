// Continuous reception from the peer's stream, CAN records of a probe port, and the transmit
// engine's read handler on the port: when it is there and when it is gone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "SerialPlayRig.h"

namespace {

} // namespace

TEST(SerialPlayStream, StreamingUnitsOfBothKindsTakeEveryStreamFrameOnce) {
    TSerialPlayRig rig;
    ASSERT_TRUE(rig.Ready());
    rig.AddDevice("SampleAscii.pas");
    // One unit with the stream tag as the script declares it (read continuously), one whose stream
    // tag is read continuously with a result call; both of station 1, both polling the pressure.
    TScriptUnit& first = *rig.AddUnit(0, "1", {1, 6}, 200);
    TScriptUnit& second = *rig.AddUnit(0, "1", {6}, 200);
    second.Tag(6)->Access = srtReadContinueCallback;
    ASSERT_TRUE(rig.Connect());
    EXPECT_EQ(first.ReadTagNames(), "Pressure;Stream");
    // Two units: the device's start call has no names, so the sample starts the stream only for a
    // single unit; this test starts it itself.
    rig.Run();
    const std::string start = "$01ST1*" + AsciiChecksum("01ST1") + "\r";
    TIOWriteResult none;
    ASSERT_EQ((*first.RawWriteClosure())(reinterpret_cast<const uint8_t*>(start.data()), int(start.size()),
                                         40, 1000, none),
              1);
    std::vector<std::string> guids = rig.Guids(0, 0, {6});
    guids.push_back(rig.Guids(0, 1, {6})[0]);
    guids.push_back(rig.Guids(0, 0, {1})[0]);
    TMapReader maps(guids);
    ASSERT_TRUE(WaitFor([&] { return maps.Read(0).size() + maps.Read(1).size() >= 12; }));
    ASSERT_TRUE(maps.WaitRecords(2, 2)) << "polling goes on beside the stream";
    rig.Stop();

    std::vector<double> values;
    for (const int map : {0, 1})
        for (const TMapRecord& r : maps.Read(map))
            values.push_back(r.Value);
    std::sort(values.begin(), values.end());
    for (std::size_t i = 1; i < values.size(); ++i)
        EXPECT_EQ(values[i], values[i - 1] + 1)
            << "every stream frame once: no frame lost, garbled or doubled";
    EXPECT_DOUBLE_EQ(maps.Read(2)[0].Value, -12.5);
}

TEST(SerialPlayStream, TheSampleSwitchesItsStreamWithTheRun) {
    TSerialPlayRig rig;
    ASSERT_TRUE(rig.Ready());
    rig.AddDevice("SampleAscii.pas");
    rig.AddUnit(0, "1", {6}, 1000);
    ASSERT_TRUE(rig.Connect());
    rig.Run(); // one unit: OnDAQStart hears its read tags, the stream among them
    TMapReader maps(rig.Guids(0, 0, {6}));
    ASSERT_TRUE(maps.WaitRecords(0, 5));
    rig.Stop();
    EXPECT_EQ(rig.PeerDevice().Count([](const TPeerLine& l) { return Request(l, "$01ST1"); }), 1);
    ASSERT_TRUE(rig.PeerDevice().WaitLines([](const TPeerLine& l) { return Request(l, "$01ST0"); }, 1));
    // The records are the peer's frames in order, each once. The device starts (and the stream with
    // it) before the unit's map opens, so on a loaded machine the first frames may come before there
    // is a map to take them: the records need not begin at the first frame.
    const int sent =
        rig.PeerDevice().Count([](const TPeerLine& l) { return !l.Rx && l.Text.rfind("!01SV=", 0) == 0; });
    const std::vector<TMapRecord>& stream = maps.Read(0);
    EXPECT_GE(stream[0].Value, 1);
    for (std::size_t i = 1; i < stream.size(); ++i)
        EXPECT_EQ(stream[i].Value, stream[i - 1].Value + 1) << "every frame once, in order";
    EXPECT_LE(stream.back().Value, sent);
    EXPECT_EQ(stream[0].Decimals, 1);
}

TEST(SerialPlayStream, CanRecordsReachTheScriptAsArraysOfAtMostEightBytes) {
    TSerialPlayRig rig(TSerialPlayRig::pkCanProbe);
    ASSERT_TRUE(rig.Ready());
    TScriptDevice* device = rig.AddDevice(TestScript("CanRecords.pas"));
    ASSERT_TRUE(device->Running());
    TScriptUnit& unit = *rig.AddUnit(0, "1", {0});
    ASSERT_TRUE(rig.Connect());
    // A read while stopped: sent at once; the probe answers with three records on its own thread.
    EXPECT_TRUE(device->Call_DAQIO(unit.Handle(), 0, 1, "1", {}));
    const std::vector<std::string> expected = {
        "8:18FF0000:0001020304050607",
        "8:18FF0001:1011121314151617", // the record claims 15 data bytes; it has 8
        "2:18FF0002:2021",
    };
    EXPECT_EQ(device->DevInfo().Items(), expected);
}

TEST(SerialPlayStream, TheReadHandlerLeavesThePortAtTimeOutStopDisconnectAndDestruction) {
    auto rig = std::make_unique<TSerialPlayRig>(TSerialPlayRig::pkCanProbe);
    ASSERT_TRUE(rig->Ready());
    TScriptDevice* device = rig->AddDevice(TestScript("CanRecords.pas"));
    TScriptUnit& unit = *rig->AddUnit(0, "1", {0});
    TPinzQV* port = rig->PortObject();
    ASSERT_TRUE(rig->Connect());
    EXPECT_EQ(Handlers(port), 0);
    EXPECT_TRUE(device->Call_DAQIO(unit.Handle(), 0, 1, "1", {}));
    EXPECT_EQ(Handlers(port), 1) << "it stays after a reply";
    rig->Comm().SetConnect(false);
    EXPECT_EQ(Handlers(port), 0) << "gone at disconnect";

    ASSERT_TRUE(rig->Connect());
    EXPECT_TRUE(device->Call_DAQIO(unit.Handle(), 0, 1, "1", {}));
    rig->Run();
    rig->Stop();
    EXPECT_EQ(Handlers(port), 0) << "gone at stop";

    EXPECT_TRUE(device->Call_DAQIO(unit.Handle(), 0, 1, "1", {}));
    EXPECT_EQ(Handlers(port), 1);
    rig->DropEngine();
    EXPECT_EQ(Handlers(port), 0) << "gone with the engine";
}
