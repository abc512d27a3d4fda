// The port list: entries, sorting by port number, and exact matching of a saved port.
#include <gtest/gtest.h>

#include <filesystem>

#include "ClsFindCOM.h"
#include "PtyPeers.h"
#include "../common/TempFolder.h"

namespace {
using TEntries = std::vector<std::string>;
}

// Entries have the form "port=device". Ports are grouped by the text before the number, then
// ordered by its value: plain text order would put ttyS10 ahead of ttyS2, while by value 2 comes
// before 10.
TEST(TFindCOMTest, SortsByThePortsNumberWithinEachKindOfPort) {
    struct TCase {
        TEntries Given, Sorted;
    };
    const TCase cases[] = {
        {{"/dev/ttyS10=a", "/dev/ttyS2=b", "/dev/ttyS1=c"},
         {"/dev/ttyS1=c", "/dev/ttyS2=b", "/dev/ttyS10=a"}},
        {{"/dev/ttyUSB0=u", "/dev/ttyS3=s", "/dev/ttyACM1=m", "/dev/ttyUSB10=w", "/dev/ttyUSB9=v"},
         {"/dev/ttyACM1=m", "/dev/ttyS3=s", "/dev/ttyUSB0=u", "/dev/ttyUSB9=v", "/dev/ttyUSB10=w"}},
        // No number: after the numbered ports of the same text, in text order.
        {{"/dev/ttyX=b", "/dev/ttyX1=a", "/dev/ttyX=a"}, {"/dev/ttyX1=a", "/dev/ttyX=a", "/dev/ttyX=b"}},
        // The number is the port's, never the device part's.
        {{"/dev/ttyS2=adapter 1", "/dev/ttyS1=adapter 2"}, {"/dev/ttyS1=adapter 2", "/dev/ttyS2=adapter 1"}},
    };
    for (const TCase& c : cases) {
        // SortPorts works in place, so each case sorts a copy and the table stays constant.
        TEntries entries = c.Given;
        TFindCOM::SortPorts(entries);
        EXPECT_EQ(entries, c.Sorted);
    }
}

// FindEntry returns the index of the entry, or -1 when nothing matches. The whole port part has to
// be equal.
TEST(TFindCOMTest, ASavedPortMatchesOnlyItself) {
    // ttyUSB10 stands first on purpose: a search by prefix would stop at index 0 when asked for
    // ttyUSB1, whose entry is at index 1.
    const TEntries entries = {"/dev/ttyUSB10=FT232R", "/dev/ttyUSB1=FT232R", "/dev/ttyS0=ttyS0"};
    EXPECT_EQ(TFindCOM::FindEntry(entries, "/dev/ttyUSB1"), 1);
    EXPECT_EQ(TFindCOM::FindEntry(entries, "/dev/ttyUSB10"), 0);
    EXPECT_EQ(TFindCOM::FindEntry({"/dev/ttyUSB10=FT232R"}, "/dev/ttyUSB1"), -1);
    EXPECT_EQ(TFindCOM::FindEntry(entries, "ttyUSB1"), -1);
    EXPECT_EQ(TFindCOM::FindEntry(entries, "/dev/ttyS"), -1);
    EXPECT_EQ(TFindCOM::FindEntry(entries, ""), -1);
    EXPECT_EQ(TFindCOM::FindEntry({}, "/dev/ttyS0"), -1);
}

TEST(TFindCOMTest, ALinkToAListedDeviceMatchesIt) {
    // As /dev/serial/by-id/... names the same device as /dev/ttyUSB0.
    TPtyPair pty;
    TTempFolder folder("qvfind");
    const std::filesystem::path link = folder.path / "usb-Maker_Adapter-if00-port0";
    // The target comes first, the new link second. The link's own name has nothing in common with
    // the entry, so only following it to the device can give the match at index 1.
    std::filesystem::create_symlink(pty.SlavePath, link);
    const TEntries entries = {"/dev/ttyS0=ttyS0", pty.SlavePath + "=pty"};
    EXPECT_EQ(TFindCOM::FindEntry(entries, link.string()), 1);
    // A path that does not exist cannot be resolved; the answer is still a plain -1, not an
    // exception.
    EXPECT_EQ(TFindCOM::FindEntry(entries, (folder.path / "missing").string()), -1);
}

TEST(TFindCOMTest, ListsEntriesFromItsSource) {
    TPtyPair pty;
    TFindCOM finder([&] {
        return std::vector<TComPortInfo>{
            {"/dev/ttyUSB2", "FT232R USB UART"}, {pty.SlavePath, "pty"}, {"/dev/ttyUSB1", "CP2102"}};
    });
    // The first flag adds "=device" to each port, the second keeps only ports that can be opened.
    // Both lists stay in the order of the source; only SortedPorts reorders them.
    EXPECT_EQ(finder.FindPorts(true, false),
              (TEntries{"/dev/ttyUSB2=FT232R USB UART", pty.SlavePath + "=pty", "/dev/ttyUSB1=CP2102"}));
    EXPECT_EQ(finder.FindPorts(false, false), (TEntries{"/dev/ttyUSB2", pty.SlavePath, "/dev/ttyUSB1"}));
    EXPECT_EQ(finder.FindPorts(false, true), (TEntries{pty.SlavePath})); // only the one that opens
    EXPECT_EQ(finder.SortedPorts(),
              (TEntries{pty.SlavePath + "=pty", "/dev/ttyUSB1=CP2102", "/dev/ttyUSB2=FT232R USB UART"}));
    EXPECT_TRUE(TFindCOM::CanOpen(pty.SlavePath));
    EXPECT_FALSE(TFindCOM::CanOpen("/dev/ttyQVnone"));
}

TEST(TFindCOMTest, TheSystemListNamesDevicePaths) {
    // What is listed depends on the machine. With no ports the loop has nothing to check and the
    // test passes.
    for (const TComPortInfo& info : TFindCOM::SystemPorts()) {
        EXPECT_EQ(info.Port.rfind("/dev/", 0), 0u) << info.Port;
        EXPECT_FALSE(info.Device.empty()) << info.Port;
        // Entries join port and device with '=', so a port name containing one would make the
        // split ambiguous.
        EXPECT_EQ(info.Port.find('='), std::string::npos) << info.Port;
    }
}
