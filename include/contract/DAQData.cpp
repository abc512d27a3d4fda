/*
 * Fills and reads the text of data records and builds zeroed map headers.
 */
#include "DAQData.h"

#include <algorithm>
#include <cstring>

#include "QVDateTime.h"

TDAQData::TDAQData() : Time(DateTimeNow()), Value(0), Decimals(0), Text{}, State(dsValid), TextRef(0) {}

void TDAQData::SetText(std::string_view text) {
    std::memset(Text, 0, sizeof Text);
    std::memcpy(Text, text.data(), std::min(text.size(), sizeof Text));
}

std::string TDAQData::GetText() const {
    // A text of exactly 32 bytes has no terminator, so the search for one stops at the field's
    // end.
    return std::string(Text, strnlen(Text, sizeof Text));
}

TDAQMapHeader TDAQMapHeader::Make(const GUID& guid, int32_t writerId, int32_t ringSize) {
    TDAQMapHeader header{}; // every byte zero: the record is packed
    header.Guid = guid;
    header.WriterId = writerId;
    header.RingSize = ringSize;
    return header;
}
