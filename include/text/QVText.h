// Text helpers: UTF-8 checks, legacy code-page decoding and ASCII case folding.
#pragma once
#include <string>
#include <string_view>

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
bool IsValidUtf8(std::string_view bytes);

// Text read from a file of the earlier program: valid UTF-8 is taken as it is, anything else is
// decoded from the legacy code page (bytes it cannot map become U+FFFD).
std::string TextFromLegacy(std::string_view bytes);

// Chooses the legacy code page by its iconv name (default "CP949"). Returns false and keeps the
// current one when the system does not know the name.
bool SetLegacyCodePage(const std::string& name);
std::string LegacyCodePage();

// The longest start of the text of at most that many bytes that ends on a character boundary (a
// UTF-8 sequence that does not fit is left out whole).
std::string_view Utf8Prefix(std::string_view text, std::size_t bytes);

// ASCII case folding: other bytes (UTF-8 sequences among them) are left as they are.
std::string LowerCaseAscii(std::string_view text);
bool SameTextNoCase(std::string_view a, std::string_view b);
