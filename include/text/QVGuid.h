// GUID texts in the one form the system stores: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// A GUID in its 16-byte layout (32-bit, 16-bit, 16-bit, 8 bytes), as records in shared memory and
// files hold it.
struct GUID {
    uint32_t Data1 = 0;
    uint16_t Data2 = 0;
    uint16_t Data3 = 0;
    uint8_t Data4[8] = {};

    bool operator==(const GUID&) const = default;
};
static_assert(sizeof(GUID) == 16);

// A new random GUID in the stored form.
std::string NewGuidText();
GUID NewGuid();

// True for a braced GUID text of 38 characters; hexadecimal digits of either case are accepted.
bool IsGuidText(std::string_view text);

// The stored form of a GUID, and back; false (guid untouched) for a text that is not a GUID text.
std::string GuidToText(const GUID& guid);
bool GuidFromText(std::string_view text, GUID& guid);
