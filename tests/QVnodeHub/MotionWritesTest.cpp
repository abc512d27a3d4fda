// The unit's motion writes on the whole road (DriveRoad.h): the drive simulator, the port plug-in
// (TCP/IP on 127.0.0.1, or RS-232 on a socat pty pair), the Modbus master, the device plug-in with
// a "Nuv Series" unit, the unit poller and the data maps read by qvmapdump. The simulator's request
// log shows what went on the wire and in which order.
#include <QVariant>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>
#include <gtest/gtest.h>

#include "../datamap/DataMapPeers.h"
#include "ClsDeviceBase.h"
#include "ClsDeviceUnit.h"
#include "ClsWriteProp.h"
#include "DriveRoad.h"

using namespace NodeHub;

namespace {

using TLine = TDriveSim::TLine;

// Outcomes of register writes: (length, request id) in arrival order.
struct TBlockResults {
    std::vector<std::pair<int, int>> Results;
    void On(int length, int flag, const QVariant&) { Results.emplace_back(length, flag); }
};

struct TTagResults {
    std::vector<int> Results;
    void On(int result, int, const QVariant&) { Results.push_back(result); }
};

std::vector<uint8_t> Be32(uint32_t v) {
    return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}

class MotionWrites : public ::testing::TestWithParam<TLine> {
protected:
    void SetUp() override {
        Road = std::make_unique<TDriveRoad>(
            GetParam(), std::vector<std::string>{"--unit", "1:base", "--unit", "2:base", "--project", "12594",
                                                 "--version", "16689"});
        if (Road->Error().find("not built") != std::string::npos)
            GTEST_SKIP() << Road->Error();
        ASSERT_EQ(Road->Error(), "");
    }
    void TearDown() override { Road.reset(); }

