/*
 * Checks and reads whole numbers in text, with two degrees of strictness. IsTextInRange goes
 * through LeadingInteger, which ignores a tail and saturates, while TextToIntDef trims blanks and
 * then accepts only a text that is a number to its end.
 */
#include "QVNumText.h"

#include <charconv>
#include <climits>

namespace {
// The leading integer of a text, as strtoll reads it; 0 when there is none.
long long LeadingInteger(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    long long n = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Tested before the multiplication so that it cannot overflow: 922337203685477579 * 10 + 9
        // still fits, and a larger n ends at the limit of its sign.
        if (n > (LLONG_MAX - 9) / 10)
            return negative ? LLONG_MIN : LLONG_MAX;
        n = n * 10 + (text[i] - '0');
    }
    return negative ? -n : n;
}

std::string_view Trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}
} // namespace

bool IsNumericText(std::string_view text) {
    for (char c : text)
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-'))
            return false;
    return true;
}

bool IsTextInRange(std::string_view value, std::string_view minimum, std::string_view maximum) {
    const long long v = LeadingInteger(value);
    return LeadingInteger(minimum) <= v && v <= LeadingInteger(maximum);
}

int32_t TextToIntDef(std::string_view text, int32_t def) {
    text = Trimmed(text);
    // from_chars takes a minus sign but no plus, so one plus is removed first.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty() || text.front() == '+')
        return def;
    int32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A tail such as in "12a" stops the parse before the end and gives def, as does a number
    // beyond 32 bits.
    if (ec != std::errc() || end != text.data() + text.size())
        return def;
    return value;
}
