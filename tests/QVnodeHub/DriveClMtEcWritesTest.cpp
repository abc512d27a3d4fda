// The unit's motion writes to drives of the CL, MT, EC and NuvA-EC series on the whole road
// (DriveRoad.h): qvsim-drive with the series, the port plug-in, the Modbus master, the device
// plug-in with a unit of the series' model and the poller. The broadcast the models declare and
// the speed block of the series' width pass; a write to a read-only parameter, and to registers the
// model does not give, is refused and nothing of it reaches the line.
#include <QVariant>
#include <algorithm>
#include <gtest/gtest.h>

#include "ClsDeviceBase.h"
#include "ClsDeviceUnit.h"
#include "DriveRoad.h"

using namespace NodeHub;

namespace clmtecwrites {
namespace {

using TLine = TDriveSim::TLine;

struct TResults {
    std::vector<std::pair<int, int>> Results; // (length, request id)
    void On(int length, int flag, const QVariant&) { Results.emplace_back(length, flag); }
};

struct TCase {
    const char* Key;
    const char* Model;
    const char* Product;
    const char* Text;
    bool Ec;         // the 14-byte speed block
    int ReadOnlyRow; // "Motor Type Code"
    int CommandBase; // the item of command 0
    TLine Line;
};

const TCase Cases[] = {
    {"CL", "NuvCL.dev", "Nuv-CL Series", "Nuv-CL-A", false, 78, 60, TLine::Tcp},
    {"CL", "NuvCL.dev", "Nuv-CL Series", "Nuv-CL-A", false, 78, 60, TLine::Rtu},
    {"MT", "NuvMT.dev", "Nuv-MT Series", "Nuv-MT-A", false, 169, 160, TLine::Tcp},
    {"EC", "NuvEC.dev", "Nuv-EC Series", "Nuv-EC-A", true, 116, 43, TLine::Tcp},
    {"NUVA_EC", "NuvAEC.dev", "NuvA-EC Series", "NuvA-EC-A", true, 117, 45, TLine::Rtu},
};

void PrintTo(const TCase& c, std::ostream* os) {
    *os << c.Key << (c.Line == TLine::Tcp ? " over TCP" : " over RTU");
}

std::string CaseName(const ::testing::TestParamInfo<TCase>& info) {
    const std::string key = info.param.Key == std::string("NUVA_EC") ? "NuvAEC" : info.param.Key;
    return key + (info.param.Line == TLine::Tcp ? "Tcp" : "Rtu");
}

// 100, 20000, 50 and 60 as the series' speed block: 12 bytes (CL, MT) or 14 (EC).
std::vector<uint8_t> Block(bool ec) {
    if (ec)
        return {0x00, 0x64, 0x00, 0x00, 0x4E, 0x20, 0x00, 0x00, 0x00, 0x32, 0x00, 0x00, 0x00, 0x3C};
    return {0x00, 0x00, 0x00, 0x64, 0x00, 0x00, 0x4E, 0x20, 0x00, 0x32, 0x00, 0x3C};
}

class DriveClMtEcWrites : public ::testing::TestWithParam<TCase> {
protected:
    void SetUp() override {
        const TCase& c = GetParam();
        Road = std::make_unique<TDriveRoad>(c.Line,
                                            std::vector<std::string>{"--unit", std::string("1:") + c.Key,
                                                                     "--unit", std::string("2:") + c.Key},
                                            c.Model);
        if (Road->Error().find("not built") != std::string::npos)
            GTEST_SKIP() << Road->Error();
        ASSERT_EQ(Road->Error(), "");
    }
    void TearDown() override { Road.reset(); }

