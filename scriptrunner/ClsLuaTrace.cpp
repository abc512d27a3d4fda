#include "ClsLuaTrace.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr int LineSize = 4096;
constexpr int PlaceTextSize = 200;
constexpr char SourceFile[] = "QV_ScriptHost";

// The viewer's socket: $XDG_RUNTIME_DIR/TFormTrace, else the private per-user folder.
std::string ViewerPath() {
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    if (dir && *dir)
        return std::string(dir) + "/TFormTrace";
    return "/tmp/quorvista-" + std::to_string(getuid()) + "/TFormTrace";
}

// The viewer is looked up once and remembered; a failed send drops it until the next line.
class TViewer {
public:
    void Send(const char* text, size_t length) {
        std::lock_guard<std::mutex> hold(FLock);
        if (FSocket < 0 && !Connect())
            return;
        if (send(FSocket, text, length, MSG_DONTWAIT | MSG_NOSIGNAL) < 0 && errno != EAGAIN) {
            close(FSocket);
            FSocket = -1;
        }
    }

private:
    bool Connect() {
        const std::string path = ViewerPath();
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (path.size() >= sizeof(address.sun_path))
            return false;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        FSocket = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (FSocket < 0)
            return false;
        if (connect(FSocket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0)
            return true;
        close(FSocket);
        FSocket = -1;
        return false;
    }

    std::mutex FLock;
    int FSocket = -1;
};

TViewer& Viewer() {
    static TViewer viewer;
    return viewer;
}

// Appends the place to the message, cutting the message so that the place stays whole.
void SendWithPlace(char* line, int level, int sourceLine, const char* method) {
    char place[2 * PlaceTextSize + 64];
    const int placeLength = std::snprintf(place, sizeof(place), "|14|Quorvista|0|%d|-1|%d|%.*s|%s", level,
                                          sourceLine, PlaceTextSize, method, SourceFile);
    size_t length = std::strlen(line);
    if (length + placeLength >= LineSize)
        length = LineSize - 1 - placeLength;
    std::memcpy(line + length, place, placeLength + 1);
    Viewer().Send(line, length + placeLength);
}

} // namespace

void LuaTraceText(int level, int line, const char* method, const char* text) noexcept {
    LuaTraceWrite(level, line, method, "%s", text ? text : "");
}

void LuaTraceWrite(int level, int line, const char* method, const char* format, ...) noexcept {
    const int saved = errno;
    try {
        char buffer[LineSize];
        va_list args;
        va_start(args, format);
        std::vsnprintf(buffer, sizeof(buffer), format, args);
        va_end(args);
        SendWithPlace(buffer, level, line, method ? method : "");
    } catch (...) {
    }
    errno = saved;
}
