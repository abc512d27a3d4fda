// What a model declares beyond its rows for the unit's writes: the ranges written directly, the
// broadcast address and what it may write, and the stop items.
#include <fstream>
#include <gtest/gtest.h>

#include "../common/TempFolder.h"
#include "TestSupport.h"

namespace {

// Wraps the given fragments in a minimal device file with one model. They are inserted as raw XML,
// device beside the start address and items inside Param, so a case can also carry faulty
// declarations.
std::string Model(const std::string& device, const std::string& items = "", int start = 0) {
    return "<?xml version=\"1.0\"?>\n<ParamSet><Params><File><Descript>W</Descript></File><Device>"
           "<ProductName>W</ProductName><StartAddress>" +
           std::to_string(start) + "</StartAddress>" + device + "</Device><Param>" + items +
           "</Param></Params></ParamSet>\n";
}

// Writes each range as kind:start-end, with " stop" behind a marked one. Two ranges thus read
// "3:10-11 stop 4:0-4", which lets a case state its whole expected list as one string.
std::string Ranges(const TTList<TWriteRange>& ranges) {
    std::string s;
    for (const TWriteRange& r : ranges)
        s += (s.empty() ? "" : " ") + std::to_string(r.Kind) + ":" + std::to_string(r.Start) + "-" +
             std::to_string(r.End) + (r.Stop ? " stop" : "");
    return s;
}

// Each case is a device file of its own, and either its load error or its resulting ranges are
// compared.
TEST(WriteRanges, DirectAndBroadcastRangesAsDeclared) {
    struct TCase {
        const char* What;
        std::string Device;
        int Start;
        const char* Error; // part of the load error; empty: loads
        const char* Direct;
        int Broadcast;
        const char* BroadcastRanges;
    };
    // A range without a Kind becomes kind 2 under DirectWrite and kind 3 under Broadcast, and a
    // kind of the other element is an error. The start address is subtracted from both ends: with
    // start 1, 3 to 11 becomes 2 to 10, and 0 to 2 becomes -1 to 1, which is refused. The last
    // usable address is 65535. A model without a broadcast has address -1, since 0 is a valid one.
    // Stop has an effect in broadcast ranges but not in direct ones.
    const TCase cases[] = {
        {"none declared", "", 0, "", "", -1, ""},
        {"register and coil ranges",
         R"(<DirectWrite><Range Start="2" End="10"/><Range Kind="1" Start="45" End="54"/></DirectWrite>)", 0,
         "", "2:2-10 1:45-54", -1, ""},
        {"relative to the start address", R"(<DirectWrite><Range Start="3" End="11"/></DirectWrite>)", 1, "",
         "2:2-10", -1, ""},
        {"one register", R"(<DirectWrite><Range Start="7" End="7"/></DirectWrite>)", 0, "", "2:7-7", -1, ""},
        {"a broadcast of coils and registers",
         R"(<Broadcast Address="129"><Range Start="10" End="27"/><Range Kind="4" Start="2" End="7"/></Broadcast>)",
         0, "", "", 129, "3:10-27 4:2-7"},
        {"a broadcast address without ranges", R"(<Broadcast Address="0"/>)", 0, "", "", 0, ""},
        {"broadcast coils that stop",
         R"(<Broadcast Address="128"><Range Kind="3" Start="10" End="11" Stop="1"/><Range Kind="4" Start="0" End="4" Stop="0"/></Broadcast>)",
         0, "", "", 128, "3:10-11 stop 4:0-4"},
        {"a direct range is no stop", R"(<DirectWrite><Range Start="0" End="4" Stop="1"/></DirectWrite>)", 0, "",
         "2:0-4", -1, ""},
        {"an end before the start", R"(<DirectWrite><Range Start="10" End="2"/></DirectWrite>)", 0,
         "a write range of kind 2 from 10 to 2", "", -1, ""},
        {"below the start address", R"(<DirectWrite><Range Start="0" End="2"/></DirectWrite>)", 1,
         "a write range of kind 2 from -1 to 1", "", -1, ""},
        {"past the last register", R"(<DirectWrite><Range Start="2" End="65536"/></DirectWrite>)", 0,
         "a write range of kind 2 from 2 to 65536", "", -1, ""},
        {"a broadcast kind written directly",
         R"(<DirectWrite><Range Kind="3" Start="2" End="3"/></DirectWrite>)", 0, "a write range of kind 3",
         "", -1, ""},
        {"a direct kind in the broadcast",
         R"(<Broadcast Address="129"><Range Kind="2" Start="2" End="3"/></Broadcast>)", 0,
         "a write range of kind 2", "", -1, ""},
        {"a start that is no number", R"(<DirectWrite><Range Start="x" End="3"/></DirectWrite>)", 0,
         "attribute \"Start\"", "", -1, ""},
        {"a range without an end", R"(<DirectWrite><Range Start="2"/></DirectWrite>)", 0, "attribute \"End\"",
         "", -1, ""},
        {"a broadcast without an address", R"(<Broadcast><Range Start="10" End="11"/></Broadcast>)", 0,
         "attribute \"Address\"", "", -1, ""},
        {"a broadcast address that is no slave address", R"(<Broadcast Address="256"/>)", 0,
         "the broadcast address 256 is no slave address", "", -1, ""},
    };
    TTempFolder folder("qvranges");
    int n = 0;
    for (const TCase& c : cases) {
        const std::string path = (folder.path / ("m" + std::to_string(n++) + ".dev")).string();
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before LoadDevice opens it.
        std::ofstream(path) << Model(c.Device, "", c.Start);
        auto dev = LoadDevice(path);
        // A faulty declaration does not make the load itself fail: the device and its one model
        // are still there, and the fault is reported by the model's GetLoadError.
        ASSERT_TRUE(dev) << c.What;
        ASSERT_EQ(dev->Models.count, 1) << c.What;
        const TDeviceBase& m = *dev->Models[0];
        if (*c.Error) {
            // The case gives only part of the message, so wording around it may change. The ranges
            // of a refused model are not compared.
            EXPECT_NE(m.GetLoadError().find(c.Error), std::string::npos)
                << c.What << ": " << m.GetLoadError();
            continue;
        }
        EXPECT_EQ(m.GetLoadError(), "") << c.What;
        EXPECT_EQ(Ranges(m.DirectWrites), c.Direct) << c.What;
        EXPECT_EQ(m.BroadcastAddress, c.Broadcast) << c.What;
        EXPECT_EQ(Ranges(m.BroadcastWrites), c.BroadcastRanges) << c.What;
    }
}

// The ranges 2-10 and 11-12 touch on purpose: a write of two registers from 10 covers 10 and 11
// and is refused, because neighbouring ranges are not joined.
TEST(WriteRanges, InRangesWantsTheWholeWriteInOneRangeOfItsKind) {
    TTList<TWriteRange> ranges;
    ranges.Add(TWriteRange{2, 2, 10});
    ranges.Add(TWriteRange{2, 11, 12});
    ranges.Add(TWriteRange{1, 45, 54});
    struct TCase {
        int Kind, Address, Count;
        bool In;
    };
    // The last address written is Address + Count - 1, so 9 registers from 2 end at 10 and just
    // fit, as do 10 coils from 45, ending at 54. Counts of 0 and -1 are refused even at a valid
    // address. Address 45 lies in a range of kind 1, so kinds 2 and 3 do not match it.
    const TCase cases[] = {
        {2, 2, 9, true},  {2, 2, 1, true},   {2, 10, 1, true},  {2, 1, 1, false},  {2, 10, 2, false},
        {2, 11, 2, true}, {2, 2, 0, false},  {2, 2, -1, false}, {1, 2, 1, false},  {1, 45, 10, true},
        {1, 54, 1, true}, {1, 55, 1, false}, {3, 45, 1, false}, {2, 45, 1, false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TDeviceBase::InRanges(ranges, c.Kind, c.Address, c.Count), c.In)
            << c.Kind << " " << c.Address << " " << c.Count;
}

// StopItem comes out as 0 or 1: a Stop of 2 is marked as 1, while a missing Stop and a Stop of 0
// both leave the item unmarked.
TEST(WriteRanges, StopItemsAreMarked) {
    // A printf format whose three places are the name, the address and the optional Stop element.
    // The arguments below must keep that order and those types.
    const std::string item =
        "<Item><PropType>2</PropType><Name>%s</Name><Address>%d</Address><R>1</R><W>1</W>"
        "<Size>1</Size><ParamType>4</ParamType>%s</Item>";
    struct TCase {
        const char* Name;
        const char* Stop;
        int Marked;
    };
    const TCase cases[] = {{"Plain", "", 0},
                           {"Stop", "<Stop>1</Stop>", 1},
                           {"Zero", "<Stop>0</Stop>", 0},
                           {"Other", "<Stop>2</Stop>", 1}};
    std::string items;
    // Counts up so that the four items get different addresses, 10 to 13.
    int address = 10;
    for (const TCase& c : cases) {
        char buffer[512];
        std::snprintf(buffer, sizeof buffer, item.c_str(), c.Name, address++, c.Stop);
        items += buffer;
    }
    TTempFolder folder("qvstops");
    const std::string path = (folder.path / "stops.dev").string();
    std::ofstream(path) << Model("", items);
    auto dev = LoadDevice(path);
    ASSERT_TRUE(dev);
    const TDeviceBase& m = *dev->Models[0];
    ASSERT_EQ(m.GetLoadError(), "");
    // Checked before the loop, which indexes Params and cases side by side and relies on the items
    // keeping their file order.
    ASSERT_EQ(m.Params.count, 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(m.Params[i]->Name, cases[i].Name);
        EXPECT_EQ(m.Params[i]->StopItem, cases[i].Marked) << cases[i].Name;
    }
}

// A command register whose stop codes go ahead: the written values whose masked bits are one of
// the listed values.
TEST(WriteRanges, StopWritesByValueUnderAMask) {
    struct TCase {
        const char* What;
        const char* Stop;
        const char* Error; // part of the load error; empty: loads
        std::vector<uint16_t> Stops, Others;
    };
    // A write is a stop when its value under the mask equals a listed value: 0x0503 under 0xFF00
    // gives 0x0500 and stops, 0x0601 gives 0x0600 and does not. Under the mask 15, 0x1234 gives 4
    // and stops. Without a mask the 1 is a flag and not a value, so even a write of 0 stops. A
    // listed value with bits outside the mask, such as 0x0501, could never match and is a load
    // error. So are a mask without values, a mask of 0, and one beyond 16 bits, such as 0x10000.
    const TCase cases[] = {
        {"codes in the high byte", R"(<Stop Mask="0xFF00">0x0500 0x0700 0x0800 0x0900</Stop>)", "",
         {0x0501, 0x0503, 0x0702, 0x08FF, 0x0900}, {0x0120, 0x0601, 0x0A01, 0x0C01, 0x0000, 0x1501}},
        {"decimal values and another mask", R"(<Stop Mask="15">3 4</Stop>)", "", {0x0003, 0x1234, 0xFFF4},
         {0x0005, 0x0010}},
        {"every write without a mask", "<Stop>1</Stop>", "", {0x0000, 0x0120, 0xFFFF}, {}},
        {"no write without a stop", "", "", {}, {0x0501}},
        {"a value outside the mask", R"(<Stop Mask="0xFF00">0x0501</Stop>)", "the stop value \"0x0501\"", {}, {}},
        {"a value that is no number", R"(<Stop Mask="0xFF00">five</Stop>)", "the stop value \"five\"", {}, {}},
        {"a mask without values", R"(<Stop Mask="0xFF00"></Stop>)", "a stop mask without values", {}, {}},
        {"a mask of no bits", R"(<Stop Mask="0">0</Stop>)", "the stop mask 0", {}, {}},
        {"a mask wider than a register", R"(<Stop Mask="0x10000">0</Stop>)", "the stop mask 65536", {}, {}},
    };
    TTempFolder folder("qvstopmask");
    int n = 0;
    for (const TCase& c : cases) {
        const std::string path = (folder.path / ("m" + std::to_string(n++) + ".dev")).string();
        std::ofstream(path) << Model("", std::string("<Item><PropType>2</PropType><Name>Command</Name><Address>0</Address>"
                                                     "<R>3</R><W>2</W><Size>1</Size><ParamType>4</ParamType>") +
                                             c.Stop + "</Item>");
        auto dev = LoadDevice(path);
        ASSERT_TRUE(dev) << c.What;
        const TDeviceBase& m = *dev->Models[0];
        // A refused declaration ends the case here, so its empty Stops and Others say nothing
        // about writes.
        if (*c.Error) {
            EXPECT_NE(m.GetLoadError().find(c.Error), std::string::npos) << c.What << ": " << m.GetLoadError();
            continue;
        }
        ASSERT_EQ(m.GetLoadError(), "") << c.What;
        ASSERT_EQ(m.Params.count, 1) << c.What;
        for (uint16_t v : c.Stops)
            EXPECT_TRUE(m.Params[0]->IsStopWrite(v)) << c.What << ": " << v;
        // For the case without a mask Others is empty, because no value is left that would not
        // stop.
        for (uint16_t v : c.Others)
            EXPECT_FALSE(m.Params[0]->IsStopWrite(v)) << c.What << ": " << v;
    }
}

} // namespace
