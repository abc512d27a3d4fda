// Texts of fixed-width fields in the data files' headers: a text ends at its first zero byte or at
// the field's end, never beyond. Valid UTF-8 is taken as it is; a field filled to its end that is
// valid UTF-8 but for an incomplete character at its very end (a writer that cut by bytes) loses
// that partial character; anything else is decoded from the legacy code page.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace lens {

std::string FieldText(const uint8_t* field, size_t width);
// The bytes up to the first zero within width, undecoded.
std::string_view FieldBytes(const uint8_t* field, size_t width);
// The text with leading and trailing blanks and control characters removed.
std::string TrimText(std::string_view text);

} // namespace lens
