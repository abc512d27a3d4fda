// Modbus TCP framing: the MBAP header (transaction id, protocol id 0, length) before the message.
#pragma once
#include "MbmFraming.h"

class TMbmTcp : public TMbmFraming {
public:
    int Mode() const override { return 3; }
    std::vector<uint8_t> Frame(std::span<const uint8_t> message, uint16_t transactionId) const override;
    TMbmScan Scan(const TMbmExpect& expect, std::span<const uint8_t> received) const override;

private:
    TMbmMask Tail(size_t from) const override;
};
