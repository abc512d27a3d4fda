// Whether one of a list of lines (a call log, trace or message lines) holds a text.
#pragma once
#include <algorithm>
#include <string>
#include <vector>

inline bool Has(const std::vector<std::string>& lines, const std::string& part) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(part) != std::string::npos; });
}
