// RTU framing: the message followed by its CRC-16, low byte first.
#pragma once
#include "MbmFraming.h"

class TMbmRtu : public TMbmFraming {
public:
    int Mode() const override { return 1; }
    std::vector<uint8_t> Frame(std::span<const uint8_t> message, uint16_t transactionId) const override;
    TMbmScan Scan(const TMbmExpect& expect, std::span<const uint8_t> received) const override;

private:
    TMbmMask Tail(size_t from) const override;
};
