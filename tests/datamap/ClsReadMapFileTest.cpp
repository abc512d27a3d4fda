// Reading data maps from another process through the reader library (the program qvmapdump), and
// the map-file list itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ClsReadMapFile.h"
#include "DataMapPeers.h"
#include "QVErrors.h"
#include "QVIOList.h"

namespace {

using TLines = std::vector<std::string>;
using TRecords = std::vector<TRecordLine>;

// The records carry the consecutive values first, first + 1, ... with their own texts.
void ExpectRun(const TRecords& records, int first, size_t count) {
    ASSERT_EQ(records.size(), count);
    for (size_t i = 0; i < count; ++i) {
        const int n = first + static_cast<int>(i);
        EXPECT_EQ(records[i].Value, n);
        EXPECT_EQ(records[i].Text, "r" + std::to_string(n));
        EXPECT_EQ(records[i].Decimals, 1);
        EXPECT_EQ(records[i].State, dsValid);
    }
}

TEST(DataMapReader, ReaderProcessGetsEachRecordOnceFromWhereItOpened) {
    TTestMap map;
    ASSERT_TRUE(map.made);
    ASSERT_TRUE(map.Write(0, 3));
    TMapDump fromStart({"-r", map.Name()});
    TMapDump fromNow({map.Name()});
    ASSERT_EQ(fromStart.greeting, TLines{"open 1"});
    ASSERT_EQ(fromNow.greeting, TLines{"open 1"});

    TRecords records;
    EXPECT_EQ(fromStart.Read(0, records), 171);
    ExpectRun(records, 0, 3);
    EXPECT_GT(records[0].Time, 45000.0);
    EXPECT_EQ(fromStart.Read(0, records), 0);
    EXPECT_EQ(fromNow.Read(0, records), 0) << "opened without reset: nothing unread yet";

    ASSERT_TRUE(map.Write(3, 2));
    EXPECT_EQ(fromStart.Read(0, records), 114);
    ExpectRun(records, 3, 2);
    EXPECT_EQ(fromNow.Read(0, records), 114);
    ExpectRun(records, 3, 2);

    // Closed, then opened again without reset: what came meanwhile is not delivered.
    EXPECT_EQ(fromStart.Command("close"), TLines{"ok"});
    EXPECT_EQ(fromStart.Read(0, records), 0);
    ASSERT_TRUE(map.Write(5, 2));
    EXPECT_EQ(fromStart.Command("open 0"), TLines{"open 1"});
    EXPECT_EQ(fromStart.Read(0, records), 0);
    ASSERT_TRUE(map.Write(7, 1));
    EXPECT_EQ(fromStart.Read(0, records), 57);
    ExpectRun(records, 7, 1);
}

TEST(DataMapReader, NewestRecordComesWithTheHeader) {
    TTestMap map;
    ASSERT_TRUE(map.made);
    TMapDump reader({map.Name()});
    TLines lines = reader.Command("newest 0");
    EXPECT_EQ(lines.front(), "header 9 116736 0");
    ASSERT_TRUE(map.Write(0, 4));
    lines = reader.Command("newest 0");
    EXPECT_EQ(lines.front(), "header 9 116736 228");
    ExpectRun(TMapDump::Records(lines), 3, 1);
}

TEST(DataMapReader, BlockModeReadsRecordsByPosition) {
    TTestMap map;
    ASSERT_TRUE(map.made);
    ASSERT_TRUE(map.Write(0, 4));
    TMapDump reader({map.Name()});
    EXPECT_EQ(reader.Command("size 0 0"), TLines{"size 0"}) << "outside block mode";
    EXPECT_EQ(reader.Command("begin 0"), TLines{"owner 1"});
    EXPECT_EQ(reader.Command("size 0 57"), TLines{"size 171"});
    ExpectRun(TMapDump::Records(reader.Command("index 0 0 57")), 1, 1);
    ExpectRun(TMapDump::Records(reader.Command("index 0 57 57")), 3, 1); // skips record 2
    EXPECT_EQ(reader.Command("lastindex 0"), TLines{"index 228"});
    EXPECT_EQ(reader.Command("lastbyte 0"), TLines{"last 255"}) << "nothing unread";

    EXPECT_EQ(reader.Command("size 0 226"), TLines{"size 2"});
    const TDAQData newest = TestRecord(3);
    const auto* tail = reinterpret_cast<const unsigned char*>(&newest) + 55;
    EXPECT_EQ(reader.Command("lastbyte 0"), TLines{"last " + std::to_string(tail[1])});
    char expected[32];
    std::snprintf(expected, sizeof expected, "bytes %02X%02XFFFF", tail[0], tail[1]);
    EXPECT_EQ(reader.Command("index 0 0 4"), TLines{expected}) << "past the write index: 255";
    EXPECT_EQ(reader.Command("end 0"), TLines{"ok"});
}

// While a reader holds the block, the writer waits; every release happens once, so the writer goes
// on exactly when the reader's last hold ends.
TEST(DataMapReader, BlockModeHoldsTheWriterUntilItsOneRelease) {
    TTestMap map;
    ASSERT_TRUE(map.made);
    TMapDump reader({"-r", map.Name()});
    map.writer.SetTimeout(100); // a bounded wait, so that a held mutex shows as a refused write
    TRecords records;

    EXPECT_EQ(reader.Command("begin 0"), TLines{"owner 1"});
    EXPECT_FALSE(map.Write(0, 1));
    EXPECT_EQ(reader.Command("begin 0"), TLines{"owner 1"}) << "takes nothing more";
    EXPECT_EQ(reader.Read(0, records), 0) << "a read inside the block";
    EXPECT_EQ(reader.Command("end 0"), TLines{"ok"});
    EXPECT_TRUE(map.Write(0, 1));

    EXPECT_EQ(reader.Command("end 0"), TLines{"ok"}) << "a second end releases nothing";
    EXPECT_EQ(reader.Command("begin 0"), TLines{"owner 1"});
    EXPECT_FALSE(map.Write(1, 1));
    EXPECT_EQ(reader.Read(0, records), 57);
    ExpectRun(records, 0, 1);
    EXPECT_EQ(reader.Command("end 0"), TLines{"ok"});
    EXPECT_TRUE(map.Write(1, 1));
}

// A reader that keeps up gets every record once across many wraps, also of a ring that is no whole
// number of records.
TEST(DataMapReader, RecordsStayWholeAcrossWraps) {
    for (int ringSize : {DAQRingSerialPlay, 1000, 57 * 20}) {
        TTestMap map(ringSize);
        ASSERT_TRUE(map.made);
        TMapDump reader({"-r", map.Name()});
        int next = 0;
        for (int batch : {1, 7, 17, 3, 13, 17, 2, 11, 17, 5, 16, 9, 17}) {
            ASSERT_TRUE(map.Write(next, batch));
            TRecords records;
            ASSERT_EQ(reader.Read(0, records), batch * DAQRecordBytes) << ringSize << " at " << next;
            ExpectRun(records, next, batch);
            next += batch;
        }
    }
}

// A reader the writer lapped, or one opened with reset after the ring wrapped, gets the newest
// records that the ring holds whole, never a record cut at its front.
TEST(DataMapReader, LappedReaderGetsTheNewestWholeRecords) {
    struct TCase {
        int ringSize, lap;     // records written after the lapped reader's first read
        int lapped, lateReset; // the records each reader then gets
    };
    const TCase cases[] = {
        {DAQRingSerialPlay, 36, 35, 35}, // 4 bytes past the lapped reader
        {DAQRingSerialPlay, 40, 35, 35},
        {DAQRingSerialPlay, 100, 35, 35},
        {1000, 18, 17, 17},
        {57 * 20, 25, 5, 6}, // a ring of whole records: what lies after the lap or after position 0
    };
    for (const TCase& c : cases) {
        TTestMap map(c.ringSize);
        ASSERT_TRUE(map.made);
        TMapDump lapped({"-r", map.Name()});
        TRecords records;
        ASSERT_TRUE(map.Write(0, 1));
        ASSERT_EQ(lapped.Read(0, records), 57);
        ASSERT_TRUE(map.Write(1, c.lap));
        TMapDump lateReset({"-r", map.Name()});
        const int written = 1 + c.lap;
        for (auto [reader, expected] : {std::pair{&lapped, c.lapped}, std::pair{&lateReset, c.lateReset}}) {
            EXPECT_EQ(reader->Read(0, records), expected * DAQRecordBytes) << c.ringSize << "/" << c.lap;
            ExpectRun(records, written - expected, expected);
        }
        ASSERT_TRUE(map.Write(written, 1));
        for (TMapDump* reader : {&lapped, &lateReset}) {
            EXPECT_EQ(reader->Read(0, records), 57) << "in step again";
            ExpectRun(records, written, 1);
        }
    }
}

TEST(DataMapReader, MissingMapsAndHeadersThatDoNotVerifyGiveNoRecords) {
    TTestMap map;
    ASSERT_TRUE(map.made);
    ASSERT_TRUE(map.Write(0, 2));
    const std::string missing = GuidToText(NewGuid());
    TMapDump reader({"-r", missing, map.Name()});
    EXPECT_EQ(reader.greeting, TLines{"open 1"});
    TRecords records;
    EXPECT_EQ(reader.Read(0, records), 0);
    EXPECT_EQ(reader.Command("newest 0"), TLines{"header none"});
    EXPECT_EQ(reader.Command("begin 0"), TLines{"owner 0"});
    EXPECT_EQ(reader.Command("end 0"), TLines{"ok"});

    // A header spoilt after the open: the reader refuses it rather than read outside the ring.
    TfisSharedMemory raw;
    raw.SetShareName(map.Name());
    ASSERT_TRUE(raw.OpenMemory());
    auto* header = static_cast<TDAQMapHeader*>(raw.MapMemory());
    ASSERT_NE(header, nullptr);
    header->WriteIndex = DAQRingNodeCell + 57;
    EXPECT_EQ(reader.Read(1, records), 0);
    header->WriteIndex = 57;
    header->RingSize = 57;
    EXPECT_EQ(reader.Read(1, records), 0);
    header->RingSize = DAQRingNodeCell;
    header->WriteIndex = 114;
    EXPECT_EQ(reader.Read(1, records), 114);
    ExpectRun(records, 0, 2);

    // A map whose header names another I/O does not open.
    const GUID other = NewGuid();
    TDAQMapHeader foreign = TDAQMapHeader::Make(NewGuid(), DAQWriterNodeCell, 1024);
    TSharedMem creator;
    ASSERT_TRUE(creator.MakeMapFile(foreign, false, GuidToText(other), false));
    TMapDump wrong({GuidToText(other)});
    EXPECT_EQ(wrong.greeting, TLines{"open 0"});
}

// A writer killed while it holds the map's mutex: the reader takes the mutex over and reads what
// the writer stored whole.
TEST(DataMapReader, WriterThatDiesHoldingTheMutex) {
    const GUID guid = NewGuid();
    TPeer writer([guid](TPeer& test) {
        TDAQMapHeader header = TDAQMapHeader::Make(guid, DAQWriterSerialPlay, DAQRingSerialPlay);
        TSharedMem creator;
        TClsDaqMM handle;
        if (!creator.MakeMapFile(header, false, "", true) || !handle.SetOpenMemory(true, guid))
            return 1;
        for (int n = 0; n < 3; ++n) {
            const TDAQData record = TestRecord(n);
            handle.SetData(sizeof record, &record);
        }
        if (!test.Send('c') || !test.Expect('l') || !handle.RequestOwnership())
            return 2;
        test.Send('h');
        test.Expect('x'); // until killed
        return 0;
    });
    ASSERT_TRUE(writer.Expect('c'));
    TMapDump reader({"-r", GuidToText(guid)});
    ASSERT_EQ(reader.greeting, TLines{"open 1"});
    ASSERT_TRUE(writer.Send('l'));
    ASSERT_TRUE(writer.Expect('h'));
    writer.Kill();

    TRecords records;
    EXPECT_EQ(reader.Read(0, records), 171);
    ExpectRun(records, 0, 3);
    EXPECT_EQ(reader.Read(0, records), 0);
    EXPECT_EQ(reader.Command("newest 0").front(), "header 96 2048 171");
}

// A reader killed inside block mode does not stop the writer.
TEST(DataMapReader, ReaderThatDiesInBlockMode) {
    TTestMap map;
    ASSERT_TRUE(map.made);
    TMapDump reader({map.Name()});
    ASSERT_EQ(reader.Command("begin 0"), TLines{"owner 1"});
    KillPeer(reader.Pid());
    EXPECT_TRUE(map.Write(0, 1));
    TClsDaqMM check;
    ASSERT_TRUE(check.SetOpenMemory(true, map.guid));
    int len = 0;
    check.GetData(len);
    EXPECT_EQ(len, 57);
}

// The list itself: which entries open, and which entry a read or a removal addresses.
class TReadMapFileTest : public ::testing::Test {
protected:
    TIOList IOFor(const TTestMap& map, TSourceRWType access, const char* name) {
        TIOList io;
        io.Guid = map.guid;
        io.HasGuid = true;
        io.Access = access;
        io.TagName = name;
        return io;
    }
};

TEST_F(TReadMapFileTest, OpenOpensTheEntriesThatAreRead) {
    TTestMap a, b, c;
    ASSERT_TRUE(a.made && b.made && c.made);
    TIOList read = IOFor(a, srtRead, "a"), written = IOFor(b, srtWrite, "b"),
            continued = IOFor(c, srtReadContinue, "c");
    TReadMapFile list;
    EXPECT_EQ(list.Open(true), 0);
    EXPECT_EQ(list.Add(&read), 0);
    EXPECT_EQ(list.Add(&written), 1);
    EXPECT_EQ(list.Add(nullptr), 2);
    EXPECT_EQ(list.Add(&continued), 3);
    EXPECT_EQ(list.Open(true), 2);
    ASSERT_TRUE(a.Write(0, 1) && b.Write(0, 1) && c.Write(0, 1));
    int len = -1;
    EXPECT_NE(list.GetData(0, len), nullptr);
    EXPECT_EQ(len, 57);
    EXPECT_EQ(list.GetData(1, len), nullptr) << "never opened";
    EXPECT_EQ(len, 0);
    list.GetData(3, len);
    EXPECT_EQ(len, 57);
    for (int index : {-1, 4}) {
        len = -1;
        EXPECT_EQ(list.GetData(index, len), nullptr);
        EXPECT_EQ(len, 0);
        EXPECT_FALSE(list.BeginOwner(index));
        EXPECT_THROW(list.GetHeader(index), EArrayBounds);
        EXPECT_THROW(list.EndOwner(index), EArrayBounds);
    }
    list.Close();
    EXPECT_EQ(list.GetData(0, len), nullptr) << "closed";
    EXPECT_EQ(list.Open(false), 2);
}

TEST_F(TReadMapFileTest, AnIOListedTwiceIsReadAtItsFirstEntryAndRemovedAtItsLast) {
    TTestMap a, b;
    ASSERT_TRUE(a.made && b.made);
    ASSERT_TRUE(a.Write(0, 3) && b.Write(0, 2));
    TIOList twice = IOFor(a, srtRead, "a"), other = IOFor(b, srtRead, "b");
    TReadMapFile list;
    list.Add(&twice);
    list.Add(&other);
    list.Add(&twice);
    ASSERT_EQ(list.Open(true), 3);
    int len = 0;
    list.GetData(1, len, &twice);
    EXPECT_EQ(len, 171) << "entry 0";
    list.GetData(0, len);
    EXPECT_EQ(len, 0) << "entry 0 was read";
    list.Delete(&twice);
    ASSERT_EQ(list.Count(), 2);
    list.GetData(1, len);
    EXPECT_EQ(len, 114) << "entry 1 is still the other I/O";
    list.Delete(&twice);
    list.Delete(&twice);
    EXPECT_EQ(list.Count(), 1);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

} // namespace
