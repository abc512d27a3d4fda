#include "MbmAscii.h"

#include "MbmCheck.h"

namespace {

constexpr size_t ExceptionChars = 11; // ':' + 4 bytes as hex + CR LF
constexpr size_t EchoChars = 17;      // ':' + 7 bytes as hex + CR LF

// The byte of the two characters at `at`, -1 when one is no hexadecimal digit.
int HexByte(std::span<const uint8_t> rx, size_t at) {
    const int hi = MbmHexDigit(rx[at]), lo = MbmHexDigit(rx[at + 1]);
    return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
}

TMbmScan Failed(TMbmScan scan, TMbmScanState state, const char* detail) {
    scan.State = state;
    scan.Detail = detail;
    return scan;
}

// Decodes and checks the complete reply of `length` characters at scan.Begin.
TMbmScan Decode(TMbmScan scan, std::span<const uint8_t> rx, bool exception) {
    const size_t bytes = (scan.Length - 3) / 2;
    std::vector<uint8_t> decoded(bytes);
    for (size_t i = 0; i < bytes; ++i) {
        const int value = HexByte(rx, scan.Begin + 1 + 2 * i);
        if (value < 0)
            return Failed(std::move(scan), TMbmScanState::CheckError, "ascii rx not hex");
        decoded[i] = uint8_t(value);
    }
    scan.Computed = MbmLrc(std::span(decoded).first(bytes - 1));
    scan.Received = decoded[bytes - 1];
    if (scan.Computed != scan.Received)
        return Failed(std::move(scan), TMbmScanState::CheckError, "");
    decoded.pop_back();
    if (exception) {
        scan.State = TMbmScanState::Exception;
        scan.ExceptionCode = decoded[2];
    } else {
        scan.State = TMbmScanState::Complete;
        scan.Message = std::move(decoded);
    }
    return scan;
}

} // namespace

std::vector<uint8_t> TMbmAscii::Frame(std::span<const uint8_t> message, uint16_t) const {
    static const char Digits[] = "0123456789ABCDEF";
    std::vector<uint8_t> frame;
    frame.reserve(2 * message.size() + 5);
    frame.push_back(':');
    auto put = [&](uint8_t b) {
        frame.push_back(uint8_t(Digits[b >> 4]));
        frame.push_back(uint8_t(Digits[b & 0x0F]));
    };
    for (uint8_t b : message)
        put(b);
    put(MbmLrc(message));
    frame.push_back('\r');
    frame.push_back('\n');
    return frame;
}

// Two characters a byte after the ':'; the LRC is masked with the message, CR LF is not.
TMbmMask TMbmAscii::Tail(size_t from) const {
    return {1 + 2 * from, 2};
}

// A reply starts at a ':' followed by the slave address and the function (or exception) byte;
// anything else before it is noise. Its length follows from the function and the byte count.
TMbmScan TMbmAscii::Scan(const TMbmExpect& e, std::span<const uint8_t> rx) const {
    TMbmScan scan;
    const uint8_t exc = e.ExceptionFunction();
    for (size_t at = 0; at < rx.size(); ++at) {
        if (rx[at] != ':')
            continue;
        scan.Begin = at;
        if (at + 5 > rx.size())
            return scan;
        const int slave = HexByte(rx, at + 1), fn = HexByte(rx, at + 3);
        if (slave < 0 || fn < 0) {
            scan.Length = 5;
            return Failed(std::move(scan), TMbmScanState::CheckError, "ascii rx not hex");
        }
        const bool exception = exc != 0 && fn == exc;
        if (slave != e.Slave || (fn != e.Function && !exception))
            continue;
        if (exception || e.Echo) {
            scan.Length = exception ? ExceptionChars : EchoChars;
        } else {
            if (at + 7 > rx.size())
                return scan;
            const int count = HexByte(rx, at + 5);
            if (count < 0)
                return Failed(std::move(scan), TMbmScanState::SizeError, "ascii rx length not hex");
            scan.Length = 2 * size_t(count) + 11;
        }
        if (at + scan.Length > rx.size())
            return scan;
        return Decode(std::move(scan), rx, exception);
    }
    scan.Begin = rx.size();
    return scan;
}
