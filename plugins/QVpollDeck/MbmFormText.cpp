#include "MbmFormText.h"

#include <cctype>
#include <cstdio>
#include <sstream>

#include "MbmCheck.h"
#include "MbmFraming.h"
#include "MbmPdu.h"

std::optional<std::vector<uint8_t>> MbmParseHexBytes(const std::string& text) {
    std::istringstream words(text);
    std::vector<uint8_t> bytes;
    std::string word;
    while (words >> word) {
        if (word.size() > 2)
            return std::nullopt;
        unsigned value = 0;
        for (const char c : word) {
            const int digit = std::isxdigit(static_cast<unsigned char>(c))
                                  ? (std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (std::toupper(c) - 'A' + 10))
                                  : -1;
            if (digit < 0)
                return std::nullopt;
            value = value * 16 + static_cast<unsigned>(digit);
        }
        bytes.push_back(static_cast<uint8_t>(value));
    }
    return bytes;
}

std::string MbmFramePreview(const TMbmRequest& request, int mode, uint16_t transactionId, int lengthWidth) {
    const TMbmQuery query = MbmBuildQuery(request, lengthWidth);
    if (query.Error)
        return query.Detail;
    return MbmHexDump(MbmFraming(mode).Frame(query.Message, transactionId));
}

std::string MbmCrcText(const std::string& hexBytes) {
    const auto bytes = MbmParseHexBytes(hexBytes);
    if (!bytes)
        return "invalid hex data";
    const uint16_t crc = MbmCrc16(*bytes);
    char text[8];
    std::snprintf(text, sizeof text, "%02X %02X", crc & 0xFF, crc >> 8);
    return text;
}
