// A device's copies of the newest value records of its I/O items. The poll worker stores them and
// the main thread reads them for labels, grids and commands; each record has its own guard, so a
// reader never sees half of an old and half of a new record. A value stays current until a record
// without a sample comes or the link is lost; then it is kept, but no longer counts as sampled,
// until a newer sample comes.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "DAQData.h"

class TItemRecords {
public:
    TItemRecords() = default;
    TItemRecords(TItemRecords&& other) noexcept
        : FRecords(std::move(other.FRecords)), FSeen(other.FSeen.load()), FSamples(other.FSamples.load()) {}
    TItemRecords& operator=(TItemRecords&& other) noexcept {
        FRecords = std::move(other.FRecords);
        FSeen = other.FSeen.load();
        FSamples = other.FSamples.load();
        return *this;
    }
    // count records, each without a sample (state 0).
    void Reset(int count);
    int Count() const { return static_cast<int>(FRecords.size()); }
    // Record i from the newest record of its map; nothing for an index outside. A record without a
    // sample keeps the value and marks it as not current; the record already held (the same time)
    // leaves a mark as it is.
    void Store(int i, const TDAQData& data);
    // A copy of record i (the last value even when it is not current); a record without a sample
    // for an index outside.
    TDAQData Load(int i) const;
    // Whether record i holds a current sample, and its value.
    bool Sampled(int i, double* value = nullptr) const;
    // Every value marked as not current until its next sample (the link was lost).
    void MarkAllStale();
    // As MarkAllStale, and as if no sample had come yet (the device is read anew).
    void Restart();
    // A sample came since the last Restart and no value is current now.
    bool Lost() const;
    // How many samples were stored so far (it grows with every new one).
    uint64_t SampleCount() const { return FSamples.load(); }

private:
    struct TRecord {
        mutable std::mutex Guard;
        TDAQData Data;
        bool Current = false;
    };
    std::vector<std::unique_ptr<TRecord>> FRecords;
    std::atomic<bool> FSeen{false};
    std::atomic<uint64_t> FSamples{0};
};
