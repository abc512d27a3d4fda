// The built-in table of unit texts that status words name by group and index.
#pragma once
#include <string>

class TUnitNames {
public:
    // The unit text of a slot; empty for an empty slot, a group above the table or an index past
    // the end of its group.
    static std::string Name(int group, int index);
    static int GroupCount();
};
