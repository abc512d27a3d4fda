// The unit's writes to two-axis controllers on the whole road (DriveRoad.h): qvsim-ktr7r with two
// controllers on one line, the port plug-in (TCP/IP on 127.0.0.1, or RS-232 on a socat pty pair),
// the Modbus master, the device plug-in with two "KTR-7R/7T" units, the unit poller and the data
// maps read by qvmapdump. The simulator's request log shows what went on the wire and in which order.
#include <QVariant>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "../datamap/DataMapPeers.h"
#include "ClsDeviceBase.h"
#include "ClsDeviceUnit.h"
#include "ClsWriteProp.h"
#include "DriveRoad.h"

using namespace NodeHub;

namespace {

using TLine = TDriveSim::TLine;

struct TKtrBlockResults {
    std::vector<std::pair<int, int>> Results;
    void On(int length, int flag, const QVariant&) { Results.emplace_back(length, flag); }
};

struct TKtrTagResults {
    std::vector<int> Results;
    void On(int result, int, const QVariant&) { Results.push_back(result); }
};

std::vector<uint8_t> Be16(uint16_t v) {
    return {uint8_t(v >> 8), uint8_t(v)};
}

class Ktr7rWrites : public ::testing::TestWithParam<TLine> {
protected:
    void SetUp() override {
        Road =
            std::make_unique<TDriveRoad>(GetParam(), std::vector<std::string>{"--unit", "1", "--unit", "2"},
                                         "KTR7R.dev", SimKtr7rProgram, std::vector<int>{1, 2});
        if (Road->Error().find("not built") != std::string::npos)
            GTEST_SKIP() << Road->Error();
        ASSERT_EQ(Road->Error(), "");
    }
    void TearDown() override { Road.reset(); }

    QJsonObject Axis(int unit, const char* axis) {
        return Road->Sim->Control().Unit(unit).value(axis).toObject();
    }
    // The tag write of the command word, as the controller's motion class sends it.
    void Command(uint16_t word, size_t unit = 0, TKtrTagResults* results = nullptr) {
        TIOList* io = Road->IO("Command", true, unit);
        ASSERT_NE(io, nullptr);
        TIOWriteResult done;
        if (results)
            done = MakeClosure<TIOWriteResult, &TKtrTagResults::On>(results);
        ASSERT_EQ(io->OnWrite(io, 1, QVariant(int(word)), done), 1) << std::hex << word;
    }

