// The card model's signals at register level: limits, alarm and emergency stop during and before a
// drive, the stop inputs, the input status registers, the home search, and the end-of-drive
// interrupt reaching a hooked callback.
#include <atomic>

#include "CardFixture.h"

namespace {

class ModelSignalTest : public TCardTest {
protected:
    void SetUp() override {
        TCardTest::SetUp();
        OpenLowLevel();
        ManualClock();
        // X and Y get the same profile: start speed 100, drive speed 1,000 and, at the power-on
        // range, 1,250 pulses/s^2. The waiting times in the tests below rest on these values.
        for (unsigned mask : {1u, 2u}) {
            Set(mask, 0x04, 100);
            Set(mask, 0x05, 1000);
            Set(mask, 0x02, 10);
            Set(mask, 0x03, 10);
        }
    }
    // Reads a status register of one axis: port 2 is RR1, 4 is RR2 and 6 is RR3. The axis stays
    // selected for later writes.
    uint16_t Select(unsigned mask, uint16_t port) {
        Command(mask, 0x0F);
        return In(port);
    }
};

struct TSignalCase {
    const char* name;
    int signal; // -1: the emergency stop
    uint8_t drive;
    bool before; // active before the drive starts, else 200 ms into it
    uint16_t rr1, rr2;
};

class SignalStopTest : public ModelSignalTest, public ::testing::WithParamInterface<TSignalCase> {};

TEST_P(SignalStopTest, StopsAtOnceWithItsCause) {
    const TSignalCase& c = GetParam();
    auto raise = [&] {
        if (c.signal < 0)
            Model().setEmergency(0, 1);
        else
            Model().setSignal(0, 0, c.signal, 1);
    };
    if (c.before)
        raise();
    Command(1 | 2, c.drive); // X and Y
    if (!c.before) {
        AdvanceMs(200);
        ASSERT_EQ(Rr0() & 1, 1);
        raise();
    }
    // No time is advanced between the signal and the check of RR0, so a stop that needed another
    // step would still show X driving.
    const int32_t where = Axis(0).logical;
    EXPECT_EQ(Rr0() & 1, 0) << "X stands";
    AdvanceMs(100);
    EXPECT_EQ(Axis(0).logical, where);
    EXPECT_EQ(Select(1, 2) & 0xFF00, c.rr1);
    EXPECT_EQ(Select(1, 4), c.rr2);
    EXPECT_EQ(Rr0() & 0x10, 0x10) << "X's error bit";
    if (c.signal < 0) {
        // The mask 0x22 takes Y's drive bit 0x02 and its error bit 0x20: 0x20 means stopped with
        // an error, 0x02 driving without one.
        EXPECT_EQ(Rr0() & 0x22, 0x20) << "the emergency stop stops Y too";
    } else {
        EXPECT_EQ(Rr0() & 0x22, 0x02) << "Y drives on";
        EXPECT_EQ(Select(2, 4), 0);
    }
}

// Each cause sits 10 bits higher in RR1 than in RR2: the plus limit at 12 and 2, the emergency
// stop at 15 and 5. The limit cases drive towards their own limit, because a drive away from an
// active limit is allowed to run.
INSTANTIATE_TEST_SUITE_P(
    Signals, SignalStopTest,
    ::testing::Values(TSignalCase{"limitPlusDuring", KTR4QMODEL_LIMIT_PLUS, 0x22, false, 1u << 12, 1u << 2},
                      TSignalCase{"limitMinusDuring", KTR4QMODEL_LIMIT_MINUS, 0x23, false, 1u << 13, 1u << 3},
                      TSignalCase{"limitPlusBefore", KTR4QMODEL_LIMIT_PLUS, 0x22, true, 1u << 12, 1u << 2},
                      TSignalCase{"alarmDuring", KTR4QMODEL_ALARM, 0x23, false, 1u << 14, 1u << 4},
                      TSignalCase{"alarmBefore", KTR4QMODEL_ALARM, 0x22, true, 1u << 14, 1u << 4},
                      TSignalCase{"emergencyDuring", -1, 0x22, false, 1u << 15, 1u << 5},
                      TSignalCase{"emergencyBefore", -1, 0x23, true, 1u << 15, 1u << 5}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModelSignalTest, DriveAwayFromAnActiveLimitRunsAndClearsTheOldCause) {
    Model().setSignal(0, 0, KTR4QMODEL_LIMIT_PLUS, 1);
    Command(1, 0x22);
    EXPECT_EQ(Rr0() & 0x11, 0x10) << "refused: into the limit";
    // The limit signal is still active here, so it is the direction alone that lets this drive
    // run.
    Command(1, 0x23);
    AdvanceMs(300);
    EXPECT_EQ(Rr0() & 0x11, 0x01) << "away from it: runs, the old error cleared";
    EXPECT_LT(Axis(0).logical, 0);
    EXPECT_EQ(Select(1, 4), 0);
}

TEST_F(ModelSignalTest, EnabledStopInputEndsTheDriveWithoutError) {
    Command(1, 0x0F);
    Out(2, 1u << 2); // WR1: IN2 stops the drive
    Command(1, 0x22);
    AdvanceMs(100);
    Model().setSignal(0, 0, KTR4QMODEL_IN2, 1);
    EXPECT_EQ(Rr0() & 0x11, 0);
    EXPECT_EQ(Select(1, 2) & 0xFF00, 1u << 10);
    Model().setSignal(0, 0, KTR4QMODEL_IN3, 1); // not enabled: only reported
    Command(1, 0x23);
    AdvanceMs(10);
    EXPECT_EQ(Rr0() & 1, 0) << "IN2 still active stops the next drive at once";
}

TEST_F(ModelSignalTest, InputStatusBytes) {
    Model().setSignal(0, 0, KTR4QMODEL_IN0, 1);
    Model().setSignal(0, 1, KTR4QMODEL_JOG_PLUS, 1);
    Model().setSignal(0, 2, KTR4QMODEL_INPOS, 1);
    Model().setSignal(0, 3, KTR4QMODEL_ALARM, 1);
    Model().setSignal(0, 3, KTR4QMODEL_JOG_MINUS, 1);
    // Port 8 holds X in its low byte and Y in its high byte, port 10 holds Z and U. 0x1001 is Y's
    // jog plus and X's IN0; 0xA040 is U's alarm 0x80 with jog minus 0x20, and Z's in-position
    // 0x40.
    EXPECT_EQ(In(8), 0x1001);
    EXPECT_EQ(In(10), 0xA040);
    Model().setSignal(0, 3, KTR4QMODEL_ALARM, 0);
    EXPECT_EQ(In(10), 0x2040);
    EXPECT_EQ(Model().setSignal(0, 4, KTR4QMODEL_IN0, 1), -1) << "no fifth axis";
}

TEST_F(ModelSignalTest, HomeSearchDrivesMinusUntilTheHomeInputAndZeroesTheCounter) {
    // Both counters start away from 0, so the zeroing at the home input can be told from a counter
    // that never changed.
    Set(1, 0x09, 5000);
    Set(1, 0x0A, 5000);
    // Ports 12 and 14 take the low and high data words, and the command written next uses them, so
    // the data has to come first.
    Out(12, 0x5D00);
    Out(14, 0x495F);
    Command(1, 0x60);
    Set(1, 0x05, 2000);
    Out(12, 50);
    Command(1, 0x61);
    Command(1, 0x62);
    AdvanceMs(1000);
    EXPECT_EQ(Rr0() & 1, 1);
    EXPECT_LT(Axis(0).logical, 5000) << "towards minus";
    Model().setSignal(0, 0, KTR4QMODEL_IN1, 1);
    EXPECT_EQ(Rr0() & 0x11, 0) << "found, no error";
    EXPECT_EQ(Axis(0).logical, 0);
    EXPECT_EQ(Axis(0).encoder, 0);
    Command(1, 0x62);
    EXPECT_EQ(Rr0() & 1, 0) << "on the home input already: done at once";
}

TEST_F(ModelSignalTest, HomeSearchEndsOnTheMinusLimitWithAnError) {
    Command(1, 0x62);
    AdvanceMs(300);
    Model().setSignal(0, 0, KTR4QMODEL_LIMIT_MINUS, 1);
    EXPECT_EQ(Rr0() & 0x11, 0x10);
    EXPECT_NE(Axis(0).logical, 0) << "no home found: the counter is kept";
}

// ---- interrupt ----

struct TInterruptLog {
    // The callback fills the other members under signal.lock from the interrupt thread, while the
    // test waits on its own.
    TSignal signal;
    std::vector<KTR4Q_INT_RESULT> records;
    std::vector<uint16_t> rr3;
    KTR4Q_HANDLE device = nullptr;
};
// The callback has no parameter for user data, so it finds the running test's log here. The
// pointer must be set before the hook and stay valid until the hook is removed.
TInterruptLog* interrupts = nullptr;

void OnInterrupt(KTR4Q_HANDLE device, KTR4Q_INT_RESULT* result) {
    Model().outW(0, 0, 0x10F); // select X and read its causes (clears them)
    const uint16_t rr3 = Model().inW(0, 6);
    {
        std::lock_guard<std::mutex> guard(interrupts->signal.lock);
        interrupts->records.push_back(*result);
        interrupts->rr3.push_back(rr3);
        interrupts->device = device;
    }
    interrupts->signal.Set();
}

TEST_F(ModelSignalTest, EndOfDriveInterruptReachesTheHookedCallbackWithRr3) {
    TInterruptLog log;
    interrupts = &log;
    ASSERT_EQ(Model().hookIrq(0, &OnInterrupt), 0);
    Command(1, 0x0F);
    Out(2, 0x8000); // WR1: interrupt at the end of a drive
    for (int drive = 1; drive <= 2; ++drive) {
        Set(1, 0x06, 100);
        Command(1, 0x20);
        // 100 pulses, 50 up and 50 down, peak at about 367 pulses/s and take 0.43 s, so the drive
        // ends within these 500 ms.
        AdvanceMs(500);
        // Waiting for each callback before the next drive keeps the callback's port accesses from
        // mixing with the test's own.
        ASSERT_TRUE(log.signal.WaitFor([&] { return log.records.size() == size_t(drive); }));
    }
    std::unique_lock<std::mutex> guard(log.signal.lock);
    EXPECT_EQ(log.device, Model().cardHandle(0));
    EXPECT_EQ(log.rr3, (std::vector<uint16_t>{0x80, 0x80}));
    EXPECT_EQ(log.records[0].count, 1u);
    EXPECT_EQ(log.records[1].count, 2u);
    EXPECT_EQ(log.records[1].lost, 0u);
    EXPECT_EQ(log.records[1].type, uint32_t(KTR4Q_INT_TYPE_INTX));
    EXPECT_EQ(log.records[1].lastMessage, 0u);
    // Removing the hook waits for a running callback, and a callback may need this lock, so
    // holding it here could block both threads.
    guard.unlock();
    Model().hookIrq(0, nullptr); // before the log goes
}

TEST_F(ModelSignalTest, BoardWithoutInterruptRefusesTheHook) {
    // The boards can be replaced only while none is open. The second list marks the board as one
    // without an interrupt.
    Model().closeAll();
    UseBoards({0}, {0});
    OpenLowLevel();
    EXPECT_EQ(Model().hookIrq(0, &OnInterrupt), -1);
    EXPECT_EQ(Model().hookIrq(0, nullptr), 0);
}

// A callback that is still running when the hook is removed has ended by the time the removal
// returns, and none starts afterwards.
std::atomic<int> slowCalls{0};
TSignal* slowGate = nullptr;
std::atomic<bool> slowRelease{false}, slowEnded{false};

// Set() tells the test that the callback has been entered, and the callback then stays inside
// until slowRelease. slowEnded comes last, so a removal that returns too early finds it still
// false.
void SlowCallback(KTR4Q_HANDLE, KTR4Q_INT_RESULT*) {
    ++slowCalls;
    slowGate->Set();
    slowGate->WaitFor([] { return slowRelease.load(); });
    slowEnded = true;
}

TEST_F(ModelSignalTest, UnhookWaitsForARunningCallback) {
    TSignal gate;
    slowGate = &gate;
    slowCalls = 0;
    slowRelease = false;
    slowEnded = false;
    ASSERT_EQ(Model().hookIrq(0, &SlowCallback), 0);
    Command(1, 0x0F);
    Out(2, 0x8000);
    Set(1, 0x06, 10);
    Command(1, 0x20);
    AdvanceMs(100);
    ASSERT_TRUE(gate.WaitFor([] { return slowCalls.load() == 1; }));

    std::atomic<bool> unhooked{false};
    bool endedFirst = false;
    // The removal is expected to block, so it runs on its own thread while the test checks that
    // and then releases the callback. slowEnded is read directly after the return, which records
    // the order of the two events.
    std::thread remover([&] {
        Model().hookIrq(0, nullptr);
        endedFirst = slowEnded.load();
        unhooked = true;
        gate.Set();
    });
    EXPECT_FALSE(gate.WaitFor([&] { return unhooked.load(); }, 100)) << "returned under a running callback";
    // The flag has to be set before Set(), because a woken waiter tests it and would otherwise go
    // back to waiting.
    slowRelease = true;
    gate.Set();
    remover.join();
    EXPECT_TRUE(endedFirst);
    Command(1, 0x20);
    AdvanceMs(100);
    EXPECT_EQ(slowCalls.load(), 1) << "no callback after the hook is removed";
}

TEST_F(ModelSignalTest, OpeningScansTheBoardsInBusOrder) {
    Model().closeAll();
    // Bus position 0 carries number 3 and position 1 number 0. Opening card 0 therefore has to
    // open the first board, read its number at port 16 and close it again before it finds the
    // right one.
    UseBoards({3, 0});
    StartLog();
    OpenLowLevel(0);
    std::vector<std::string> seen;
    for (const KTR4QMODEL_ACCESS& a : LoggedAccesses()) {
        if (a.kind == KTR4QMODEL_LOG_OPEN)
            seen.push_back("open " + std::to_string(a.board));
        else if (a.kind == KTR4QMODEL_LOG_CLOSE)
            seen.push_back("close " + std::to_string(a.board));
        else if (a.kind == KTR4QMODEL_LOG_READ && a.offset == 16)
            seen.push_back("number " + std::to_string(a.value));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"open 0", "number 3", "close 0", "open 1", "number 0"}));
    Model().logClear();
    EXPECT_EQ(Model().openCard(0, nullptr, 0, 0, 0), Model().cardHandle(0)) << "open again: no new scan";
    EXPECT_EQ(Model().logCount(), 0u);
    EXPECT_NE(Model().openCard(3, nullptr, 0, 0, 0), nullptr);
    EXPECT_EQ(Model().openCard(5, nullptr, 0, 0, 0), nullptr) << "no board carries 5";
    EXPECT_EQ(Model().openCard(16, nullptr, 0, 0, 0), nullptr);
    EXPECT_EQ(Model().openCard(-1, nullptr, 0, 0, 0), nullptr);
    EXPECT_EQ(Model().setBoards(1, std::vector<uint16_t>{0}.data(), nullptr), -1) << "boards are open";
    // The result is not a count: cards 0 and 3 are both open here and it is still 1.
    EXPECT_EQ(Model().closeAll(), 1);
    EXPECT_EQ(Model().closeAll(), 0);
    EXPECT_EQ(Model().inW(0, 16), 0) << "not open: reads 0";
}

