// A device's copies of the newest value records of its I/O items. The poll worker stores them and
// the main thread reads them for labels, grids and commands; each record has its own guard, so a
// reader never sees half of an old and half of a new record.
#pragma once
#include <memory>
#include <mutex>
#include <vector>

#include "DAQData.h"

class TItemRecords {
public:
    // count records, each without a sample (state 0).
    void Reset(int count);
    int Count() const { return static_cast<int>(FRecords.size()); }
    // Replaces record i; nothing for an index outside.
    void Store(int i, const TDAQData& data);
    // A copy of record i; a record without a sample for an index outside.
    TDAQData Load(int i) const;
    // Whether record i holds a sample (state not 0), and its value.
    bool Sampled(int i, double* value = nullptr) const;

private:
    struct TRecord {
        mutable std::mutex Guard;
        TDAQData Data;
    };
    std::vector<std::unique_ptr<TRecord>> FRecords;
};
