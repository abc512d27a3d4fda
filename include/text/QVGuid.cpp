/*
 * Makes GUIDs and turns them into text and back. GuidFromText lets IsGuidText check the whole
 * shape first, so HexValue can read digits at fixed offsets without checks of its own.
 */
#include "QVGuid.h"

#include <cstdio>

#include <QUuid>

std::string NewGuidText() {
    return GuidToText(NewGuid());
}

GUID NewGuid() {
    const QUuid uuid = QUuid::createUuid();
    GUID guid;
    guid.Data1 = uuid.data1;
    guid.Data2 = uuid.data2;
    guid.Data3 = uuid.data3;
    for (int i = 0; i < 8; ++i)
        guid.Data4[i] = uuid.data4[i];
    return guid;
}

bool IsGuidText(std::string_view text) {
    static constexpr std::string_view pattern = "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
    // Equal lengths keep both indexes of the loop below in range.
    if (text.size() != pattern.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // An X stands for a hexadecimal digit; the braces and dashes must match exactly.
        if (pattern[i] != 'X') {
            if (c != pattern[i])
                return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    return true;
}

std::string GuidToText(const GUID& guid) {
    // 38 characters and the terminating null.
    char text[39];
    const uint8_t* d = guid.Data4;
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", guid.Data1,
                  guid.Data2, guid.Data3, d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7]);
    return text;
}

namespace {

// The value of the hexadecimal digits of a checked GUID text.
uint32_t HexValue(std::string_view digits) {
    uint32_t value = 0;
    for (char c : digits) {
        // Setting bit 0x20 folds upper case to lower: 'F' (0x46) becomes 'f' (0x66), giving 15.
        const uint32_t digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        value = value << 4 | digit;
    }
    return value;
}

} // namespace

bool GuidFromText(std::string_view text, GUID& guid) {
    if (!IsGuidText(text))
        return false;
    guid.Data1 = HexValue(text.substr(1, 8));
    guid.Data2 = static_cast<uint16_t>(HexValue(text.substr(10, 4)));
    guid.Data3 = static_cast<uint16_t>(HexValue(text.substr(15, 4)));
    // Data4 spans the last two groups; the jump from 22 to 25 steps over the dash at 24.
    static constexpr int Data4At[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (int i = 0; i < 8; ++i)
        guid.Data4[i] = static_cast<uint8_t>(HexValue(text.substr(Data4At[i], 2)));
    return true;
}
