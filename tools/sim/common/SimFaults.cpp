/*
 * Holds the one fault in force and a bounded log of requests. Command checks all its words before
 * it changes a field, so a refused command leaves the earlier fault running. Next then uses up the
 * state: first the requests to let pass, then the count of faults.
 */
#include "SimFaults.h"

#include "SimOptions.h"

namespace {
constexpr int64_t MaxCount = 1000000;
constexpr int64_t MaxDelayMs = 600000;
} // namespace

std::string TSimFaults::Command(const std::vector<std::string>& words, bool checksum) {
    if (words.empty())
        return "fault wants a kind: drop, delay, hold, exception, badcrc, garble, short, silent or off";
    const std::string& kind = words[0];
    if (kind == "off" || kind == "silent") {
        if (words.size() != 1)
            return "fault " + kind + " takes no count";
        FKind = kind == "off" ? TKind::None : TKind::Silent;
        FLeft = 0;
        FPass = 0;
        return {};
    }
    // Index of the optional count, which moves to 2 for delay because the milliseconds come first.
    size_t countAt = 1;
    int64_t delay = 0;
    TKind k = TKind::None;
    if (kind == "drop")
        k = TKind::Drop;
    else if (kind == "hold")
        k = TKind::Hold;
    else if (kind == "exception")
        k = TKind::Exception;
    else if (kind == "garble")
        k = TKind::Garble;
    else if (kind == "short")
        k = TKind::Short;
    else if (kind == "badcrc") {
        if (!checksum)
            return "badcrc needs a serial line";
        k = TKind::BadCrc;
    } else if (kind == "delay") {
        if (words.size() < 2 || !SimParseInt(words[1], 1, MaxDelayMs, delay))
            return "fault delay wants milliseconds from 1 to 600000";
        k = TKind::Delay;
        countAt = 2;
    } else {
        return "unknown fault " + kind;
    }
    int64_t pass = 0;
    // The "after" suffix is cut off first, so the count can be checked by position: "delay 50 3
    // after 2" gives pass 2, then delay 50 and count 3.
    std::vector<std::string> rest = words;
    if (rest.size() >= 2 && rest[rest.size() - 2] == "after") {
        if (!SimParseInt(rest.back(), 0, MaxCount, pass))
            return "fault " + kind + " after wants a count from 0 to 1000000";
        rest.resize(rest.size() - 2);
    }
    int64_t count = 1;
    if (rest.size() > countAt + 1 ||
        (rest.size() == countAt + 1 && !SimParseInt(rest[countAt], 1, MaxCount, count)))
        return "the count of fault " + kind + " is a number from 1 to 1000000";
    FKind = k;
    FLeft = int(count);
    FPass = int(pass);
    FDelayMs = int(delay);
    return {};
}

TSimFaults::TAction TSimFaults::Next() {
    // Silent uses no count and lasts until another command replaces it.
    if (FKind == TKind::Silent)
        return {TKind::Silent, 0};
    if (FKind == TKind::None || FLeft <= 0)
        return {};
    // After "drop 2 after 1" the calls return None, Drop, Drop, and None from then on.
    if (FPass > 0) {
        --FPass;
        return {};
    }
    TAction a{FKind, FDelayMs};
    // Clearing the kind with the last use makes Kind() report no fault, though this call still
    // returns it from the copy.
    if (--FLeft == 0)
        FKind = TKind::None;
    return a;
}

void TSimRequestLog::Add(int64_t arrivalUs, const std::string& request) {
    // One line goes out before one comes in, so the log never exceeds MaxLines.
    if (FLines.size() >= MaxLines)
        FLines.pop_front();
    FLines.push_back(std::to_string(arrivalUs) + " " + request);
}

std::string TSimRequestLog::Take() {
    std::string text;
    for (const std::string& line : FLines)
        text += line + "\n";
    FLines.clear();
    // An empty log gives a lone newline, so the reader still sees the closing empty line.
    return text + "\n";
}
