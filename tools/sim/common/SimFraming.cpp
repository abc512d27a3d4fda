/*
 * Cuts a byte stream into requests and wraps replies, with one codec for each framing. Feed adds
 * bytes to what earlier calls left over, so one call may complete no request or several, and each
 * is stamped with the time of the call that completed it. Because of that leftover state a codec
 * must serve a single stream. The RTU codec also needs its caller to time silences: GapUs says how
 * long to wait and OnGap settles what is buffered.
 */
#include "SimFraming.h"

#include <algorithm>

uint16_t SimCrc16(const uint8_t* data, size_t length) {
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
    }
    return crc;
}

std::string SimHex(const uint8_t* data, size_t length) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(2 * length);
    for (size_t i = 0; i < length; ++i) {
        text += digits[data[i] >> 4];
        text += digits[data[i] & 15];
    }
    return text;
}

namespace {

class TRtuCodec : public TSimCodec {
public:
    TRtuCodec(int baud, int64_t gapFloorUs) {
        // 3.5 characters of 11 bits.
        const int64_t chars = baud > 0 ? int64_t(3.5 * 11 * 1e6 / baud) : 0;
        // At 9600 baud 3.5 characters last 4010 microseconds and win over a floor of 3000; at
        // 19200 they last 2005 and the floor wins. A baud of 0 or less leaves just the floor.
        FGapUs = std::max(chars, gapFloorUs);
    }

    void Feed(const uint8_t* data, size_t length, int64_t nowUs, std::vector<TSimFrame>& frames) override {
        FBuffer.insert(FBuffer.end(), data, data + length);
        // Each pass either returns or shortens the buffer, so the loop ends. Dropping a single
        // byte after a failed check finds a request that follows noise, where dropping the whole
        // length could lose its start.
        for (;;) {
            const int64_t need = Expected();
            if (need <= 0 || int64_t(FBuffer.size()) < need)
                return; // more bytes, or the gap, decide
            if (!TakeFrame(size_t(need), nowUs, frames))
                FBuffer.erase(FBuffer.begin()); // not a frame here: look one byte later
        }
    }

    // An empty buffer needs no timer, so an idle line never causes a gap.
    int64_t GapUs() const override { return FBuffer.empty() ? -1 : FGapUs; }

    // The whole buffer is tried as one frame, then cleared even if the check fails, so that the
    // remains of a broken request do not shift the next one.
    void OnGap(int64_t nowUs, std::vector<TSimFrame>& frames) override {
        if (!FBuffer.empty())
            TakeFrame(FBuffer.size(), nowUs, frames);
        FBuffer.clear();
    }

    std::vector<uint8_t> Encode(const TSimFrame&, const std::vector<uint8_t>& body) const override {
        std::vector<uint8_t> wire = body;
        const uint16_t crc = SimCrc16(wire.data(), wire.size());
        // For the body 01 03 00 00 00 0A the CRC is 0xCDC5, so C5 goes out first and then CD.
        wire.push_back(uint8_t(crc & 0xFF));
        wire.push_back(uint8_t(crc >> 8));
        return wire;
    }
    bool HasChecksum() const override { return true; }
    std::vector<uint8_t> BreakChecksum(std::vector<uint8_t> wire) const override {
        // Inverting one CRC byte always changes it, so the check is sure to fail while the body
        // stays intact.
        if (!wire.empty())
            wire.back() ^= 0xFF;
        return wire;
    }

private:
    // The length of the frame at the buffer's start: by its function, 0 while that is not yet
    // known, -1 for a function whose requests have no length of their own.
    int64_t Expected() const {
        if (FBuffer.size() < 2)
            return 0;
        switch (FBuffer[1]) {
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
        case 6:
        case 0x85:
        case 0x86:
            // Unit address, function, four bytes of data and two of CRC.
            return 8;
        case 15:
        case 16:
        case 0x8F:
        case 0x90:
            // The byte count sits at index 6, so seven bytes must be there first. Writing two
            // registers has a count of 4 and a frame of 13 bytes: 7 before the data, 4 of data and
            // 2 of CRC.
            return FBuffer.size() < 7 ? 0 : 9 + FBuffer[6];
        default:
            return -1;
        }
    }

    bool TakeFrame(size_t length, int64_t nowUs, std::vector<TSimFrame>& frames) {
        // The shortest frame is address, function and CRC. This test also keeps length - 2 from
        // wrapping below.
        if (length < 4)
            return false;
        const uint16_t crc = SimCrc16(FBuffer.data(), length - 2);
        if (FBuffer[length - 2] != (crc & 0xFF) || FBuffer[length - 1] != (crc >> 8))
            return false;
        TSimFrame frame;
        frame.ArrivalUs = nowUs;
        frame.Body.assign(FBuffer.begin(), FBuffer.begin() + long(length - 2));
        frames.push_back(std::move(frame));
        FBuffer.erase(FBuffer.begin(), FBuffer.begin() + long(length));
        return true;
    }

