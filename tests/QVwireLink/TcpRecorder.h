// What the engine reports, kept for the tests to wait on with a bound.
#pragma once
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "ClsQzTrace.h"

inline constexpr int WaitBoundMs = 10000;

// Entries from any thread; waits end when a condition holds or the bound passes.
template <class T> class TRecorder {
public:
    // Notifies under the lock: a waiter that returns may destroy the recorder at once.
    void Add(T entry) {
        std::lock_guard guard(mutex);
        entries.push_back(std::move(entry));
        changed.notify_all();
    }
    void Clear() {
        std::lock_guard guard(mutex);
        entries.clear();
    }
    std::vector<T> Entries() const {
        std::lock_guard guard(mutex);
        return entries;
    }
    bool WaitFor(const std::function<bool(const std::vector<T>&)>& condition,
                 int boundMs = WaitBoundMs) const {
        std::unique_lock guard(mutex);
        return changed.wait_for(guard, std::chrono::milliseconds(boundMs),
                                [&] { return condition(entries); });
    }
    bool WaitForEntry(const T& wanted, int boundMs = WaitBoundMs) const {
        return WaitFor(
            [&](const auto& all) { return std::find(all.begin(), all.end(), wanted) != all.end(); }, boundMs);
    }

private:
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::vector<T> entries;
};

// Stands for the host's message window: keeps the text of each record, with its level.
class TMessageLog : public TqzTraceReceiver {
public:
    void ReceiveRecord(std::string_view record) override {
        const TqzTraceRecord parsed = ParseTraceRecord(record);
        if (parsed.Source == "TCP/IP")
            texts.Add(parsed.Text);
    }
    std::size_t Count(const std::string& part) const {
        const auto all = texts.Entries();
        return std::size_t(std::count_if(all.begin(), all.end(),
                                         [&](const std::string& t) { return t.find(part) != t.npos; }));
    }
    bool WaitForText(const std::string& text, std::size_t count = 1) const {
        return texts.WaitFor(
            [&](const auto& all) { return std::size_t(std::count(all.begin(), all.end(), text)) >= count; });
    }
    bool WaitForPart(const std::string& part, std::size_t count = 1) const {
        return texts.WaitFor([&](const auto& all) {
            return std::size_t(std::count_if(all.begin(), all.end(), [&](const std::string& t) {
                       return t.find(part) != t.npos;
                   })) >= count;
        });
    }

    // Every text, one a line, for failure messages.
    std::string Dump() const {
        std::string all;
        for (const std::string& text : texts.Entries())
            all += text + "\n";
        return all;
    }

    TRecorder<std::string> texts;
};

// Bytes as they arrive, with the size of each delivery.
class TByteSink {
public:
    void Add(const std::uint8_t* data, int length) {
        std::lock_guard guard(mutex);
        bytes.append(reinterpret_cast<const char*>(data), std::size_t(length));
        blocks.push_back(length);
        changed.notify_all();
    }
    bool WaitForSize(std::size_t size, int boundMs = WaitBoundMs) {
        std::unique_lock guard(mutex);
        return changed.wait_for(guard, std::chrono::milliseconds(boundMs),
                                [&] { return bytes.size() >= size; });
    }
    std::string Bytes() {
        std::lock_guard guard(mutex);
        return bytes;
    }
    std::vector<int> Blocks() {
        std::lock_guard guard(mutex);
        return blocks;
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::string bytes;
    std::vector<int> blocks;
};
