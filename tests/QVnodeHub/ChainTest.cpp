// The whole chain as the host builds it: a libmodbus slave, the port plug-in (TCP/IP on 127.0.0.1,
// or RS-232 on a socat pty pair), the Modbus master, the device plug-in with one unit and the unit
// poller it loads, and the data maps read by qvmapdump in a second process.
#include <QAction>
#include <QMenu>
#include <QProgressBar>
#include <QVariant>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <dlfcn.h>
#include <functional>
#include <gtest/gtest.h>
#include <modbus.h>
#include <mutex>
#include <pugixml.hpp>

#include "../common/MessageLogProbe.h"
#include "../datamap/DataMapPeers.h"
#include "../QVportLink/PortLinkPty.h"
#include "HubHost.h"
#include "ClsMBParamList.h"
#include "HubWait.h"
#include "MbmPeers.h"
#include "NodeHubConst.h"
#include "QVIOList.h"
#include "QVPaths.h"

using namespace NodeHub;

namespace {

int32_t Connected(const TPinzQV* object) {
    return std::atomic_ref<const int32_t>(object->Connected).load();
}

enum class TBusLine { Tcp, Rtu };

struct TWriteResults {
    std::vector<int> Results;
    void On(int result, int, const QVariant&) { Results.push_back(result); }
};

class Chain : public ::testing::TestWithParam<TBusLine> {
protected:
    void SetUp() override {
        for (const char* file : {"QVwireLink.so", "QVportLink.so", "QVpollDeck.so", "QVnodeCell.so"})
            if (!std::filesystem::exists(ProgramFile(std::string("Plugin/") + file)))
                GTEST_SKIP() << file << " is not built";
        if (GetParam() == TBusLine::Tcp)
            MakeTcpPort();
        else
            MakeSerialPort();
        ASSERT_NE(Port, nullptr);
        ASSERT_NE(Master, nullptr);
        Host.Hub = Host.Load("QVnodeHub.so", Master);
        ASSERT_NE(Host.Hub, nullptr);
        Host.Send(cdOwner37, &Host.Tree);
        TqzTrace* sender = &Log.Sender;
        Host.Send(cdMsgLog, nullptr, nullptr, {}, &sender);

        const std::string model = std::string(QV_TEST_DATA_DIR "/") + ModelFile();
        ASSERT_EQ(Host.AddDevice(model, &DeviceNode), 0);
        ASSERT_EQ(Host.AddUnit(DeviceNode, model, 1, &UnitNode), 0);
        State = static_cast<const int32_t*>(Host.Send(cdUnitTree, UnitNode).Param3);
        ASSERT_NE(State, nullptr);
    }
    void TearDown() override {
        if (Host.Hub) {
            Host.Hub->DAQStop(drFirst);
            Host.Hub->Disconnect();
        }
    }

    virtual const char* ModelFile() const { return "ChainMeter.dev"; }
    // The TCP slave serves a client of the test's own beside the plug-ins.
    virtual bool SharedSlave() const { return false; }

    void MakeTcpPort() {
        std::vector<std::string> slave{QV_NODECELL_SLAVE};
        if (SharedSlave())
            slave.push_back("multi");
        Slave = std::make_unique<TPeerProcess>(slave, "ready");
        ASSERT_TRUE(Slave->Ready());
        ASSERT_TRUE(Host.LoadTcpMaster(Slave->ReadyLine().substr(6), &Port, &Master));
    }
    void MakeSerialPort() {
        Pair = std::make_unique<TSerialPair>();
        Slave = std::make_unique<TPeerProcess>(std::vector<std::string>{QV_NODECELL_SLAVE, "rtu", Pair->A()},
                                               "ready");
        ASSERT_TRUE(Slave->Ready());
        Port = Host.Load("QVportLink.so", nullptr);
        ASSERT_NE(Port, nullptr);
        ASSERT_TRUE(UsePtyLine(Port, Pair->B(), Settings));
        Master = Host.Load("QVpollDeck.so", Port);
    }

