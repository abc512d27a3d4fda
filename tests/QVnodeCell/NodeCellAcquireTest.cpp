// Acquisition of a unit end to end: a libmodbus slave on 127.0.0.1, the Modbus master's engine on
// a TCP connection, the unit plug-in's object on its own thread, its data maps, and the reader
// program qvmapdump in a second process.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>

#include "../datamap/DataMapPeers.h"
#include "ClsDeviceBase.h"
#include "ClsDeviceFile.h"
#include "ClsInterface.h"
#include "EngineLink.h"
#include "MbmPeers.h"
#include "NodeCellConst.h"
#include "PinzLoader.h"

namespace {

QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "test_QVnodeCell";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QApplication app(argc, argv); // the plug-in's information form is a widget
    return app;
}

// Runs the main thread's events until the condition holds; false when it does not within ms.
bool WaitFor(const std::function<bool()>& condition, int ms = PeerWaitMs) {
    App();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// The slave program, on a port of its choice or a given one.
class TSlave {
public:
    explicit TSlave(int port = 0) : Process({QV_NODECELL_SLAVE, std::to_string(port)}, "ready") {}
    int Port() const { return std::stoi(Process.ReadyLine().substr(6)); }
    bool Ready() const { return Process.Ready(); }
    void Stop() { Process.Stop(); }

private:
    TPeerProcess Process;
};

// Records of one map read in this process.
class TMapProbe {
public:
    explicit TMapProbe(const GUID& guid) { Open = Map.SetOpenMemory(true, guid); }
    std::vector<TDAQData> Take() {
        int len = 0;
        const unsigned char* bytes = Map.GetData(len);
        std::vector<TDAQData> records(static_cast<std::size_t>(len) / sizeof(TDAQData));
        if (bytes && len > 0)
            std::memcpy(records.data(), bytes, records.size() * sizeof(TDAQData));
        All.insert(All.end(), records.begin(), records.end());
        return records;
    }
    bool Open = false;
    TClsDaqMM Map;
    std::vector<TDAQData> All;
};

class AcquireTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        ASSERT_TRUE(Slave->Ready());
        auto link = std::make_unique<TEngineLink>(Slave->Port());
        Link = link.get();
        Link->Checks.push_back(TCheckParam{3, 502, 8, 8, 0, "NodeSlave"});
        Unit = std::make_unique<ClsInterface>();
        Unit->SetUnitLink(std::move(link));
    }
    void TearDown() override {
        if (Unit)
            Unit->DAQStop(drFirst);
        WaitFor([] { return true; }, 0);
        Unit.reset();
    }

    bool Run() {
        Unit->Connect(nullptr);
        return Unit->DAQRun(drFirst);
    }

    std::unique_ptr<TSlave> Slave = std::make_unique<TSlave>();
    TEngineLink* Link = nullptr;
    std::unique_ptr<ClsInterface> Unit;
};

