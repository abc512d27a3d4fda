// Modbus requests and replies independent of the framing: the request message built from a
// request block within the protocol limits, and the check of a recognised reply.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "TMbmRequest.h"

// What the reply to one request must look like.
struct TMbmExpect {
    uint8_t Slave = 0;
    uint8_t Function = 0; // as sent
    uint16_t Quantity = 0;
    uint8_t UnitSize = 2;       // reply bytes per requested item: 1 for functions 1 and 2
    bool Echo = false;          // functions 5, 6, 15 and 16 echo the request
    int LengthWidth = 1;        // width of the byte-count field of read replies: 1 or 2
    uint16_t TransactionId = 0; // Modbus TCP only

    // Function code with bit 7 cleared when the request code had it set (0x81-0x86, 0x8F, 0x90).
    uint8_t BaseFunction() const;
    // Function byte of an exception reply; 0 for a request code with bit 7 set, whose reply keeps
    // that same code as its normal answer.
    uint8_t ExceptionFunction() const;
};

// One request ready for a framing.
struct TMbmQuery {
    uint8_t Error = 0;            // 0, or the error code that stops the request before sending
    std::string Detail;           // why the request was refused
    std::vector<uint8_t> Message; // slave address through the last data byte
    TMbmExpect Expect;
    int TraceSize = 0; // size value of the transmit trace line
    // Of a request with secret data: the first message byte of the data, and of its normal reply
    // the first byte that echoes them; SIZE_MAX for none.
    size_t SecretFrom = SIZE_MAX;
    size_t SecretReplyFrom = SIZE_MAX;
};

// Largest quantities of the protocol.
constexpr int MbmMaxReadBits = 2000;
constexpr int MbmMaxReadRegisters = 125;
constexpr int MbmMaxWriteBits = 1968;
constexpr int MbmMaxWriteRegisters = 123;

// Builds the request message; refuses an unknown function code (error 1) and a quantity or data
// outside the protocol limits (error 3). Writes carry exactly the data bytes the quantity needs.
TMbmQuery MbmBuildQuery(const TMbmRequest& request, int lengthWidth);

// The outcome of a reply check.
struct TMbmReply {
    uint8_t Error = 0;         // 0, or error 21 (size wrong)
    std::string Detail;        // detail text of the error
    std::vector<uint8_t> Data; // the data bytes delivered to the requester
};

// Checks a recognised normal reply (slave address through the last PDU byte, no check bytes)
// against its request and extracts its data bytes.
TMbmReply MbmCheckReply(const TMbmExpect& expect, std::span<const uint8_t> message);
