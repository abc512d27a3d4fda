// Acquisition of the card's tags into data maps, read by a second process (qvmapdump) while the
// model's axes move on its manual clock; starting, stopping, disconnecting and failing cards.
#include <gtest/gtest.h>

#include <cmath>

#include "../datamap/DataMapPeers.h"
#include "CardHost.h"
#include "CardLinkConst.h"
#include "ClsCardTags.h"
#include "ktr4qcard.h"

namespace {

// A tag index of the table by name (the first of that name).
int Tag(const std::string& name) {
    const TCardTagTable& table = CardTagTable();
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].Name == name)
            return int(i);
    ADD_FAILURE() << "no tag " << name;
    return 0;
}

bool MapExists(const GUID& guid) {
    TClsDaqMM reader;
    const bool open = reader.SetOpenMemory(true, guid);
    reader.CloseMap();
    return open;
}

// A map's newest record and write index, as the second process reads them.
struct TNewest {
    int Writer = -1, Ring = -1, WriteIndex = -1;
    TRecordLine Record;
    bool HasRecord = false;
};

TNewest Newest(TMapDump& dump, int map) {
    TNewest n;
    const std::vector<std::string> lines = dump.Command("newest " + std::to_string(map));
    for (const std::string& line : lines)
        if (line.rfind("header ", 0) == 0)
            std::sscanf(line.c_str(), "header %d %d %d", &n.Writer, &n.Ring, &n.WriteIndex);
    const std::vector<TRecordLine> records = TMapDump::Records(lines);
    if (!records.empty()) {
        n.Record = records.back();
        n.HasRecord = true;
    }
    return n;
}

// The plug-in samples on its timer while events run: waits until a step after this call has
// written its records (the map's write index moves on).
bool NextStep(TMapDump& dump) {
    const int before = Newest(dump, 0).WriteIndex;
    return WaitForEvents([&] { return Newest(dump, 0).WriteIndex != before; });
}

class CardAcquireTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Host.Loaded());
        Host.AddCardNodes();
        ASSERT_EQ(Host.Nodes.size(), 1u);
        Node = Host.Nodes[0];
    }

    // Selects the tags as the host's tag list does and connects and runs; the second process then
    // opens their maps in the same order.
    void Start(const std::vector<int>& tags) {
        std::vector<std::string> guids;
        for (int tag : tags) {
            TIOList* io = Host.UseTag(Node, tag);
            ASSERT_NE(io, nullptr);
            IOs.push_back(io);
            guids.push_back(GuidToText(io->Guid));
        }
        ASSERT_TRUE(Host.Connect());
        ASSERT_EQ(Host.Model.setManualClock(1), 0);
        ASSERT_TRUE(Host.Run());
        for (TIOList* io : IOs)
            ASSERT_NE(io->DataMap, nullptr) << io->SourceName;
        Dump = std::make_unique<TMapDump>(guids);
        ASSERT_EQ(Dump->greeting, std::vector<std::string>{"open " + std::to_string(tags.size())});
    }

    // The newest value of every map after one more step, in map order.
    std::vector<TRecordLine> Sample() {
        EXPECT_TRUE(NextStep(*Dump));
        std::vector<TRecordLine> records;
        for (std::size_t i = 0; i < IOs.size(); ++i)
            records.push_back(Newest(*Dump, int(i)).Record);
        return records;
    }

    bool Command(int code, int mask, int32_t position = 0) {
        const TTestCommand c(code, mask, 0, {position, position, position, position});
        return Host.CommandOf(Node)(&c, int(sizeof c), {}, 0, 0);
    }

    KTR4QMODEL_AXIS Axis(int axis) {
        KTR4QMODEL_AXIS a{};
        EXPECT_EQ(Host.Model.axisState(0, axis, &a), 0);
        return a;
    }

    TCardHost Host{std::vector<uint16_t>{0}};
    void* Node = nullptr;
    std::vector<TIOList*> IOs;
    std::unique_ptr<TMapDump> Dump;
};

