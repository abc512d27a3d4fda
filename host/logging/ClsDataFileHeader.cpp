/*
 * Fills a zeroed block with two doubles and four length-limited texts, each copied to its fixed
 * offset.
 */
#include "ClsDataFileHeader.h"

#include <bit>
#include <cstring>

#include "QVText.h"

static_assert(std::endian::native == std::endian::little, "the header is written as laid out in memory");

std::string_view TDataFileHeader::CutText(std::string_view text, std::size_t bytes) {
    return Utf8Prefix(text, bytes);
}

std::array<char, TDataFileHeader::Bytes> TDataFileHeader::Make(double created, const TDataFileTexts& texts) {
    // The zeros set here are the padding behind short texts and the content of the reserved bytes,
    // which nothing below writes.
    std::array<char, Bytes> header{};
    const double version = Version;
    std::memcpy(header.data() + VersionOffset, &version, 8);
    std::memcpy(header.data() + CreatedOffset, &created, 8);
    const auto put = [&](int offset, const std::string& text) {
        // A text that fills all 256 bytes has no closing zero, so a reader must stop at the
        // field's length.
        const std::string_view cut = CutText(text, TextBytes);
        std::memcpy(header.data() + offset, cut.data(), cut.size());
    };
    put(NameOffset, texts.Name);
    put(CompanyOffset, texts.Company);
    put(WorkerOffset, texts.Worker);
    put(DescriptionOffset, texts.Description);
    return header;
}
