// Internals of the card library: the binding of the low-level library, the process-wide state
// (last error, wait settings, dispatch callback) and the register helpers every export uses.
#pragma once
#include <cstdint>

#include "ktr4qcard.h"

namespace ktr4q::card {

// Entry points of the low-level library; the optional ones may be null.
struct TLowLevel {
    decltype(&::OutW_N) outW = nullptr;
    decltype(&::InW_N) inW = nullptr;
    decltype(&::CloseCard_all) closeAll = nullptr;
    decltype(&::CloseCard_N) closeCard = nullptr;
    decltype(&::OpenCard_N) openCard = nullptr;
    decltype(&::ValidString) validString = nullptr;
    decltype(&::GetAxes) getAxes = nullptr;
    decltype(&::GetLastDiagnostic) lastDiagnostic = nullptr;
    KTR4Q_HANDLE (*cardHandle)(int) = nullptr;
    int (*hookIrq)(int, KTR4Q_INT_CALLBACK) = nullptr;
};

// Binds the low-level library from this library's own folder: 1 bound, 0 an export is missing
// (unloaded again), -2 not found or not loadable.
int LoadCardLib();
// The bound entry points, or null.
const TLowLevel* Bound();

// Last error.
uint16_t Store(uint16_t code);
uint16_t LastError();

// 1 when the card is open; else stores 13 and answers 13.
uint16_t CheckCard(uint16_t card);
bool CardOpen(uint16_t card);
// Exactly one of the four axis bits.
bool OneAxis(uint16_t axes);
// Index 0-3 of a one-axis word.
int AxisIndex(uint16_t axis);

// Register access of an open card (nothing when unbound).
void Out(uint16_t card, uint16_t port, uint16_t value);
uint16_t In(uint16_t card, uint16_t port);
// Data registers, then the command register: 16-bit (port 12), 32-bit high first, or the range's
// low-first order.
enum class TData { Low16, HighFirst, LowFirst };
void Setting(uint16_t card, uint16_t axes, uint8_t code, int32_t value, TData data);
// Command code with the data registers read back (signed 32 bits).
int32_t ReadData32(uint16_t card, uint16_t axes, uint8_t code);
// Pulse count and fixed drive in the value's direction.
void FixedDrive(uint16_t card, uint16_t axes, int64_t pulses);

// Wait state.
enum class TWaitEnd { DriveEnd, NextSegment, BitPattern };
uint16_t WaitLoop(uint16_t card, uint16_t axes, TWaitEnd end, uint32_t timeoutMs, bool startTick);
void SetStoredTimeout(uint32_t timeoutMs);
uint32_t StoredTimeout();
void SetDispatch(KTR4Q_DISPATCH_CALLBACK callback, uintptr_t argument);

// Double coordinate truncated towards zero into 32 bits; false when it does not fit.
bool Truncate(double value, int32_t& out);

} // namespace ktr4q::card
