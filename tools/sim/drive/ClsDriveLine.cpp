/*
 * Builds one axis per configuration and hands each to the base line.
 */
#include "ClsDriveLine.h"

TDriveLine::TDriveLine(const std::vector<TDriveConfig>& drives)
    : TSimSlaveLine(BroadcastAddress, {0x85, 0x8F}, "drive") {
    for (const TDriveConfig& c : drives)
        Add(std::make_unique<TDriveAxis>(c));
}
