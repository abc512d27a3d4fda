// Stand-in for the tag list's shared CSV time rule until the tag list lands. Removed at that merge.
#pragma once
#include <cstdint>
#include <string>

struct TQVCSVRule {
    int32_t DateRule = 0;
    int32_t TimeRule = 4;
    std::string DateUserRule;
    std::string TimeUserRule;
};
