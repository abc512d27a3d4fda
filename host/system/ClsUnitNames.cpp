/*
 * Reads unit names as a prefix followed by decimal digits, and uses that number to order names and
 * to pick a free one.
 */
#include "ClsUnitNames.h"

#include <algorithm>
#include <climits>

namespace {
bool Digits(const std::string& text, size_t from, int32_t& number) {
    if (from >= text.size())
        return false;
    long long value = 0;
    for (size_t i = from; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
        // Tested after each digit, so value cannot overflow however long the text is; 2147483647
        // passes, 2147483648 fails.
        if (value > INT32_MAX)
            return false;
    }
    number = static_cast<int32_t>(value);
    return true;
}
} // namespace

bool TUnitNames::IsNumbered(const std::string& name) {
    int32_t number = 0;
    return Digits(name, 0, number);
}

bool TUnitNames::Number(const std::string& prefix, const std::string& name, int32_t& number) {
    if (name.compare(0, prefix.size(), prefix) != 0)
        return false;
    return Digits(name, prefix.size(), number);
}

// Numbered names come first, by value; the others tie, so the stable sort keeps their order: with
// prefix U, the list x, U10, U2 becomes U2, U10, x.
bool TUnitNames::Before(const std::string& prefix, const std::string& a, const std::string& b) {
    int32_t na = 0, nb = 0;
    const bool ha = Number(prefix, a, na);
    const bool hb = Number(prefix, b, nb);
    if (ha != hb)
        return ha;
    return ha && na < nb;
}

void TUnitNames::Sort(const std::string& prefix, std::vector<std::string>& names) {
    std::stable_sort(names.begin(), names.end(),
                     [&](const std::string& a, const std::string& b) { return Before(prefix, a, b); });
}

std::string TUnitNames::AutoName(const std::vector<std::string>& siblings, int index) {
    // Index 0 starts at 1; with 1 and 2 taken it gives 3.
    for (long long n = std::max(index, 0) + 1LL;; ++n) {
        const std::string name = std::to_string(n);
        if (std::find(siblings.begin(), siblings.end(), name) == siblings.end())
            return name;
    }
}