    std::unique_ptr<TDriveRoad> Road;
};

TEST_P(DriveClMtEcWrites, TheUnitKnowsTheDriveByItsModel) {
    const TCase& c = GetParam();
    EXPECT_TRUE(Road->Log.Saw(std::string("Modbus Connect OK! ") + c.Text)) << Road->Log.All();
    Road->Host.Send(cdSelectNode, Road->UnitNode);
    TTList<TPropValue*>& rows = Road->Hub->Unit().FDeviceBase->WorkRows;
    ASSERT_GT(rows.count, c.ReadOnlyRow);
    EXPECT_EQ(std::string(rows[1]->Value), c.Product);
    EXPECT_EQ(std::string(rows[3]->Value), c.Text) << "the model text";
    EXPECT_EQ(std::string(rows[c.ReadOnlyRow]->Name), "Motor Type Code");
}

TEST_P(DriveClMtEcWrites, TheBroadcastAndTheSpeedBlockPass) {
    const TCase& c = GetParam();
    TResults results;
    // Run CW to every drive of the line, without an answer; then the speed block to the unit's own.
    EXPECT_EQ(Road->MBWrite(0x81, 15, 3, {0xFF, 0x00}, 0, 0, &results), 1);
    EXPECT_EQ(Road->MBWrite(-1, 2, 2, Block(c.Ec), 1, 7, &results), 1);
    ASSERT_TRUE(WaitFor([&] { return !results.Results.empty(); }));
    ASSERT_EQ(results.Results.size(), 1u) << "the broadcast has no outcome";
    EXPECT_GT(results.Results[0].first, 0);
    EXPECT_EQ(results.Results[0].second, 7);
    const std::string speedPdu = std::string(c.Ec ? "10000200070E" : "10000200060C") + TestHex(Block(c.Ec));
    const std::vector<TDriveLogged> log = Road->LoggedUntil(speedPdu);
    const auto broadcast =
        std::find_if(log.begin(), log.end(), [](const TDriveLogged& l) { return l.Unit == 129; });
    ASSERT_NE(broadcast, log.end()) << Road->SimLog();
    EXPECT_EQ(broadcast->Pdu, "85000FFF00") << "function 133 with FF 00 to coil 15";
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const TDriveLogged& l) {
        return l.Unit == 1 && l.Pdu == speedPdu;
    })) << speedPdu;
    for (int unit : {1, 2})
        EXPECT_EQ(Road->Sim->Control().Unit(unit).value("state").toInt(), 3)
            << "the drives run, unit " << unit;
    const QJsonObject drive = Road->Sim->Control().Unit(1);
    EXPECT_EQ(drive.value("start_speed").toInt(), 100);
    EXPECT_EQ(drive.value("max_speed").toInt(), 20000);
    EXPECT_EQ(drive.value("accel_ms").toInt(), 50);
    EXPECT_EQ(drive.value("decel_ms").toInt(), 60);
    EXPECT_EQ(Road->Sim->Control().Unit(2).value("max_speed").toInt(), 10000)
        << "the other drive is not written";
}

TEST_P(DriveClMtEcWrites, AReadOnlyParameterAndRegistersTheModelDoesNotGiveAreRefused) {
    const TCase& c = GetParam();
    struct TRefused {
        const char* What;
        int Address;
        std::vector<uint8_t> Data;
    };
    std::vector<TRefused> cases = {
        {"the read-only parameter", 3000 + 2 * c.ReadOnlyRow, {0x00, 0x01}},
        {"a block past the index register", 9, {0, 1, 0, 2, 0, 3}},
        {"a parameter block of the MT", 5000, {0, 1}},
    };
    if (c.Ec)
        cases.push_back({"program memory, which the EC series have not", 50, {0, 1}});
    TResults results;
    int flag = 100;
    for (const TRefused& r : cases) {
        EXPECT_EQ(Road->MBWrite(1, r.Address, 2, r.Data, 1, ++flag, &results), 0) << r.What;
        ASSERT_FALSE(results.Results.empty()) << r.What << ": the caller hears of it";
        EXPECT_EQ(results.Results.back(), std::make_pair(0, flag)) << r.What;
    }
    // Nothing of them reached the line: the next request there is a permitted write of the target.
    const std::vector<uint8_t> target = {0xFF, 0xFF, 0xFF, 0x06};
    const int at = c.Ec ? 9 : 8;
    ASSERT_EQ(Road->MBWrite(1, at, 2, target, 1, 1, &results), 1);
    const std::string pdu = "1000" + TestHex({uint8_t(at)}) + "000204FFFFFF06";
    const std::vector<TDriveLogged> log = Road->LoggedUntil(pdu);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front().Pdu, pdu) << Road->SimLog();
    EXPECT_EQ(Road->Sim->Control().Unit(1).value("target").toInt(), -250);
    ASSERT_TRUE(WaitFor([&] { return results.Results.back().second == 1; })) << "the write's outcome";
    EXPECT_GT(results.Results.back().first, 0);
}

