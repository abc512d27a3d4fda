// Stands for the host's message log: keeps every record "level|source|text|" it is sent.
#pragma once
#include <algorithm>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "ClsQzTrace.h"

class TMessageLog : public TqzTraceReceiver {
public:
    TMessageLog() : Sender(this) {}
    void ReceiveRecord(std::string_view record) override {
        std::lock_guard lock(Guard);
        FRecords.emplace_back(record);
    }
    // Whether a record holds the text.
    bool Saw(const std::string& text) {
        std::lock_guard lock(Guard);
        return std::any_of(FRecords.begin(), FRecords.end(),
                           [&](const std::string& r) { return r.find(text) != std::string::npos; });
    }
    std::vector<std::string> Records() {
        std::lock_guard lock(Guard);
        return FRecords;
    }
    // Every record, one a line, for failure messages.
    std::string All() {
        std::string all;
        for (const std::string& r : Records())
            all += r + "\n";
        return all;
    }
    TqzTrace Sender;

private:
    std::mutex Guard;
    std::vector<std::string> FRecords;
};
