/*
 * Drives one low-level library instance and reads back what it logged. Model() holds that
 * instance, so boards, log and clock are state shared between tests; SetUp and TearDown therefore
 * clear the dispatch callback and close the cards around each test. StartLog comes before the
 * accesses of interest, then LoggedWrites filters the log and Describe turns it into text.
 */
#include "CardFixture.h"

#include <chrono>
#include <sstream>
#include <thread>

TCardModelClient& Model() {
    static TCardModelClient client(KTR4Q_LOW_LIBRARY);
    return client;
}

// Entries that logEntry refuses with a nonzero answer are left out.
std::vector<KTR4QMODEL_ACCESS> LoggedAccesses() {
    std::vector<KTR4QMODEL_ACCESS> all;
    const uint32_t count = Model().logCount();
    for (uint32_t i = 0; i < count; ++i) {
        KTR4QMODEL_ACCESS entry{};
        if (Model().logEntry(i, &entry) == 0)
            all.push_back(entry);
    }
    return all;
}

std::vector<TWrite> LoggedWrites(int board) {
    std::vector<TWrite> writes;
    for (const KTR4QMODEL_ACCESS& a : LoggedAccesses())
        if (a.kind == KTR4QMODEL_LOG_WRITE && a.space == 1 && a.board == board)
            writes.emplace_back(a.offset, a.value);
    return writes;
}

// Ports print in decimal and values in hex: {12, 255} gives "12:0xff ".
std::string Describe(const std::vector<TWrite>& writes) {
    std::ostringstream out;
    for (const TWrite& w : writes)
        out << w.first << ":0x" << std::hex << w.second << std::dec << " ";
    return out.str();
}

// The caller changes its state before this call. Taking the lock for a moment keeps the
// notification from falling between a waiter's check and its sleep, where it would be lost.
void TSignal::Set() {
    { std::lock_guard<std::mutex> guard(lock); }
    changed.notify_all();
}

bool TSignal::WaitFor(const std::function<bool()>& condition, int timeoutMs) {
    std::unique_lock<std::mutex> guard(lock);
    return changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), condition);
}

// The condition is checked before the deadline, so it runs at least once even with timeoutMs 0.
bool PollUntil(const std::function<bool()>& condition, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void TCardTest::SetUp() {
    ASSERT_TRUE(Model().Loaded()) << Model().Error();
    ktr4qcard_set_msgdispatch(nullptr, 0);
    Model().closeAll();
    UseBoards({0});
}

void TCardTest::TearDown() {
    ktr4qcard_set_msgdispatch(nullptr, 0);
    Model().closeAll();
    Model().reset();
}

void TCardTest::UseBoards(const std::vector<uint16_t>& numbers, const std::vector<uint8_t>& interrupts) {
    ASSERT_EQ(Model().setBoards(int(numbers.size()), numbers.data(),
                                interrupts.empty() ? nullptr : interrupts.data()),
              0);
    ASSERT_EQ(Model().reset(), 0);
}

KTR4QMODEL_AXIS TCardTest::Axis(int axis, int board) {
    KTR4QMODEL_AXIS state{};
    EXPECT_EQ(Model().axisState(board, axis, &state), 0);
    return state;
}

void TCardTest::StartLog() {
    Model().logClear();
    Model().logEnable(1);
}

// Low word to port 12, high word to port 14: 100000 (0x186A0) goes out as 0x86A0 and 1, and -2 as
// 0xFFFE and 0xFFFF.
void TCardTest::Set(unsigned axisMask, uint8_t code, int32_t value) {
    Out(12, uint32_t(value) & 0xFFFF);
    Out(14, uint32_t(value) >> 16);
    Command(axisMask, code);
}

void TCardTest::OpenLowLevel(int card) {
    ASSERT_NE(Model().openCard(card, nullptr, 0, 0, 0), nullptr);
}

void TCardApiTest::SetUp() {
    TCardTest::SetUp();
    ASSERT_EQ(ktr4qcard_open(0, nullptr), KTR4Q_OK);
}

// With stopAt 3, calls 1 and 2 answer KTR4Q_OK, and call 3 onwards KTR4Q_ERR_STOPPED.
uint16_t TClockDispatch::Callback(uintptr_t self) {
    auto* d = reinterpret_cast<TClockDispatch*>(self);
    ++d->calls;
    Model().advance(uint64_t(d->stepMs * 1000));
    return (d->stopAt > 0 && d->calls >= d->stopAt) ? KTR4Q_ERR_STOPPED : KTR4Q_OK;
}

// The object's address is registered, so it must outlive the registration. Installing does not set
// calls back to 0.
void TClockDispatch::Install() {
    ktr4qcard_set_msgdispatch(&TClockDispatch::Callback, reinterpret_cast<uintptr_t>(this));
}
