#include "MbmTcp.h"

#include <algorithm>

namespace {

constexpr size_t HeaderBytes = 6; // MBAP header ahead of the unit identifier
constexpr size_t MinLength = 2;   // unit identifier and function
constexpr size_t MaxLength = 254; // unit identifier and the longest PDU

uint16_t Get16(std::span<const uint8_t> rx, size_t at) {
    return uint16_t(rx[at] << 8 | rx[at + 1]);
}

} // namespace

std::vector<uint8_t> TMbmTcp::Frame(std::span<const uint8_t> message, uint16_t transactionId) const {
    const size_t length = message.size();
    std::vector<uint8_t> frame(HeaderBytes + length);
    frame[0] = uint8_t(transactionId >> 8);
    frame[1] = uint8_t(transactionId & 0xFF);
    frame[4] = uint8_t(length >> 8);
    frame[5] = uint8_t(length & 0xFF);
    std::copy(message.begin(), message.end(), frame.begin() + HeaderBytes);
    return frame;
}

TMbmMask TMbmTcp::Tail(size_t from) const {
    return {HeaderBytes + from, 0};
}

// Replies are taken frame by frame from the stream; a frame of another transaction (a late reply
// to an earlier request), another protocol or another unit is dropped whole.
TMbmScan TMbmTcp::Scan(const TMbmExpect& e, std::span<const uint8_t> rx) const {
    TMbmScan scan;
    const uint8_t exc = e.ExceptionFunction();
    size_t at = 0;
    while (at + HeaderBytes + MinLength <= rx.size()) {
        scan.Begin = at;
        const size_t length = Get16(rx, at + 4);
        if (length < MinLength || length > MaxLength) {
            scan.State = TMbmScanState::SizeError;
            scan.Detail = "tcp rx length error";
            return scan;
        }
        if (at + HeaderBytes + length > rx.size())
            return scan;
        const std::span<const uint8_t> message = rx.subspan(at + HeaderBytes, length);
        at += HeaderBytes + length;
        const bool exception = exc != 0 && message[1] == exc;
        if (Get16(rx, scan.Begin) != e.TransactionId || Get16(rx, scan.Begin + 2) != 0 ||
            message[0] != e.Slave || (message[1] != e.Function && !exception))
            continue;
        scan.Length = HeaderBytes + length;
        if (exception) {
            if (length < 3) {
                scan.State = TMbmScanState::SizeError;
                scan.Detail = "tcp rx exception length error";
                return scan;
            }
            scan.State = TMbmScanState::Exception;
            scan.ExceptionCode = message[2];
            return scan;
        }
        scan.State = TMbmScanState::Complete;
        scan.Message.assign(message.begin(), message.end());
        return scan;
    }
    scan.Begin = at;
    return scan;
}