    std::unique_ptr<TDriveRoad> Road;
};

TEST_P(MotionWrites, TheUnitShowsTheDrivesModelTextAndVersion) {
    EXPECT_TRUE(Road->Log.Saw("Modbus Connect OK! Nuv-D-A, HW : 12594, SW : 16689")) << Road->Log.All();
    Road->Host.Send(cdSelectNode, Road->UnitNode);
    TTList<TPropValue*>& rows = Road->Hub->Unit().FDeviceBase->WorkRows;
    ASSERT_GT(rows.count, 110);
    EXPECT_EQ(std::string(rows[1]->Value), "Nuv Series");
    EXPECT_EQ(std::string(rows[3]->Value), "Nuv-D-A") << "the model text";
    EXPECT_EQ(std::string(rows[7]->Value), "HW : 12594, SW : 16689");
    const std::pair<int, const char*> named[] = {{9, "Start Speed"},         {10, "Max Speed"},
                                                 {11, "Accel Time"},         {12, "Decel Time"},
                                                 {57, "Home Search Method"}, {109, "Motor Resolution"}};
    for (const auto& [row, name] : named)
        EXPECT_EQ(std::string(rows[row]->Name), name) << "row " << row;
}

TEST_P(MotionWrites, PositionsSpeedsAndStateReachTheDataMapsWhileTheDriveMoves) {
    ASSERT_TRUE(Road->SetUnitIntervalMs(100)); // the maps' values awaited: a read every 100 ms
    ASSERT_TRUE(Road->Poll());
    TIOList* state = Road->IO("Operation State");
    TIOList* position = Road->IO("Logic Position");
    TIOList* speed = Road->IO("Logic Speed");
    TIOList* run = Road->IO("Run CW", true);
    ASSERT_TRUE(state && position && speed && run);
    TMapDump reader({"-r", GuidToText(state->Guid), GuidToText(position->Guid), GuidToText(speed->Guid)});
    const auto shows = [&](int index, double value) {
        return WaitFor([&] {
            std::vector<TRecordLine> got;
            reader.Read(index, got);
            return std::any_of(got.begin(), got.end(),
                               [&](const TRecordLine& r) { return r.Value == value; });
        });
    };
    EXPECT_TRUE(shows(0, 0)) << "at rest";
    TTagResults results;
    ASSERT_EQ(run->OnWrite(run, 1, QVariant(1), MakeClosure<TIOWriteResult, &TTagResults::On>(&results)), 1);
    ASSERT_TRUE(WaitFor([&] { return !results.Results.empty(); }));
    EXPECT_EQ(results.Results, std::vector<int>{1});
    EXPECT_TRUE(shows(0, 3)) << "running";
    for (int step = 0; step < 3; ++step) {
        ASSERT_TRUE(Road->Sim->Control().Clock(400));
        const QJsonObject drive = Road->Sim->Control().Unit(1);
        EXPECT_TRUE(shows(1, double(drive.value("logic_position").toInteger())))
            << "the position after " << (step + 1) * 400 << " ms";
        EXPECT_TRUE(shows(2, 10000)) << "the maximum speed";
    }
}

// The model's coils are read in the unit's user-group step: the drive's servo and alarm outputs
// reach their data maps, and the alarm coil follows the drive's alarm.
TEST_P(MotionWrites, TheDrivesCoilsReachTheDataMapsAndFollowItsAlarm) {
    ASSERT_TRUE(Road->SetUnitIntervalMs(100)); // the maps' values awaited: a read every 100 ms
    ASSERT_TRUE(Road->Poll());
    TIOList* servo = Road->IO("Servo On");
    TIOList* alarm = Road->IO("Alarm");
    ASSERT_TRUE(servo && alarm);
    ASSERT_EQ(alarm->Param->R, 1) << "a coil";
    TMapDump reader({"-r", GuidToText(servo->Guid), GuidToText(alarm->Guid)});
    const auto shows = [&](int index, double value) {
        return WaitFor([&] {
            std::vector<TRecordLine> got;
            reader.Read(index, got);
            return std::any_of(got.begin(), got.end(),
                               [&](const TRecordLine& r) { return r.Value == value; });
        });
    };
    EXPECT_TRUE(shows(0, 1)) << "the servo is on";
    EXPECT_TRUE(shows(1, 0)) << "no alarm";
    ASSERT_EQ(Road->Sim->Control().Command("set alarm.over-heat 1 1"), "ok");
    EXPECT_TRUE(shows(1, 1)) << "the alarm came";
    ASSERT_EQ(Road->Sim->Control().Command("set alarm.over-heat 0 1"), "ok");
    EXPECT_TRUE(shows(1, 0)) << "the alarm went";
}

TEST_P(MotionWrites, ABroadcastCoilGoesOutAndNoAnswerIsAwaited) {
    TBlockResults results;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Road->MBWrite(0x81, 15, 3, {0xFF, 0x00}, 0, 0, &results), 1) << "run CW to every drive";
    // A speed write behind it completes long before the broadcast's time-out of 2000 ms.
    EXPECT_EQ(Road->MBWrite(-1, 2, 2, SpeedBlock(200, 20000, 50, 60), 1, 7, &results), 1);
    ASSERT_TRUE(WaitFor([&] { return !results.Results.empty(); }));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
    ASSERT_EQ(results.Results.size(), 1u) << "the broadcast has no outcome";
    EXPECT_GT(results.Results[0].first, 0);
    EXPECT_EQ(results.Results[0].second, 7);
    const std::vector<TDriveLogged> log = Road->LoggedUntil(SpeedPdu(SpeedBlock(200, 20000, 50, 60)));
    ASSERT_FALSE(log.empty());
    const auto broadcast =
        std::find_if(log.begin(), log.end(), [](const TDriveLogged& l) { return l.Unit == 129; });
    ASSERT_NE(broadcast, log.end());
    EXPECT_EQ(broadcast->Pdu, "85000FFF00") << "function 133 with FF 00 to coil 15";
    for (int unit : {1, 2})
        EXPECT_EQ(Road->Sim->Control().Unit(unit).value("state").toInt(), 3)
            << "both drives run, unit " << unit;
    EXPECT_EQ(Road->Sim->Control().Unit(1).value("max_speed").toInt(), 20000);
    EXPECT_EQ(Road->Sim->Control().Unit(2).value("max_speed").toInt(), 10000)
        << "the other drive is not written";
}

