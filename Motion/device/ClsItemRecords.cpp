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
}

void TItemRecords::Store(int i, const TDAQData& data) {
    if (i < 0 || i >= Count())
        return;
    std::lock_guard lock(FRecords[i]->Guard);
    FRecords[i]->Data = data;
}

TDAQData TItemRecords::Load(int i) const {
    if (i < 0 || i >= Count())
        return Empty();
    std::lock_guard lock(FRecords[i]->Guard);
    return FRecords[i]->Data;
}

bool TItemRecords::Sampled(int i, double* value) const {
    const TDAQData d = Load(i);
    if (value)
        *value = d.Value;
    return d.State != 0;
}