// A callback may remove itself or close its card: the call returns at once (it cannot wait for
// itself), and the interrupt thread ends when the callback returns.
struct TSelfRemoval {
    const char* name;
    bool close;
};

std::atomic<bool> selfClose{false}, selfDone{false};
std::atomic<int> selfCalls{0};
// Lives to the end of the process: the callback still signals it after the test saw selfDone.
TSignal selfSignal;

void SelfRemovingCallback(KTR4Q_HANDLE, KTR4Q_INT_RESULT*) {
    ++selfCalls;
    if (selfClose)
        Model().closeCard(0);
    else
        Model().hookIrq(0, nullptr);
    // The flag is set after the removal call has returned, so the test's wait also shows that the
    // call did not block on its own callback.
    selfDone = true;
    selfSignal.Set();
}

class SelfRemovalTest : public ModelSignalTest, public ::testing::WithParamInterface<TSelfRemoval> {};

TEST_P(SelfRemovalTest, CallbackRemovesItselfWithoutWaitingForItself) {
    selfClose = GetParam().close;
    selfDone = false;
    selfCalls = 0;
    ASSERT_EQ(Model().hookIrq(0, &SelfRemovingCallback), 0);
    Command(1, 0x0F);
    Out(2, 0x8000);
    Command(1, 0x20);
    AdvanceMs(10);
    ASSERT_TRUE(selfSignal.WaitFor([] { return selfDone.load(); }));
    EXPECT_EQ(Model().cardHandle(0) == nullptr, GetParam().close);
    // Only the unhook case leaves the card open, so a second drive can show there that no further
    // callback comes.
    if (!GetParam().close) {
        Command(1, 0x20);
        AdvanceMs(10);
    }
    EXPECT_EQ(selfCalls.load(), 1);
}

INSTANTIATE_TEST_SUITE_P(SelfRemovals, SelfRemovalTest,
                         ::testing::Values(TSelfRemoval{"unhook", false}, TSelfRemoval{"close", true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