TEST_P(MotionWrites, SpeedTargetIndexAndProgramRegistersAreWritten) {
    std::vector<uint8_t> step5;
    for (int i = 0; i < 10; ++i) {
        step5.push_back(uint8_t(i + 1));
        step5.push_back(uint8_t(0xA0 + i));
    }
    std::vector<uint8_t> block(80, 0x5A);
    struct TCase {
        const char* What;
        int Slave, Address;
        std::vector<uint8_t> Data;
        std::string Pdu; // as it reaches the drive
    };
    const TCase cases[] = {
        {"speeds 2-7", -1, 2, SpeedBlock(300, 70000, 250, 125), SpeedPdu(SpeedBlock(300, 70000, 250, 125))},
        {"target 8-9", 1, 8, Be32(0xFFFFEC78), "100008000204FFFFEC78"},
        {"index 10", 1, 10, {0, 5}, "06000A0005"},
        {"step 5 at register 100", 1, 100, step5, "100064000A14" + TestHex(step5)},
        {"a 40-register block of program memory", 1, 2570, block, "100A0A002850" + TestHex(block)},
    };
    TBlockResults results;
    int flag = 0;
    for (const TCase& c : cases)
        EXPECT_EQ(Road->MBWrite(c.Slave, c.Address, 2, c.Data, 1, ++flag, &results), 1) << c.What;
    ASSERT_TRUE(WaitFor([&] { return results.Results.size() == std::size(cases); }));
    std::vector<TDriveLogged> log = Road->LoggedUntil(cases[std::size(cases) - 1].Pdu);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const TCase& c = cases[i];
        EXPECT_GT(results.Results[i].first, 0) << c.What << " succeeded";
        EXPECT_EQ(results.Results[i].second, int(i) + 1) << c.What;
        EXPECT_TRUE(std::any_of(log.begin(), log.end(),
                                [&](const TDriveLogged& l) { return l.Unit == 1 && l.Pdu == c.Pdu; }))
            << c.What << ": " << c.Pdu;
    }
    const QJsonObject drive = Road->Sim->Control().Unit(1);
    EXPECT_EQ(drive.value("start_speed").toInt(), 300);
    EXPECT_EQ(drive.value("max_speed").toInt(), 70000);
    EXPECT_EQ(drive.value("accel_ms").toInt(), 250);
    EXPECT_EQ(drive.value("decel_ms").toInt(), 125);
    EXPECT_EQ(drive.value("target").toInt(), -5000);
    EXPECT_EQ(drive.value("index").toInt(), 5);
    // The step reads back through the unit's own read road.
    TBlockResults read;
    struct TBytesSeen {
        QVariant Bytes;
        void On(int, int, const QVariant& b) { Bytes = b; }
    } seen;
    ASSERT_EQ((*Road->Write)(-1, 100, 13, 10, nullptr, MakeClosure<TMBWriteResult, &TBytesSeen::On>(&seen), 1,
                             0, 2000),
              1);
    ASSERT_TRUE(WaitFor([&] { return seen.Bytes.isValid(); }));
    std::vector<uint8_t> back;
    for (const QVariant& b : seen.Bytes.toList())
        back.push_back(uint8_t(b.toInt()));
    EXPECT_NE(TestHex(back).find(TestHex(step5)), std::string::npos) << TestHex(back);
}

