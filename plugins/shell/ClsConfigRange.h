// Values read from a project file, checked as the property grid's editor checks a typed one: a
// number within the row's minimum and maximum (an empty bound is none), a choice within the row's
// choices. A refused value leaves the setting as it was (its default); each refusal becomes one
// message naming the node, the property and the value, which the host collects after ReadConfig
// (command pcmRefusedSettings).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ClsPropValue.h"

class TConfigRange {
public:
    // The whole number of text when it lies within minimum and maximum (texts, empty: no bound);
    // else nothing, and the refusal is kept.
    std::optional<long long> Number(std::string_view node, std::string_view property, std::string_view text,
                                    std::string_view minimum, std::string_view maximum);
    // The same with the row's name, minimum and maximum.
    std::optional<long long> Number(std::string_view node, const TPropValue& row, std::string_view text) {
        return Number(node, row.Name, text, row.Min, row.Max);
    }
    // A choice index of the row (0 to its choices less one).
    std::optional<int> Choice(std::string_view node, const TPropValue& row, std::string_view text);

    // The messages of the refusals since the last call, in order; the list is emptied.
    std::vector<std::string> Take();
    std::size_t Count() const { return refused.size(); }

private:
    void Refuse(std::string_view node, std::string_view property, std::string_view text,
                std::string_view allowed);
    std::vector<std::string> refused;
};
