// Fuzz target of the request building, the reply recognition of the three framings and the reply
// check.
//
// Input: byte 0 mode, 1 function choice, 2 quantity, 3 flags (bit 0 two-byte count field,
// bits 1-7 transaction id), then the received bytes.
#include <cstdint>

#include "../FuzzSupport.h"
#include "MbmFraming.h"

namespace {

// Checks one scan result in order of how much its state promises: the start offset for all states,
// the extent once a length is known, and the message once the reply is complete. Begin may equal
// rx.size(), as with empty input.
void CheckScan(const TMbmScan& s, const TMbmExpect& e, std::span<const uint8_t> rx) {
    Require(s.Begin <= rx.size(), "reply begins inside the received bytes");
    if (s.State == TMbmScanState::Incomplete || s.State == TMbmScanState::SizeError)
        return;
    Require(s.Length > 0 && s.Begin + s.Length <= rx.size(), "reply lies inside the received bytes");
    // A scan in some other state still has to give a non-empty extent inside the buffer, but its
    // message is not examined.
    if (s.State != TMbmScanState::Complete)
        return;
    // The strict upper bound means the framing takes at least one byte of the reply for itself.
    Require(s.Message.size() >= 2 && s.Message.size() < s.Length, "message inside the reply");
    Require(s.Message[0] == e.Slave && s.Message[1] == e.Function,
            "message of the request's slave and function");
    const TMbmReply r = MbmCheckReply(e, s.Message);
    Require(r.Error == 0 || r.Data.empty(), "no data with an error");
    Require(r.Data.size() <= s.Message.size(), "data inside the message");
    if (r.Error == 0 && e.BaseFunction() <= 4) {
        // Functions 1 and 2 pack eight items to a byte, rounded up, while 3 and 4 take two bytes
        // each: a quantity of 10 needs (10 + 7) / 8 = 2 bytes or 2 * 10 = 20.
        const size_t needed = e.BaseFunction() <= 2 ? (e.Quantity + 7) / 8 : 2 * e.Quantity;
        Require(r.Data.size() == needed, "a read reply delivers the bytes its quantity needs");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4)
        return 0;
    static const uint8_t Functions[] = {1, 2, 3, 4, 5, 6, 15, 16, 0x83, 0x85, 0x90, 7};
    // 255 is the largest value data[2] can hold, so DataCount never exceeds the array.
    static const uint8_t WriteData[255] = {};
    TMbmRequest request;
    request.SlaveAddr = 1;
    request.Function = Functions[data[1] % sizeof Functions];
    request.Quantity = data[2];
    request.Data = WriteData;
    request.DataCount = data[2];
    const TMbmQuery query = MbmBuildQuery(request, (data[3] & 1) ? 2 : 1);
    Require(query.Error != 0 || query.Message.size() <= 256, "request message within one PDU");
    TMbmExpect expect = query.Expect;
    // Replaces the id from the built query with the input's upper seven bits: flags 0x07 select
    // the two-byte count field and transaction id 3.
    expect.TransactionId = uint16_t(data[3] >> 1);
    const TMbmFraming& framing = MbmFraming(data[0] % 3 + 1);
    // An input of exactly four bytes gives an empty span, so the scan also meets the case of
    // nothing received.
    const std::span<const uint8_t> rx(data + 4, size - 4);
    CheckScan(framing.Scan(expect, rx), expect, rx);
    return 0;
}