    std::unique_ptr<TDriveRoad> Road;
};

TEST_P(Ktr7rWrites, BothUnitsShowTheModelText) {
    for (int unit : {1, 2})
        EXPECT_TRUE(Road->Log.Saw(" : " + std::to_string(unit) + ", Modbus Connect OK! KTR-7R"))
            << Road->Log.All();
    Road->Host.Send(cdSelectNode, Road->UnitNodes[1]);
    TTList<TPropValue*>& rows = Road->Hubs[1]->Unit().FDeviceBase->WorkRows;
    ASSERT_GT(rows.count, 104);
    EXPECT_EQ(std::string(rows[1]->Value), "KTR-7R/7T");
    EXPECT_EQ(std::string(rows[3]->Value), "KTR-7R") << "the model text";
    const std::pair<int, const char*> named[] = {
        {20, "X Speed Multiplier"}, {22, "X Acceleration Rate"},       {36, "X Pulse Scale Denominator"},
        {65, "Y Speed Multiplier"}, {81, "Y Pulse Scale Denominator"}, {101, "Pulse Output Mode"},
        {103, "Step Angle"}};
    for (const auto& [row, name] : named)
        EXPECT_EQ(std::string(rows[row]->Name), name) << "row " << row;
    EXPECT_EQ(std::string(rows[103]->Value), "1.8") << "the step angle the controller holds";
}

TEST_P(Ktr7rWrites, PositionsSpeedsRunStateInputsAndErrorsReachTheDataMaps) {
    // Each value is awaited in the maps: both units read every 100 ms, set on their property pages.
    for (size_t k = 0; k < 2; ++k)
        ASSERT_TRUE(Road->SetUnitIntervalMs(100, k));
    ASSERT_TRUE(Road->Poll());
    const char* names[] = {"X Position",       "Y Position", "X Speed",           "X Driving", "X Limit+",
                           "X HardwareLimit+", "X Step",     "X Program Running", "Y Driving"};
    std::vector<std::string> args = {"-r"};
    for (const char* name : names) {
        TIOList* io = Road->IO(name);
        ASSERT_NE(io, nullptr) << name;
        args.push_back(GuidToText(io->Guid));
    }
    TMapDump reader(args);
    const auto shows = [&](int index, double value) {
        return WaitFor([&] {
            std::vector<TRecordLine> got;
            reader.Read(index, got);
            return std::any_of(got.begin(), got.end(),
                               [&](const TRecordLine& r) { return r.Value == value; });
        });
    };
    EXPECT_TRUE(shows(3, 0)) << "at rest";
    EXPECT_TRUE(shows(6, -1)) << "no program";
    TKtrTagResults results;
    Command(0x0122, 0, &results); // run X and Y CW
    ASSERT_TRUE(WaitFor([&] { return results.Results == std::vector<int>{1}; }));
    EXPECT_TRUE(shows(3, 1)) << "X drives";
    EXPECT_TRUE(shows(8, 1)) << "Y drives";
    for (int step = 0; step < 3; ++step) {
        ASSERT_TRUE(Road->Sim->Control().Clock(400));
        EXPECT_TRUE(shows(0, double(Axis(1, "x").value("position").toInteger()))) << "X after " << step;
        EXPECT_TRUE(shows(1, double(Axis(1, "y").value("position").toInteger()))) << "Y after " << step;
        EXPECT_TRUE(shows(2, 1000)) << "the drive speed";
    }
    // A limit input stops X at once with its error.
    ASSERT_EQ(Road->Sim->Control().Command("set x.limit+ 1 1"), "ok");
    ASSERT_TRUE(Road->Sim->Control().Clock(1));
    EXPECT_TRUE(shows(4, 1)) << "the limit input";
    EXPECT_TRUE(shows(5, 1)) << "the limit error";
    EXPECT_TRUE(shows(3, 0)) << "X rests";
    // A stored program: X moves by -5000 (away from the limit) and ends; its step and run state
    // while it runs.
    std::vector<uint8_t> program = {0x80, 0xFF, 0xEC, 0x78, 0x08, 0xFF, 0xFF, 0xFF};
    TKtrBlockResults written;
    ASSERT_EQ(Road->MBWrite(-1, 50, 2, program, 1, 1, &written), 1);
    ASSERT_EQ(Road->MBWrite(-1, 1, 2, {0x51, 0x01, 0, 0}, 1, 2, &written), 1);
    ASSERT_TRUE(WaitFor([&] { return written.Results.size() == 2; }));
    EXPECT_GT(written.Results[0].first, 0);
    EXPECT_GT(written.Results[1].first, 0);
    EXPECT_TRUE(shows(6, 0)) << "X stands at step 0";
    EXPECT_TRUE(shows(7, 1)) << "the X program runs";
    ASSERT_TRUE(Road->Sim->Control().Clock(10000));
    EXPECT_TRUE(shows(6, -1)) << "the program ended";
    EXPECT_TRUE(shows(7, 0));
}

// 134, 144 and 133 to 128 reach both controllers and hold the queue for their 80 ms and no longer:
// with a minute's time-out on the broadcast and the master, a broadcast awaiting an answer would
// hold the write behind it past the test's wait. The hold is measured from before the broadcast was
// queued: the simulator stamps a frame when it has read it, so the gap between its two stamps can
// fall short of the hold by however late it read the broadcast. The gaps are kept for outside readers.
TEST_P(Ktr7rWrites, BroadcastsTo128ReachBothUnitsAndAwaitNoAnswer) {
    struct TCase {
        const char* What;
        int Address, Kind;
        std::vector<uint8_t> Data;
        std::string Pdu; // as it reaches the line
        bool Driving;    // X of both controllers afterwards
        QJsonArray Errors;
    };
    const TCase cases[] = {
        {"134: run X CW", 0, 4, {0x01, 0x20}, "8600000120", true, {}},
        {"134: decelerating stop (still slowing down)", 0, 4, {0x05, 0x01}, "8600000501", true, {}},
        {"144: program run from step 0",
         1,
         4,
         {0x51, 0x03, 0, 0},
         "9000010002045103"
         "0000",
         false,
         {}},
        {"133: emergency stop", 11, 3, {0xFF, 0x00}, "85000BFF00", false, {"emg"}},
        {"133: reset", 10, 3, {0xFF, 0x00}, "85000AFF00", false, {}},
    };
    std::string kept;
    uint16_t accel = 100;
    constexpr int MinuteMs = 60000;
    ASSERT_TRUE(Road->SetMasterTimeoutMs(MinuteMs));
    for (const TCase& c : cases) {
        Road->Sim->Control().Log();
        TKtrBlockResults results;
        const int64_t queued = MonotonicUs();
        EXPECT_EQ(
            Road->MBWrite(128, c.Address, c.Kind, c.Data, TWriteProp::wmTimeoutDrop, 0, &results, MinuteMs),
            1)
            << c.What;
        // A parameter write behind it: the broadcast has no outcome of its own.
        ++accel;
        EXPECT_EQ(Road->MBWrite(-1, 1103, 2, Be16(accel), 1, accel, &results), 1) << c.What;
        ASSERT_TRUE(WaitFor([&] { return !results.Results.empty(); })) << c.What;
        ASSERT_EQ(results.Results.size(), 1u) << c.What;
        EXPECT_EQ(results.Results[0].second, accel) << c.What;
        const std::string behind = "06044F" + TestHex(Be16(accel));
        const std::vector<TDriveLogged> log = Road->LoggedUntil(behind);
        const auto broadcast =
            std::find_if(log.begin(), log.end(), [&](const TDriveLogged& l) { return l.Unit == 128; });
        const auto next =
            std::find_if(log.begin(), log.end(), [&](const TDriveLogged& l) { return l.Pdu == behind; });
        ASSERT_NE(broadcast, log.end()) << c.What;
        ASSERT_NE(next, log.end()) << c.What;
        EXPECT_EQ(broadcast->Pdu, c.Pdu) << c.What;
        EXPECT_GE(next->Us - queued, 80000) << c.What << ": the 80 ms hold";
        kept +=
            std::string(c.What) + ": " + std::to_string(next->Us - broadcast->Us) + " us to the next frame\n";
        for (int unit : {1, 2}) {
            EXPECT_EQ(Axis(unit, "x").value("driving").toBool(), c.Driving) << c.What << ", unit " << unit;
            EXPECT_EQ(Axis(unit, "x").value("errors").toArray(), c.Errors) << c.What << ", unit " << unit;
        }
        if (c.Driving) {
            ASSERT_TRUE(Road->Sim->Control().Clock(100));
        }
    }
    for (int unit : {1, 2})
        EXPECT_EQ(Axis(unit, "x").value("program").toString(), "idle") << "the reset ended the programs";
    EXPECT_EQ(Road->Sim->Control().Unit(2).value("command").toInt(), 0x0501)
        << "the last command word broadcast";
    const std::filesystem::path dir = std::filesystem::path(QV_BIN_DIR).parent_path() / "tests/kept/motion";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / (GetParam() == TLine::Tcp ? "ktr7r_broadcast_tcp.log" : "ktr7r_broadcast_rtu.log"))
        << kept;
}

