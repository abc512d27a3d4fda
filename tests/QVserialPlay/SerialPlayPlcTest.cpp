// The PLC sample (tags addressed by station, device code and address, values scaled by the tag's
// decimals) and the manual sample (tags of the manual tag manager, never written), against the peer.
#include <gtest/gtest.h>

#include "../common/TraceListener.h"
#include "SerialPlayRig.h"

namespace {

// A project Unit element with one Tag per (station, device, address, source, access, type, decimals).
struct TTagSpec {
    int Station;
    const char* Device;
    int Address;
    const char* Source;
    int Access;
    int Type;
    // PLC values are shifted down by this many places, 867 with 2 giving 8.67; the manual test
    // expects -12.5 unshifted with 3.
    int Decimals;
};

// Builds the project element in memory and hands it to ReadConfig, so the unit gets its tags
// without a project file. The callers pass the type that the device's IOWizardType gave, 1 for the
// PLC sample and 2 for the manual one.
void ReadUnit(TScriptUnit& unit, const std::vector<TTagSpec>& tags, int type) {
    pugi::xml_document project;
    pugi::xml_node element = project.append_child("Unit");
    element.append_attribute("Interval") = "150";
    element.append_attribute("UnitName") = "1";
    element.append_attribute("FrameInterval") = "40";
    element.append_attribute("IOType") = type;
    element.append_attribute("UseUnit") = "1";
    for (const TTagSpec& t : tags) {
        pugi::xml_node tag = element.append_child("Tag");
        tag.append_attribute("Station") = t.Station;
        tag.append_attribute("Address") = t.Address;
        tag.append_attribute("Device") = t.Device;
        pugi::xml_node io = tag.append_child("IO");
        io.append_child("Source").text() = t.Source;
        io.append_child("RWType").text() = t.Access;
        io.append_child("VarType").text() = t.Type;
        io.append_child("TagName").text() = t.Source;
        io.append_child("Use").text() = 1;
        // A fresh GUID per tag gives each one a data map of its own, which the map reader is later
        // opened with.
        io.append_child("MapID").text() = NewGuidText().c_str();
        io.append_child("DecimalPoint").text() = t.Decimals;
    }
    unit.ReadConfig(element);
}

} // namespace

TEST(SerialPlayPlc, PlcTagsAreReadByStationDeviceAndAddressAndScaledByTheirDecimals) {
    TSerialPlayRig rig;
    ASSERT_TRUE(rig.Ready());
    TScriptDevice* device = rig.AddDevice("SampleAsciiPlc.pas");
    ASSERT_EQ(device->IOWizardType(), 1);
    TScriptUnit& unit = *rig.AddUnit(0, "1", {});
    ASSERT_EQ(unit.Tags().count, 0) << "PLC tags come from the project or the tag manager";
    ReadUnit(unit,
             {{1, "D", 20, "Level", srtReadWrite, patFloat, 2},
              {2, "D", 1, "Count", srtRead, patInt32, 0},
              {1, "M", 1, "Flag", srtRead, patBool, 0}},
             1);
    ASSERT_EQ(unit.Tags().count, 3);
    EXPECT_EQ(unit.TagRecord(1)->Station, 2);
    EXPECT_EQ(unit.TagRecord(2)->Device, "M");
    ASSERT_TRUE(rig.Connect());
    rig.Run();
    TMapReader maps(rig.Guids(0, 0, {0, 1, 2}));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(maps.WaitRecords(i, 1)) << "map " << i;
    // The values checked below are at index 0, the first record of each map, so further passes
    // before the stop don't change them.
    rig.Stop();
    EXPECT_DOUBLE_EQ(maps.Read(0)[0].Value, 8.67) << "867.5 cut to 867, then shifted by 2 decimals";
    EXPECT_EQ(maps.Read(0)[0].Decimals, 2);
    EXPECT_GT(maps.Read(1)[0].Value, 2000) << "station 2's counter";
    EXPECT_EQ(maps.Read(2)[0].Value, 1);
    // The request shows the tag's parts: station in two digits, RD, device, address in three. {1,
    // D, 20} gives $01RDD020 and {2, D, 1} gives $02RDD001.
    EXPECT_GE(rig.PeerDevice().Count([](const TPeerLine& l) { return Request(l, "$01RDD020"); }), 1);
    EXPECT_GE(rig.PeerDevice().Count([](const TPeerLine& l) { return Request(l, "$02RDD001"); }), 1);

    // A PLC tag write names its station, device and address.
    TIOList* level = unit.Tag(0);
    // The 12.5 is expected on the line as written, although the tag has 2 decimals: the shift
    // applied on reading has no counterpart here.
    EXPECT_EQ(level->OnWrite(level, 1, 12.5, TIOWriteResult()), 1);
    EXPECT_EQ(rig.PeerDevice().Count([](const TPeerLine& l) { return Request(l, "$01WRD020=12.5"); }), 1);
}

TEST(SerialPlayPlc, ManualTagsKeepTheirDecimalsAndAreNeverWritten) {
    TTraceListener listener;
    ASSERT_TRUE(listener.Live());
    TSerialPlayRig rig;
    ASSERT_TRUE(rig.Ready());
    TScriptDevice* device = rig.AddDevice("SampleAsciiManual.js");
    ASSERT_EQ(device->IOWizardType(), 2);
    TScriptUnit& unit = *rig.AddUnit(0, "1", {});
    // Station, device and address stay blank because a manual tag's position picks its value. A
    // has no access and B is write-only, so C is the one tag whose reading can be awaited.
    ReadUnit(unit,
             {{0, "", 0, "A", srtNone, patFloat, 0},
              {0, "", 0, "B", srtWrite, patFloat, 0},
              {0, "", 0, "C", srtRead, patFloat, 3}},
             2);
    ASSERT_TRUE(rig.Connect());
    rig.Run();
    // The reader holds one map only, so tag 2 is index 0 in it.
    TMapReader maps(rig.Guids(0, 0, {2}));
    ASSERT_TRUE(maps.WaitRecords(0, 1));
    EXPECT_DOUBLE_EQ(maps.Read(0)[0].Value, -12.5) << "tag 2 reads D002";
    EXPECT_EQ(maps.Read(0)[0].Decimals, 3) << "a manual tag's own decimals";
    TIOList* c = unit.Tag(2);
    // Throws away what was traced up to here, so the loop below sees only lines from the write
    // attempt onwards.
    listener.Drain();
    int heard = 0;
    struct THear {
        int* Count;
        void Heard(int, int, const QVariant&) { ++*Count; }
    } hear{&heard};
    EXPECT_EQ(c->OnWrite(c, 1, 1.0, MakeClosure<TIOWriteResult, &THear::Heard>(&hear)), 0);
    for (const std::string& line : listener.Drain())
        EXPECT_EQ(line.find("Call_DAQIOWrite"), std::string::npos) << "no script call: " << line;
    rig.Stop();
    // Checked after the stop, so a callback that arrived late in the run would be counted as well.
    EXPECT_EQ(heard, 0);
    EXPECT_EQ(rig.PeerDevice().Count([](const TPeerLine& l) { return Request(l, "$01WR"); }), 0);
}
