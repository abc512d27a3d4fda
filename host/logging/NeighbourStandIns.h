// TEMPORARY: a stand-in for the project record until the project area lands; removed when it does.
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
