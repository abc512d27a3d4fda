// The 1,300-byte header of a data file (.qdf), little-endian: format version 8254.0, creation time,
// the project's name, company, worker and description (UTF-8, 256 bytes each, zero-padded, cut on a
// character boundary), 256 reserved bytes and a zero word. The plug-ins' channel blocks follow it.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

struct TDataFileTexts {
    std::string Name;
    std::string Company;
    std::string Worker;
    std::string Description;
};

class TDataFileHeader {
public:
    static constexpr int Bytes = 1300;
    static constexpr int TextBytes = 256;
    static constexpr double Version = 8254.0;
    static constexpr int VersionOffset = 0;
    static constexpr int CreatedOffset = 8;
    static constexpr int NameOffset = 16;
    static constexpr int CompanyOffset = 272;
    static constexpr int WorkerOffset = 528;
    static constexpr int DescriptionOffset = 784;
    static constexpr int ReservedOffset = 1040;

    static std::array<char, Bytes> Make(double created, const TDataFileTexts& texts);
    // The longest start of text that fits bytes without cutting a UTF-8 character.
    static std::string_view CutText(std::string_view text, std::size_t bytes);
};
