// The card's 179 tags: what each one reads (a bit of a read register, a position or a speed), its
// name, and its value in one sample of the card's registers.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "CardLinkConst.h"

// The registers one sampling step reads, axes X, Y, Z, U.
struct TCardSample {
    uint16_t RR0 = 0;
    uint16_t RR1[4] = {};
    uint16_t RR2[4] = {};
    uint16_t RR3[4] = {};
    uint16_t RR4 = 0;
    uint16_t RR5 = 0;
    int32_t Logical[4] = {};
    int32_t Real[4] = {};
    uint16_t Speed[4] = {};
};

enum class TTagSource : uint8_t { RR0, RR1, RR2, RR3, RR4, RR5, Logical, Real, Speed };

struct TCardTagDef {
    TTagSource Source = TTagSource::RR0;
    uint8_t Axis = 0; // RR1 to RR3 and the counters
    uint8_t Bit = 0;  // the register bits
    std::string Name;

    bool IsBit() const { return Source <= TTagSource::RR5; }
};

using TCardTagTable = std::array<TCardTagDef, CardLink::TagCount>;

// The tags in tag order.
const TCardTagTable& CardTagTable();
// The tag's value in a sample: 0 or 1 for a bit, else the counter or speed.
double CardTagValue(const TCardSample& sample, const TCardTagDef& tag);