TEST_P(MotionWrites, WritesTheModelDoesNotPermitAreStillRefused) {
    struct TCase {
        const char* What;
        int Slave, Address, Kind;
        std::vector<uint8_t> Data;
        int Wait;
    };
    const TCase cases[] = {
        {"a register the model does not describe", 1, 11, 2, {0, 1}, 1},
        {"a block that runs past the speed registers", 1, 9, 2, {0, 1, 0, 2, 0, 3}, 1},
        {"past the program memory", 1, 2608, 2, {0, 1, 0, 2, 0, 3, 0, 4}, 1},
        {"a settings register between rows", 1, 3023, 2, {0, 1}, 1},
        {"a register between the speed registers and program memory", 1, 30, 2, {0, 1}, 1},
        {"another slave", 2, 2, 2, SpeedBlock(1, 2, 3, 4), 1},
        {"another slave's coil", 2, 15, 1, {1}, 1},
        {"a register write to the broadcast address", 0x81, 2, 2, SpeedBlock(1, 2, 3, 4), 0},
        {"a register broadcast the model does not declare", 0x81, 2, 4, SpeedBlock(1, 2, 3, 4), 0},
        {"a broadcast outside the command coils", 0x81, 45, 3, {0xFF, 0x00}, 0},
        {"a broadcast that waits for an answer", 0x81, 15, 3, {0xFF, 0x00}, 1},
        {"the broadcast form to the unit's own slave", 1, 15, 3, {0xFF, 0x00}, 0},
        {"a register at a coil's address", 1, 15, 2, {0, 1}, 1},
        {"a coil at a register's address", 1, 2, 1, {1}, 1},
    };
    TBlockResults results;
    int flag = 100;
    for (const TCase& c : cases) {
        EXPECT_EQ(Road->MBWrite(c.Slave, c.Address, c.Kind, c.Data, c.Wait, ++flag, &results), 0) << c.What;
        ASSERT_FALSE(results.Results.empty()) << c.What << ": the caller hears of it";
        EXPECT_EQ(results.Results.back(), std::make_pair(0, flag)) << c.What;
    }
    // Nothing of them reached the line: the next request there is a permitted write.
    ASSERT_EQ(Road->MBWrite(1, 10, 2, {0, 9}, 1, 1, &results), 1);
    const std::vector<TDriveLogged> log = Road->LoggedUntil("06000A0009");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front().Pdu, "06000A0009");
    EXPECT_EQ(log.size(), 1u);
    EXPECT_EQ(Road->Sim->Control().Unit(1).value("state").toInt(), 0) << "no command went out";
    EXPECT_EQ(Road->Sim->Control().Unit(2).value("start_speed").toInt(), 100)
        << "the other slave is not written";
}

// With polling running and ten speed writes queued, a stop goes out next after the frame in
// progress. The log is kept for outside readers.
TEST_P(MotionWrites, AStopIsTheNextFrameOnTheWireAfterTheOneInProgress) {
    ASSERT_TRUE(Road->Poll());
    struct TCase {
        const char* What;
        const char* Item; // a stop item written as a tag, or none: a broadcast stop
        std::string Pdu;  // the stop as it reaches the line
        int Unit;
    };
    const TCase cases[] = {
        {"decelerating stop", "Slow Stop", "050017FF00", 1},
        {"emergency stop", "EMG Stop", "05000BFF00", 1},
        {"broadcast stop", nullptr, "850016FF00", 129},
        {"program stop", "Program Stop", "050019FF00", 1},
    };
    std::string kept;
    for (const TCase& c : cases) {
        Road->Sim->Control().Log();
        TBlockResults writes;
        for (int i = 0; i < 10; ++i)
            ASSERT_EQ(Road->MBWrite(-1, 2, 2, SpeedBlock(100 + i, 5000 + i, 100, 100), 1, i, &writes), 1)
                << c.What;
        TTagResults stop;
        const int64_t queued = MonotonicUs();
        if (c.Item) {
            TIOList* io = Road->IO(c.Item, true);
            ASSERT_NE(io, nullptr);
            ASSERT_EQ(io->OnWrite(io, 1, QVariant(1), MakeClosure<TIOWriteResult, &TTagResults::On>(&stop)),
                      1)
                << c.What;
        } else {
            ASSERT_EQ(Road->MBWrite(0x81, 22, 3, {0xFF, 0x00}, 0, 0), 1) << c.What;
        }
        ASSERT_TRUE(WaitFor([&] { return writes.Results.size() == 10; })) << c.What;
        EXPECT_EQ(Road->Hub->Unit().WriteProp()->QueueCount(), 0);
        const std::vector<TDriveLogged> log = Road->LoggedUntil(SpeedPdu(SpeedBlock(109, 5009, 100, 100)));
        // The frames that reached the drive after the stop was queued, up to the stop itself.
        std::vector<std::string> after;
        bool found = false;
        int speedWrites = 0;
        for (const TDriveLogged& l : log) {
            if (l.Unit == c.Unit && l.Pdu == c.Pdu) {
                found = true;
                break;
            }
            if (l.Us >= queued)
                after.push_back(std::to_string(l.Unit) + " " + l.Pdu);
            speedWrites += l.Pdu.rfind("1000020006", 0) == 0;
        }
        ASSERT_TRUE(found) << c.What;
        EXPECT_LE(after.size(), 1u) << c.What << ": only the frame in progress goes before the stop";
        EXPECT_LE(speedWrites, 1) << c.What << ": at most the speed write in progress";
        for (const TDriveLogged& l : log)
            kept += std::to_string(l.Us) + " " + std::to_string(l.Unit) + " " + l.Pdu + "\n";
        kept += "\n";
        if (c.Item) {
            EXPECT_TRUE(WaitFor([&] { return stop.Results == std::vector<int>{1}; })) << c.What;
        }
    }
    const std::filesystem::path dir = std::filesystem::path(QV_BIN_DIR).parent_path() / "tests/kept/motion";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / (GetParam() == TLine::Tcp ? "stop_order_tcp.log" : "stop_order_rtu.log")) << kept;
}

