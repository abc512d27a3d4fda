// The PCI back end of the low-level library on a folder tree shaped like sysfs: ordinary files as
// the BAR resource files (one reached as an I/O BAR, one mapped as a memory BAR), a FIFO as the UIO
// device. Each test loads a copy of the library whose config.ini points at its own tree.
#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "CardFiles.h"
#include "CardFixture.h"
#include "TempFolder.h"

namespace {

constexpr uint16_t kVendor = 0x1234, kDevice = 0x5678;

enum class TBarKind { None, Io, Memory };

// A BAR as the tree presents it: size is the length the resource table claims, fileSize the length
// of the file behind it. They are separate so that a file can go on past its BAR. A size of 0
// means no BAR: a line of zeros in the table and no resource file.
struct TBar {
    TBarKind kind = TBarKind::None;
    uint64_t size = 0;
    uint64_t fileSize = 0;
};

class TPciTree {
public:
    TPciTree() : root("ktr4qpci") {
        sys = root.path / "sys";
        dev = root.path / "dev";
        fs::create_directories(sys / "bus/pci/devices");
        fs::create_directories(sys / "bus/pci/drivers/uio_pci_generic");
        fs::create_directories(dev);
    }

    // A device with its registers' BAR 1 and control BAR 0; uio: bound to uio_pci_generic as uioN.
    fs::path AddDevice(const std::string& address, uint16_t vendor, uint16_t board, TBar registers,
                       TBar control, int uio = -1) {
        const fs::path d = sys / "bus/pci/devices" / address;
        fs::create_directories(d);
        char id[16];
        std::snprintf(id, sizeof id, "0x%04x\n", vendor);
        WriteText(d / "vendor", id);
        // The device ID is the same for every device of the tree, so only the vendor can make one
        // fail to match.
        std::snprintf(id, sizeof id, "0x%04x\n", kDevice);
        WriteText(d / "device", id);
        std::string resource;
        const TBar bars[6] = {control, registers, {}, {}, {}, {}};
        for (int i = 0; i < 6; ++i) {
            char line[96];
            // Each BAR gets its own 64 KiB window. The end is inclusive, as in sysfs: a 32-byte
            // BAR 1 runs from 0xF0010000 to 0xF001001F.
            const uint64_t start = bars[i].size ? 0xF0000000ull + uint64_t(i) * 0x10000 : 0;
            const uint64_t end = bars[i].size ? start + bars[i].size - 1 : 0;
            // The flags column is the only place in the tree where I/O and memory BARs differ;
            // their resource files are made alike.
            const uint64_t flags = bars[i].kind == TBarKind::Io       ? 0x40101
                                   : bars[i].kind == TBarKind::Memory ? 0x40200
                                                                      : 0;
            std::snprintf(line, sizeof line, "0x%016llx 0x%016llx 0x%016llx\n", (unsigned long long)start,
                          (unsigned long long)end, (unsigned long long)flags);
            resource += line;
            if (bars[i].size) {
                std::vector<uint8_t> bytes(bars[i].fileSize, 0);
                // The low byte of the board number goes to offset 16 of the register BAR, where
                // the tests read it back with inW. A register file must therefore hold at least 17
                // bytes.
                if (i == 1)
                    bytes[16] = uint8_t(board);
                // With kIo32 the file has 64 bytes and the BAR 32, so a read that went by the
                // file's length would return this mark instead of 0.
                if (bytes.size() > 32)
                    bytes[32] = 0x77; // past the BAR's end
                WriteBytes(d / ("resource" + std::to_string(i)), bytes);
            }
        }
        resource += "0x0000000000000000 0x0000000000000000 0x0000000000000000\n"; // ROM
        WriteText(d / "resource", resource);
        std::vector<uint8_t> config(64, 0);
        // Bytes 4 and 5 are the little-endian command word, here 0x0407. Clearing the INTx disable
        // bit 0x0400 leaves 0x0007, the value the interrupt tests wait for.
        config[4] = 0x07;
        config[5] = 0x04; // command: INTx disabled
        WriteBytes(d / "config", config);
        // A device without a UIO number gets no driver link, no uio folder and no FIFO, and so has
        // no interrupt to hook.
        if (uio >= 0) {
            fs::create_directory_symlink(sys / "bus/pci/drivers/uio_pci_generic", d / "driver");
            fs::create_directories(d / "uio" / ("uio" + std::to_string(uio)));
            mkfifo((dev / ("uio" + std::to_string(uio))).c_str(), 0600);
        }
        return d;
    }

