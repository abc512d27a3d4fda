// QVserialPlay.so on the real plug-in manager below the real port plug-ins, against the peer
// device: the library scan, devices and units added by command, connect, the run types, values in
// the data maps read by a second process, stop and disconnect.
#include <gtest/gtest.h>

#include <filesystem>

#include "../common/BinDirScope.h"
#include "../common/TraceListener.h"
#include "SerialPlayHost.h"

namespace {

class SerialPlayPlugin : public testing::TestWithParam<TSerialPlayRig::TPortKind> {};

std::string PortName(const testing::TestParamInfo<TSerialPlayRig::TPortKind>& info) {
    return info.param == TSerialPlayRig::pkSerial ? "pty" : "tcp";
}

// Every tag of a unit has no open data map.
bool NoMaps(TTList<TIOList*>* tags) {
    for (const TIOList* tag : *tags)
        if (tag->DataMap)
            return false;
    return true;
}

// The records the library scan reports, copied as the host copies them.
struct TScanReport {
    void OnDevice(TDeviceXMLData* record, bool copy, bool user) {
        Files.push_back(record->File);
        Products.push_back(record->ProductName);
        Icons.push_back(record->ICON);
        Supported.push_back(record->Supported.count);
        Copies.push_back(copy && !user);
    }
    std::vector<std::string> Files, Products, Icons;
    std::vector<int> Supported;
    std::vector<bool> Copies;
};

} // namespace

TEST_P(SerialPlayPlugin, DevicesAndUnitsByCommandConnectRunIntoTheMapsStopAndDisconnect) {
    TSerialPlayHost host(GetParam());
    ASSERT_TRUE(host.Ready());
    EXPECT_EQ(host.Plugin->KindID, 96);
    EXPECT_STREQ(host.Plugin->GetName(), "Script Device");

    // A device of one unit with the stream tag, and a device of two units.
    void* single = host.AddDevice("SampleAscii.pas");
    void* one = host.AddUnit(single, "1");
    ASSERT_NE(one, nullptr);
    std::vector<std::string> guids = host.UseTags(one, {0, 1, 6});
    void* pair = host.AddDevice("SampleAscii.pas");
    void* two = host.AddUnit(pair, "2");
    void* three = host.AddUnit(pair, "3");
    ASSERT_NE(two, nullptr);
    ASSERT_NE(three, nullptr);
    // Reads every 100 ms, not every second: the maps' second records are awaited.
    for (void* unit : {one, two, three})
        ASSERT_TRUE(host.SetInterval(unit, 100));
    for (const std::string& g : host.UseTags(two, {1}))
        guids.push_back(g);
    for (const std::string& g : host.UseTags(three, {2}))
        guids.push_back(g);
    TLinkData* link = host.Link(one);
    ASSERT_NE(link->ConnectState, nullptr);
    EXPECT_EQ(*link->UnitName, "1");

    ASSERT_EQ(host.Connect(), 1);
    EXPECT_EQ(*link->ConnectState, 1);
    EXPECT_TRUE(host.Plugin->DAQRun(drFirst));
    EXPECT_FALSE(host.Plugin->DAQRun(drSecond)) << "the second run step is refused";

    // The one-unit device started with its read tags (the stream among them), the other without.
    // The start request may have met the reply time-out on a loaded machine: wait for the peer's log.
    EXPECT_TRUE(host.Peer->WaitLines([](const TPeerLine& l) { return IsRequest(l, "$01ST1"); }, 1));

    TMapReader maps(guids);
    for (int i = 0; i < int(guids.size()); ++i)
        ASSERT_TRUE(maps.WaitRecords(i, 2)) << "map " << i << ": still running after the refused step";
    EXPECT_EQ(host.Peer->Count([](const TPeerLine& l) { return IsRequest(l, "$01ST1"); }), 1);
    EXPECT_EQ(host.Peer->Count([](const TPeerLine& l) { return IsRequest(l, "ST1"); }), 1);
    EXPECT_DOUBLE_EQ(maps.Read(1)[0].Value, -12.5) << "unit 1's pressure";
    EXPECT_DOUBLE_EQ(maps.Read(3)[0].Value, -12.5) << "unit 2's pressure";
    EXPECT_GE(maps.Read(4)[0].Value, 3000) << "unit 3's counter counts from station x 1000";

    EXPECT_EQ(host.Plugin->DAQStop(drFirst), 1);
    EXPECT_TRUE(host.Peer->WaitLines([](const TPeerLine& l) { return IsRequest(l, "$01ST0"); }, 1));
    EXPECT_TRUE(NoMaps(host.Tags(one)));
    host.Plugin->Disconnect();
    EXPECT_EQ(host.Plugin->Connected, 0);
    EXPECT_EQ(*link->ConnectState, 0);
}