// A run queued while the line is busy with a slow answer, then a stop: the stop goes out first,
// so the run must not follow it (the drive would be left running). The run is reported as not
// sent; a speed write queued between them keeps its place behind the stop.
TEST_P(MotionWrites, ARunQueuedBeforeAStopDoesNotFollowIt) {
    struct TCase {
        const char* What;
        bool Broadcast;
        std::string Run, Stop; // as they reach the line
        int Unit;
    };
    const TCase cases[] = {
        {"unit", false, "05000FFF00", "050017FF00", 1},
        {"broadcast", true, "85000FFF00", "850017FF00", 129},
    };
    for (const TCase& c : cases) {
        Road->Sim->Control().Log();
        // The slow answer waits until the run, the speed write and the stop are queued.
        ASSERT_EQ(Road->Sim->Control().Command("fault hold 1"), "ok");
        const std::vector<uint8_t> slow = SpeedBlock(100, 5000, 100, 100);
        const std::vector<uint8_t> after = SpeedBlock(200, 6000, 100, 100);
        TBlockResults busy, speed, broadcasts;
        ASSERT_EQ(Road->MBWrite(-1, 2, 2, slow, 1, 1, &busy), 1);
        std::vector<TDriveLogged> log = Road->LoggedUntil(SpeedPdu(slow));
        ASSERT_TRUE(
            std::any_of(log.begin(), log.end(), [&](const auto& l) { return l.Pdu == SpeedPdu(slow); }))
            << c.What << "\n"
            << Road->SimLog();
        TTagResults run, stop;
        if (c.Broadcast) {
            ASSERT_EQ(Road->MBWrite(0x81, 15, 3, {0xFF, 0x00}, 0, 7, &broadcasts), 1);
        } else {
            TIOList* io = Road->IO("Run CW", true);
            ASSERT_NE(io, nullptr);
            ASSERT_EQ(io->OnWrite(io, 1, QVariant(1), MakeClosure<TIOWriteResult, &TTagResults::On>(&run)),
                      1);
        }
        ASSERT_EQ(Road->MBWrite(-1, 2, 2, after, 1, 2, &speed), 1);
        if (c.Broadcast) {
            ASSERT_EQ(Road->MBWrite(0x81, 23, 3, {0xFF, 0x00}, 0, 8, &broadcasts), 1);
        } else {
            TIOList* io = Road->IO("Slow Stop", true);
            ASSERT_NE(io, nullptr);
            ASSERT_EQ(io->OnWrite(io, 1, QVariant(1), MakeClosure<TIOWriteResult, &TTagResults::On>(&stop)),
                      1);
        }
        EXPECT_TRUE(busy.Results.empty()) << c.What << ": the slow answer was still awaited";
        ASSERT_EQ(Road->Sim->Control().Command("release"), "ok");
        ASSERT_TRUE(WaitFor([&] { return speed.Results.size() == 1 && busy.Results.size() == 1; })) << c.What;
        log = Road->LoggedUntil(SpeedPdu(after));
        std::vector<std::string> pdus;
        for (const TDriveLogged& l : log)
            if (l.Unit == c.Unit || l.Pdu.starts_with("10"))
                pdus.push_back(l.Pdu);
        // From the slow frame's arrival on: the stop, then the speed write, and no run.
        EXPECT_EQ(pdus, (std::vector<std::string>{c.Stop, SpeedPdu(after)})) << c.What;
        if (c.Broadcast) {
            // A broadcast sent awaits nothing and reports nothing; the dropped one is reported.
            EXPECT_TRUE(WaitFor([&] { return !broadcasts.Results.empty(); })) << c.What;
            EXPECT_EQ(broadcasts.Results, (std::vector<std::pair<int, int>>{{0, 7}}))
                << c.What << ": the run was not sent";
        } else {
            EXPECT_TRUE(WaitFor([&] { return run.Results.size() == 1 && stop.Results.size() == 1; }))
                << c.What;
            EXPECT_EQ(run.Results, std::vector<int>{0}) << c.What << ": the run was not sent";
            EXPECT_EQ(stop.Results, std::vector<int>{1}) << c.What;
        }
        EXPECT_GT(speed.Results.front().first, 0) << c.What << ": the speed write was sent";
        Road->Sim->Control().Clock(5000);
        EXPECT_NE(Road->Sim->Control().Unit(1).value("state").toInt(), 3)
            << c.What << ": the drive is not running";
        ASSERT_EQ(Road->Sim->Control().Command("fault off"), "ok");
    }
}

