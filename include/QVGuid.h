// GUID texts in the one form the system stores: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case.
#pragma once
#include <string>
#include <string_view>

// A new random GUID in the stored form.
std::string NewGuidText();

// True for a braced GUID text of 38 characters; hexadecimal digits of either case are accepted.
bool IsGuidText(std::string_view text);
