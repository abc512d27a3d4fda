// TCP socket helpers over POSIX sockets: an owned descriptor, connect with a time-out that a wake
// descriptor can cut short, listening, and writes bounded by a deadline.
#pragma once
#include <functional>
#include <string>

struct sockaddr_in;

// An owned file descriptor; -1 when empty.
class TSocketFd {
public:
    TSocketFd() = default;
    explicit TSocketFd(int fd) : fd(fd) {}
    ~TSocketFd() { Reset(); }
    TSocketFd(TSocketFd&& other) noexcept : fd(other.Release()) {}
    TSocketFd& operator=(TSocketFd&& other) noexcept;
    TSocketFd(const TSocketFd&) = delete;
    TSocketFd& operator=(const TSocketFd&) = delete;

    int Get() const { return fd; }
    bool Valid() const { return fd >= 0; }
    int Release();
    void Reset(int newFd = -1);

private:
    int fd = -1;
};

// An IPv4 peer as text and port.
struct TPeerName {
    std::string Address;
    int Port = 0;
};

// The result of a socket operation: a descriptor, or the errno value that made it fail.
struct TSocketResult {
    TSocketFd Socket;
    int Error = 0;
};

inline constexpr int ValidPortMin = 1;
inline constexpr int ValidPortMax = 65535;
bool IsValidPort(int port);

// Fills address with host (dotted text or a name) and port: 0, or EINVAL when host is no IPv4 host.
int ResolveIPv4(const std::string& host, int port, sockaddr_in& address);

// Connects to host:port (IPv4, name or dotted text). timeoutMs <= 0 waits as long as the system does.
// A readable wakeFd (>= 0) ends the wait with ECANCELED; with a cancelled function, only when it
// returns true: it is called each time wakeFd is readable, and takes the wake (reads wakeFd) when it
// returns false. The socket comes back non-blocking.
TSocketResult ConnectTcp(const std::string& host, int port, int timeoutMs, int wakeFd,
                         const std::function<bool()>& cancelled = {});

// Binds address:port (SO_REUSEADDR) and listens; the socket is non-blocking.
TSocketResult ListenTcp(const std::string& address, int port);

// Writes all bytes to a non-blocking socket within timeoutMs: 0, or the errno value (ETIMEDOUT when
// the peer takes nothing in time). Never raises SIGPIPE.
int SendAll(int fd, const void* data, int length, int timeoutMs);

// Makes fd non-blocking; false on failure.
bool SetNonBlocking(int fd);

TPeerName PeerNameOf(int fd);

// The system's text for an errno value.
std::string SocketErrorText(int error);