TEST_F(CardAcquireTest, ASecondProcessFollowsAnAbsoluteMove) {
    Start(
        {Tag("x-drv"), Tag("Xaxis_LogicPosition"), Tag("Xaxis_RealPosition"), Tag("Xaxis_CurrentVelocity")});
    const TNewest header = Newest(*Dump, 0);
    EXPECT_EQ(header.Writer, 87);
    EXPECT_EQ(header.Ring, 2048);

    ASSERT_TRUE(Command(ccMoveAbsolute, caX, 5000));
    std::vector<std::vector<TRecordLine>> samples;
    for (int round = 0; round < 400; ++round) {
        const std::vector<TRecordLine> s = Sample();
        const KTR4QMODEL_AXIS truth = Axis(0);
        // The model's range is 800,000 after connect: a speed register unit is 10 pulses/s.
        EXPECT_EQ(s[0].Value, truth.driving ? 1 : 0);
        EXPECT_EQ(s[1].Value, truth.logical);
        EXPECT_EQ(s[2].Value, truth.encoder);
        EXPECT_EQ(s[3].Value, std::floor(std::fabs(truth.speed) / 10));
        for (const TRecordLine& r : s) {
            EXPECT_EQ(r.State, 1u);
            EXPECT_EQ(r.Decimals, 0);
        }
        samples.push_back(s);
        if (!truth.driving)
            break;
        ASSERT_EQ(Host.Model.advance(20000), 0);
    }
    ASSERT_GE(samples.size(), 10u);
    EXPECT_EQ(samples.front()[0].Value, 1) << "x-drv is 1 while the axis drives";
    EXPECT_EQ(samples.back()[0].Value, 0) << "and 0 when it has arrived";
    EXPECT_EQ(samples.back()[1].Value, 5000);
    EXPECT_EQ(samples.back()[2].Value, 5000);
    EXPECT_EQ(samples.back()[3].Value, 0);
    double topSpeed = 0;
    bool ramp = false;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        EXPECT_GE(samples[i][1].Value, samples[i - 1][1].Value) << "the position climbs";
        EXPECT_GE(samples[i][2].Value, samples[i - 1][2].Value);
        topSpeed = std::max(topSpeed, samples[i][3].Value);
        ramp = ramp || (samples[i][3].Value > 100 && samples[i][3].Value < 1000);
    }
    EXPECT_EQ(topSpeed, 1000) << "the drive speed";
    EXPECT_TRUE(ramp) << "the speed passes through the profile's ramp";
}

TEST_F(CardAcquireTest, LimitAndAlarmAppearInTheStatusTags) {
    // Tags: x-drv, x-err, RR1 lmt+ and alarm, RR2 hlmt+ and alarm of X.
    Start({Tag("x-drv"), Tag("x-err"), 15 + 12, 15 + 14, 31 + 2, 31 + 4});
    std::vector<TRecordLine> s = Sample();
    for (const TRecordLine& r : s)
        EXPECT_EQ(r.Value, 0);

    ASSERT_TRUE(Command(ccJogPlus, caX));
    ASSERT_EQ(Host.Model.advance(10000), 0);
    s = Sample();
    EXPECT_EQ(s[0].Value, 1);
    ASSERT_EQ(Host.Model.setSignal(0, 0, KTR4QMODEL_LIMIT_PLUS, 1), 0);
    ASSERT_EQ(Host.Model.advance(1000), 0);
    s = Sample();
    EXPECT_EQ(s[0].Value, 0) << "the limit stopped the drive";
    EXPECT_EQ(s[1].Value, 1);
    EXPECT_EQ(s[2].Value, 1) << "Xaxis_lmt+";
    EXPECT_EQ(s[4].Value, 1) << "Xaxis_hlmt+";
    EXPECT_EQ(s[3].Value, 0);
    EXPECT_EQ(s[5].Value, 0);

    ASSERT_EQ(Host.Model.setSignal(0, 0, KTR4QMODEL_LIMIT_PLUS, 0), 0);
    ASSERT_EQ(Host.Model.setSignal(0, 0, KTR4QMODEL_ALARM, 1), 0);
    ASSERT_TRUE(Command(ccJogMinus, caX));
    ASSERT_EQ(Host.Model.advance(1000), 0);
    s = Sample();
    EXPECT_EQ(s[0].Value, 0) << "no drive starts during an alarm";
    EXPECT_EQ(s[1].Value, 1);
    EXPECT_EQ(s[3].Value, 1) << "Xaxis_alarm of RR1";
    EXPECT_EQ(s[5].Value, 1) << "Xaxis_alarm of RR2";
    EXPECT_EQ(s[4].Value, 0) << "the limit's cause cleared with the new drive";
}

TEST_F(CardAcquireTest, StopRemovesTheMapsAndASecondRunStartsCleanly) {
    Start({Tag("x-drv"), Tag("Yaxis_LogicPosition")});
    Sample();
    Dump.reset();
    const GUID first = IOs[0]->Guid;
    Host.Stop();
    EXPECT_EQ(IOs[0]->DataMap, nullptr);
    EXPECT_FALSE(MapExists(first));
    EXPECT_FALSE(MapExists(IOs[1]->Guid));

    ASSERT_TRUE(Host.Run());
    ASSERT_NE(IOs[0]->DataMap, nullptr);
    Dump = std::make_unique<TMapDump>(
        std::vector<std::string>{GuidToText(IOs[0]->Guid), GuidToText(IOs[1]->Guid)});
    ASSERT_EQ(Dump->greeting, std::vector<std::string>{"open 2"});
    ASSERT_TRUE(Command(ccJogPlus, 2));
    ASSERT_EQ(Host.Model.advance(50000), 0);
    const std::vector<TRecordLine> s = Sample();
    EXPECT_GT(s[1].Value, 0) << "Y moves in the new run's samples";
}

