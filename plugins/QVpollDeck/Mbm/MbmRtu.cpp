#include "MbmRtu.h"

#include <algorithm>

#include "MbmCheck.h"

namespace {

// Bytes of the reply that starts at `at`, 0 while its length field has not arrived.
size_t ReplyLength(const TMbmExpect& e, std::span<const uint8_t> rx, size_t at, bool exception) {
    if (exception)
        return 5;
    if (e.Echo)
        return 8;
    const size_t countAt = at + 2;
    if (e.LengthWidth == 2)
        return countAt + 1 < rx.size() ? size_t(rx[countAt] * 256 + rx[countAt + 1]) + 6 : 0;
    return countAt < rx.size() ? size_t(rx[countAt]) + 5 : 0;
}

} // namespace

std::vector<uint8_t> TMbmRtu::Frame(std::span<const uint8_t> message, uint16_t) const {
    const size_t length = message.size();
    std::vector<uint8_t> frame(length + 2);
    std::copy(message.begin(), message.end(), frame.begin());
    const uint16_t crc = MbmCrc16(message);
    frame[length] = uint8_t(crc & 0xFF);
    frame[length + 1] = uint8_t(crc >> 8);
    return frame;
}

TMbmMask TMbmRtu::Tail(size_t from) const {
    return {from, 0};
}

// A reply starts with the slave address and the function (or exception) byte; an exception reply
// is taken from any address. Bytes ahead of the first such start are noise.
TMbmScan TMbmRtu::Scan(const TMbmExpect& e, std::span<const uint8_t> rx) const {
    TMbmScan scan;
    const uint8_t exc = e.ExceptionFunction();
    size_t at = 0;
    for (; at < rx.size(); ++at) {
        if (at + 1 == rx.size()) {
            scan.Begin = at; // may still start a reply
            return scan;
        }
        const uint8_t fn = rx[at + 1];
        const bool exception = exc != 0 && fn == exc;
        if (exception || (rx[at] == e.Slave && fn == e.Function))
            break;
    }
    scan.Begin = at;
    if (at == rx.size())
        return scan;
    const bool exception = exc != 0 && rx[at + 1] == exc;
    const size_t length = ReplyLength(e, rx, at, exception);
    if (length == 0 || at + length > rx.size())
        return scan;
    scan.Length = length;
    const std::span<const uint8_t> message = rx.subspan(at, length - 2);
    scan.Computed = MbmCrc16(message);
    scan.Received = uint16_t(rx[at + length - 2] | rx[at + length - 1] << 8);
    if (scan.Computed != scan.Received) {
        scan.State = TMbmScanState::CheckError;
    } else if (exception) {
        scan.State = TMbmScanState::Exception;
        scan.ExceptionCode = rx[at + 2];
    } else {
        scan.State = TMbmScanState::Complete;
        scan.Message.assign(message.begin(), message.end());
    }
    return scan;
}
