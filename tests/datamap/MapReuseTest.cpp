// A writer that makes the map of an I/O again for its next run: made anew when nobody holds the
// name, taken again when the map of the last run is only held by readers (a reader in another
// process keeps getting records, appended after the last run's), refused when the map has a writer
// or is not the map this writer would make.
#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "DataMapPeers.h"

namespace {

using TRecords = std::vector<TRecordLine>;

// The writer of one run: the map made or taken again, and the writer's handle on it.
struct TRun {
    bool Start(const GUID& guid, int writerId = DAQWriterNodeCell, int ringSize = DAQRingNodeCell) {
        TDAQMapHeader header = TDAQMapHeader::Make(guid, writerId, ringSize);
        if (!Creator.MakeOrReuseMapFile(header))
            return false;
        return Writer.SetOpenMemory(!Creator.Reused(), guid);
    }
    bool Write(int first, int count) {
        for (int n = first; n < first + count; ++n) {
            const TDAQData record = TestRecord(n);
            if (!Writer.SetData(sizeof record, &record))
                return false;
        }
        return true;
    }
    void Stop() {
        Writer.CloseMap();
        Creator.CloseMapFile();
    }
    ~TRun() { Stop(); }

    TSharedMem Creator;
    TClsDaqMM Writer;
};

std::vector<double> Values(const TRecords& records) {
    std::vector<double> values;
    for (const TRecordLine& r : records)
        values.push_back(r.Value);
    return values;
}

TEST(DataMapReuse, NobodyHoldsTheNameTheMapIsMadeAnew) {
    const GUID guid = NewGuid();
    for (int run = 0; run < 2; ++run) {
        TRun writer;
        ASSERT_TRUE(writer.Start(guid)) << run;
        EXPECT_FALSE(writer.Creator.Reused()) << run;
        ASSERT_TRUE(writer.Write(10 * run, 2));
        TMapDump reader({"-r", GuidToText(guid)});
        TRecords records;
        reader.Read(0, records);
        EXPECT_EQ(Values(records), (std::vector<double>{10.0 * run, 10.0 * run + 1})) << "only this run's";
    }
}

TEST(DataMapReuse, MapHeldByAReaderIsTakenAgainAndTheReaderGetsTheNextRunsRecords) {
    const GUID guid = NewGuid();
    auto first = std::make_unique<TRun>();
    ASSERT_TRUE(first->Start(guid));
    ASSERT_TRUE(first->Write(0, 3));
    TMapDump reader({"-r", GuidToText(guid)});
    ASSERT_EQ(reader.greeting, std::vector<std::string>{"open 1"});
    TRecords records;
    reader.Read(0, records);
    EXPECT_EQ(Values(records), (std::vector<double>{0, 1, 2}));
    first->Stop(); // the run ends; the reader still holds the map
    EXPECT_FALSE(first->Write(9, 1)) << "closed";

    TRun second;
    ASSERT_TRUE(second.Start(guid)) << "error " << second.Creator.LastError();
    EXPECT_TRUE(second.Creator.Reused());
    ASSERT_TRUE(second.Write(3, 2));
    reader.Read(0, records);
    EXPECT_EQ(Values(records), (std::vector<double>{3, 4})) << "appended after the last run's records";
    // A reader that opens now from the start sees both runs in order.
    TMapDump late({"-r", GuidToText(guid)});
    late.Read(0, records);
    EXPECT_EQ(Values(records), (std::vector<double>{0, 1, 2, 3, 4}));

    // And a third run after the second, the same way.
    second.Stop();
    TRun third;
    ASSERT_TRUE(third.Start(guid));
    EXPECT_TRUE(third.Creator.Reused());
    ASSERT_TRUE(third.Write(5, 1));
    reader.Read(0, records);
    EXPECT_EQ(Values(records), (std::vector<double>{5}));
}

// Maps held by a reader that this writer must not take: another writer has it, or its header is
// not the one this writer makes.
TEST(DataMapReuse, MapWithAWriterOrAnotherHeaderIsRefusedAndLeftAsItIs) {
    struct TCase {
        const char* Name;
        bool FirstStillWrites;
        int WriterId, RingSize; // of the second writer
    };
    const TCase cases[] = {
        {"a live writer", true, DAQWriterNodeCell, DAQRingNodeCell},
        {"another writer id", false, DAQWriterCardLink, DAQRingNodeCell},
        {"another ring size", false, DAQWriterNodeCell, 1024},
    };
    for (const TCase& c : cases) {
        const GUID guid = NewGuid();
        TRun first;
        ASSERT_TRUE(first.Start(guid)) << c.Name;
        ASSERT_TRUE(first.Write(0, 2)) << c.Name;
        TMapDump reader({"-r", GuidToText(guid)});
        TRecords records;
        reader.Read(0, records);
        if (!c.FirstStillWrites)
            first.Stop();

        TRun second;
        EXPECT_FALSE(second.Start(guid, c.WriterId, c.RingSize)) << c.Name;
        EXPECT_FALSE(second.Creator.Reused()) << c.Name;
        EXPECT_FALSE(second.Write(7, 1)) << c.Name << ": nothing is open";
        if (c.FirstStillWrites) {
            ASSERT_TRUE(first.Write(2, 1)) << c.Name << ": the first writer goes on";
            reader.Read(0, records);
            EXPECT_EQ(Values(records), (std::vector<double>{2})) << c.Name;
        }
        // The refused writer left the map alone: a reader from the start finds the first run's.
        TMapDump late({"-r", GuidToText(guid)});
        late.Read(0, records);
        EXPECT_EQ(records.size(), c.FirstStillWrites ? 3u : 2u) << c.Name;
    }
}

TEST(DataMapReuse, AMapAnotherProcessWritesIsNotTakenOverTheWriterMakesOneOfItsOwn) {
    const GUID guid = NewGuid();
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    if (child == 0) {
        close(ready[0]);
        TRun run;
        const char made = run.Start(guid) && run.Write(0, 1) ? 'y' : 'n';
        if (write(ready[1], &made, 1) != 1)
            _exit(2);
        for (;;)
            pause();
    }
    ASSERT_GT(child, 0);
    close(ready[1]);
    char made = 0;
    const bool said = ReadableWithin(ready[0], PeerWaitMs) && read(ready[0], &made, 1) == 1;
    close(ready[0]);
    pid_t pid = child;
    ASSERT_TRUE(said && made == 'y');

    TDAQMapHeader header = TDAQMapHeader::Make(guid, DAQWriterNodeCell, DAQRingNodeCell);
    TSharedMem own;
    EXPECT_FALSE(own.MakeOrReuseMapFile(header));
    EXPECT_EQ(own.OtherWriter(), child);
    ASSERT_TRUE(own.MakeOwnMapFile(header));
    EXPECT_FALSE(header.Guid == guid) << "a map of a fresh name";
    EXPECT_EQ(own.OtherWriter(), child);
    EXPECT_NE(TSharedMem::ProcessText(child).find("process " + std::to_string(child)), std::string::npos);
    TClsDaqMM writer;
    ASSERT_TRUE(writer.SetOpenMemory(true, header.Guid));
    const TDAQData record = TestRecord(5);
    ASSERT_TRUE(writer.SetData(sizeof record, &record));

    // The other process's map holds only its own record; the new one only this writer's.
    TMapDump theirs({"-r", GuidToText(guid)}), ours({"-r", GuidToText(header.Guid)});
    TRecords records;
    theirs.Read(0, records);
    EXPECT_EQ(Values(records), (std::vector<double>{0}));
    ours.Read(0, records);
    EXPECT_EQ(Values(records), (std::vector<double>{5}));
    KillPeer(pid);
}

TEST(DataMapReuse, AWriterThatDiedLeavesItsMarkWithIt) {
    const GUID guid = NewGuid();
    // A writer in a process of its own makes the map, writes a record, says so and is killed.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    if (child == 0) {
        close(ready[0]);
        TRun run;
        const char made = run.Start(guid) && run.Write(0, 1) ? 'y' : 'n';
        if (write(ready[1], &made, 1) != 1)
            _exit(2);
        for (;;)
            pause();
    }
    ASSERT_GT(child, 0);
    close(ready[1]);
    char made = 0;
    const bool said = ReadableWithin(ready[0], PeerWaitMs) && read(ready[0], &made, 1) == 1;
    close(ready[0]);
    pid_t pid = child;
    if (!said || made != 'y')
        KillPeer(pid);
    ASSERT_TRUE(said);
    ASSERT_EQ(made, 'y');
    TMapDump reader({"-r", GuidToText(guid)});
    TRecords records;
    reader.Read(0, records);
    EXPECT_EQ(Values(records), (std::vector<double>{0}));
    KillPeer(pid);

    TRun next;
    ASSERT_TRUE(next.Start(guid)) << "error " << next.Creator.LastError();
    EXPECT_TRUE(next.Creator.Reused());
    ASSERT_TRUE(next.Write(1, 1));
    reader.Read(0, records);
    EXPECT_EQ(Values(records), (std::vector<double>{1}));
}

} // namespace
