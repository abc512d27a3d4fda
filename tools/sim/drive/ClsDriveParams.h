// The settings rows of a drive series and what the simulator reads from them.
#pragma once
#include <cstdint>
#include <span>

#include "ClsDriveAxis.h"

std::span<const TDriveParamRow> DriveParamRows(TDriveSeries series);
// The row of the motor resolution choice.
int DriveResolutionRow(TDriveSeries series);
// Pulses per revolution of a resolution choice; 0 for none.
int64_t DriveResolution(int choice);