TEST_P(Ktr7rWrites, WritesTheModelDoesNotPermitAreStillRefused) {
    struct TCase {
        const char* What;
        int Slave, Address, Kind;
        std::vector<uint8_t> Data;
        int Wait;
    };
    const TCase cases[] = {
        {"another slave", 2, 1102, 2, {0, 2}, 1},
        {"another slave's command word", 2, 0, 2, {0x01, 0x20}, 1},
        {"a register the model does not describe", 1, 1002, 2, {0, 1}, 1},
        {"a block that runs past the program memory", 1, 848, 2, {0, 1, 0, 2, 0, 3}, 1},
        {"a register between register 4 and the program memory", 1, 20, 2, {0, 1}, 1},
        {"a broadcast that waits for an answer", 128, 0, 4, {0x05, 0x01}, 1},
        {"a broadcast that waits up to its time-out", 128, 0, 4, {0x05, 0x01}, 2},
        {"a register broadcast outside registers 0-4", 128, 50, 4, {0, 1}, 3},
        {"a broadcast coil outside 10 and 11", 128, 20, 3, {0xFF, 0x00}, 3},
        {"a plain write to the broadcast address", 128, 0, 2, {0x05, 0x01}, 3},
        {"the drives' broadcast address", 129, 11, 3, {0xFF, 0x00}, 3},
        {"the broadcast form to the unit's own slave", 1, 11, 3, {0xFF, 0x00}, 3},
    };
    TKtrBlockResults results;
    int flag = 100;
    for (const TCase& c : cases) {
        EXPECT_EQ(Road->MBWrite(c.Slave, c.Address, c.Kind, c.Data, c.Wait, ++flag, &results), 0) << c.What;
        ASSERT_FALSE(results.Results.empty()) << c.What << ": the caller hears of it";
        EXPECT_EQ(results.Results.back(), std::make_pair(0, flag)) << c.What;
    }
    // Nothing of them reached the line: the next request there is a permitted write.
    ASSERT_EQ(Road->MBWrite(1, 1118, 2, {0, 9}, 1, 1, &results), 1);
    const std::vector<TDriveLogged> log = Road->LoggedUntil("06045E0009");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front().Pdu, "06045E0009");
    EXPECT_EQ(log.size(), 1u);
    EXPECT_EQ(Road->Sim->Control().Unit(2).value("command").toInt(), 0) << "no command went out";
    // Its outcome comes before the results go.
    EXPECT_TRUE(WaitFor([&] { return results.Results.size() == std::size(cases) + 1; }));
}