TEST_F(AcquireTest, ReaderProcessSeesTheSlavesChangingValues) {
    Link->Items = {HoldingIO(0, "counter"), HoldingIO(10, "fixed"), HoldingIO(11, "scaled"),
                   HoldingIO(12, "broken"), HoldingIO(30, "written only")};
    Link->Items[2].Expression = "x/10";
    Link->Items[2].ReadDecimals = 1;
    Link->Items[3].Expression = "1/(x-x)";
    Link->Items[4].Access = 1;
    ASSERT_TRUE(Run());
    EXPECT_EQ(Unit->MapCount(), 4) << "no map for a write-only I/O";
    EXPECT_FALSE(Unit->StoppedFlag());

    std::vector<std::string> guids;
    for (int i = 0; i < 4; ++i)
        guids.push_back(GuidToText(Link->Items[static_cast<std::size_t>(i)].Guid));
    TMapDump reader({"-r", guids[0], guids[1], guids[2], guids[3]});
    std::vector<TRecordLine> counter;
    ASSERT_TRUE(WaitFor([&] {
        std::vector<TRecordLine> got;
        reader.Read(0, got);
        counter.insert(counter.end(), got.begin(), got.end());
        return counter.size() >= 3;
    }));
    for (std::size_t i = 1; i < counter.size(); ++i)
        EXPECT_GT(counter[i].Value, counter[i - 1].Value) << "register 0 counts the reads";
    EXPECT_EQ(counter[0].State, 1u);
    EXPECT_GT(counter[0].Time, 40000.0) << "a day-based local time";

    std::vector<TRecordLine> fixed, scaled, broken;
    reader.Read(1, fixed);
    reader.Read(2, scaled);
    reader.Read(3, broken);
    ASSERT_FALSE(fixed.empty());
    EXPECT_EQ(fixed[0].Value, 110);
    ASSERT_FALSE(scaled.empty());
    EXPECT_DOUBLE_EQ(scaled[0].Value, 11.1);
    EXPECT_EQ(scaled[0].Decimals, 1);
    ASSERT_FALSE(broken.empty());
    EXPECT_EQ(broken[0].State, 0u) << "a failed expression is no valid sample";
    EXPECT_EQ(broken[0].Decimals, -1);
    EXPECT_EQ(broken[0].Text, "Cal\\x20Error");

    // The reader takes the map's mutex between two writes: the writer releases it every time.
    EXPECT_EQ(reader.Command("begin 0"), (std::vector<std::string>{"owner 1"}));
    reader.Command("end 0");
    std::vector<TRecordLine> more;
    ASSERT_TRUE(WaitFor([&] { return reader.Read(0, more) > 0; }));

    // A written value goes into the map at once.
    Link->Items[1].Source = &Link->Items[1];
    TPinDevice written(NodeCell::CodeWritten, PinParam(77), nullptr, {}, 0, &Link->Items[1]);
    Unit->Command(written);
    ASSERT_TRUE(WaitFor([&] {
        std::vector<TRecordLine> got;
        reader.Read(1, got);
        return std::any_of(got.begin(), got.end(), [](const TRecordLine& r) { return r.Value == 77; });
    }));
}

TEST_F(AcquireTest, BlockAndUserGroupStepsGiveEachIOItsOwnRegisters) {
    struct TCase {
        TReadKind Kind;
        std::vector<TAcqIO> Items;
        std::vector<double> Values;
    };
    std::vector<TCase> cases;
    cases.push_back(
        {TReadKind::Block, {HoldingIO(12, "a"), HoldingIO(10, "b", 2), HoldingIO(20, "c")}, {112, 110, 120}});
    cases.push_back({TReadKind::UserGroups,
                     {HoldingIO(104, "a"), HoldingIO(7, "b"), HoldingIO(100, "c")},
                     {204, 107, 200}});
    cases[1].Items[0].Plan.UserGroup = cases[1].Items[2].Plan.UserGroup = 5;
    for (TCase& c : cases) {
        Unit->DAQStop(drFirst);
        ASSERT_TRUE(WaitFor([&] { return !Unit->Busy(); })) << "the step in progress ends";
        Link->Kind = c.Kind;
        Link->Items = c.Items;
        ASSERT_TRUE(Run());
        std::vector<std::unique_ptr<TMapProbe>> probes;
        for (const TAcqIO& io : Link->Items)
            probes.push_back(std::make_unique<TMapProbe>(io.Guid));
        ASSERT_TRUE(WaitFor([&] {
            bool all = true;
            for (auto& probe : probes) {
                probe->Take();
                all = all && probe->All.size() >= 2;
            }
            return all;
        }));
        for (std::size_t i = 0; i < probes.size(); ++i)
            for (const TDAQData& r : probes[i]->All)
                EXPECT_EQ(r.Value, c.Values[i]) << "read kind " << static_cast<int>(c.Kind) << ", I/O " << i;
    }
}

// A coil (function 1) or discrete input (function 2) of the slave.
TAcqIO BitIO(int function, int address, int group = 0) {
    TAcqIO io = HoldingIO(address, "bit " + std::to_string(function) + "." + std::to_string(address));
    io.Plan.R = function;
    io.Plan.UserGroup = group;
    return io;
}

// The value of a bit that turns over with each read (coil 0, discrete input 0).
constexpr double TurnsOver = -1;

