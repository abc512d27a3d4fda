// Unit names of the device tree and the add-units dialog: the definition's prefix followed by the
// unit's address ("STC5"), or a bare number.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class TUnitNames {
public:
    // A name that is not empty and reads as a decimal number 0 or more.
    static bool IsNumbered(const std::string& name);
    // The decimal number that follows the prefix; false when the name has no such number.
    static bool Number(const std::string& prefix, const std::string& name, int32_t& number);
    // Sorts names ascending by their number; names without one keep their order after the others.
    static void Sort(const std::string& prefix, std::vector<std::string>& names);
    // Whether a goes before b in that order (a name without number goes after every numbered one).
    static bool Before(const std::string& prefix, const std::string& a, const std::string& b);
    // The name of a new automatic unit at position index among its siblings: the smallest number
    // from index + 1 upwards that no sibling already uses.
    static std::string AutoName(const std::vector<std::string>& siblings, int index);
};