// The line is closed while a block write awaits its answer, with a master time-out of a minute:
// the exchange ends at once and the write fails; the close does not wait for the time-out.
TEST_P(MotionWrites, ClosingTheLineEndsAWriteAwaitingItsAnswer) {
    ASSERT_TRUE(Road->SetMasterTimeoutMs(60000));
    ASSERT_EQ(Road->Sim->Control().Command("fault hold 1"), "ok");
    const std::vector<uint8_t> block = SpeedBlock(100, 5000, 100, 100);
    TBlockResults write;
    ASSERT_EQ(Road->MBWrite(-1, 2, 2, block, 1, 1, &write), 1);
    const std::vector<TDriveLogged> log = Road->LoggedUntil(SpeedPdu(block));
    ASSERT_TRUE(std::any_of(log.begin(), log.end(), [&](const auto& l) { return l.Pdu == SpeedPdu(block); }));
    std::promise<void> closed;
    std::atomic<bool> waited{false};
    std::thread watch([&, done = closed.get_future()] {
        waited = done.wait_for(std::chrono::seconds(20)) == std::future_status::timeout;
    });
    Road->Host.Hub->DAQStop(drFirst);
    Road->Host.Hub->Disconnect();
    closed.set_value();
    watch.join();
    EXPECT_FALSE(waited) << "the close waited for the master's time-out";
    ASSERT_TRUE(WaitFor([&] { return !write.Results.empty(); }));
    EXPECT_LE(write.Results.front().first, 0) << "the write ended with the line, unanswered";
}