// Reads the I/Os' maps until each one has two samples and each bit that turns over was seen off
// and on; then every sample holds its I/O's value. NAN: the I/O gets no sample.
void ExpectBits(const std::vector<TAcqIO>& items, const std::vector<double>& values) {
    std::vector<std::unique_ptr<TMapProbe>> probes;
    for (const TAcqIO& io : items)
        probes.push_back(std::make_unique<TMapProbe>(io.Guid));
    const auto seen = [](const TMapProbe& probe, double value) {
        return std::any_of(probe.All.begin(), probe.All.end(),
                           [&](const TDAQData& r) { return r.Value == value; });
    };
    const bool done = WaitFor([&] {
        bool all = true;
        for (std::size_t i = 0; i < probes.size(); ++i) {
            probes[i]->Take();
            if (!std::isnan(values[i]))
                all = all && probes[i]->All.size() >= 2 &&
                      (values[i] != TurnsOver || (seen(*probes[i], 0) && seen(*probes[i], 1)));
        }
        return all;
    });
    EXPECT_TRUE(done) << "every I/O has samples, and each bit that turns over was seen off and on";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!std::isnan(values[i]) && probes[i]->All.size() < 2)
            ADD_FAILURE() << items[i].TagName << ": " << probes[i]->All.size() << " samples";
        if (values[i] == TurnsOver && !(seen(*probes[i], 0) && seen(*probes[i], 1)))
            ADD_FAILURE() << items[i].TagName << ": not seen off and on";
        if (std::isnan(values[i])) {
            EXPECT_TRUE(probes[i]->All.empty()) << items[i].TagName << ": not in the answer";
        }
        const std::vector<TDAQData>& all = probes[i]->All;
        const auto wrong = std::count_if(all.begin(), all.end(), [&](const TDAQData& r) {
            return values[i] == TurnsOver ? r.Value != 0 && r.Value != 1 : r.Value != values[i];
        });
        EXPECT_EQ(wrong, 0) << items[i].TagName << ": of " << all.size() << " samples, the first "
                            << (all.empty() ? NAN : all[0].Value);
    }
}

// Coils and discrete inputs answer eight to a byte: each member of a group of them gets the bit
// at its distance from the group's first address, also across bytes; a coil alone in its group
// follows the slave's coil as it turns over.
TEST_F(AcquireTest, CoilAndDiscreteInputGroupsGiveEachMemberItsBit) {
    Link->Kind = TReadKind::UserGroups;
    Link->Items = {BitIO(1, 3, 7), BitIO(1, 4, 7),  BitIO(1, 12, 7),     BitIO(1, 13, 7), BitIO(2, 5, 8),
                   BitIO(2, 6, 8), BitIO(2, 21, 8), HoldingIO(104, "r"), BitIO(1, 0, 0)};
    Link->Items[7].Plan.UserGroup = 9;
    const std::vector<double> values{1, 0, 1, 0, 1, 0, 1, 204};
    ASSERT_TRUE(Run());
    std::vector<std::unique_ptr<TMapProbe>> probes;
    for (const TAcqIO& io : Link->Items)
        probes.push_back(std::make_unique<TMapProbe>(io.Guid));
    const auto seen = [](const TMapProbe& probe, double value) {
        return std::any_of(probe.All.begin(), probe.All.end(),
                           [&](const TDAQData& r) { return r.Value == value; });
    };
    ASSERT_TRUE(WaitFor([&] {
        bool all = true;
        for (auto& probe : probes) {
            probe->Take();
            all = all && probe->All.size() >= 2;
        }
        return all && seen(*probes.back(), 0) && seen(*probes.back(), 1);
    })) << "every I/O has samples, and coil 0 was seen off and on";
    for (std::size_t i = 0; i < values.size(); ++i)
        for (const TDAQData& r : probes[i]->All)
            EXPECT_EQ(r.Value, values[i]) << Link->Items[i].TagName;
    const std::vector<TEngineLink::TSent> sent = Link->Sent();
    for (const TEngineLink::TSent& request : {TEngineLink::TSent{1, 3, 11}, TEngineLink::TSent{2, 5, 17}})
        EXPECT_NE(std::find(sent.begin(), sent.end(), request), sent.end())
            << "one request over the group, function " << request.Function;
}

