// Trace client: each line is one datagram to the viewer's Unix socket; nothing waits for the viewer.
#include "ClsTrace.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

const char* const TraceLevelNames[6] = {"All", "debug", "info", "warn", "error", "alarm"};

namespace {

constexpr int MessageSize = 65535; // at most 65,534 characters and the zero
constexpr int PlaceTextSize = 201; // at most 200 characters and the zero
// The suffix is the two place texts plus six short fields, so it never needs the message's size.
constexpr int SuffixSize = 2 * PlaceTextSize + 128;

struct TTracePlace {
    int line = 0;
    char function[PlaceTextSize] = {};
    char file[PlaceTextSize] = {};
};
thread_local TTracePlace place;

std::atomic<unsigned> senderId{0};

void CopyPlaceText(char (&target)[PlaceTextSize], const char* text) {
    const std::size_t length = text ? strnlen(text, PlaceTextSize - 1) : 0;
    if (length)
        std::memcpy(target, text, length);
    target[length] = 0;
}

unsigned SenderId() {
    unsigned id = senderId.load(std::memory_order_relaxed);
    if (id == 0) {
        id = static_cast<unsigned>(getpid());
        senderId.store(id, std::memory_order_relaxed);
    }
    return id;
}

// The runtime folder; fallback tells that it is the per-user folder under the temporary folder.
bool RuntimeFolder(char* buffer, std::size_t size, bool& fallback, const char* runtime, const char* temp) {
    fallback = !runtime || !*runtime;
    int length;
    if (!fallback) {
        length = std::snprintf(buffer, size, "%s", runtime);
    } else {
        if (!temp || !*temp)
            temp = "/tmp";
        static const unsigned user = static_cast<unsigned>(getuid());
        length = std::snprintf(buffer, size, TraceFallbackFolderFormat, temp, user);
    }
    return length > 0 && static_cast<std::size_t>(length) < size;
}

bool SocketPath(char* buffer, std::size_t size, bool& fallback, const char* runtime, const char* temp) {
    if (!RuntimeFolder(buffer, size, fallback, runtime, temp))
        return false;
    const std::size_t folderLength = std::strlen(buffer);
    const int length = std::snprintf(buffer + folderLength, size - folderLength, "/%s", TraceSocketName);
    return length > 0 && static_cast<std::size_t>(length) < size - folderLength;
}

// A shared temporary folder could be made by anyone: only a folder of ours that nobody else may
// enter is trusted with trace lines.
bool IsPrivateFolder(const char* path) {
    struct stat info;
    return lstat(path, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
           (info.st_mode & 077) == 0;
}

// The module's way to the viewer, the cached viewer handle of a window system: the socket path,
// worked out again only when the environment names another folder, and one datagram socket
// connected to the viewer found there. While no viewer is connected each line looks for one with a
// single connect; a viewer that stops taking lines is dropped and looked for again.
class TViewerLink {
public:
    // Without a viewer, looks for one at most once a second.
    bool Listens() {
        {
            std::lock_guard guard(lock_);
            if (!connected_ && resolved_ && std::chrono::steady_clock::now() - lastLook_ < LookInterval)
                return false;
        }
        return Connected() >= 0;
    }

    // A viewer that has gone is found out by the send; the line then goes to the viewer found now.
    void Send(const char* text, std::size_t length) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            const int fd = Connected();
            if (fd < 0 || SentOrFull(fd, text, length))
                return;
            std::lock_guard guard(lock_);
            Disconnect();
        }
    }

private:
    static bool SentOrFull(int fd, const char* text, std::size_t length) {
        return send(fd, text, length + 1, MSG_DONTWAIT | MSG_NOSIGNAL) >= 0 || errno == EAGAIN ||
               errno == EWOULDBLOCK;
    }

    // The connected socket, or -1 when no viewer takes lines. A connected viewer keeps the lines
    // until it stops taking them; only a look for one reads the environment again.
    int Connected() {
        std::lock_guard guard(lock_);
        if (connected_)
            return fd_;
        if (!SameEnvironment())
            Resolve();
        if (!pathOk_)
            return -1;
        if (!connected_)
            Connect();
        return connected_ ? fd_ : -1;
    }

    bool SameEnvironment() const {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        const char* temp = std::getenv("TMPDIR");
        return resolved_ && runtime_ == (runtime ? runtime : "") && temp_ == (temp ? temp : "");
    }

