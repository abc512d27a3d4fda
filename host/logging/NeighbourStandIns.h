// TEMPORARY: stand-ins for the project record, the CSV time rule and the name rule until the tag
// list and project areas land; removed when they do.
#pragma once
#include <cstdint>
#include <string>

#include "TTList.h"

struct TProjectInfo {
    std::string Name;
    std::string Company;
    std::string Worker;
    std::string Description;
    std::string DataFolder;
    TTList<int> NameRule;
    int32_t FileType = 0;
};

struct TQVCSVRule {
    int32_t DateRule = 0;
    int32_t TimeRule = 0;
    std::string DateUserRule;
    std::string TimeUserRule;
};

inline std::string MakeDataFileName(int32_t, const TTList<int>& rule, const std::string& lead,
                                    const std::string&, const std::string& project) {
    std::string name = lead;
    for (int item : rule) {
        if (item == 3)
            name += project;
        else if (item == 4)
            name += "_";
    }
    return name.empty() ? "noname" : name;
}