    // Other ids replace both identifier lines; an empty string leaves them out of the section
    // altogether.
    std::string Section(const std::string& ids = "VendorId=0x1234\nDeviceId=0x5678\n") const {
        return "Backend=pci\n" + ids + "SysfsRoot=" + sys.string() + "\nDevRoot=" + dev.string() + "\n";
    }

    TTempFolder root;
    fs::path sys, dev;
};

// A copy of the low-level library with its own config.ini.
class TLowLevelCopy {
public:
    TLowLevelCopy(const std::string& section) : folder("ktr4qlow") {
        // The configuration is written before the library is copied and handed to the client, so
        // it is in place by the time the copy looks for it.
        WriteCardConfig(folder.path, section);
        lib =
            std::make_unique<TCardModelClient>(CopyAs(KTR4Q_LOW_LIBRARY, folder.path, "libktr4qcard_lib.so"));
    }
    // Cards are closed while the library and its folder still exist. A library that failed to load
    // has no closeAll to call.
    ~TLowLevelCopy() {
        if (lib->Loaded())
            lib->closeAll();
    }
    TCardModelClient& operator*() { return *lib; }
    TCardModelClient* operator->() { return lib.get(); }
    std::string Diagnostic() { return lib->lastDiagnostic(); }

private:
    // Declared before lib, so it is destroyed after it: the client goes first, then the folder
    // that holds its library.
    TTempFolder folder;
    std::unique_ptr<TCardModelClient> lib;
};

const TBar kIo32{TBarKind::Io, 32, 64};
const TBar kMem32{TBarKind::Memory, 32, 32};
const TBar kMem256{TBarKind::Memory, 256, 256};

class PciLayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The devices are made out of address order and their board numbers run against it: 03 is
        // board 3 and 05 is board 0. A card number that was really a position in the scan would
        // open the wrong board.
        second = tree.AddDevice("0000:00:05.0", kVendor, 0, kIo32, kMem256, 0);
        // This board has neither a control BAR nor a UIO device, which the interrupt test uses as
        // its case without an interrupt.
        first = tree.AddDevice("0000:00:03.0", kVendor, 3, kMem32, {});
        // The foreign vendor also reads as board 0, so taking it by mistake would clash with the
        // real board 0.
        tree.AddDevice("0000:00:04.0", 0x1111, 0, kIo32, {});
    }
    // Reads the backing file directly, low byte first, so that writes are checked without going
    // through the library. at() throws if the file is too short.
    uint16_t Word(const fs::path& file, size_t offset) {
        const auto bytes = ReadBytes(file);
        return uint16_t(bytes.at(offset) | (bytes.at(offset + 1) << 8));
    }
    TPciTree tree;
    fs::path first, second;
};