// A coil or discrete input read alone, or in the block, gets its own bit of the answer, whatever
// the parameter's byte order and data type: bit k % 8 of byte k / 8 at its distance k from the
// request's first address. Coil 0 and discrete input 0 follow the slave as they turn over.
TEST_F(AcquireTest, CoilsAndDiscreteInputsReadAloneOrInTheBlockGetTheirBit) {
    struct TCase {
        TReadKind Kind;
        std::vector<TAcqIO> Items;
        std::vector<double> Values;
    };
    std::vector<TCase> cases{
        {TReadKind::SingleIO,
         {BitIO(1, 0), BitIO(2, 0), BitIO(1, 9), BitIO(1, 4), BitIO(2, 7), BitIO(2, 5)},
         {TurnsOver, TurnsOver, 1, 0, 1, 1}},
        {TReadKind::Block, {BitIO(1, 0), BitIO(1, 3), BitIO(1, 10), BitIO(1, 12)}, {TurnsOver, 1, 0, 1}},
        {TReadKind::Block, {BitIO(2, 0), BitIO(2, 3), BitIO(2, 12), BitIO(2, 13)}, {TurnsOver, 1, 0, 1}},
    };
    for (TCase& c : cases)
        for (TAcqIO& io : c.Items)
            io.ValueInv = false; // the registers' other byte order
    cases[0].Items[5].ValueInv = true;
    cases[0].Items[2].ParamType = 10; // a type that decodes no register
    for (TCase& c : cases) {
        SCOPED_TRACE("read kind " + std::to_string(static_cast<int>(c.Kind)));
        Unit->DAQStop(drFirst);
        ASSERT_TRUE(WaitFor([&] { return !Unit->Busy(); })) << "the step in progress ends";
        Link->Kind = c.Kind;
        Link->Items = c.Items;
        ASSERT_TRUE(Run());
        ExpectBits(Link->Items, c.Values);
    }
    const std::vector<TEngineLink::TSent> sent = Link->Sent();
    for (const TEngineLink::TSent& request :
         {TEngineLink::TSent{2, 7, 1}, TEngineLink::TSent{1, 0, 13}, TEngineLink::TSent{2, 0, 14}})
        EXPECT_NE(std::find(sent.begin(), sent.end(), request), sent.end())
            << "function " << request.Function << " from " << request.Address;
}

TEST_F(AcquireTest, StopEndsReadingAndClosesTheMapsAndASecondRunStartsCleanly) {
    Link->Items = {HoldingIO(0, "counter")};
    const GUID guid = Link->Items[0].Guid;
    ASSERT_TRUE(Run());
    {
        TMapProbe probe(guid);
        ASSERT_TRUE(probe.Open);
        ASSERT_TRUE(WaitFor([&] { return !probe.Take().empty(); }));
    }
    EXPECT_EQ(Unit->DAQStop(drFirst), 1);
    EXPECT_EQ(Unit->RunState(), urStopped);
    EXPECT_TRUE(Unit->StoppedFlag());
    EXPECT_EQ(Unit->MapCount(), 0);
    EXPECT_EQ(Link->Items[0].Map, nullptr) << "no pointer to a closed writer";
    EXPECT_FALSE(TMapProbe(guid).Open) << "the map is gone";

    ASSERT_TRUE(Unit->DAQRun(drFirst));
    TMapProbe again(guid);
    ASSERT_TRUE(again.Open);
    ASSERT_TRUE(WaitFor([&] {
        again.Take();
        return again.All.size() >= 2;
    }));
    EXPECT_EQ(again.All[0].State, dsValid);
}

// Samples are decoded and stored on the acquisition thread: they reach the maps while the main
// thread runs no events at all.
TEST_F(AcquireTest, SamplesReachTheMapsWithoutTheMainThread) {
    Link->PostAnswers = false;
    Link->Interval = 0;
    Link->Items = {HoldingIO(10, "fixed"), HoldingIO(11, "scaled")};
    Link->Items[1].Expression = "x/10";
    Link->Items[1].ReadDecimals = 1;
    ASSERT_TRUE(Run());
    ASSERT_TRUE(Link->WaitAnswersPosted(4, PeerWaitMs));
    TMapProbe fixed(Link->Items[0].Guid), scaled(Link->Items[1].Guid);
    ASSERT_TRUE(fixed.Open && scaled.Open);
    fixed.Take();
    scaled.Take();
    ASSERT_GE(fixed.All.size(), 2u);
    ASSERT_GE(scaled.All.size(), 2u);
    for (const TDAQData& r : fixed.All)
        EXPECT_EQ(r.Value, 110);
    for (const TDAQData& r : scaled.All) {
        EXPECT_DOUBLE_EQ(r.Value, 11.1);
        EXPECT_EQ(r.Decimals, 1);
        EXPECT_EQ(r.State, dsValid);
    }
    EXPECT_EQ(Unit->DroppedAnswers(), 0);
}

