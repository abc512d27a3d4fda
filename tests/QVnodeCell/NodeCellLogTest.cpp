// The unit's value log: channel blocks of the data file read back from a real file, the CSV row
// lists, split saves and snapshots, and appends racing the log thread.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "../common/ChannelBlocks.h"
#include "../common/TempFolder.h"
#include "ClsIOAct.h"
#include "ClsMBParamList.h"
#include "QVIOList.h"
#include "QVText.h"

namespace {

using TBlock = TChannelBlock;

// Binary mode keeps the record bytes from being altered as line ends on platforms that translate
// them.
std::vector<TBlock> ReadBlocks(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return ChannelBlocks(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
}

TDAQData Sample(double value, int decimals = 1) {
    TDAQData record;
    record.Value = value;
    record.Decimals = decimals;
    return record;
}

// Runs the log on two I/Os with collecting already started. A test appends samples, sends
// commands, then reads back either the data file or the row lists.
class LogTest : public ::testing::Test {
protected:
    LogTest() {
        for (int i = 0; i < 3; ++i)
            Names.AddListValue("state" + std::to_string(i), i);
        // The callback reads the fixture's members when it is called, so a test may still change
        // Device, Tag0 or Description in its body and find the new text in the header.
        Act.SetChannels(2, [this](int io, TLogChannel& c) {
            c.KindID = 9;
            c.Address = 7;
            c.DeviceName = Device;
            c.SourceName = "ch" + std::to_string(io);
            c.TagName = io == 0 ? Tag0 : "tag1";
            c.Unit = "bar";
            c.Description = Description;
            c.SignalKind = 1;
            c.DataType = 4;
            c.Decimals = 1;
            // Only I/O 1 has a value list. It is handed over by pointer, so names added later in a
            // test count too.
            c.ValueList = io == 1 ? &Names.List : nullptr;
        });
        // Append accepts samples only while collecting, so without this start the helper below
        // would fail.
        Act.SetSaveDataFile(Command(lcStart));
    }

    struct TNames {
        TTList<TListTypeValue> List;
        void AddListValue(const std::string& name, int value) {
            TListTypeValue entry;
            entry.Name = name;
            entry.Value = value;
            List.Add(entry);
        }
    } Names;

    // Each command carries both targets, the stream and the row lists; the file type decides which
    // one is filled.
    TLogCommandRecord Command(int code, int fileType = LogFileData) {
        TLogCommandRecord c;
        c.Command = code;
        c.FileType = fileType;
        c.Stream = &Out;
        c.RowLists = &Rows;
        return c;
    }

    // A failed ASSERT leaves only this helper, not the calling test, which goes on with fewer
    // samples.
    void Append(int io, int count, double from) {
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(Act.Append(io, Sample(from + i)));
    }

    // Out stays open while the file is read through a second stream, so bytes still in its buffer
    // must be flushed first.
    std::vector<TBlock> Blocks() {
        Out.flush();
        return ReadBlocks(Path);
    }

    // A save to rows leaves lists behind plain pointers in Rows, and the fixture has to delete
    // them.
    ~LogTest() override {
        for (TLogDataList* list : Rows)
            delete list;
    }

    // The order of these members matters: Path is built from Folder and Out from Path. Destruction
    // runs backwards, so Act goes before the stream, lists and texts it refers to, and Out closes
    // before Folder is destroyed.
    TTempFolder Folder{"nodecell"};
    std::string Path = (Folder.path / "log.qdf").string();
    std::ofstream Out{Path, std::ios::binary};
    TTList<TLogDataList*> Rows;
    std::string Device = "Node Slave";
    std::string Tag0 = "tag0";
    std::string Description = "pressure";
    TClsIOAct Act;
};

TEST_F(LogTest, SaveWritesOneBlockPerBufferedIOAndEmptiesThem) {
    Tag0 = std::string(256, 'T'); // fills its field without a terminator
    Append(0, 5, 10);
    Append(1, 3, 0);
    Act.SetSaveDataFile(Command(lcStop));
    EXPECT_FALSE(Act.Append(0, Sample(99))) << "collecting ended";
    // Stopping refuses new samples but keeps the buffered ones, so a save after it still writes
    // all eight.
    Act.SetSaveDataFile(Command(lcSave));

    const std::vector<TBlock> blocks = Blocks();
    ASSERT_EQ(blocks.size(), 2u);
    // The offsets follow from the field sizes: four texts of 256 bytes from 8, one of 512 at 1032,
    // three integers from 1544 and the count byte at 1556. Then come 16 value bytes from 1557 and
    // 16 names of 64 bytes from 1573, which end at 2597.
    const std::string& h = blocks[0].Header;
    EXPECT_EQ(IntAt(h, 0), 9);
    EXPECT_EQ(IntAt(h, 4), 7);
    EXPECT_EQ(TextAt(h, 8, 256), "Node Slave");
    EXPECT_EQ(TextAt(h, 264, 256), "ch0");
    // Compared as raw bytes, because a full field has no zero to end it.
    EXPECT_EQ(h.substr(520, 256), std::string(256, 'T'));
    EXPECT_EQ(TextAt(h, 776, 256), "bar");
    EXPECT_EQ(TextAt(h, 1032, 512), "pressure");
    EXPECT_EQ(IntAt(h, 1544), 1);
    EXPECT_EQ(IntAt(h, 1548), 4);
    EXPECT_EQ(IntAt(h, 1552), 1);
    EXPECT_EQ(h[1556], 0) << "no value list";
    EXPECT_EQ(IntAt(h, 2597), 0);
    ASSERT_EQ(blocks[0].Records.size(), 5u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(blocks[0].Records[i].Value, 10 + i) << "oldest first";

    const std::string& h1 = blocks[1].Header;
    EXPECT_EQ(h1[1556], 3);
    // Slot 2 of the value bytes and slot 2 of the names, at 1573 + 128 = 1701, belong together.
    EXPECT_EQ(h1[1557 + 2], 2);
    EXPECT_EQ(TextAt(h1, 1573 + 64 * 2, 64), "state2");
    // Three of the 16 slots are used, which leaves 13 value bytes and 13 names to be zero.
    EXPECT_EQ(h1.substr(1557 + 3, 13), std::string(13, '\0')) << "slots from n on stay zero";
    EXPECT_EQ(h1.substr(1573 + 64 * 3, 64 * 13), std::string(64 * 13, '\0'));
    EXPECT_EQ(Act.BufferCount(0), 0);
    EXPECT_EQ(Act.BufferCount(1), 0);
}

// Texts longer than their fields are cut before the first character that does not fit whole.
TEST_F(LogTest, TextsAreCutOnACharacterBoundary) {
    auto times = [](const std::string& piece, int n) {
        std::string text;
        for (int i = 0; i < n; ++i)
            text += piece;
        return text;
    };
    const std::string hangul = "\xED\x95\x9C"; // three bytes
    const std::string degree = "\xC2\xB0";      // two bytes
    Device = times(hangul, 86);                  // 258 bytes for 256: 85 characters
    Tag0 = times(degree, 129);                   // 258 bytes: 128 characters fill the field
    // The x shifts the three-byte characters: 1 + 170 * 3 = 511 bytes fit, and one more character
    // would need 514.
    Description = "x" + times(hangul, 171);      // 514 bytes for 512: 170 characters
    Names.AddListValue(times(degree + "C", 22), 3); // 66 bytes for 64: the 22nd "°" left out
    Append(0, 1, 0);
    // Value names are written only in the header of I/O 1, so it needs a sample of its own to get
    // a block.
    Append(1, 1, 0);
    Act.SetSaveDataFile(Command(lcSave));
    const std::vector<TBlock> blocks = Blocks();
    ASSERT_EQ(blocks.size(), 2u);
    const std::string& h = blocks[0].Header;
    const struct {
        std::string Read, Expected;
        const char* Field;
    } cases[] = {
        {blocks[0].DeviceName(), times(hangul, 85), "device"},
        {h.substr(520, 256), times(degree, 128), "tag (no terminator)"},
        {TextAt(h, 1032, 512), "x" + times(hangul, 170), "description"},
        {TextAt(blocks[1].Header, 1573 + 64 * 3, 64), times(degree + "C", 21), "value name"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.Read, c.Expected) << c.Field;
        EXPECT_TRUE(IsValidUtf8(c.Read)) << c.Field;
    }
    // 85 characters of three bytes take 255 of the field's 256, from offset 8 to 262, so 263 is
    // the spare byte.
    EXPECT_EQ(h[8 + 255], '\0') << "the byte left over stays zero";
}

TEST_F(LogTest, ValueListLongerThanTheHeaderIsCutToItsSlots) {
    // Three names from the fixture and 17 more make 20, four more than the header has slots.
    for (int i = 3; i < 20; ++i)
        Names.AddListValue("v" + std::to_string(i), i);
    Append(1, 1, 0);
    Act.SetSaveDataFile(Command(lcSave));
    const std::vector<TBlock> blocks = Blocks();
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].Header[1556], 16);
    EXPECT_EQ(TextAt(blocks[0].Header, 1573 + 64 * 15, 64), "v15");
    // If the extra names were written as well, they would push the record away from where the
    // reader expects it.
    EXPECT_EQ(blocks[0].Records.size(), 1u) << "the records follow the header directly";
}

TEST_F(LogTest, SnapshotKeepsAndSplitSaveDropsWhatItWrote) {
    Append(0, 4, 0);
    Act.SetSaveDataFile(Command(lcSnapshot));
    Act.SetSaveDataFile(Command(lcSnapshot));
    EXPECT_EQ(Act.BufferCount(0), 4);
    Act.SetSaveDataFile(Command(lcSplit));
    EXPECT_EQ(Act.BufferCount(0), 0);
    Act.SetSaveDataFile(Command(lcSplit)); // nothing new: nothing written
    Append(0, 2, 100);
    Act.SetSaveDataFile(Command(lcSplit));

    // Two snapshots and the first split each write the same four samples, the empty split adds no
    // block, and the last split writes only the two new ones.
    const std::vector<TBlock> blocks = Blocks();
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_EQ(blocks[0].Records.size(), 4u);
    EXPECT_EQ(blocks[1].Records.size(), 4u);
    EXPECT_EQ(blocks[2].Records.size(), 4u);
    ASSERT_EQ(blocks[3].Records.size(), 2u);
    EXPECT_EQ(blocks[3].Records[0].Value, 100);
}

TEST_F(LogTest, RowListsHoldEachIOsSamplesAsText) {
    Append(0, 5, 1.26);
    TDAQData failed;
    // A sample without a value is still accepted and keeps its place as a row, with Valid 0 and an
    // empty text.
    failed.State = dsNoSample;
    ASSERT_TRUE(Act.Append(0, failed));
    // The values run 0 to 3 in turn, while the list names only 0 to 2, so row 3 has no name to
    // show.
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(Act.Append(1, Sample(i % 4, 0)));
    Act.SetSaveDataFile(Command(lcSave, 1));

    ASSERT_EQ(Rows.count, 2);
    const TLogDataList& first = *Rows[0];
    EXPECT_STREQ(first.ChannelName, "ch0");
    EXPECT_STREQ(first.Unit, "bar");
    EXPECT_EQ(first.Address, 7);
    ASSERT_EQ(first.Rows.count, 6);
    EXPECT_EQ(first.Rows[0].Valid, 1);
    // 1.26 is rounded to the one decimal of the sample.
    EXPECT_EQ(first.Rows[0].Text, "1.3");
    EXPECT_EQ(first.Rows[5].Valid, 0);
    EXPECT_EQ(first.Rows[5].Text, "");
    const TLogDataList& second = *Rows[1];
    ASSERT_EQ(second.Rows.count, 10);
    EXPECT_EQ(second.Rows[2].Text, "state2");
    EXPECT_EQ(second.Rows[3].Text, "") << "a value the list does not name";
}

TEST_F(LogTest, RowTextOfTextRecordsAndLargeNumbers) {
    // This channel has no value list, so the text comes from the record alone.
    TLogChannel channel;
    TDAQData text;
    text.Decimals = DAQTextInPlaceOfValue;
    text.SetText("HHHH");
    EXPECT_EQ(TClsIOAct::RowText(text, channel), "HHHH");
    TDAQData big = Sample(123456789012.0, 2);
    EXPECT_NE(TClsIOAct::RowText(big, channel).find('E'), std::string::npos);
    // Ten digits of the number survive, 123456789.1, and zeros fill it up to three decimals. The
    // twelve digits of the number before are too many for that and give the exponent form.
    TDAQData rounded = Sample(123456789.123456, 3);
    EXPECT_EQ(TClsIOAct::RowText(rounded, channel), "123456789.100");
}

TEST_F(LogTest, AppendsWhileTheLogThreadSplitsLoseNothing) {
    constexpr int Total = 20000;
    // The samples are numbered from 0, so a lost one shows as a gap and a doubled one as a repeat.
    // The result of Append is not checked here, as a refused sample would show in the same way.
    std::thread writer([this] {
        for (int i = 0; i < Total; ++i)
            Act.Append(0, Sample(i));
    });
    for (int k = 0; k < 50; ++k)
        Act.SetSaveDataFile(Command(lcSplit));
    // The join must come before the last save: only then are all samples appended, and that save
    // picks up what the splits left.
    writer.join();
    Act.SetSaveDataFile(Command(lcSave));

    // The count runs on across block borders, so the blocks must also follow each other in the
    // file in the order of appending.
    int expected = 0;
    for (const TBlock& block : Blocks())
        for (const TDAQData& record : block.Records)
            ASSERT_EQ(record.Value, expected++) << "every sample once, in order";
    EXPECT_EQ(expected, Total);
}

} // namespace