TEST_F(CardAcquireTest, DisconnectStopsAcquisitionFirst) {
    Start({Tag("x-drv")});
    Sample();
    Dump.reset();
    // The plug-in itself, without the pass-through object's stop in front.
    Host.Pin->Disconnect();
    EXPECT_EQ(IOs[0]->DataMap, nullptr);
    EXPECT_FALSE(MapExists(IOs[0]->Guid)) << "no map is left to block the next start";
    ASSERT_TRUE(Host.Connect());
    ASSERT_TRUE(Host.Run());
    EXPECT_NE(IOs[0]->DataMap, nullptr);
    EXPECT_TRUE(MapExists(IOs[0]->Guid));
}

TEST_F(CardAcquireTest, AStepWhoseReadsFailPublishesNoSample) {
    Start({Tag("x-drv"), Tag("Xaxis_LogicPosition")});
    ASSERT_TRUE(Command(ccMoveAbsolute, caX, 300));
    ASSERT_EQ(Host.Model.advance(100000), 0);
    std::vector<TRecordLine> s = Sample();
    EXPECT_EQ(s[1].Value, 300);
    EXPECT_EQ(s[1].State, 1u);
    // The card is closed behind the plug-in's back: its reads answer errors.
    ASSERT_EQ(ktr4qcard_close(0), KTR4Q_OK);
    s = Sample();
    for (const TRecordLine& r : s) {
        EXPECT_EQ(r.State, 0u) << "no sample";
        EXPECT_EQ(r.Value, 0) << "no error code as a value";
    }
}

TEST(CardAcquire, StartWithoutASelectedTagMakesNoMap) {
    TCardHost host({0});
    ASSERT_TRUE(host.Loaded());
    host.AddCardNodes();
    ASSERT_TRUE(host.Connect());
    ASSERT_TRUE(host.Run());
    TTList<TIOList*>* tags = host.TagsOf(host.Nodes[0]);
    for (TIOList* io : *tags)
        EXPECT_EQ(io->DataMap, nullptr);
    // A tag chosen later starts on the next run; a tag of access 0 or 1 never gets a map.
    TIOList* chosen = host.UseTag(host.Nodes[0], 0);
    TIOList* written = host.UseTag(host.Nodes[0], 1);
    written->Access = srtWrite;
    ASSERT_TRUE(host.Run());
    EXPECT_NE(chosen->DataMap, nullptr);
    EXPECT_EQ(written->DataMap, nullptr);
    EXPECT_FALSE(MapExists(written->Guid));
}

TEST(CardAcquire, ACardThatDidNotOpenDoesNotRun) {
    TCardHost host({0, 3});
    ASSERT_TRUE(host.Loaded());
    host.AddCardNodes();
    TIOList* on0 = host.UseTag(host.Nodes[0], 0);
    TIOList* on3 = host.UseTag(host.Nodes[1], 0);
    const uint16_t onlyZero = 0;
    ASSERT_EQ(host.Model.setBoards(1, &onlyZero, nullptr), 0);
    ASSERT_TRUE(host.Connect());
    ASSERT_TRUE(host.Run());
    EXPECT_NE(on0->DataMap, nullptr);
    EXPECT_EQ(on3->DataMap, nullptr);
    EXPECT_FALSE(MapExists(on3->Guid));
}

// A map another writer has (the same project open twice) is left to it: the card writes a map of
// its own under a fresh name, which the tag takes.
TEST(CardAcquire, AMapNameAnotherWriterHasIsLeftToItAndTheCardWritesItsOwn) {
    TCardHost host({0});
    ASSERT_TRUE(host.Loaded());
    host.AddCardNodes();
    TIOList* first = host.UseTag(host.Nodes[0], 0);
    TIOList* second = host.UseTag(host.Nodes[0], 1);
    TTestMap other;
    ASSERT_TRUE(other.made);
    ASSERT_TRUE(other.Write(1, 1));
    TClsDaqMM reader;
    ASSERT_TRUE(reader.SetOpenMemory(true, other.guid));
    const TDAQMapHeader before = *reader.GetHeader();
    second->Guid = other.guid;
    second->HasGuid = true;
    ASSERT_TRUE(host.Connect());
    ASSERT_TRUE(host.Run());
    EXPECT_NE(first->DataMap, nullptr);
    ASSERT_NE(second->DataMap, nullptr);
    EXPECT_FALSE(second->Guid == other.guid) << "a map of its own";
    TMapDump dump({GuidToText(second->Guid)});
    ASSERT_EQ(dump.greeting, std::vector<std::string>{"open 1"});
    ASSERT_TRUE(NextStep(dump)) << "the card samples into its own map";
    // The other writer's map is as it left it: nothing of the card's is written into it.
    const TDAQMapHeader* after = reader.GetHeader();
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->WriteIndex, before.WriteIndex);
    EXPECT_EQ(after->WriterProcess, before.WriterProcess);
    reader.CloseMap();
}

} // namespace
