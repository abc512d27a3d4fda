#include "ClsFieldText.h"

#include <cstring>

#include "QVText.h"

namespace lens {

std::string_view FieldBytes(const uint8_t* field, size_t width) {
    const void* zero = std::memchr(field, 0, width);
    const size_t n = zero ? size_t(static_cast<const uint8_t*>(zero) - field) : width;
    return {reinterpret_cast<const char*>(field), n};
}

namespace {

// The length of bytes without an incomplete UTF-8 sequence at its end (nothing removed when the
// end is complete or is no sequence start).
size_t WithoutPartialEnd(std::string_view bytes) {
    const size_t n = bytes.size();
    for (size_t back = 1; back <= 3 && back <= n; ++back) {
        const auto c = static_cast<unsigned char>(bytes[n - back]);
        if ((c & 0xC0) == 0x80)
            continue; // a continuation byte: look further back for its lead
        const size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return length > back ? n - back : n;
    }
    return n;
}

} // namespace

std::string FieldText(const uint8_t* field, size_t width) {
    const std::string_view bytes = FieldBytes(field, width);
    if (bytes.size() == width && !IsValidUtf8(bytes)) {
        const std::string_view cut = bytes.substr(0, WithoutPartialEnd(bytes));
        if (cut.size() < bytes.size() && IsValidUtf8(cut))
            return std::string(cut);
    }
    return TextFromLegacy(bytes);
}

std::string TrimText(std::string_view text) {
    size_t first = 0;
    size_t last = text.size();
    while (first < last && static_cast<unsigned char>(text[first]) <= ' ')
        ++first;
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ')
        --last;
    return std::string(text.substr(first, last - first));
}

} // namespace lens