// With polling of both units running and ten parameter writes queued, a stop goes out next after
// the frame in progress, and a run word keeps its place behind the ten. The log is kept for
// outside readers.
TEST_P(Ktr7rWrites, StopsAreTheNextFrameOnTheWireARunWordKeepsItsPlace) {
    ASSERT_TRUE(Road->Poll());
    enum TForm { Tag, Register, Coil128 }; // tag 68, a register write of register 0, coil 11 to 128
    struct TCase {
        const char* What;
        TForm Form;
        uint16_t Word;
        std::string Pdu; // as it reaches the line
        int Unit;
        bool First;
    };
    const TCase cases[] = {
        {"decelerating stop", Tag, 0x0501, "0600000501", 1, true},
        {"emergency stop", Coil128, 0, "85000BFF00", 128, true},
        {"pause", Tag, 0x0803, "0600000803", 1, true},
        {"program stop", Tag, 0x0902, "0600000902", 1, true},
        {"home-search stop", Tag, 0x0701, "0600000701", 1, true},
        {"decelerating stop as a register write", Register, 0x0503, "0600000503", 1, true},
        {"a run word", Tag, 0x0120, "0600000120", 1, false},
        {"a run word as a register write", Register, 0x0120, "0600000120", 1, false},
    };
    std::string kept;
    for (const TCase& c : cases) {
        Road->Sim->Control().Log();
        TKtrBlockResults writes;
        for (int i = 0; i < 10; ++i)
            ASSERT_EQ(Road->MBWrite(-1, 1103, 2, Be16(uint16_t(200 + i)), 1, i, &writes), 1) << c.What;
        const int64_t queued = MonotonicUs();
        TKtrTagResults stop;
        TKtrBlockResults word;
        if (c.Form == Tag) {
            Command(c.Word, 0, &stop);
        } else if (c.Form == Register) {
            ASSERT_EQ(Road->MBWrite(-1, 0, 2, Be16(c.Word), 1, 99, &word), 1) << c.What;
        } else {
            ASSERT_EQ(Road->MBWrite(128, 11, 3, {0xFF, 0x00}, TWriteProp::wmTimeoutDrop, 0), 1) << c.What;
        }
        ASSERT_TRUE(WaitFor([&] { return writes.Results.size() == 10; })) << c.What;
        const std::vector<TDriveLogged> log = Road->LoggedUntil(c.First ? "06044F00D1" : c.Pdu);
        // The frames that reached the line after the stop was queued, up to the stop itself.
        std::vector<std::string> after;
        bool found = false;
        int paramWrites = 0;
        for (const TDriveLogged& l : log) {
            if (l.Unit == c.Unit && l.Pdu == c.Pdu) {
                found = true;
                break;
            }
            if (l.Us >= queued)
                after.push_back(std::to_string(l.Unit) + " " + l.Pdu);
            paramWrites += l.Pdu.rfind("06044F", 0) == 0;
        }
        ASSERT_TRUE(found) << c.What;
        if (c.First) {
            EXPECT_LE(after.size(), 1u) << c.What << ": only the frame in progress goes before the stop";
            EXPECT_LE(paramWrites, 1) << c.What << ": at most the write in progress";
        } else {
            EXPECT_EQ(paramWrites, 10) << c.What << ": the ten queued writes go before it";
        }
        for (const TDriveLogged& l : log)
            kept += std::to_string(l.Us) + " " + std::to_string(l.Unit) + " " + l.Pdu + "\n";
        kept += "\n";
        if (c.Form == Tag) {
            EXPECT_TRUE(WaitFor([&] { return stop.Results == std::vector<int>{1}; })) << c.What;
        } else if (c.Form == Register) {
            EXPECT_TRUE(WaitFor([&] { return word.Results.size() == 1 && word.Results[0].first > 0; }))
                << c.What;
        }
        ASSERT_EQ(Road->MBWrite(128, 10, 3, {0xFF, 0x00}, TWriteProp::wmTimeoutDrop, 0), 1) << "reset";
        ASSERT_FALSE(Road->LoggedUntil("85000AFF00").empty());
    }
    const std::filesystem::path dir = std::filesystem::path(QV_BIN_DIR).parent_path() / "tests/kept/motion";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / (GetParam() == TLine::Tcp ? "ktr7r_stop_order_tcp.log" : "ktr7r_stop_order_rtu.log"))
        << kept;
}

INSTANTIATE_TEST_SUITE_P(Lines, Ktr7rWrites, ::testing::Values(TLine::Tcp, TLine::Rtu),
                         SimLineName<::testing::TestParamInfo<TLine>>);

} // namespace
