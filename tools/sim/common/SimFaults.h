// The faults the control socket sets on a simulator's line, and the log of the requests it
// received.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

class TSimFaults {
public:
    enum class TKind { None, Drop, Delay, Hold, Exception, BadCrc, Garble, Short, Silent };
    struct TAction {
        TKind Kind = TKind::None;
        int DelayMs = 0;
    };

    // "fault" with the words after it: drop [n], delay <ms> [n], hold [n], exception [n],
    // badcrc [n], garble [n], short [n], each optionally followed by "after <k>" (the next k
    // requests pass first), silent, off. A new fault replaces the one before. Empty when taken,
    // else the error; checksum: whether the line's framing has a check value (badcrc needs one).
    std::string Command(const std::vector<std::string>& words, bool checksum);
    // The fault that meets the next answerable request (and counts it).
    TAction Next();
    TKind Kind() const { return FKind; }

private:
    TKind FKind = TKind::None;
    int FLeft = 0;
    int FPass = 0; // answerable requests that pass before the fault meets one
    int FDelayMs = 0;
};

// Requests as received: "<arrival in microseconds> <request>", taken out by the control socket.
class TSimRequestLog {
public:
    static constexpr size_t MaxLines = 200000; // the oldest go first beyond it

    void Add(int64_t arrivalUs, const std::string& request);
    // The lines since the last call, each ended by a newline, then an empty line.
    std::string Take();

private:
    std::deque<std::string> FLines;
};