TEST_F(AcquireTest, LateAnswerNeverLandsOnTheNextRequest) {
    Link->Interval = 0;
    Link->Items = {HoldingIO(10, "first"), HoldingIO(20, "second")};
    ASSERT_TRUE(Run());
    // The main thread hands no answer on until the first request has timed out and the second
    // one has been answered as well.
    ASSERT_TRUE(Link->WaitAnswersPosted(2, NodeCell::AnswerWaitMs + PeerWaitMs));
    TMapProbe first(Link->Items[0].Guid), second(Link->Items[1].Guid);
    ASSERT_TRUE(WaitFor([&] {
        first.Take();
        second.Take();
        return first.All.size() >= 2 && second.All.size() >= 2;
    }));
    EXPECT_EQ(Unit->DroppedAnswers(), 1);
    for (const TDAQData& r : first.All)
        EXPECT_EQ(r.Value, 110);
    for (const TDAQData& r : second.All)
        EXPECT_EQ(r.Value, 120) << "the first request's answer never lands on the second";
}

TEST_F(AcquireTest, SlaveStoppedMidRunFailsRetriesChecksAndResumes) {
    Link->Items = {HoldingIO(0, "counter")};
    const int port = Slave->Port();
    ASSERT_TRUE(Run());
    TLogCommandRecord start;
    start.Command = lcStart;
    TPinDevice log(NodeCell::CodeLog, nullptr, nullptr, {}, 0, &start);
    Unit->Command(log);
    TMapProbe probe(Link->Items[0].Guid);
    ASSERT_TRUE(WaitFor([&] { return !probe.Take().empty(); }));

    Slave->Stop();
    ASSERT_TRUE(WaitFor([&] { return Unit->RunState() == urPaused; }));
    EXPECT_EQ(Link->ConnectState(), csPinConnectFail);
    EXPECT_EQ(Unit->RetryCount(), 3) << "given up at the retry limit";
    ASSERT_TRUE(WaitFor([&] {
        probe.Take();
        return probe.All.back().State == dsNoSample;
    })) << "the failure is marked in the map";
    const int logged = Unit->IOAct().BufferCount(0);
    EXPECT_GE(logged, 2);

    // A re-run while the slave is still away: checks, retried until the limit.
    ASSERT_TRUE(Unit->DAQRun(drResume));
    ASSERT_TRUE(WaitFor([&] {
        const std::vector<int> states = Link->States();
        return std::count(states.begin(), states.end(), csPinReConnecting) >= 2 &&
               states.back() == csPinConnectFail && Unit->RetryCount() >= 3;
    }));
    const int requests = Link->Requests();
    EXPECT_EQ(Unit->RunState(), urPaused) << "no burst of identification reads";
    const std::vector<std::string> messages = Link->Messages();
    EXPECT_NE(std::find(messages.begin(), messages.end(), "3|TCP1, 1, Retry Connect Check : 1/3, Unit 1"),
              messages.end());

    // The slave is back: a re-run identifies the unit and reading resumes.
    Slave = std::make_unique<TSlave>(port);
    ASSERT_TRUE(Slave->Ready());
    ASSERT_TRUE(Unit->DAQRun(drResume));
    ASSERT_TRUE(WaitFor([&] {
        probe.Take();
        return probe.All.back().State == dsValid && Unit->RunState() == urRunning;
    }));
    EXPECT_EQ(Link->ConnectState(), csPinConnectedOk);
    EXPECT_GT(Link->Requests(), requests);
    EXPECT_GT(Unit->IOAct().BufferCount(0), logged);
}

TEST_F(AcquireTest, CommandsAnswerTheirFieldsAndArmChecks) {
    Link->Items = {HoldingIO(0, "counter")};
    TPinDevice unit(NodeCell::CodeSetUnit);
    Unit->Command(unit);
    ASSERT_NE(unit.Param3, nullptr);
    TPinDevice stopped(NodeCell::CodeStoppedFlag);
    Unit->Command(stopped);
    ASSERT_NE(stopped.Param3, nullptr);
    EXPECT_EQ(*static_cast<uint8_t*>(stopped.Param3), 1);

    // A unit that is not identified is read only after a check armed by code 25 "1".
    Link->State = csPinConnecting;
    TPinDevice disarm(NodeCell::CodeCheck, nullptr, nullptr, "0");
    Unit->Command(disarm);
    ASSERT_TRUE(Run());
    EXPECT_EQ(*static_cast<uint8_t*>(stopped.Param3), 0);
    TPinDevice arm(NodeCell::CodeCheck, nullptr, nullptr, "1");
    Unit->Command(arm);
    ASSERT_TRUE(WaitFor([&] { return Link->ConnectState() == csPinConnectedOk; }));
    TMapProbe probe(Link->Items[0].Guid);
    ASSERT_TRUE(WaitFor([&] { return !probe.Take().empty(); }));
    EXPECT_EQ(*static_cast<int32_t*>(unit.Param3), 0);
}