TEST_P(SerialPlayPlugin, RunTypeTwoArmsAndThreeStartsWithoutMaps) {
    TSerialPlayHost host(GetParam());
    ASSERT_TRUE(host.Ready());
    void* device = host.AddDevice("SampleAscii.pas");
    void* unit = host.AddUnit(device, "1");
    ASSERT_TRUE(host.SetInterval(unit, 100)); // a second pass is awaited
    host.UseTags(unit, {1, 6});
    ASSERT_EQ(host.Connect(), 1);

    EXPECT_TRUE(host.Plugin->DAQRun(drPause));
    EXPECT_EQ(host.Peer->Count([](const TPeerLine& l) { return l.Rx; }), 0) << "armed: nothing sent";
    EXPECT_TRUE(host.Plugin->DAQRun(drResume));
    EXPECT_TRUE(host.Peer->WaitLines([](const TPeerLine& l) { return IsRequest(l, "$01RDD002"); }, 2));
    EXPECT_EQ(host.Peer->Count([](const TPeerLine& l) { return IsRequest(l, "$01ST1"); }), 1)
        << "the start entry of a one-unit device has the unit's read tags";
    EXPECT_TRUE(NoMaps(host.Tags(unit))) << "run types 2 and 3 open no map";
    // Not running in the normal sense: code 107 does nothing, and a normal run still starts.
    TPinDevice arm = host.Send(107, unit, nullptr, "0", PinParam(7));
    EXPECT_EQ(arm.Param3, PinParam(7));
    host.Plugin->DAQStop(drFirst);
}

INSTANTIATE_TEST_SUITE_P(Ports, SerialPlayPlugin,
                         testing::Values(TSerialPlayRig::pkSerial, TSerialPlayRig::pkTcp), PortName);

TEST(SerialPlayPluginScan, TheScanReportsEachScriptThatRunsAndTracesOneThatDoesNot) {
    TSerialPlayHost host;
    ASSERT_TRUE(host.Ready());
    TTempFolder program("qvsp-scan");
    const std::filesystem::path scripts = program.path / "Device/Script";
    std::filesystem::create_directories(scripts);
    for (const char* file : {"SampleAscii.pas", "SampleAscii.js", "SampleAsciiPlc.pas", "SampleAsciiPlc.bmp",
                             "SampleAscii.bas", "SampleAscii.cpp", "SampleAsciiManual.js"})
        std::filesystem::copy_file(SampleScript(file), scripts / file);
    std::filesystem::copy_file(TestScript("SampleBroken.pas"), scripts / "SampleBroken.pas");
    std::filesystem::create_directories(scripts / "Folder.pas"); // not a file
    TBinDirScope bin(program.path.string());
    TTraceListener listener;
    ASSERT_TRUE(listener.Live());

    TScanReport report;
    auto closure = MakeClosure<TAddDeviceNodeEvent, &TScanReport::OnDevice>(&report);
    host.Send(pcmDeviceLibraryClosure, nullptr, nullptr, {}, &closure);

    ASSERT_EQ(report.Files.size(), 6u);
    // By pattern: .cpp, then .pas, .bas and .js, each pattern's files as the folder lists them.
    const std::vector<std::string> order = {".cpp", ".pas", ".bas", ".js"};
    int last = 0;
    for (const std::string& file : report.Files) {
        const auto at = std::find(order.begin(), order.end(), std::filesystem::path(file).extension().string());
        ASSERT_NE(at, order.end()) << file;
        EXPECT_GE(at - order.begin(), last) << file;
        last = int(at - order.begin());
    }
    for (std::size_t i = 0; i < report.Files.size(); ++i) {
        EXPECT_TRUE(report.Copies[i]) << "the host copies each record";
        EXPECT_GE(report.Supported[i], 1) << report.Files[i] << ": its placements";
        const bool plc = report.Files[i] == "SampleAsciiPlc.pas";
        EXPECT_EQ(!report.Icons[i].empty(), plc) << report.Files[i] << ": only the PLC sample has a bitmap";
        if (plc) {
            EXPECT_EQ(report.Products[i], "Sample ASCII PLC");
        }
    }
    const std::vector<std::string> lines = listener.Drain();
    int failed = 0, reported = 0;
    for (const std::string& line : lines) {
        if (line.find("script device load fail : ") != std::string::npos &&
            line.find("SampleBroken.pas") != std::string::npos)
            ++failed;
        else if (line.find("/7, Sample") != std::string::npos)
            ++reported;
    }
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(reported, 6) << "one line per script that ran, numbered i/n";
}
