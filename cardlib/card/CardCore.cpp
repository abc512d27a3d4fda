/*
 * Loads the low-level card library once and builds the register operations of the exports on top
 * of it. LoadCardLib must succeed first: until it has published the table, CardOpen answers false,
 * writes go nowhere and reads give 0. Settings and drives then pass through Out as data registers
 * followed by a command. WaitLoop polls the status through In until its end condition, the
 * dispatch callback, a closed card or the time limit ends it. Last error, timeout, start tick and
 * callback are single values shared by all cards and threads.
 */
#include "CardCore.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <dlfcn.h>
#include <mutex>
#include <string>
#include <thread>

#include "LibraryFolder.h"

namespace ktr4q::card {

namespace {

constexpr const char* kLowLevelFile = "libktr4qcard_lib.so";

std::mutex bindLock;
void* module = nullptr;
TLowLevel entries;
std::atomic<const TLowLevel*> bound{nullptr};

std::atomic<uint16_t> lastError{KTR4Q_OK};
std::atomic<uint32_t> storedTimeout{0};
std::atomic<uint32_t> startTick{0};
std::atomic<KTR4Q_DISPATCH_CALLBACK> dispatch{nullptr};
std::atomic<uintptr_t> dispatchArgument{0};

template <typename F> void Resolve(F& entry, const char* name) {
    entry = reinterpret_cast<F>(dlsym(module, name));
}

// The millisecond tick, cut to 32 bits: differences are taken modulo 2^32.
uint32_t Tick() {
    using namespace std::chrono;
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// The axis bits sit at 8 to 11 of the axes word and the matching flags at 0 to 3 of RR0: axes
// 0x0300 gives mask 3, so the wait ends once both flags are 0. NextSegment needs bit 9 set; the
// bit pattern end needs bit 13 or 14 clear.
bool EndHolds(TWaitEnd end, uint16_t rr0, uint16_t axes) {
    switch (end) {
    case TWaitEnd::DriveEnd:
        return (rr0 & (axes >> 8) & 0xF) == 0;
    case TWaitEnd::NextSegment:
        return (rr0 & 0x200) != 0;
    default:
        return (rr0 & 0x6000) != 0x6000;
    }
}

} // namespace

int LoadCardLib() {
    std::lock_guard<std::mutex> guard(bindLock);
    if (bound.load())
        return 1;
    const std::string folder = LibraryFolder();
    if (folder.empty())
        return -2;
    // A full path: no search path and no other folder is ever consulted.
    module = dlopen((folder + "/" + kLowLevelFile).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module)
        return -2;
    entries = TLowLevel{};
    Resolve(entries.outW, "OutW_N");
    Resolve(entries.inW, "InW_N");
    Resolve(entries.closeAll, "CloseCard_all");
    Resolve(entries.closeCard, "CloseCard_N");
    Resolve(entries.openCard, "OpenCard_N");
    Resolve(entries.validString, "ValidString");
    Resolve(entries.getAxes, "GetAxes");
    Resolve(entries.cardHandle, "GetCardHandle");
    Resolve(entries.hookIrq, "_hookIRQ");
    Resolve(entries.lastDiagnostic, "GetLastDiagnostic");
    if (!entries.outW || !entries.inW || !entries.closeAll || !entries.openCard) {
        entries = TLowLevel{};
        dlclose(module);
        module = nullptr;
        return 0;
    }
    // Published last: Bound loads with acquire, so a thread that sees the pointer also sees the
    // filled table.
    bound.store(&entries);
    return 1;
}

const TLowLevel* Bound() {
    return bound.load(std::memory_order_acquire);
}

uint16_t Store(uint16_t code) {
    lastError.store(code, std::memory_order_relaxed);
    return code;
}

uint16_t LastError() {
    return lastError.load(std::memory_order_relaxed);
}

bool CardOpen(uint16_t card) {
    const TLowLevel* ll = Bound();
    return ll && ll->cardHandle && card < 16 && ll->cardHandle(card) != nullptr;
}

uint16_t CheckCard(uint16_t card) {
    return CardOpen(card) ? KTR4Q_OK : Store(KTR4Q_ERR_NOT_OPEN);
}

bool OneAxis(uint16_t axes) {
    return axes == KTR4Q_AXIS_X || axes == KTR4Q_AXIS_Y || axes == KTR4Q_AXIS_Z || axes == KTR4Q_AXIS_U;
}

int AxisIndex(uint16_t axis) {
    return axis == KTR4Q_AXIS_X ? 0 : axis == KTR4Q_AXIS_Y ? 1 : axis == KTR4Q_AXIS_Z ? 2 : 3;
}

void Out(uint16_t card, uint16_t port, uint16_t value) {
    if (const TLowLevel* ll = Bound())
        ll->outW(card, port, value);
}

uint16_t In(uint16_t card, uint16_t port) {
    const TLowLevel* ll = Bound();
    return ll ? ll->inW(card, port) : 0;
}

// Low16 sends only the lower half, so 70000 goes out as 4464; the 32-bit orders send 1 and 4464.
void Setting(uint16_t card, uint16_t axes, uint8_t code, int32_t value, TData data) {
    const uint16_t low = uint16_t(uint32_t(value) & 0xFFFF);
    const uint16_t high = uint16_t(uint32_t(value >> 16) & 0xFFFF); // arithmetic: keeps the sign
    switch (data) {
    case TData::Low16:
        Out(card, KTR4Q_PORT_DATA_LOW, low);
        break;
    case TData::HighFirst:
        Out(card, KTR4Q_PORT_DATA_HIGH, high);
        Out(card, KTR4Q_PORT_DATA_LOW, low);
        break;
    case TData::LowFirst:
        Out(card, KTR4Q_PORT_DATA_LOW, low);
        Out(card, KTR4Q_PORT_DATA_HIGH, high);
        break;
    }
    Out(card, KTR4Q_PORT_COMMAND, uint16_t(axes | code));
}

int32_t ReadData32(uint16_t card, uint16_t axes, uint8_t code) {
    Out(card, KTR4Q_PORT_COMMAND, uint16_t(axes | code));
    const uint32_t low = In(card, KTR4Q_PORT_DATA_LOW);
    const uint32_t high = In(card, KTR4Q_PORT_DATA_HIGH);
    return int32_t((high << 16) | low);
}

// Takes 64 bits so that -2^31 can be negated. A count of 0 still sends a drive, as minus (0x21).
void FixedDrive(uint16_t card, uint16_t axes, int64_t pulses) {
    // The magnitude goes to the 32-bit register as it is (2^31 included).
    const uint32_t magnitude = uint32_t(pulses > 0 ? pulses : -pulses);
    Setting(card, axes, 0x06, int32_t(magnitude), TData::HighFirst);
    Out(card, KTR4Q_PORT_COMMAND, uint16_t(axes | (pulses > 0 ? 0x20 : 0x21)));
}

void SetStoredTimeout(uint32_t timeoutMs) {
    storedTimeout = timeoutMs;
}

uint32_t StoredTimeout() {
    return storedTimeout;
}

void SetDispatch(KTR4Q_DISPATCH_CALLBACK callback, uintptr_t argument) {
    // Argument first: a wait that picks up the new callback must find its argument in place.
    dispatchArgument = argument;
    dispatch = callback;
}

// The card is polled, as a real card must be, with a pause of a few microseconds between reads.
uint16_t WaitLoop(uint16_t card, uint16_t axes, TWaitEnd end, uint32_t timeoutMs, bool setStart) {
    if (CheckCard(card) != KTR4Q_OK)
        return KTR4Q_ERR_NOT_OPEN;
    // Read again on each pass, so the callback or another thread can change the limit of a running
    // wait. Without setStart the elapsed time counts from the last wait that did set the tick.
    storedTimeout = timeoutMs;
    if (setStart)
        startTick = Tick();
    for (;;) {
        // Checked before the callback and the clock, so a finished drive gives OK even past the
        // limit.
        if (EndHolds(end, In(card, KTR4Q_PORT_COMMAND), axes))
            return Store(KTR4Q_OK);
        if (KTR4Q_DISPATCH_CALLBACK callback = dispatch.load()) {
            if (callback(dispatchArgument.load()) == KTR4Q_ERR_STOPPED)
                return Store(KTR4Q_ERR_STOPPED);
            if (!CardOpen(card)) // closed by the callback: nothing is left to wait for
                return Store(KTR4Q_ERR_NOT_OPEN);
        }
        const uint32_t timeout = storedTimeout;
        // 0 means no limit. The subtraction survives the tick's wrap: start 0xFFFFFFF0 and now
        // 0x10 give 32 ms.
        if (timeout > 0 && uint32_t(Tick() - startTick) > timeout)
            return Store(KTR4Q_ERR_TIMEOUT);
        std::this_thread::sleep_for(std::chrono::microseconds(5));
    }
}

// 2147483647.9 fits after truncation, 2147483648 does not; out is left alone on failure.
bool Truncate(double value, int32_t& out) {
    const double t = std::trunc(value);
    if (!(t >= -2147483648.0 && t <= 2147483647.0)) // NaN fails too
        return false;
    out = int32_t(t);
    return true;
}

} // namespace ktr4q::card
