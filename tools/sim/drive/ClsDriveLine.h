// The drives on one line: requests to a drive's address go to it; the broadcast forms (0x85, 0x8F)
// at address 0x81 are carried out by every drive and answered by none.
#pragma once
#include <vector>

#include "ClsDriveAxis.h"
#include "SimSlaveLine.h"

class TDriveLine : public TSimSlaveLine {
public:
    static constexpr uint8_t BroadcastAddress = 0x81;

    explicit TDriveLine(const std::vector<TDriveConfig>& drives);

    TDriveAxis* Drive(uint8_t unit) const { return static_cast<TDriveAxis*>(Slave(unit)); }
};
