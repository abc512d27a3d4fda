// Trace client: lines go to the outside trace viewer, with the place they came from.
#pragma once

// Level numbers of TraceWrite: 0 "All", 1 "debug", 2 "info", 3 "warn", 4 "error", 5 "alarm".
extern const char* const TraceLevelNames[6];

void TraceSetPlace(int line, const char* function, const char* file);
void TraceWrite(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void TraceWriteCat(int level, int category, const char* format, ...) __attribute__((format(printf, 3, 4)));

// One trace point: place and line in one statement, on the calling thread.
#define QV_TRACE(level, method, ...)                                                                 \
    do {                                                                                             \
        TraceSetPlace(__LINE__, method, __FILE_NAME__);                                              \
        TraceWrite(level, __VA_ARGS__);                                                              \
    } while (0)
