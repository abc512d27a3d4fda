/*
 * Turns setting texts into checked numbers or choice indexes and collects a message for each one
 * it refuses. Number and Choice both parse with WholeNumber and compare in 64 bits; what fails
 * goes through Refuse, which stores and traces the message. The messages stay in the object until
 * Take hands them out, so one object can gather the refusals of a whole read.
 */
#include "ClsConfigRange.h"

#include <cerrno>
#include <cstdlib>

#include "ClsTrace.h"

namespace {

// A whole decimal number (optional sign, blanks around) that fits 64 bits.
std::optional<long long> WholeNumber(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    // The trimmed text may have 24 characters at most, leading zeros included; a 64-bit value
    // needs no more than 20 with its sign.
    if (text.empty() || text.size() > 24)
        return std::nullopt;
    const std::string copy(text);
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(copy.c_str(), &end, 10);
    // errno reports a value beyond 64 bits. The end pointer must reach the last character, so
    // "12a" gives nothing rather than 12.
    if (errno != 0 || end != copy.c_str() + copy.size() ||
        copy.find_first_of("0123456789") == std::string::npos)
        return std::nullopt;
    return value;
}

std::string Allowed(std::string_view minimum, std::string_view maximum) {
    if (!minimum.empty() && !maximum.empty())
        return "a whole number from " + std::string(minimum) + " to " + std::string(maximum);
    if (!minimum.empty())
        return "a whole number from " + std::string(minimum);
    if (!maximum.empty())
        return "a whole number up to " + std::string(maximum);
    return "a whole number";
}

} // namespace

std::optional<long long> TConfigRange::Number(std::string_view node, std::string_view property,
                                              std::string_view text, std::string_view minimum,
                                              std::string_view maximum) {
    const std::optional<long long> value = WholeNumber(text);
    const std::optional<long long> low = minimum.empty() ? std::nullopt : WholeNumber(minimum);
    const std::optional<long long> high = maximum.empty() ? std::nullopt : WholeNumber(maximum);
    // A bound that is empty or not a whole number does not limit: with bounds 1 and 247 the text
    // "300" is refused, with an empty maximum it passes.
    if (value && (!low || *value >= *low) && (!high || *value <= *high))
        return value;
    Refuse(node, property, text, Allowed(minimum, maximum));
    return std::nullopt;
}

std::optional<int> TConfigRange::Choice(std::string_view node, const TPropValue& row, std::string_view text) {
    const int count = row.List ? int(row.List->size()) : 0;
    const std::optional<long long> value = WholeNumber(text);
    // Compared before the cast to int, so a huge number cannot wrap into a valid index. Three
    // choices accept 0 to 2; a row without a list accepts none.
    if (value && *value >= 0 && *value < count)
        return int(*value);
    Refuse(node, row.Name, text, count > 0 ? "a choice from 0 to " + std::to_string(count - 1) : "no choice");
    return std::nullopt;
}

std::vector<std::string> TConfigRange::Take() {
    std::vector<std::string> taken;
    taken.swap(refused);
    return taken;
}

void TConfigRange::Refuse(std::string_view node, std::string_view property, std::string_view text,
                          std::string_view allowed) {
    refused.push_back(std::string(node) + " : " + std::string(property) + " \"" + std::string(text) +
                      "\" refused (" + std::string(allowed) + "), the default kept");
    QV_TRACE(2, "TConfigRange::Refuse", "%s", refused.back().c_str());
}
