// Constants of the Modbus unit plug-in.
#pragma once
#include <cstdint>

namespace NodeCell {
inline constexpr int32_t KindID = 9;
inline constexpr const char* Name = "ModBus Unit";
inline constexpr const char* Version = "1.0.0.1";
inline constexpr const char* Description = "ModBus Unit Plugin Library";
inline constexpr const char* Date = "2009.03.23";
inline constexpr const char* FormCaption = "ModBus Unit";

// Command codes the device plug-in sends to its units.
inline constexpr int32_t CodeSetUnit = 10;
inline constexpr int32_t CodeLog = 18;
inline constexpr int32_t CodeCheck = 25;
inline constexpr int32_t CodeHalt = 72;
inline constexpr int32_t CodeStoppedFlag = 74;
inline constexpr int32_t CodeWritten = 98;

inline constexpr int AnswerWaitMs = 3000;   // a request's answer, delivered on the main thread
inline constexpr int BusyFrameTimeMs = 1000; // frame time after a slave-busy answer
inline constexpr int IdleSleepMs = 10;       // port down or unit not identified
inline constexpr int DefaultRetryLimit = 3;
inline constexpr int CheckSettleMs = 50;   // after a check answer
inline constexpr int RetryPauseMs = 100;   // between checks of the retry chain
// A unit given up while acquisition runs checks its device again this long after the last check.
inline constexpr int RecoveryProbeMs = 1000;
} // namespace NodeCell