    void Resolve() {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        const char* temp = std::getenv("TMPDIR");
        runtime_ = runtime ? runtime : "";
        temp_ = temp ? temp : "";
        resolved_ = true;
        address_ = sockaddr_un{};
        address_.sun_family = AF_UNIX;
        pathOk_ = SocketPath(address_.sun_path, sizeof address_.sun_path, fallback_, runtime, temp);
        Disconnect();
    }

    void Connect() {
        if (fd_ < 0)
            fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        lastLook_ = std::chrono::steady_clock::now();
        if (fd_ < 0 || connect(fd_, reinterpret_cast<const sockaddr*>(&address_), sizeof address_) != 0)
            return;
        connected_ = true;
        if (fallback_ && !FolderTrusted())
            Disconnect();
    }

    bool FolderTrusted() {
        char* slash = std::strrchr(address_.sun_path, '/');
        *slash = 0;
        const bool trusted = IsPrivateFolder(address_.sun_path);
        *slash = '/';
        return trusted;
    }

    void Disconnect() {
        if (!connected_)
            return;
        sockaddr none{};
        none.sa_family = AF_UNSPEC;
        connect(fd_, &none, sizeof none);
        connected_ = false;
    }

    std::mutex lock_;
    bool resolved_ = false;
    std::string runtime_, temp_; // the environment the path was worked out from
    sockaddr_un address_{};
    bool pathOk_ = false;
    bool fallback_ = false;
    int fd_ = -1; // one per module, kept for its life
    bool connected_ = false;
    std::chrono::steady_clock::time_point lastLook_; // the last look for a viewer
    static constexpr std::chrono::seconds LookInterval{1};
};

// Never destroyed: a thread may still trace while the program ends.
TViewerLink& Viewer() {
    static TViewerLink* const viewer = new TViewerLink;
    return *viewer;
}

// Sends the text with its zero; an absent viewer or a full queue drops the line.
void SendLine(const char* text, int length) {
    Viewer().Send(text, static_cast<std::size_t>(length));
}

void WriteLine(bool withCategory, int level, int category, const char* format, va_list args) {
    const int savedErrno = errno;
    char message[MessageSize];
    int length = std::vsnprintf(message, sizeof message, format, args);
    if (length < 0) {
        errno = savedErrno;
        return; // the place stays for the next line
    }
    if (length > MessageSize - 1)
        length = MessageSize - 1;
    if (place.line > 0) {
        char suffix[SuffixSize];
        const int suffixLength =
            withCategory ? std::snprintf(suffix, sizeof suffix, "|14|Quorvista %x|%d|%d|-1|%d|%s|%s",
                                         SenderId(), category, level, place.line, place.function, place.file)
                         : std::snprintf(suffix, sizeof suffix, "|14|Quorvista %x|0|%d|-1|%d|%s|%s",
                                         SenderId(), level, place.line, place.function, place.file);
        if (suffixLength > 0 && suffixLength < SuffixSize) {
            // A line that would not fit loses the end of its message, never the suffix.
            const int start = length + suffixLength >= MessageSize ? MessageSize - 1 - suffixLength : length;
            std::memcpy(message + start, suffix, static_cast<std::size_t>(suffixLength) + 1);
            length = start + suffixLength;
        }
    }
    SendLine(message, length);
    place.line = 0;
    errno = savedErrno;
}

} // namespace

void TraceSetPlace(int line, const char* function, const char* file) {
    place.line = line;
    CopyPlaceText(place.function, function);
    CopyPlaceText(place.file, file);
}

void TraceWrite(int level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    WriteLine(false, level, 0, format, args);
    va_end(args);
}

void TraceWriteCat(int level, int category, const char* format, ...) {
    va_list args;
    va_start(args, format);
    WriteLine(true, level, category, format, args);
    va_end(args);
}

bool TraceViewerListens() {
    const int savedErrno = errno;
    const bool listens = Viewer().Listens();
    errno = savedErrno;
    return listens;
}

bool TraceSocketPath(char* buffer, std::size_t size) {
    bool fallback = false;
    return SocketPath(buffer, size, fallback, std::getenv("XDG_RUNTIME_DIR"), std::getenv("TMPDIR"));
}

void TraceSendLine(const char* text, std::size_t length) {
    const int savedErrno = errno;
    SendLine(text, static_cast<int>(length));
    errno = savedErrno;
}
