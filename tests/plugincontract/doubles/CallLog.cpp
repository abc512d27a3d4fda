/*
 * Collects call lines and keyed values for the whole process behind one mutex. The doubles add
 * lines and keep values; a test takes the lines, which empties the list, and reads kept values,
 * which stay until they are replaced or forgotten.
 */
#include "CallLog.h"

#include <map>
#include <mutex>
#include <utility>

namespace {
std::mutex guard;
std::vector<std::string> lines;
std::map<std::string, std::string> kept;
} // namespace

void CallLogAdd(const std::string& line) {
    const std::lock_guard<std::mutex> lock(guard);
    lines.push_back(line);
}

std::vector<std::string> CallLogTake() {
    const std::lock_guard<std::mutex> lock(guard);
    // Hands out the lines and leaves an empty list under the same lock, so a line added from
    // another thread lands in this take or the next and is not lost.
    return std::exchange(lines, {});
}

void CallLogKeep(const std::string& key, const std::string& value) {
    const std::lock_guard<std::mutex> lock(guard);
    kept[key] = value;
}

std::string CallLogKept(const std::string& key) {
    const std::lock_guard<std::mutex> lock(guard);
    const auto it = kept.find(key);
    return it == kept.end() ? std::string() : it->second;
}

void CallLogForget() {
    const std::lock_guard<std::mutex> lock(guard);
    kept.clear();
}