TEST_F(PciLayerTest, BoardsOpenByTheirNumberInScanOrder) {
    TLowLevelCopy low(tree.Section());
    ASSERT_TRUE(low->Loaded()) << low->Error();
    KTR4Q_HANDLE zero = low->openCard(0, nullptr, 0, 0, 0);
    ASSERT_NE(zero, nullptr) << low.Diagnostic();
    KTR4Q_HANDLE three = low->openCard(3, nullptr, 0, 0, 0);
    ASSERT_NE(three, nullptr) << low.Diagnostic();
    EXPECT_NE(zero, three);
    EXPECT_EQ(low->openCard(0, nullptr, 0, 0, 0), zero) << "open again: the same handle";
    // No board carries the number 7, although matching devices are present.
    EXPECT_EQ(low->openCard(7, nullptr, 0, 0, 0), nullptr);
    EXPECT_EQ(low->inW(0, 16), 0);
    EXPECT_EQ(low->inW(3, 16), 3);

    low->outW(0, 2, 0xBEEF); // the I/O BAR of the second board in bus order
    low->outW(3, 4, 0x1234); // the memory BAR of the first
    EXPECT_EQ(Word(second / "resource1", 2), 0xBEEF);
    // Offset 2 was written on board 0 only; a zero here shows that the two boards' BARs are not
    // mixed up.
    EXPECT_EQ(Word(first / "resource1", 2), 0);
    EXPECT_EQ(Word(first / "resource1", 4), 0x1234);
    EXPECT_EQ(low->inW(0, 2), 0xBEEF);
    EXPECT_EQ(low->inW(3, 4), 0x1234);
    EXPECT_STREQ(low->validString(), "KTR-4Q");
    EXPECT_EQ(low->getAxes(), 4);
    // The result tells whether anything was open: 1 for the first call, 0 for the second, which
    // finds nothing left.
    EXPECT_EQ(low->closeAll(), 1);
    EXPECT_EQ(low->closeAll(), 0);
    EXPECT_EQ(low->inW(0, 2), 0) << "closed: reads 0";
}

TEST_F(PciLayerTest, AccessesStayInsideTheBar) {
    TLowLevelCopy low(tree.Section());
    ASSERT_NE(low->openCard(0, nullptr, 0, 0, 0), nullptr) << low.Diagnostic();
    low->controlOutDW(0, 8, 0x11223344);
    low->controlOutB(0, 1, 0x5A);
    // 254 is the last offset at which a word fits into the 256-byte BAR.
    low->controlOutW(0, 254, 0xA55A);
    const auto control = ReadBytes(second / "resource0");
    EXPECT_EQ(std::vector<uint8_t>(control.begin(), control.begin() + 12),
              (std::vector<uint8_t>{0, 0x5A, 0, 0, 0, 0, 0, 0, 0x44, 0x33, 0x22, 0x11}));
    EXPECT_EQ(control[254], 0x5A);
    EXPECT_EQ(control[255], 0xA5);
    EXPECT_EQ(low->controlInDW(0, 8), 0x11223344u);
    // The upper half of the double word written at 8: bytes 0x22 and 0x11 at 10 and 11 read as
    // 0x1122.
    EXPECT_EQ(low->controlInW(0, 10), 0x1122);
    EXPECT_EQ(low->controlInB(0, 1), 0x5A);

    // Outside the 32-byte register BAR (the file goes on past it), misaligned, or out of the
    // control BAR: reads 0, writes nothing.
    const auto registersBefore = ReadBytes(second / "resource1");
    // The first offset past the BAR. The file holds 0x77 there, so a 0 shows that the limit comes
    // from the resource table.
    EXPECT_EQ(low->inW(0, 32), 0);
    // 0x10020 wraps to 0x20, which is 32 again: the range check has to come after the wrap.
    EXPECT_EQ(low->inW(0, 0x10020), 0);
    low->outW(0, 40, 0x1234);
    low->outW(0, 0x10020, 0x1234);
    low->outW(0, 3, 0x1234);
    EXPECT_EQ(low->inW(0, 3), 0);
    // Four bytes from 254 would end at 258, past the 256 bytes, although the offset itself lies
    // inside.
    EXPECT_EQ(low->controlInDW(0, 254), 0u);
    low->controlOutDW(0, 256, 1);
    EXPECT_EQ(ReadBytes(second / "resource1"), registersBefore);
    EXPECT_EQ(ReadBytes(second / "resource0"), control);
    low->outW(0, 0x10002, 0x4321); // offsets are taken modulo 65,536
    EXPECT_EQ(low->inW(0, 2), 0x4321);
}

TEST_F(PciLayerTest, RefusedFileIsDiagnosedWithItsName) {
    fs::remove(second / "resource1");
    // A directory refuses to be opened for writing even for root, which removed write permissions
    // would not achieve.
    fs::create_directory(second / "resource1"); // cannot be opened for writing
    TLowLevelCopy low(tree.Section());
    EXPECT_EQ(low->openCard(0, nullptr, 0, 0, 0), nullptr);
    const std::string text = low.Diagnostic();
    EXPECT_NE(text.find("KTR4QCARD_DeviceOpen:Failed opening a WDC device handle."), std::string::npos)
        << text;
    EXPECT_NE(text.find((second / "resource1").string()), std::string::npos) << text;
    EXPECT_NE(text.find("Is a directory"), std::string::npos) << text;
    EXPECT_NE(low->openCard(3, nullptr, 0, 0, 0), nullptr) << "the other board still opens";
}

