// The writer side of the data maps: the bytes a map holds after each step, seen through a plain
// view of the shared block.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "DataMapPeers.h"

namespace {

// A plain view of a whole map, as any other process sees it.
class TRawMap {
public:
    // When the block can't be opened, view_ stays null and Header() and Ring() would work from a
    // null pointer, so the tests check Bytes() before using either.
    explicit TRawMap(const std::string& name) {
        memory_.SetShareName(name);
        if (memory_.OpenMemory())
            view_ = static_cast<unsigned char*>(memory_.MapMemory());
    }
    unsigned char* Bytes() const { return view_; }
    // The reference points into the shared block itself, so a test can both read the header and
    // change it under an open writer.
    TDAQMapHeader& Header() const { return *reinterpret_cast<TDAQMapHeader*>(view_); }
    unsigned char* Ring() const { return view_ + DAQHeaderBytes; }

private:
    // Kept as a member so that the block stays held for as long as view_ points into it.
    TfisSharedMemory memory_;
    unsigned char* view_ = nullptr;
};

// The pointers select the vector's range constructor, giving a byte-for-byte copy of the record
// that can be compared with a stretch of the map.
std::vector<unsigned char> BytesOf(const TDAQData& record) {
    const auto* p = reinterpret_cast<const unsigned char*>(&record);
    return {p, p + sizeof record};
}

bool AllZero(const unsigned char* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (bytes[i] != 0)
            return false;
    return true;
}

// The write index names the last byte written, and a record starts one past it. From index 0 the
// first 57-byte record fills ring bytes 1 to 57 and leaves the index at 57.
TEST(DataMapWriter, NewMapHoldsTheHeaderAndTheFirstRecordFromPositionOne) {
    TTestMap map;
    ASSERT_TRUE(map.made);
    TRawMap raw(map.Name());
    ASSERT_NE(raw.Bytes(), nullptr);
    const unsigned char* b = raw.Bytes();
    EXPECT_EQ(std::memcmp(b, &map.guid, 16), 0);
    EXPECT_EQ(b[16], 9); // writer id, little-endian
    // The ring size is put together byte by byte, low byte first, so the check pins the stored
    // byte order as well as the value.
    EXPECT_EQ(b[20] | b[21] << 8 | b[22] << 16 | b[23] << 24, 116736);
    EXPECT_TRUE(AllZero(b + 24, 4)); // write index 0
    int32_t writer = 0;
    std::memcpy(&writer, b + 28, 4);
    EXPECT_EQ(writer, getpid()) << "the writing process";
    EXPECT_TRUE(AllZero(b + 32, DAQHeaderBytes - 32));
    EXPECT_TRUE(AllZero(raw.Ring(), DAQRingNodeCell));

    const TDAQData record = TestRecord(7);
    ASSERT_TRUE(map.writer.SetData(sizeof record, &record));
    const std::vector<unsigned char> expected = BytesOf(record);
    EXPECT_EQ(raw.Header().WriteIndex, 57);
    // Byte 0 is skipped by the first record; it is filled only once a later record wraps round the
    // end.
    EXPECT_EQ(raw.Ring()[0], 0);
    EXPECT_EQ(std::vector<unsigned char>(raw.Ring() + 1, raw.Ring() + 58), expected);
    // The header carries its own copy of the record at bytes 52 to 108, and what follows up to the
    // ring must stay zero.
    EXPECT_EQ(std::vector<unsigned char>(b + 52, b + 109), expected);
    EXPECT_TRUE(AllZero(b + 109, DAQHeaderBytes - 109));
}

// Pins the offsets inside the 57-byte record: time at 0, value at 8, text in the 32 bytes from 20,
// state at 52 and four zero bytes at the end.
TEST(DataMapWriter, FreshRecordLayout) {
    const TDAQData record = TestRecord(3);
    const unsigned char* b = reinterpret_cast<const unsigned char*>(&record);
    double time, value;
    std::memcpy(&time, b, 8);
    std::memcpy(&value, b + 8, 8);
    EXPECT_GT(time, 45000.0); // a day-based date-time of this century
    EXPECT_EQ(value, 3.0);
    EXPECT_EQ(b[16], 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(b + 20), "r3");
    EXPECT_EQ(b[52], dsValid);
    EXPECT_TRUE(AllZero(b + 53, 4));

    TDAQData text;
    text.SetText("0123456789012345678901234567890123456789");
    EXPECT_EQ(text.GetText(), "01234567890123456789012345678901"); // cut to 32, no terminator
}

TEST(DataMapWriter, RecordsRunPastTheEndOfA2048ByteRing) {
    TTestMap map(DAQRingSerialPlay, DAQWriterSerialPlay);
    ASSERT_TRUE(map.made);
    TRawMap raw(map.Name());
    ASSERT_NE(raw.Bytes(), nullptr);
    // 35 records of 57 bytes end at index 1995, which leaves 52 bytes, 1996 to 2047, before the
    // end of the ring.
    ASSERT_TRUE(map.Write(0, 35));
    EXPECT_EQ(raw.Header().WriteIndex, 1995);

    const TDAQData last = TestRecord(35);
    ASSERT_TRUE(map.writer.SetData(sizeof last, &last));
    const std::vector<unsigned char> expected = BytesOf(last);
    // The last record is split: its first 52 bytes fill the ring's end and the other 5 go to bytes
    // 0 to 4, so the index ends at 4. Joining both pieces must give the record back.
    std::vector<unsigned char> stored(raw.Ring() + 1996, raw.Ring() + 2048);
    stored.insert(stored.end(), raw.Ring(), raw.Ring() + 5);
    EXPECT_EQ(stored, expected);
    EXPECT_EQ(raw.Header().WriteIndex, 4);
}

// Records written in batches leave every byte of the map as the same records written one by one,
// also where a batch wraps or holds more than the ring.
TEST(DataMapWriter, BatchesLeaveTheMapAsSingleWritesDo) {
    // With 40 records a batch is 2280 bytes, more than the 2048 of the ring, so it overwrites part
    // of itself; batches of 2 and 5 stay short of the end.
    for (int batch : {2, 5, 40}) {
        SCOPED_TRACE(batch);
        TTestMap single(DAQRingSerialPlay, DAQWriterSerialPlay),
            batched(DAQRingSerialPlay, DAQWriterSerialPlay);
        ASSERT_TRUE(single.made && batched.made);
        std::vector<TDAQData> records;
        // One record goes ahead of three full batches, so the first batch starts from index 57
        // rather than from an empty ring, and the last one ends exactly at the end of the vector.
        for (int n = 0; n < 3 * batch + 1; ++n)
            records.push_back(TestRecord(n));
        for (const TDAQData& record : records)
            ASSERT_TRUE(single.writer.SetData(sizeof record, &record));
        ASSERT_TRUE(batched.writer.SetData(sizeof records[0], records.data()));
        for (std::size_t at = 1; at < records.size(); at += std::size_t(batch))
            ASSERT_TRUE(batched.writer.SetRecords(records.data() + at, batch));
        TRawMap a(single.Name()), b(batched.Name());
        ASSERT_TRUE(a.Bytes() && b.Bytes());
        // The comparison starts at byte 16 because the first 16 bytes hold the GUID, which differs
        // between the two maps. The process id at byte 28 matches, since this process writes both.
        EXPECT_EQ(std::memcmp(a.Bytes() + 16, b.Bytes() + 16, DAQHeaderBytes - 16), 0) << "header";
        EXPECT_EQ(std::memcmp(a.Ring(), b.Ring(), DAQRingSerialPlay), 0) << "ring";
    }
    TTestMap map;
    // A null pointer is refused when records are announced, but a batch of none succeeds without
    // needing one.
    EXPECT_FALSE(map.writer.SetRecords(nullptr, 1));
    EXPECT_TRUE(map.writer.SetRecords(nullptr, 0));
}

TEST(DataMapWriter, MakeMapFileRefusesANameInUseAndARingOfNoBytes) {
    TTestMap map;
    ASSERT_TRUE(map.made);
    // Reuses the GUID of a map that is still held, so the name made from it is already taken.
    TDAQMapHeader again = TDAQMapHeader::Make(map.guid, DAQWriterNodeCell, DAQRingNodeCell);
    TSharedMem second;
    EXPECT_FALSE(second.MakeMapFile(again, false, "", true));
    EXPECT_EQ(second.LastError(), EEXIST);

    for (int ringSize : {0, -57}) {
        TDAQMapHeader header = TDAQMapHeader::Make(NewGuid(), DAQWriterNodeCell, ringSize);
        TSharedMem bad;
        EXPECT_FALSE(bad.MakeMapFile(header, false, "", true)) << ringSize;
        EXPECT_EQ(bad.LastError(), EINVAL);
        TClsDaqMM opener;
        // The GUID is new for each size, so an open that succeeded could only have found a block
        // left by the refused call.
        EXPECT_FALSE(opener.SetOpenMemory(true, header.Guid)) << "nothing is left behind";
    }
}

TEST(DataMapWriter, MakeMapFileNamesTheMapByAFreshGuidOrByName) {
    TDAQMapHeader header = TDAQMapHeader::Make(GUID{}, DAQWriterCardLink, DAQRingCardLink);
    TSharedMem fresh;
    ASSERT_TRUE(fresh.MakeMapFile(header, true, "", true));
    // The header is passed empty and comes back with the new GUID, which the caller needs to open
    // the map.
    EXPECT_NE(header.Guid, GUID{});
    EXPECT_EQ(fresh.ShareName(), GuidToText(header.Guid));
    TClsDaqMM writer;
    EXPECT_TRUE(writer.SetOpenMemory(false, header.Guid));

    TSharedMem named;
    // The process id keeps test programs running at the same time from meeting on one name.
    const std::string name = "datamap_test_" + std::to_string(getpid());
    ASSERT_TRUE(named.MakeMapFile(header, false, name, false));
    TRawMap raw(name);
    ASSERT_NE(raw.Bytes(), nullptr);
    // The header still carries its GUID although the block goes by another name, so both maps can
    // exist side by side with the same GUID.
    EXPECT_EQ(raw.Header().Guid, header.Guid);
    EXPECT_EQ(raw.Header().WriterId, DAQWriterCardLink);
}

// Maps that may not be opened: missing, naming another I/O, or with a ring that does not fit.
TEST(DataMapWriter, SetOpenMemoryRefusesMapsThatDoNotVerify) {
    TClsDaqMM handle;
    EXPECT_FALSE(handle.SetOpenMemory(true, NewGuid())) << "missing";
    const TDAQData record = TestRecord(1);
    EXPECT_FALSE(handle.SetData(sizeof record, &record)) << "closed";

    const GUID guid = NewGuid();
    TDAQMapHeader foreign = TDAQMapHeader::Make(NewGuid(), DAQWriterNodeCell, 1024);
    TSharedMem creator;
    // The block is named after one GUID while its header holds another, so it is found by name and
    // must then be turned down for its contents.
    ASSERT_TRUE(creator.MakeMapFile(foreign, false, GuidToText(guid), false));
    EXPECT_FALSE(handle.SetOpenMemory(true, guid)) << "header names another GUID";

    TTestMap map(1024);
    ASSERT_TRUE(map.made);
    TRawMap raw(map.Name());
    ASSERT_NE(raw.Bytes(), nullptr);
    struct TCase {
        int32_t ringSize, writeIndex;
    };
    // The block was made for 1024 ring bytes: 1025 is one too many, and sizes of 0 and -1 are no
    // ring at all. Valid indexes run from 0 to 1023, so 1024 and -1 fall just outside.
    for (TCase c : {TCase{1025, 0}, TCase{0, 0}, TCase{-1, 0}, TCase{1024, 1024}, TCase{1024, -1}}) {
        raw.Header().RingSize = c.ringSize;
        raw.Header().WriteIndex = c.writeIndex;
        EXPECT_FALSE(handle.SetOpenMemory(true, map.guid)) << c.ringSize << " " << c.writeIndex;
        // This writer opened the map while the header was good, so a refusal here shows that
        // SetData checks the header again on each of these writes.
        EXPECT_FALSE(map.writer.SetData(sizeof record, &record)) << "the writer refuses it too";
    }
    // With the good values back, both calls succeed: the refusals came from the header alone and
    // left the handle and the open writer usable.
    raw.Header().RingSize = 1024;
    raw.Header().WriteIndex = 0;
    EXPECT_TRUE(handle.SetOpenMemory(true, map.guid));
    EXPECT_TRUE(map.writer.SetData(sizeof record, &record));
}

TEST(DataMapWriter, MapVanishesWhenItsLastHolderCloses) {
    auto map = std::make_unique<TTestMap>();
    ASSERT_TRUE(map->made);
    const GUID guid = map->guid;
    TClsDaqMM reader;
    ASSERT_TRUE(reader.SetOpenMemory(true, guid));
    ASSERT_TRUE(map->Write(0, 2));
    // Writer and creator both let go before the read, so the reader alone keeps the block and its
    // two records, 114 bytes, alive.
    map->writer.CloseMap();
    map->creator.CloseMapFile();
    int len = 0;
    reader.GetData(len);
    EXPECT_EQ(len, 2 * DAQRecordBytes) << "a reader keeps what is written while it holds the map";
    reader.CloseMap();
    // Closing a second time must do no harm, and the map must then be gone for a new open.
    reader.CloseMap();
    EXPECT_FALSE(reader.SetOpenMemory(true, guid));
}

} // namespace
