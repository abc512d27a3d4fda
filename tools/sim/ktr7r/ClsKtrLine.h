// The controllers on one line: requests to a controller's address go to it; the broadcast forms
// (0x85, 0x86, 0x8F, 0x90) at address 128 are carried out by every controller and answered by none.
#pragma once
#include <vector>

#include "ClsKtrUnit.h"
#include "SimSlaveLine.h"

class TKtrLine : public TSimSlaveLine {
public:
    static constexpr uint8_t BroadcastAddress = 128;

    explicit TKtrLine(const std::vector<TKtrConfig>& units);
};