// One faulty configuration and the pieces of text that must all occur in its diagnostic. badRoot
// replaces the whole section, so ids is then ignored.
struct TDiagnosticCase {
    const char* name;
    std::string ids;
    bool badRoot;
    std::vector<std::string> parts;
};

class PciDiagnosticTest : public PciLayerTest, public ::testing::WithParamInterface<TDiagnosticCase> {};

TEST_P(PciDiagnosticTest, NoCardAndWhy) {
    const TDiagnosticCase& c = GetParam();
    std::string section = tree.Section(c.ids);
    // The folder "none" is never created, so the scan fails with the system's own error text while
    // the identifiers are valid.
    if (c.badRoot)
        section =
            "Backend=pci\nVendorId=0x1234\nDeviceId=0x5678\nSysfsRoot=" + (tree.root.path / "none").string() +
            "\n";
    TLowLevelCopy low(section);
    EXPECT_EQ(low->openCard(0, nullptr, 0, 0, 0), nullptr);
    const std::string text = low.Diagnostic();
    for (const std::string& part : c.parts)
        EXPECT_NE(text.find(part), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Diagnostics, PciDiagnosticTest,
    ::testing::Values(
        TDiagnosticCase{"noIdentifiers", "", false, {"VendorId", "DeviceId", "config.ini"}},
        TDiagnosticCase{
            "noMatch",
            "VendorId=0x1234\nDeviceId=0x9999\n",
            false,
            {"No matching device was found for search criteria (Vendor ID 0x1234, Device ID 0x9999)"}},
        TDiagnosticCase{"badValue", "VendorId=pci\nDeviceId=1\n", false, {"[Card] VendorId"}},
        TDiagnosticCase{"noBus", "", true, {"Failed scanning the PCI bus", "No such file or directory"}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- interrupts through UIO ----

struct TUioLog {
    // Its lock also guards counts, which the callback fills while the test reads them.
    TSignal signal;
    std::vector<std::pair<uint32_t, uint32_t>> counts; // count, lost
    // The handshake for a callback that is kept running: hold makes it wait, release lets it go
    // on, and ended says that it has finished waiting.
    std::atomic<bool> hold{false}, release{false}, ended{false};
};
// The callback gets no pointer of the test's own, so it finds the current test's log here. SetUp
// sets it before any hook is made.
TUioLog* uio = nullptr;

void OnUio(KTR4Q_HANDLE, KTR4Q_INT_RESULT* r) {
    {
        // The lock is held for this block only, so the test can look at counts while the callback
        // is being held below.
        std::lock_guard<std::mutex> guard(uio->signal.lock);
        uio->counts.emplace_back(r->count, r->lost);
        EXPECT_EQ(r->type, uint32_t(KTR4Q_INT_TYPE_INTX));
        EXPECT_EQ(r->lastMessage, 0u);
    }
    uio->signal.Set();
    if (uio->hold) {
        uio->signal.WaitFor([] { return uio->release.load(); });
        uio->ended = true;
    }
}

class PciInterruptTest : public PciLayerTest {
protected:
    void SetUp() override {
        PciLayerTest::SetUp();
        uio = &log;
    }
    void TearDown() override {
        if (writer >= 0)
            close(writer);
    }
    // Plays the kernel's part: a read of a UIO device yields a 32-bit event count, and here that
    // count is written into the FIFO.
    void Event(uint32_t count) {
        // Opened for reading and writing, the FIFO needs no other reader: the open does not block,
        // and a write after the layer has closed its end raises no SIGPIPE.
        if (writer < 0)
            writer = open((tree.dev / "uio0").c_str(),
                          O_RDWR | O_NONBLOCK); // keeps the FIFO open after the layer lets go
        ASSERT_GE(writer, 0);
        ASSERT_EQ(write(writer, &count, sizeof count), ssize_t(sizeof count));
    }
    size_t Calls() {
        std::lock_guard<std::mutex> guard(log.signal.lock);
        return log.counts.size();
    }
    TUioLog log;
    int writer = -1;
};

TEST_F(PciInterruptTest, EventsReachTheCallbackWithCountAndLost) {
    TLowLevelCopy low(tree.Section());
    ASSERT_NE(low->openCard(0, &OnUio, 0, 0, 0), nullptr) << low.Diagnostic();
    EXPECT_EQ(Word(second / "config", 4), 0x0007) << "INTx enabled when the callback is hooked";
    WriteBytes(second / "config", std::vector<uint8_t>{0, 0, 0, 0, 0x07, 0x04}); // the kernel masks it again
    for (uint32_t count : {5u, 6u, 9u}) {
        Event(count);
        // Each event is awaited before the next is sent, so that every one gets its own callback.
        ASSERT_TRUE(log.signal.WaitFor([&] {
            return log.counts.size() == (count == 5 ? 1u : count == 6 ? 2u : 3u);
        }));
    }
    {
        std::lock_guard<std::mutex> guard(log.signal.lock);
        // The first event counts as 1 whatever the kernel's number is; later ones add the
        // difference. From 5 to 6 adds 1 and loses none; from 6 to 9 adds 3, giving 5 with 2 lost.
        EXPECT_EQ(log.counts, (std::vector<std::pair<uint32_t, uint32_t>>{{1, 0}, {2, 0}, {5, 2}}));
    }
    // INTx is enabled again after each event.
    EXPECT_TRUE(PollUntil([&] { return Word(second / "config", 4) == 0x0007; }));

    ASSERT_NE(low->openCard(3, nullptr, 0, 0, 0), nullptr);
    EXPECT_EQ(low->hookIrq(3, &OnUio), -1) << "no interrupt resource";
    // Removing a callback succeeds even where none could be hooked, and success returns the card
    // number.
    EXPECT_EQ(low->hookIrq(3, nullptr), 3);
    EXPECT_EQ(low->hookIrq(9, &OnUio), -1) << "not open";
}

struct TRemoval {
    const char* name;
    bool close;
};

class PciRemovalTest : public PciInterruptTest, public ::testing::WithParamInterface<TRemoval> {};

TEST_P(PciRemovalTest, WaitsForARunningCallbackAndNoneStartsAfterwards) {
    TLowLevelCopy low(tree.Section());
    ASSERT_NE(low->openCard(0, nullptr, 0, 0, 0), nullptr) << low.Diagnostic();
    ASSERT_EQ(low->hookIrq(0, &OnUio), 0);
    // Set before the event, or the callback could run through without waiting.
    log.hold = true;
    Event(1);
    ASSERT_TRUE(log.signal.WaitFor([&] { return log.counts.size() == 1; }));

    std::atomic<bool> removed{false};
    // A plain bool is enough: the test reads it only after join().
    bool endedFirst = false;
    std::thread remover([&] {
        if (GetParam().close)
            low->closeCard(0);
        else
            low->hookIrq(0, nullptr);
        // Sampled as soon as the removal returns, so it is true only if the callback got past its
        // wait first.
        endedFirst = log.ended.load();
        removed = true;
        log.signal.Set();
    });
    // The wait is meant to time out: for 100 ms the removal must stay blocked behind the held
    // callback.
    EXPECT_FALSE(log.signal.WaitFor([&] { return removed.load(); }, 100))
        << "returned under a running callback";
    log.release = true;
    log.signal.Set();
    remover.join();
    EXPECT_TRUE(endedFirst);
    // The FIFO still accepts this event through the test's own descriptor, so an unchanged call
    // count is due to the removal and not to a failed write.
    Event(2);
    EXPECT_EQ(Calls(), 1u) << "no callback after the removal";
}

// Unhooking and closing the card must give the same guarantee, so both run through the same test.
INSTANTIATE_TEST_SUITE_P(Removals, PciRemovalTest,
                         ::testing::Values(TRemoval{"unhook", false}, TRemoval{"close", true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
