#include "CallLog.h"

#include <mutex>
#include <utility>

namespace {
std::mutex guard;
std::vector<std::string> lines;
} // namespace

void CallLogAdd(const std::string& line) {
    const std::lock_guard<std::mutex> lock(guard);
    lines.push_back(line);
}

std::vector<std::string> CallLogTake() {
    const std::lock_guard<std::mutex> lock(guard);
    return std::exchange(lines, {});
}
