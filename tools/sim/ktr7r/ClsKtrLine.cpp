/*
 * Builds a line holding one controller unit for each configuration given.
 */
#include "ClsKtrLine.h"

TKtrLine::TKtrLine(const std::vector<TKtrConfig>& units)
    : TSimSlaveLine(BroadcastAddress, {0x85, 0x86, 0x8F, 0x90}, "controller") {
    for (const TKtrConfig& c : units)
        Add(std::make_unique<TKtrUnit>(c));
}
