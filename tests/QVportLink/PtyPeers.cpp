/*
 * Gives the serial tests a far end to talk to and a place to gather what a port receives. A pair
 * is made first: openpty yields a master descriptor and a slave path, while socat is run as a
 * child process whose two links are awaited before Start returns. Tests then open a link as a raw
 * terminal and exchange bytes with deadline-bound reads and complete writes. The collector is
 * filled from one thread and waited on from another, with one mutex over its bytes and counters
 * and a condition variable to wake the waiter.
 */
#include "PtyPeers.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

extern char** environ;

namespace {
using Clock = std::chrono::steady_clock;

// Clamped at 0 because poll takes a negative time as "wait without end"; a deadline already passed
// thus becomes an immediate check.
int LeftMs(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}
} // namespace

TPtyPair::TPtyPair() {
    int slave = -1;
    char name[256];
    if (openpty(&Master, &slave, name, nullptr, nullptr) != 0)
        throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
    struct termios line;
    tcgetattr(slave, &line);
    // Raw mode keeps the terminal from echoing bytes or translating line ends, so binary test data
    // passes unchanged.
    cfmakeraw(&line);
    tcsetattr(slave, TCSANOW, &line);
    ::close(slave); // the port under test is the slave's only user
    SlavePath = name;
}

TPtyPair::~TPtyPair() {
    if (Master >= 0)
        ::close(Master);
}

TSocatPair::TSocatPair(const std::filesystem::path& folder)
    : A((folder / "A").string()), B((folder / "B").string()) {}

TSocatPair::~TSocatPair() {
    Stop();
}

void TSocatPair::Start() {
    Stop();
    std::error_code ignored;
    std::filesystem::remove(A, ignored); // a link left from a killed run would pass for readiness
    std::filesystem::remove(B, ignored);
    const std::string folder = std::filesystem::path(A).parent_path().string();

    const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    // The watch is set before socat is spawned, so a link made right after the start still leaves
    // an event to wake the wait below.
    if (watch < 0 || inotify_add_watch(watch, folder.c_str(), IN_CREATE | IN_MOVED_TO) < 0)
        throw std::runtime_error("inotify on " + folder);

    const std::string first = "pty,raw,echo=0,link=" + A;
    const std::string second = "pty,raw,echo=0,link=" + B;
    char* argv[] = {const_cast<char*>("socat"),        const_cast<char*>("-d"),
                    const_cast<char*>("-d"),           const_cast<char*>(first.c_str()),
                    const_cast<char*>(second.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // posix_spawnp returns the error number itself and does not set errno, hence strerror(spawned)
    // below.
    const int spawned = posix_spawnp(&pid, "socat", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ::close(watch);
        pid = -1;
        throw std::runtime_error(std::string("socat: ") + std::strerror(spawned));
    }

    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
    while (!(std::filesystem::exists(A) && std::filesystem::exists(B))) {
        int status = 0;
        // Without this check a socat that fails at once would cost the full ten seconds. waitpid
        // has also reaped the process here, so pid is cleared and Stop will not signal a number
        // that may be reused.
        if (waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            ::close(watch);
            throw std::runtime_error("socat ended before its links existed");
        }
        const int left = LeftMs(deadline);
        if (left == 0) {
            ::close(watch);
            Stop();
            throw std::runtime_error("socat links did not appear in time");
        }
        pollfd events = {watch, POLLIN, 0};
        // Waits at most 200 ms at a time, because the end of socat raises no event on this watch;
        // the loop then checks the process and the links again.
        if (poll(&events, 1, std::min(left, 200)) > 0) {
            char drain[4096];
            // The watch is non-blocking, so this reads until the queue is empty; leftover events
            // would make the next poll return at once.
            while (read(watch, drain, sizeof drain) > 0) {
            }
        }
    }
    ::close(watch);
}

void TSocatPair::Stop() {
    // Makes a repeated Stop harmless and keeps -1 away from kill, where it would mean a signal to
    // every process the user may reach.
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    int status = 0;
    // Waits for the process to end, so no zombie stays and a following Start does not meet a socat
    // that is still shutting down.
    waitpid(pid, &status, 0);
    pid = -1;
}

int OpenRawPeer(const std::string& path) {
    // O_NOCTTY keeps the terminal from becoming the test program's controlling terminal, whose
    // hang-up would send it a signal.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("open " + path + ": " + std::strerror(errno));
    struct termios line;
    tcgetattr(fd, &line);
    cfmakeraw(&line);
    tcsetattr(fd, TCSANOW, &line);
    return fd;
}

std::vector<uint8_t> ReadFor(int fd, std::size_t count, std::chrono::milliseconds limit) {
    std::vector<uint8_t> bytes;
    // One deadline covers the whole call, so bytes trickling in do not extend the limit.
    const Clock::time_point deadline = Clock::now() + limit;
    uint8_t block[4096];
    while (bytes.size() < count) {
        pollfd readable = {fd, POLLIN, 0};
        if (poll(&readable, 1, LeftMs(deadline)) <= 0)
            break;
        // Asks for no more than is missing: with 5000 wanted and 4096 read, the next read takes at
        // most 904 and leaves later bytes in the terminal.
        const ssize_t got = ::read(fd, block, std::min(sizeof block, count - bytes.size()));
        if (got <= 0)
            break;
        bytes.insert(bytes.end(), block, block + got);
    }
    return bytes;
}

void WriteAllTo(int fd, const void* data, std::size_t length) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    std::size_t done = 0;
    while (done < length) {
        // A terminal may take part of a block, so the loop goes on from the first byte not yet
        // written.
        const ssize_t wrote = ::write(fd, bytes + done, length - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            throw std::runtime_error(std::string("peer write: ") + std::strerror(errno));
        done += std::size_t(wrote);
    }
}

void TRxCollector::Add(const uint8_t* data, int length) {
    {
        std::lock_guard lock(mutex);
        bytes.insert(bytes.end(), data, data + length);
        ++blocks;
    }
    // Notified after the lock is released, so a woken waiter can take the mutex at once.
    changed.notify_all();
}

void TRxCollector::SetLost() {
    {
        std::lock_guard lock(mutex);
        ++lost;
    }
    changed.notify_all();
}

bool TRxCollector::WaitBytes(std::size_t count, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex);
    // The condition is tested before the first wait too, so bytes that came earlier count and a
    // missed notification does no harm.
    return changed.wait_for(lock, limit, [&] { return bytes.size() >= count; });
}

bool TRxCollector::WaitLost(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, limit, [&] { return lost > 0; });
}

std::vector<uint8_t> TRxCollector::Bytes() {
    std::lock_guard lock(mutex);
    return bytes;
}

int TRxCollector::Blocks() {
    std::lock_guard lock(mutex);
    return blocks;
}

int TRxCollector::LostCount() {
    std::lock_guard lock(mutex);
    return lost;
}

std::vector<uint8_t> Pattern(std::size_t length, uint8_t first) {
    std::vector<uint8_t> bytes(length);
    for (std::size_t i = 0; i < length; ++i)
        bytes[i] = uint8_t(first + i);
    return bytes;
}
