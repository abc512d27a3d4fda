// ASCII framing: ':' , the message and its LRC as upper-case hexadecimal pairs, then CR LF.
#pragma once
#include "MbmFraming.h"

class TMbmAscii : public TMbmFraming {
public:
    int Mode() const override { return 2; }
    std::vector<uint8_t> Frame(std::span<const uint8_t> message, uint16_t transactionId) const override;
    TMbmScan Scan(const TMbmExpect& expect, std::span<const uint8_t> received) const override;

private:
    TMbmMask Tail(size_t from) const override;
};