// The line is closed just after a block write's answer reached the master, before the main thread
// could have taken it, with a second write queued: the close waits neither for the first write's
// hand-over through the main thread (its 10 s bound) nor for an answer to the second, taken on to
// the line meanwhile; the first ends answered, the second answered only if the drive had it.
TEST_P(MotionWrites, ClosingTheLineRightAfterAnAnswerCameEndsTheWriteAtOnce) {
    struct TAnswerSeen {
        std::atomic<bool> Seen{false};
        void On(void*, int, int length, const void*) {
            if (length > 0)
                Seen = true;
        }
    } seen;
    ASSERT_EQ(Road->Sim->Control().Command("fault hold 1"), "ok");
    const std::vector<uint8_t> block = SpeedBlock(100, 5000, 100, 100);
    const std::vector<uint8_t> next = SpeedBlock(200, 6000, 100, 100);
    TBlockResults write, behind;
    ASSERT_EQ(Road->MBWrite(-1, 2, 2, block, 1, 1, &write), 1);
    const std::vector<TDriveLogged> log = Road->LoggedUntil(SpeedPdu(block));
    ASSERT_TRUE(std::any_of(log.begin(), log.end(), [&](const auto& l) { return l.Pdu == SpeedPdu(block); }));
    ASSERT_EQ(Road->MBWrite(-1, 2, 2, next, 1, 2, &behind), 1);
    // Registered after the unit's own handler: when it hears the answer, the unit has had it.
    const DoNotifyUpdate handler = MakeClosure<DoNotifyUpdate, &TAnswerSeen::On>(&seen);
    Road->Master->SetAddReadEvent(nullptr, handler);
    ASSERT_EQ(Road->Sim->Control().Command("release"), "ok");
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!seen.Seen && std::chrono::steady_clock::now() < until)
        std::this_thread::yield(); // no events: the answer stays with the main thread
    Road->Master->SetDelReadEvent(nullptr, handler);
    ASSERT_TRUE(seen.Seen);
    // The write thread takes the second write on to the line (a write still in the queue at the
    // close is dropped from it, and its caller's watchdog tells of it).
    TWriteProp* writes = Road->Hub->Unit().WriteProp();
    ASSERT_TRUE(writes);
    while (writes->QueueCount() != 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    ASSERT_EQ(writes->QueueCount(), 0);
    std::promise<void> closed;
    std::atomic<bool> waited{false};
    std::thread watch([&, done = closed.get_future()] {
        waited = done.wait_for(std::chrono::seconds(5)) == std::future_status::timeout;
    });
    Road->Host.Hub->DAQStop(drFirst);
    Road->Host.Hub->Disconnect();
    closed.set_value();
    watch.join();
    EXPECT_FALSE(waited) << "the close waited for the write's bound";
    ASSERT_TRUE(WaitFor([&] { return !write.Results.empty() && !behind.Results.empty(); }));
    EXPECT_GT(write.Results.front().first, 0) << "the write was answered";
    // The one behind it may have gone out before the close: answered only if the drive had it.
    if (behind.Results.front().first > 0) {
        const std::vector<TDriveLogged> all = ParsedDriveLog(Road->Sim->Control().Log());
        EXPECT_TRUE(std::any_of(all.begin(), all.end(), [&](const auto& l) { return l.Pdu == SpeedPdu(next); }));
    }
}

// The unit poller is unloaded while the read of its connection check is answered and the answer
// waits for the main thread: the poller goes first, and the answer must reach nobody afterwards.
TEST(UnitPollerTeardown, RepeatedWithACheckInFlight) {
    for (int round = 0; round < 8; ++round) {
        TDriveRoad road(TLine::Tcp, {});
        if (road.Error().find("not built") != std::string::npos)
            GTEST_SKIP() << road.Error();
        ASSERT_EQ(road.Error(), "") << "round " << round;
        // No events from here on: the check's read reaches the drive, its answer is handed to the
        // main thread and waits on its queue.
        road.Hub->Unit().StartConnectCheck();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        bool read = false;
        while (!read && std::chrono::steady_clock::now() < deadline)
            for (const TDriveLogged& l : ParsedDriveLog(road.Sim->Control().Log()))
                read = read || l.Pdu.starts_with("04");
        ASSERT_TRUE(read) << "round " << round;
        road.Hub->Unit().FreeMbUnit();
        EXPECT_EQ(road.Hub->Unit().GetHostValue74(), nullptr) << "round " << round;
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, MotionWrites, ::testing::Values(TLine::Tcp, TLine::Rtu),
                         SimLineName<::testing::TestParamInfo<TLine>>);

} // namespace