    std::vector<uint8_t> FBuffer;
    int64_t FGapUs = 3000;
};

class TMbapCodec : public TSimCodec {
public:
    void Feed(const uint8_t* data, size_t length, int64_t nowUs, std::vector<TSimFrame>& frames) override {
        FBuffer.insert(FBuffer.end(), data, data + length);
        while (!FBroken && FBuffer.size() >= 7) {
            const uint16_t protocol = uint16_t(FBuffer[2] << 8 | FBuffer[3]);
            const size_t rest = size_t(FBuffer[4] << 8 | FBuffer[5]); // unit and PDU
            // The stream has no mark from which to find the next header after a bad one, so
            // FBroken stays set and later bytes are no longer parsed.
            if (protocol != 0 || rest < 2 || rest > 254) {
                FBroken = true;
                return;
            }
            // The length field does not count the six bytes up to and including itself: a value of
            // 6 means 12 bytes in the buffer.
            if (FBuffer.size() < 6 + rest)
                return;
            TSimFrame frame;
            frame.ArrivalUs = nowUs;
            frame.Transaction = uint16_t(FBuffer[0] << 8 | FBuffer[1]);
            frame.Body.assign(FBuffer.begin() + 6, FBuffer.begin() + long(6 + rest));
            frames.push_back(std::move(frame));
            FBuffer.erase(FBuffer.begin(), FBuffer.begin() + long(6 + rest));
        }
    }
    bool Broken() const override { return FBroken; }
    std::vector<uint8_t> Encode(const TSimFrame& request, const std::vector<uint8_t>& body) const override {
        // The vector starts zeroed, which leaves the protocol identifier in bytes 2 and 3 at 0.
        // The body already begins with the unit address, so just six bytes precede it.
        std::vector<uint8_t> wire(6 + body.size());
        wire[0] = uint8_t(request.Transaction >> 8);
        wire[1] = uint8_t(request.Transaction & 0xFF);
        wire[4] = uint8_t(body.size() >> 8);
        wire[5] = uint8_t(body.size() & 0xFF);
        std::copy(body.begin(), body.end(), wire.begin() + 6);
        return wire;
    }

private:
    std::vector<uint8_t> FBuffer;
    bool FBroken = false;
};

class TLineCodec : public TSimCodec {
public:
    explicit TLineCodec(size_t maxLine) : FMaxLine(maxLine) {}

    void Feed(const uint8_t* data, size_t length, int64_t nowUs, std::vector<TSimFrame>& frames) override {
        for (size_t i = 0; i < length; ++i) {
            const uint8_t c = data[i];
            // The flag outlives the call, so an LF is skipped even when its CR came in the
            // previous read. An LF that follows no CR is kept as text.
            if (c == '\n' && FAfterCr) {
                FAfterCr = false;
                continue;
            }
            FAfterCr = c == '\r';
            if (c == '\r') {
                // Every CR yields a frame; its body is empty for a blank line and for one that
                // went past the bound.
                TSimFrame frame;
                frame.ArrivalUs = nowUs;
                // The swap hands over the text and leaves FLine empty for the next line.
                frame.Body.swap(FLine);
                frames.push_back(std::move(frame));
                FOverlong = false;
                continue;
            }
            if (FOverlong)
                continue;
            // With a bound of 256, a line of 256 bytes passes and the 257th byte discards it.
            if (FLine.size() >= FMaxLine) {
                FLine.clear(); // a line beyond the bound is dropped up to its CR
                FOverlong = true;
                continue;
            }
            FLine.push_back(c);
        }
    }
    std::vector<uint8_t> Encode(const TSimFrame&, const std::vector<uint8_t>& body) const override {
        std::vector<uint8_t> wire = body;
        wire.push_back('\r');
        return wire;
    }

private:
    size_t FMaxLine;
    std::vector<uint8_t> FLine;
    bool FAfterCr = false;
    bool FOverlong = false;
};

} // namespace

std::unique_ptr<TSimCodec> NewRtuCodec(int baud, int64_t gapFloorUs) {
    return std::make_unique<TRtuCodec>(baud, gapFloorUs);
}

std::unique_ptr<TSimCodec> NewMbapCodec() {
    return std::make_unique<TMbapCodec>();
}

std::unique_ptr<TSimCodec> NewLineCodec(size_t maxLine) {
    return std::make_unique<TLineCodec>(maxLine);
}
