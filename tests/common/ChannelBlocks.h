// The channel blocks of a data log file as a reader walks them: the 2,605-byte header of each
// channel (kind, address, names, unit, value list, record count) and its 57-byte records.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "DAQData.h"

inline int32_t IntAt(const std::string& bytes, std::size_t offset) {
    int32_t v;
    std::memcpy(&v, bytes.data() + offset, 4);
    return v;
}

// A zero-filled text field of the header.
inline std::string TextAt(const std::string& bytes, std::size_t offset, std::size_t width) {
    const std::string field = bytes.substr(offset, width);
    return field.substr(0, field.find('\0'));
}

struct TChannelBlock {
    static constexpr std::size_t HeaderBytes = 2605;
    std::string Header;
    std::vector<TDAQData> Records;

    int32_t Kind() const { return IntAt(Header, 0); }
    int32_t Address() const { return IntAt(Header, 4); }
    std::string DeviceName() const { return TextAt(Header, 8, 256); }
    std::string SourceName() const { return TextAt(Header, 264, 256); }
    int32_t Count() const { return IntAt(Header, 2601); }
};

inline std::vector<TChannelBlock> ChannelBlocks(const std::string& bytes) {
    std::vector<TChannelBlock> blocks;
    std::size_t at = 0;
    while (at + TChannelBlock::HeaderBytes <= bytes.size()) {
        TChannelBlock block;
        block.Header = bytes.substr(at, TChannelBlock::HeaderBytes);
        const int count = block.Count();
        at += TChannelBlock::HeaderBytes;
        for (int i = 0; i < count && at + sizeof(TDAQData) <= bytes.size(); ++i, at += sizeof(TDAQData)) {
            TDAQData record;
            std::memcpy(&record, bytes.data() + at, sizeof record);
            block.Records.push_back(record);
        }
        blocks.push_back(std::move(block));
    }
    return blocks;
}
