// One framing of Modbus messages: builds the frame of a request and recognises the reply in the
// bytes received since. Framings are stateless; the request/reply logic above them is shared.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "MbmCheck.h"
#include "MbmPdu.h"

enum class TMbmScanState {
    Incomplete, // no complete reply yet
    Complete,   // a normal reply passed its check value: Message holds it
    Exception,  // an exception reply passed its check value: ExceptionCode holds its code
    CheckError, // a complete reply failed its check value (or is no valid ASCII hex)
    SizeError,  // the reply's length cannot be right
};

struct TMbmScan {
    TMbmScanState State = TMbmScanState::Incomplete;
    size_t Begin = 0;             // where the reply starts in the received bytes
    size_t Length = 0;            // bytes (ASCII: characters) of the reply when known
    std::vector<uint8_t> Message; // slave address through the last PDU byte (ASCII: decoded)
    uint8_t ExceptionCode = 0;
    uint16_t Computed = 0; // check values of a mismatch
    uint16_t Received = 0;
    std::string Detail; // why a reply failed
};

class TMbmFraming {
public:
    virtual ~TMbmFraming() = default;
    // 1 RTU, 2 ASCII, 3 Modbus TCP.
    virtual int Mode() const = 0;
    // The frame of a request message (slave address through the last data byte).
    virtual std::vector<uint8_t> Frame(std::span<const uint8_t> message, uint16_t transactionId) const = 0;
    // Looks for the reply to a request among all bytes received since it was sent.
    virtual TMbmScan Scan(const TMbmExpect& expect, std::span<const uint8_t> received) const = 0;
    // The bytes of a frame that carry its message from byte `from` on, and the check value after
    // them; none when from is SIZE_MAX.
    TMbmMask MessageTail(size_t from) const { return from == SIZE_MAX ? TMbmMask{} : Tail(from); }

private:
    virtual TMbmMask Tail(size_t from) const = 0;
};

// The framing of a mode: 1 RTU, 3 Modbus TCP, any other ASCII.
const TMbmFraming& MbmFraming(int mode);