// A port that comes back connects the unit (its check armed) and runs it at once: the check is the
// first request, and the identified unit is read.
TEST_F(AcquireTest, ACheckArmedByTheConnectComesBeforeTheReadsOfTheRunStartedWithIt) {
    Link->Items = {HoldingIO(0, "counter")};
    Link->State = csPinConnecting;
    Link->Branch = false; // the unit's thread waits for the port
    Unit->Connect(nullptr);
    TPinDevice arm(NodeCell::CodeCheck, nullptr, nullptr, "1");
    Unit->Command(arm);
    ASSERT_TRUE(Unit->DAQRun(drFirst));
    Link->Branch = true;
    ASSERT_TRUE(WaitFor([&] { return Link->ConnectState() == csPinConnectedOk; }))
        << "state " << Link->ConnectState();
    TMapProbe probe(Link->Items[0].Guid);
    ASSERT_TRUE(WaitFor([&] {
        probe.Take();
        return !probe.All.empty() && probe.All.back().State == dsValid;
    }));
    const std::vector<TEngineLink::TSent> sent = Link->Sent();
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent.front(), (TEngineLink::TSent{3, 500, 10})) << "the identification first";
    EXPECT_EQ(Unit->RunState(), urRunning);
}

// A model of the test device file, whose script runs in the runner of this build's program folder.
std::unique_ptr<TDeviceBase> ScriptModel(int index) {
    setenv("QV_BIN_DIR", QV_BIN_DIR, 1);
    const std::string path = QV_NODECELL_DATA "/ScriptUnit.dev";
    pugi::xml_document doc;
    TDeviceFile::Parse(path, doc);
    auto model = std::make_unique<TDeviceBase>();
    const auto models = TDeviceFile::ModelElements(doc);
    if (index >= static_cast<int>(models.size()) ||
        !model->Load(path, models[static_cast<std::size_t>(index)]))
        return nullptr;
    return model;
}

// The I/Os the test script knows: registers 10, 11, 12 and 13 (one value), 40.
std::vector<TAcqIO> ScriptIOs() {
    std::vector<TAcqIO> ios{HoldingIO(10, "a"), HoldingIO(11, "b"), HoldingIO(12, "c", 2, 6),
                            HoldingIO(40, "d")};
    ios[3].Unit = "bar";
    return ios;
}

// Reads every map until each one that is to get samples has two.
bool TakeTwoEach(std::vector<std::unique_ptr<TMapProbe>>& probes, const std::vector<bool>& filled) {
    return WaitFor([&] {
        bool all = true;
        for (std::size_t i = 0; i < probes.size(); ++i) {
            probes[i]->Take();
            all = all && (!filled[i] || probes[i]->All.size() >= 2);
        }
        return all;
    });
}

