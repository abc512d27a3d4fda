// The group-property actions of a unit: a count parameter says how many blocks of the list group
// after it are in use.
#pragma once
#include <cstdint>

#include "ClsActionBase.h"

class TGroupPropAction : public TActionBase {
public:
    // Applies the count rules of the parameter at that position of the model's parameter list.
    void Action(int position, bool keepBlocks);
    // The first I/O showing that value gets its first flag.
    void SetIOListUse(const TParamValue* value, uint8_t flag);

private:
    void ApplyCount(int target, int64_t count, bool keepBlocks);
};
