/*
 * Keeps a separately locked record per item, so values read one after another may come from
 * different moments. Only Store makes a value current; MarkAllStale and Restart withdraw that
 * without losing the value. The list itself has no lock, so Reset must not run beside other calls.
 */
#include "ClsItemRecords.h"

namespace {
TDAQData Empty() {
    TDAQData d;
    d.Value = 0;
    d.State = 0;
    return d;
}
} // namespace

void TItemRecords::Reset(int count) {
    FRecords.clear();
    for (int i = 0; i < count; ++i) {
        FRecords.push_back(std::make_unique<TRecord>());
        FRecords.back()->Data = Empty();
    }
    FSeen = false;
}

void TItemRecords::Store(int i, const TDAQData& data) {
    if (i < 0 || i >= Count())
        return;
    TRecord& r = *FRecords[i];
    std::lock_guard lock(r.Guard);
    if (data.State == dsNoSample) {
        // The last value outlives the copy, so Load still returns it while Sampled answers false.
        const double value = r.Data.Value;
        r.Data = data;
        r.Data.Value = value;
        r.Current = false;
        return;
    }
    // A value of time 100 marked stale stays stale when time 100 is stored again; time 101 makes
    // it current and is counted.
    if (!r.Current && r.Data.State != dsNoSample && r.Data.Time == data.Time)
        return; // the sample seen before the mark
    r.Data = data;
    r.Current = true;
    FSeen = true;
    ++FSamples;
}

TDAQData TItemRecords::Load(int i) const {
    if (i < 0 || i >= Count())
        return Empty();
    std::lock_guard lock(FRecords[i]->Guard);
    return FRecords[i]->Data;
}

bool TItemRecords::Sampled(int i, double* value) const {
    if (i < 0 || i >= Count()) {
        if (value)
            *value = 0;
        return false;
    }
    std::lock_guard lock(FRecords[i]->Guard);
    if (value)
        *value = FRecords[i]->Data.Value;
    return FRecords[i]->Current && FRecords[i]->Data.State != dsNoSample;
}

void TItemRecords::MarkAllStale() {
    for (const auto& r : FRecords) {
        std::lock_guard lock(r->Guard);
        r->Current = false;
    }
}

void TItemRecords::Restart() {
    MarkAllStale();
    FSeen = false;
}

bool TItemRecords::Lost() const {
    if (!FSeen)
        return false;
    for (const auto& r : FRecords) {
        std::lock_guard lock(r->Guard);
        if (r->Current)
            return false;
    }
    return true;
}
