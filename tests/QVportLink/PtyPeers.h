// Pseudo-terminal peers for the serial tests: an openpty pair whose master the test keeps, and a socat
// pair of two linked terminals that the test can kill to make a port vanish.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

// One pseudo-terminal: the port opens SlavePath; the test reads, writes and inspects the line through
// Master (a master's termios are its slave's).
class TPtyPair {
public:
    TPtyPair();
    ~TPtyPair();
    TPtyPair(const TPtyPair&) = delete;
    TPtyPair& operator=(const TPtyPair&) = delete;

    int Master = -1;
    std::string SlavePath;
};

// socat joining two pseudo-terminals, reached through the links A and B in a folder.
class TSocatPair {
public:
    explicit TSocatPair(const std::filesystem::path& folder);
    ~TSocatPair();
    TSocatPair(const TSocatPair&) = delete;
    TSocatPair& operator=(const TSocatPair&) = delete;

    // Starts socat and waits until both links exist; throws when they do not come in time.
    void Start();
    // Ends socat by its process id; both terminals hang up.
    void Stop();
    bool Running() const { return pid > 0; }

    std::string A, B;

private:
    pid_t pid = -1;
};

// Opens a terminal as a raw peer (no echo, no line editing).
int OpenRawPeer(const std::string& path);
// Reads exactly count bytes within the time limit; fewer when the time runs out or the line ends.
std::vector<uint8_t> ReadFor(int fd, std::size_t count, std::chrono::milliseconds limit);
void WriteAllTo(int fd, const void* data, std::size_t length);

// Collects what a port's reader thread hands on, for a test thread to wait on.
class TRxCollector {
public:
    void Add(const uint8_t* data, int length);
    void SetLost();
    // Waits until at least count bytes arrived; false when the time ran out.
    bool WaitBytes(std::size_t count, std::chrono::milliseconds limit);
    bool WaitLost(std::chrono::milliseconds limit);
    std::vector<uint8_t> Bytes();
    int Blocks();
    int LostCount();

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<uint8_t> bytes;
    int blocks = 0;
    int lost = 0;
};

// The bytes 0, 1, ... 255, 0, 1, ... of the given length.
std::vector<uint8_t> Pattern(std::size_t length, uint8_t first = 0);