TEST_F(AcquireTest, ScriptGroupsSendTheScriptsRequestsAndStoreWhatItSays) {
    std::string script;
    ASSERT_TRUE(TDeviceFile::ReadWholeFile(QV_NODECELL_DATA "/ScriptUnit.lua", script));
    struct TCase {
        int Model;
        std::vector<double> Values; // per I/O; NAN: no sample
        std::vector<std::string> Units;
    };
    const std::vector<TCase> cases{
        {0, {110, 111, 112 * 65536.0 + 113, 140}, {"", "", "", "bar"}},
        {1, {11.0, 0, NAN, 280}, {"\u00baC", "", "", "bar"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Model);
        Unit->DAQStop(drFirst);
        ASSERT_TRUE(WaitFor([&] { return !Unit->Busy(); })) << "the step in progress ends";
        std::unique_ptr<TDeviceBase> model = ScriptModel(c.Model);
        ASSERT_TRUE(model);
        ASSERT_EQ(model->LuaText, script) << "the device file embeds ScriptUnit.lua";
        Link->Model = model.get();
        Link->Kind = TReadKind::ScriptGroups;
        Link->Items = ScriptIOs();
        const std::size_t before = Link->Sent().size();
        ASSERT_TRUE(Run());
        std::vector<std::unique_ptr<TMapProbe>> probes;
        std::vector<bool> filled;
        for (std::size_t i = 0; i < Link->Items.size(); ++i) {
            probes.push_back(std::make_unique<TMapProbe>(Link->Items[i].Guid));
            filled.push_back(!std::isnan(c.Values[i]));
        }
        ASSERT_TRUE(TakeTwoEach(probes, filled));

        // Each cycle: the first group, the part of the second that holds no I/O, the second.
        const std::vector<TEngineLink::TSent> sent = Link->Sent();
        ASSERT_GE(sent.size(), before + 6);
        const std::vector<TEngineLink::TSent> cycle{{3, 10, 4}, {3, 39, 1}, {3, 40, 1}};
        for (std::size_t k = 0; k < 6; ++k)
            EXPECT_EQ(sent[before + k], cycle[k % 3]) << "request " << k;

        for (std::size_t i = 0; i < probes.size(); ++i) {
            if (!filled[i]) {
                EXPECT_TRUE(probes[i]->All.empty()) << "I/O " << i << ": the script gave it no value";
                continue;
            }
            for (const TDAQData& r : probes[i]->All)
                EXPECT_DOUBLE_EQ(r.Value, c.Values[i]) << "I/O " << i;
            EXPECT_EQ(Link->Items[i].Unit, c.Units[i]) << "I/O " << i;
        }
        if (c.Model == 1) {
            const TDAQData& first = probes[0]->All[0];
            EXPECT_EQ(first.Decimals, 1);
            EXPECT_EQ(first.State, dsValid);
            const TDAQData& second = probes[1]->All[0];
            EXPECT_EQ(second.State, 0) << "the script's communication fault";
            EXPECT_EQ(second.GetText(), "no signal");
        }
        ASSERT_NE(model->GetLuaRunner(), nullptr);
        Unit->DAQStop(drFirst);
        EXPECT_EQ(model->GetLuaRunner(), nullptr) << "the stop releases the runner once the worker left it";
        Link->Model = nullptr;
    }
}

TEST_F(AcquireTest, BlockAnswerIsDecodedByTheScript) {
    std::unique_ptr<TDeviceBase> model = ScriptModel(2);
    ASSERT_TRUE(model);
    model->SetLuaDll(true); // as the unit binds it for a run
    Link->Model = model.get();
    Link->Kind = TReadKind::Block;
    Link->Items = ScriptIOs();
    ASSERT_TRUE(Run());
    std::vector<std::unique_ptr<TMapProbe>> probes;
    for (const TAcqIO& io : Link->Items)
        probes.push_back(std::make_unique<TMapProbe>(io.Guid));
    ASSERT_TRUE(TakeTwoEach(probes, std::vector<bool>(probes.size(), true)));
    EXPECT_EQ(Link->Sent().front(), (TEngineLink::TSent{3, 10, 31}));
    const std::vector<double> values{11.0, 11.1, 11.2, 14.0};
    for (std::size_t i = 0; i < probes.size(); ++i) {
        for (const TDAQData& r : probes[i]->All) {
            EXPECT_DOUBLE_EQ(r.Value, values[i]) << "I/O " << i;
            EXPECT_EQ(r.Decimals, 1);
            EXPECT_EQ(r.GetText(), "Node Slave") << "the script's message: the text it was handed";
        }
    }
    EXPECT_EQ(Link->Items[0].Unit, "\u00baF");
    EXPECT_EQ(Link->Items[3].Unit, "bar") << "a unit already set stays";
    Unit->DAQStop(drFirst);
    model->SetLuaDll(false);
}

// A script group read from coils or discrete inputs: the script's offset counts bits, eight to a
// byte; a place past the bits read gets nothing.
TEST_F(AcquireTest, ScriptGroupsOfCoilsAndDiscreteInputsGiveEachPlaceItsBit) {
    std::string script;
    ASSERT_TRUE(TDeviceFile::ReadWholeFile(QV_NODECELL_DATA "/ScriptBits.lua", script));
    std::unique_ptr<TDeviceBase> model = ScriptModel(3);
    ASSERT_TRUE(model);
    ASSERT_EQ(model->LuaText, script) << "the device file embeds ScriptBits.lua";
    Link->Model = model.get();
    Link->Kind = TReadKind::ScriptGroups;
    Link->Items = {BitIO(1, 0), BitIO(1, 9), BitIO(1, 12), BitIO(2, 3), BitIO(2, 8), BitIO(2, 13)};
    for (TAcqIO& io : Link->Items)
        io.ValueInv = false;
    ASSERT_TRUE(Run());
    ExpectBits(Link->Items, {TurnsOver, 1, NAN, 1, 0, 1});
    const std::vector<TEngineLink::TSent> sent = Link->Sent();
    for (const TEngineLink::TSent& request : {TEngineLink::TSent{1, 0, 12}, TEngineLink::TSent{2, 3, 12}})
        EXPECT_NE(std::find(sent.begin(), sent.end(), request), sent.end())
            << "the script's request, function " << request.Function;
    Unit->DAQStop(drFirst);
    Link->Model = nullptr;
}

// A group request that keeps failing is retried up to the limit, then the unit is given up: the
// group's I/Os show the failure, the unit pauses. The message log tells the run and each retry.
TEST_F(AcquireTest, ScriptGroupGivenUpPausesTheUnitAndTheLogTellsWhy) {
    std::unique_ptr<TDeviceBase> model = ScriptModel(0);
    ASSERT_TRUE(model);
    Link->Model = model.get();
    Link->Kind = TReadKind::ScriptGroups;
    Link->Items = ScriptIOs();
    ASSERT_TRUE(Run());
    TMapProbe first(Link->Items[0].Guid), last(Link->Items[3].Guid);
    ASSERT_TRUE(WaitFor([&] { return !first.Take().empty() && !last.Take().empty(); }));
    Slave->Stop();
    ASSERT_TRUE(WaitFor([&] { return Unit->RunState() == urPaused; }));
    EXPECT_EQ(Link->ConnectState(), csPinConnectFail);
    EXPECT_EQ(Unit->RetryCount(), 3);
    // Whichever request of the cycle failed (one may carry no I/O), a reader that sees the unit
    // paused finds every I/O marked, at once.
    first.Take();
    last.Take();
    EXPECT_EQ(first.All.back().State, dsNoSample);
    EXPECT_EQ(last.All.back().State, dsNoSample);

    const std::vector<std::string> messages = Link->Messages();
    const auto has = [&](const std::string& text) {
        return std::find(messages.begin(), messages.end(), text) != messages.end();
    };
    EXPECT_TRUE(has("2|TCP1, 1, unit DAQRun start, run mode=0, DAQRuned=1, CreateMaps=0"));
    for (const char* tag : {"a", "b", "c", "d"})
        EXPECT_TRUE(has(std::string("2|TCP1, 1, unit IO DAQRun , ") + tag)) << tag;
    EXPECT_TRUE(has("3|TCP1, 1, Unit Retry : 1/3, Unit 1"));
    EXPECT_TRUE(has("3|TCP1, 1, Unit Retry : 2/3, Unit 1"));
    EXPECT_FALSE(has("3|TCP1, 1, Unit Retry : 3/3, Unit 1")) << "the third failure gives up";

    // A unit with nothing to read does not run, and says so.
    Unit->DAQStop(drFirst);
    ASSERT_TRUE(WaitFor([&] { return !Unit->Busy(); }));
    for (TAcqIO& io : Link->Items)
        io.Access = 1;
    EXPECT_FALSE(Unit->DAQRun(drFirst));
    EXPECT_EQ(Unit->MapCount(), 0);
    EXPECT_EQ(Link->Messages().back(), "4|TCP1, 1, unit DAQRun fail, ");
}

TEST(NodeCellPluginTest, LibraryMakesFreeStandingUnitObjects) {
    App();
    TPinzEntries entries;
    void* module = PINZ_LoadDll(QV_BIN_DIR "/Plugin/QVnodeCell.so", entries);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(entries.Create(&App(), nullptr, ntDevice, false, nullptr), nullptr)
        << "no tree node of its own";
    TPinzQV* unit = entries.Create(&App(), nullptr, ntFree, false, nullptr);
    ASSERT_NE(unit, nullptr);
    EXPECT_STREQ(unit->GetName(), "ModBus Unit");
    EXPECT_EQ(unit->KindID, 9);
    EXPECT_STREQ(unit->Version, "1.0.0.1");
    EXPECT_STREQ(unit->Description, "ModBus Unit Plugin Library");
    EXPECT_STREQ(unit->Date, "2009.03.23");
    unit->InitInformForm(nullptr);
    TPinDevice stopped(NodeCell::CodeStoppedFlag);
    PinzSendCommand(unit, stopped);
    ASSERT_NE(stopped.Param3, nullptr);
    EXPECT_EQ(*static_cast<uint8_t*>(stopped.Param3), 1);
    EXPECT_FALSE(unit->DAQRun(drFirst)) << "no unit handed over";
    entries.Delete(unit); // ends its acquisition thread
    PINZ_FreeDll(module);
}

} // namespace