    // Connects the device plug-in as the host does. A TCP client port connects in the background,
    // and the master below it connects only to a connected port: when the master did not, the
    // device node is connected again once the port has. The port's state alone does not tell, as
    // the port may finish while the first call is still on its way back.
    bool ConnectHub() {
        if (Host.Hub->Connect(nullptr) != 1)
            return false;
        if (Connected(Master) == 1)
            return true;
        return WaitFor([&] { return Connected(Port) == 1; }) && Host.Hub->Connect(nullptr) == 1;
    }

    const std::string& ModelName() {
        return *static_cast<const std::string*>(Host.Send(cdModelName, UnitNode).Param3);
    }
    TTList<TIOList*>& IOs() { return *static_cast<TTList<TIOList*>*>(Host.Send(cdIOList, UnitNode).Param3); }

    TMessageLog Log;
    THubHost Host;
    std::unique_ptr<TSerialPair> Pair;
    std::unique_ptr<TPeerProcess> Slave;
    pugi::xml_document Settings;
    TPinzQV* Port = nullptr;
    TPinzQV* Master = nullptr;
    void* DeviceNode = nullptr;
    void* UnitNode = nullptr;
    const int32_t* State = nullptr;
};

TEST_P(Chain, UnitIsIdentifiedItsValuesReachAReaderProcessAndATagWriteReachesTheSlave) {
    ASSERT_TRUE(Host.SetRepeatInterval(UnitNode, 100)); // the maps' reads awaited: one every 100 ms, not every second
    ASSERT_TRUE(ConnectHub());
    ASSERT_TRUE(WaitFor([&] { return std::atomic_ref<const int32_t>(*State).load() == 1; }))
        << "unit state " << *State << "\n" << Log.All();
    EXPECT_EQ(ModelName(), "NodeSlave") << "the text the slave identifies itself with";
    EXPECT_TRUE(Log.Saw(" : 1, Modbus Connect OK! NodeSlave, HW : 1, SW : 2")) << Log.All();

    TTList<TIOList*>& ios = IOs();
    ASSERT_EQ(ios.count, 2);
    for (TIOList* io : ios)
        io->InUse = 1; // the host's tag list switches the tags on
    ASSERT_TRUE(Host.Hub->DAQRun(drFirst));
    ASSERT_TRUE(WaitFor([&] { return ios[0]->DataMap && ios[1]->DataMap; })) << "the maps are published";

    TMapDump reader({"-r", GuidToText(ios[0]->Guid), GuidToText(ios[1]->Guid)});
    std::vector<TRecordLine> reads;
    ASSERT_TRUE(WaitFor([&] {
        std::vector<TRecordLine> got;
        reader.Read(0, got);
        reads.insert(reads.end(), got.begin(), got.end());
        return reads.size() >= 3;
    }));
    for (std::size_t i = 1; i < reads.size(); ++i)
        EXPECT_GT(reads[i].Value, reads[i - 1].Value) << "register 0 counts the slave's reads";
    EXPECT_EQ(reads[0].State, 1u);
    std::vector<TRecordLine> level;
    ASSERT_TRUE(WaitFor([&] { return reader.Read(1, level) > 0; }));
    EXPECT_EQ(level[0].Value, 105) << "holding register 5";

    // A tag write goes to the slave; the map shows the value at once and the reads that follow.
    TWriteResults results;
    ASSERT_EQ(
        ios[1]->OnWrite(ios[1], 1, QVariant(321), MakeClosure<TIOWriteResult, &TWriteResults::On>(&results)),
        1);
    ASSERT_TRUE(WaitFor([&] { return !results.Results.empty(); }));
    EXPECT_EQ(results.Results, std::vector<int>{1});
    int written = 0;
    EXPECT_TRUE(WaitFor([&] {
        std::vector<TRecordLine> got;
        reader.Read(1, got);
        written += static_cast<int>(
            std::count_if(got.begin(), got.end(), [](const TRecordLine& r) { return r.Value == 321; }));
        return written >= 3;
    })) << "read back from the slave";

    // The tag list hands a floating point row over as its text: the register gets the nearest
    // integer; a text that is no number writes nothing.
    results.Results.clear();
    ASSERT_EQ(ios[1]->OnWrite(ios[1], 1, QVariant(QString("12.6")),
                              MakeClosure<TIOWriteResult, &TWriteResults::On>(&results)),
              1);
    ASSERT_TRUE(WaitFor([&] { return !results.Results.empty(); }));
    EXPECT_TRUE(WaitFor([&] {
        std::vector<TRecordLine> got;
        reader.Read(1, got);
        return std::any_of(got.begin(), got.end(), [](const TRecordLine& r) { return r.Value == 13; });
    })) << "12.6 is written as 13";
    results.Results.clear();
    EXPECT_EQ(ios[1]->OnWrite(ios[1], 1, QVariant(QString("abc")),
                              MakeClosure<TIOWriteResult, &TWriteResults::On>(&results)),
              0);
    EXPECT_EQ(results.Results, std::vector<int>{0});
    // Outside the model's 0 to 1000 nothing is sent, from whichever window the value comes.
    for (const QVariant& outside : {QVariant(1001), QVariant(QString("1000.6")), QVariant(-1)}) {
        results.Results.clear();
        EXPECT_EQ(ios[1]->OnWrite(ios[1], 1, outside, MakeClosure<TIOWriteResult, &TWriteResults::On>(&results)), 0)
            << outside.toString().toStdString();
        EXPECT_EQ(results.Results, std::vector<int>{0});
    }
    EXPECT_TRUE(Log.Saw("write 1001 refused, out of range 0 .. 1000")) << Log.All();
    int laterReads = 0;
    EXPECT_TRUE(WaitFor([&] {
        std::vector<TRecordLine> got;
        reader.Read(1, got);
        for (const TRecordLine& r : got)
            EXPECT_EQ(r.Value, 13) << "the register keeps the last value that was written";
        laterReads += int(got.size());
        return laterReads >= 3;
    }));

    Host.Hub->DAQStop(drFirst);
    EXPECT_TRUE(WaitFor([&] { return !ios[0]->DataMap && !ios[1]->DataMap; })) << "stop takes the maps back";
}

TEST_P(Chain, ReadAllPassReadsThroughThePluginsAndDrivesTheMeter) {
    QWidget panel;
    Host.Send(cdStatusPanel, &panel);
    ASSERT_TRUE(ConnectHub());
    ASSERT_TRUE(WaitFor([&] { return std::atomic_ref<const int32_t>(*State).load() == 1; }));
    auto* meter = panel.findChild<QProgressBar*>();
    ASSERT_NE(meter, nullptr);

    Host.Send(cdSelectNode, UnitNode);
    auto* menu = static_cast<QMenu*>(Host.Send(cdPopupMenu, UnitNode).Param3);
    ASSERT_NE(menu, nullptr);
    QAction* readAll = nullptr;
    for (QAction* action : menu->actions())
        if (action->data().toInt() == utReadAll)
            readAll = action;
    ASSERT_NE(readAll, nullptr);
    readAll->trigger();
    // Two parameters outside the I/O list are read; the meter counts them and goes when the pass ends.
    EXPECT_TRUE(WaitFor([&] { return meter->maximum() == 2 && meter->value() >= 1 && !meter->isVisible(); }))
        << meter->maximum() << " " << meter->value();
    EXPECT_FALSE(Log.Saw("Modbus Connect Fail"));
    Host.Send(cdStatusPanel, nullptr);
}

// A model that scales its registers: what a write leaves in the data map and in the message window.
class ChainScaled : public Chain {
protected:
    const char* ModelFile() const override { return "ChainScaled.dev"; }
    bool SharedSlave() const override { return true; }
    int Register(int address) {
        modbus_t* client = modbus_new_tcp("127.0.0.1", std::stoi(Slave->ReadyLine().substr(6)));
        uint16_t value = 0;
        const bool read =
            client && modbus_connect(client) == 0 && modbus_read_registers(client, address, 1, &value) == 1;
        if (client) {
            modbus_close(client);
            modbus_free(client);
        }
        return read ? value : -1;
    }
};

TEST_P(ChainScaled, AWrittenWordIsShownAtOnceInTheTagsUnitsAndDecimals) {
    Host.Send(cdInterval, UnitNode, nullptr, "3600000"); // one read pass, then none while the test runs
    ASSERT_TRUE(ConnectHub());
    ASSERT_TRUE(WaitFor([&] { return std::atomic_ref<const int32_t>(*State).load() == 1; })) << Log.All();
    TTList<TIOList*>& ios = IOs();
    ASSERT_EQ(ios.count, 2);
    // The host's tag list switches the tags on and names them.
    for (TIOList* io : ios)
        io->InUse = 1;
    ios[0]->TagName = "Temperature";
    ios[1]->TagName = "Level";
    ASSERT_TRUE(Host.Hub->DAQRun(drFirst));
    ASSERT_TRUE(WaitFor([&] { return ios[0]->DataMap && ios[1]->DataMap; }));
    TMapDump reader({"-r", GuidToText(ios[0]->Guid), GuidToText(ios[1]->Guid)});
    // The first pass: holding registers 7 and 5 hold 107 and 105.
    std::vector<std::vector<TRecordLine>> records(2);
    const auto readAll = [&] {
        for (int i = 0; i < 2; ++i) {
            std::vector<TRecordLine> got;
            reader.Read(i, got);
            records[size_t(i)].insert(records[size_t(i)].end(), got.begin(), got.end());
        }
    };
    ASSERT_TRUE(WaitFor([&] {
        readAll();
        return !records[0].empty() && !records[1].empty();
    }));
    EXPECT_DOUBLE_EQ(records[0].front().Value, 10.7);
    EXPECT_EQ(records[0].front().Decimals, 1);
    EXPECT_EQ(records[1].front().Value, 105);

    struct TCase {
        int IO;
        int Typed; // the word the user types, as the tag list and the grid hand it over
        int Register;
        double Shown;
        int Decimals;
        std::string Message;
    };
    const std::vector<TCase> cases = {
        {0, 254, 7, 25.4, 1, "Temperature : write 25.4 C done"},
        {0, -15, 7, -1.5, 1, "Temperature : write -1.5 C done"},
        {1, 321, 5, 321, 0, "Level : write 321 done"},
    };
    for (const TCase& c : cases) {
        TWriteResults results;
        TIOList* io = ios[c.IO];
        ASSERT_EQ(
            io->OnWrite(io, 1, QVariant(c.Typed), MakeClosure<TIOWriteResult, &TWriteResults::On>(&results)),
            1);
        ASSERT_TRUE(WaitFor([&] { return !results.Results.empty(); }));
        EXPECT_EQ(results.Results, std::vector<int>{1}) << c.Message;
        EXPECT_EQ(Register(c.Register), uint16_t(c.Typed)) << "the slave holds the word written";
        // No read comes within the hour: the record is the write's.
        records[size_t(c.IO)].clear();
        EXPECT_TRUE(WaitFor([&] {
            readAll();
            return std::any_of(
                records[size_t(c.IO)].begin(), records[size_t(c.IO)].end(),
                [&](const TRecordLine& r) { return r.Value == c.Shown && r.Decimals == c.Decimals; });
        })) << c.Message;
        EXPECT_TRUE(WaitFor([&] { return Log.Saw(c.Message); })) << Log.All();
    }

    // A tag without map (acquisition stopped): the message names the value as it was given.
    Host.Hub->DAQStop(drFirst);
    ASSERT_TRUE(WaitFor([&] { return !ios[0]->DataMap; }));
    TWriteResults results;
    ASSERT_EQ(
        ios[0]->OnWrite(ios[0], 1, QVariant(300), MakeClosure<TIOWriteResult, &TWriteResults::On>(&results)),
        1);
    ASSERT_TRUE(WaitFor([&] { return !results.Results.empty(); }));
    EXPECT_EQ(Register(7), 300);
    EXPECT_TRUE(WaitFor([&] { return Log.Saw("Temperature : write 300 done"); })) << Log.All();
}

// A model of lone coils and discrete inputs, each read by itself: every map holds its own bit, eight
// to a byte of a one-byte answer, whatever byte order the item names for registers; coil 0 and
// discrete input 0 follow the slave as they turn over with each read.
class ChainBits : public Chain {
protected:
    const char* ModelFile() const override { return "ChainBits.dev"; }
};

TEST_P(ChainBits, LoneCoilsAndDiscreteInputsReachTheirMapsWithTheirBits) {
    ASSERT_TRUE(ConnectHub());
    ASSERT_TRUE(WaitFor([&] { return std::atomic_ref<const int32_t>(*State).load() == 1; })) << Log.All();
    TTList<TIOList*>& ios = IOs();
    ASSERT_EQ(ios.count, 6);
    std::vector<std::string> guids{"-r"};
    for (TIOList* io : ios) {
        io->InUse = 1;
        ASSERT_EQ(io->Param->UserGroup, 0) << "read by itself";
    }
    ASSERT_TRUE(Host.Hub->DAQRun(drFirst));
    ASSERT_TRUE(WaitFor(
        [&] { return std::all_of(ios.begin(), ios.end(), [](TIOList* io) { return io->DataMap; }); }));
    for (TIOList* io : ios)
        guids.push_back(GuidToText(io->Guid));
    constexpr double TurnsOver = -1;
    const double expected[] = {TurnsOver, 1, 0, TurnsOver, 1, 0};
    TMapDump reader(guids);
    std::vector<std::vector<TRecordLine>> reads(6);
    const auto seen = [&](int k, double value) {
        return std::any_of(reads[k].begin(), reads[k].end(),
                           [&](const TRecordLine& r) { return r.Value == value; });
    };
    const auto complete = [&](int k) {
        return reads[k].size() >= 2 && (expected[k] != TurnsOver || (seen(k, 0) && seen(k, 1)));
    };
    EXPECT_TRUE(WaitFor([&] {
        bool all = true;
        for (int k = 0; k < 6; ++k) {
            std::vector<TRecordLine> got;
            reader.Read(k, got);
            reads[k].insert(reads[k].end(), got.begin(), got.end());
            all = all && complete(k);
        }
        return all;
    })) << "every map has samples, and each bit that turns over was seen off and on";
    for (int k = 0; k < 6; ++k) {
        SCOPED_TRACE(ios[k]->Param->Name);
        EXPECT_TRUE(complete(k)) << reads[k].size() << " samples";
        for (const TRecordLine& r : reads[k])
            if (expected[k] == TurnsOver)
                EXPECT_TRUE(r.Value == 0 || r.Value == 1) << r.Value;
            else
                EXPECT_EQ(r.Value, expected[k]);
    }
    Host.Hub->DAQStop(drFirst);
}

INSTANTIATE_TEST_SUITE_P(Lines, ChainBits, ::testing::Values(TBusLine::Tcp, TBusLine::Rtu),
                         [](const ::testing::TestParamInfo<TBusLine>& info) {
                             return info.param == TBusLine::Tcp ? std::string("ModbusTcp")
                                                                : std::string("Rtu");
                         });

INSTANTIATE_TEST_SUITE_P(Lines, ChainScaled, ::testing::Values(TBusLine::Tcp),
                         [](const ::testing::TestParamInfo<TBusLine>&) { return std::string("ModbusTcp"); });

INSTANTIATE_TEST_SUITE_P(Lines, Chain, ::testing::Values(TBusLine::Tcp, TBusLine::Rtu),
                         [](const ::testing::TestParamInfo<TBusLine>& info) {
                             return info.param == TBusLine::Tcp ? std::string("ModbusTcp")
                                                                : std::string("Rtu");
                         });

} // namespace
