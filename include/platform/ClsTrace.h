// Trace client: lines go to the outside trace viewer, with the place they came from.
#pragma once
#include <cstddef>

// Level numbers of TraceWrite: 0 "All", 1 "debug", 2 "info", 3 "warn", 4 "error", 5 "alarm".
extern const char* const TraceLevelNames[6];

// The place is kept per thread and serves the next line of that thread only.
void TraceSetPlace(int line, const char* function, const char* file);
void TraceWrite(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void TraceWriteCat(int level, int category, const char* format, ...) __attribute__((format(printf, 3, 4)));

// The viewer's socket: a Unix datagram socket named TraceSocketName in the user's runtime folder
// ($XDG_RUNTIME_DIR, else TraceFallbackFolderFormat under $TMPDIR or /tmp, which must be the user's
// own and mode 0700). Each line arrives as one datagram: the text and its terminating zero.
inline constexpr const char* TraceSocketName = "TFormTrace";
inline constexpr const char* TraceFallbackFolderFormat = "%s/quorvista-%u"; // base folder, user id
// Writes the socket's path into buffer; false when it does not fit.
bool TraceSocketPath(char* buffer, std::size_t size);
// True when a viewer takes lines; for trace points whose texts cost much to build, which a
// polling loop passes many times a second. Without a viewer it looks for one at most once a second
// (TraceWrite looks at every line).
bool TraceViewerListens();
// Sends one finished line of length characters (and its zero) to the viewer as TraceWrite does,
// for a module that builds its lines with a suffix of its own.
void TraceSendLine(const char* text, std::size_t length);

// One trace point: place and line in one statement, on the calling thread.
#define QV_TRACE(level, method, ...)                                                                         \
    do {                                                                                                     \
        TraceSetPlace(__LINE__, method, __FILE_NAME__);                                                      \
        TraceWrite(level, __VA_ARGS__);                                                                      \
    } while (0)