// While the unit polls every item and ten speed writes wait, each stop the model marks (and the
// broadcast stop) is the next frame on the wire after the one in progress.
TEST_P(DriveClMtEcWrites, TheStopsGoAheadOfQueuedWrites) {
    const TCase& c = GetParam();
    ASSERT_TRUE(Road->Poll());
    struct TStop {
        const char* What;
        int Command; // -1: the broadcast form of the immediate stop
    };
    std::vector<TStop> stops = {{"emergency stop", 1}, {"stop", 12}};
    if (!c.Ec) {
        stops.push_back({"decelerating stop", 13});
        stops.push_back({"program pause", 14});
        stops.push_back({"program stop", 15});
    }
    if (std::string(c.Key) == "CL")
        stops.push_back({"broadcast stop", -1});
    for (const TStop& stop : stops) {
        Road->Sim->Control().Log();
        TResults writes;
        const std::vector<uint8_t> block = Block(c.Ec);
        for (int i = 0; i < 10; ++i)
            ASSERT_EQ(Road->MBWrite(-1, 2, 2, block, 1, i, &writes), 1)
                << stop.What << Road->Log.All() << Road->SimLog();
        const int64_t queued = MonotonicUs();
        const int coil = 10 + (stop.Command < 0 ? 12 : stop.Command);
        const std::string pdu = (stop.Command < 0 ? "8500" : "0500") + TestHex({uint8_t(coil)}) + "FF00";
        const int unit = stop.Command < 0 ? 129 : 1;
        if (stop.Command < 0) {
            ASSERT_EQ(Road->MBWrite(0x81, coil, 3, {0xFF, 0x00}, 0, 0), 1) << stop.What;
        } else {
            TIOList* io = Road->IOs()[c.CommandBase + stop.Command];
            ASSERT_EQ(io->Param->Address, coil) << stop.What;
            ASSERT_EQ(io->OnWrite(io, 1, QVariant(1), {}), 1) << stop.What;
        }
        ASSERT_TRUE(WaitFor([&] { return writes.Results.size() == 10; })) << stop.What;
        const std::string lastSpeed = std::string(c.Ec ? "10000200070E" : "10000200060C") + TestHex(block);
        std::vector<TDriveLogged> log = Road->LoggedUntil(lastSpeed);
        // Every speed write is the same; wait until all ten have gone.
        const auto speeds = [&] {
            return std::count_if(log.begin(), log.end(),
                                 [&](const TDriveLogged& l) { return l.Pdu == lastSpeed; });
        };
        for (int round = 0; speeds() < 10 && round < 1000; ++round) {
            const std::vector<TDriveLogged> more = ParsedDriveLog(Road->Sim->Control().Log());
            log.insert(log.end(), more.begin(), more.end());
            if (speeds() < 10)
                WaitIdle([] { return false; }, 1);
        }
        ASSERT_EQ(speeds(), 10) << stop.What;
        std::vector<std::string> after;
        bool found = false;
        int speedWrites = 0;
        for (const TDriveLogged& l : log) {
            if (l.Unit == unit && l.Pdu == pdu) {
                found = true;
                break;
            }
            if (l.Us >= queued)
                after.push_back(std::to_string(l.Unit) + " " + l.Pdu);
            speedWrites += l.Pdu == lastSpeed;
        }
        ASSERT_TRUE(found) << stop.What << ": " << pdu << "\n" << Road->SimLog();
        EXPECT_LE(after.size(), 1u) << stop.What << ": only the frame in progress goes before the stop";
        EXPECT_LE(speedWrites, 1) << stop.What << ": at most the speed write in progress";
    }
}

INSTANTIATE_TEST_SUITE_P(Series, DriveClMtEcWrites, ::testing::ValuesIn(Cases), CaseName);

} // namespace
} // namespace clmtecwrites
