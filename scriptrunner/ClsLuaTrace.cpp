// The library's lines: the common client's transport with the library's own suffix.
#include "ClsLuaTrace.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "ClsTrace.h"

namespace {

constexpr int LineSize = 4096;
constexpr int PlaceTextSize = 200;
constexpr char SourceFile[] = "QV_ScriptHost";

// Appends the place to the message, cutting the message so that the place stays whole.
void SendWithPlace(char* line, int level, int sourceLine, const char* method) {
    char place[PlaceTextSize + 64];
    const int placeLength = std::snprintf(place, sizeof(place), "|14|Quorvista|0|%d|-1|%d|%.*s|%s", level,
                                          sourceLine, PlaceTextSize, method, SourceFile);
    size_t length = std::strlen(line);
    if (length + placeLength >= LineSize)
        length = LineSize - 1 - placeLength;
    std::memcpy(line + length, place, placeLength + 1);
    TraceSendLine(line, length + placeLength);
}

} // namespace

void LuaTraceText(int level, int line, const char* method, const char* text) noexcept {
    LuaTraceWrite(level, line, method, "%s", text ? text : "");
}

void LuaTraceWrite(int level, int line, const char* method, const char* format, ...) noexcept {
    const int saved = errno;
    char buffer[LineSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    SendWithPlace(buffer, level, line, method ? method : "");
    errno = saved;
}
