// Trace lines of the script runner library, sent with its own suffix to the trace viewer.
#pragma once

#include <cstdint>

// Formats one line (at most 4,096 bytes with its place) and sends it; never blocks, never throws.
void LuaTraceWrite(int level, int line, const char* method, const char* format, ...) noexcept
    __attribute__((format(printf, 4, 5)));
// Sends a text as it stands, not as a format.
void LuaTraceText(int level, int line, const char* method, const char* text) noexcept;

#define LUA_TRACE(level, method, ...) LuaTraceWrite(level, __LINE__, method, __VA_ARGS__)

// A pointer as the number a trace line prints (PRIxPTR).
inline uintptr_t TraceAddress(const void* p) {
    return reinterpret_cast<uintptr_t>(p);
}
