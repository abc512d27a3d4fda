// Shared ground of the card-library tests: the model's test interface of the program folder's
// libktr4qcard_lib.so (the instance the linked card library binds), a fixture that starts every
// test from power-on values, and helpers to read the model's access log.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "CardModelClient.h"
#include "ktr4qcard.h"

// The instance of the program folder's low-level library.
TCardModelClient& Model();

// A register write of the log: (port, value).
using TWrite = std::pair<uint32_t, uint32_t>;
std::vector<TWrite> LoggedWrites(int board = 0);
std::vector<KTR4QMODEL_ACCESS> LoggedAccesses();
std::string Describe(const std::vector<TWrite>& writes);

// Waits up to a bound for a condition signalled from another thread.
class TSignal {
public:
    void Set();
    bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 10000);
    std::mutex lock;

private:
    std::condition_variable changed;
};

// Checks a condition every millisecond until it holds, at most timeoutMs.
bool PollUntil(const std::function<bool()>& condition, int timeoutMs = 10000);

class TCardTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Boards of the model (numbers in bus order, all with an interrupt).
    void UseBoards(const std::vector<uint16_t>& numbers, const std::vector<uint8_t>& interrupts = {});
    void ManualClock() { ASSERT_EQ(Model().setManualClock(1), 0); }
    void AdvanceMs(double ms) { Model().advance(uint64_t(ms * 1000)); }
    KTR4QMODEL_AXIS Axis(int axis, int board = 0);
    void StartLog();

    // Register access of card 0 through the low-level library.
    void Out(uint32_t port, uint32_t value) { Model().outW(0, port, value); }
    uint16_t In(uint32_t port) { return Model().inW(0, port); }
    uint16_t Rr0() { return In(0); }
    void Command(unsigned axisMask, uint8_t code) { Out(0, (axisMask << 8) | code); }
    // A setting: the data registers, then the command.
    void Set(unsigned axisMask, uint8_t code, int32_t value);
    void OpenLowLevel(int card = 0);
};

// Opens card 0 through the card library.
class TCardApiTest : public TCardTest {
protected:
    void SetUp() override;
};

// Answers the dispatch callback of the waits: each call advances the manual clock by stepMs and
// counts; answers 12 from call stopAt on (0: never).
struct TClockDispatch {
    double stepMs = 1;
    int stopAt = 0;
    int calls = 0;
    static uint16_t Callback(uintptr_t self);
    void Install();
};
