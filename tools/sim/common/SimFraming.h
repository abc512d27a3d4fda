// How requests are taken off a simulator's line and how replies go back on it: one codec per
// framing (Modbus RTU, Modbus TCP, ASCII lines). A codec only handles bytes: no sockets, no
// threads, so its cases are tested as tables of frames.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One request as the line delivered it, without its framing.
struct TSimFrame {
    int64_t ArrivalUs = 0;     // monotonic clock, when its last byte was read
    std::vector<uint8_t> Body; // Modbus: unit address and PDU; ASCII: the text without its CR
    uint16_t Transaction = 0;  // Modbus TCP: the transaction identifier to answer with
};

class TSimCodec {
public:
    virtual ~TSimCodec() = default;
    // Takes the bytes read from the line; the requests they complete are appended to frames.
    virtual void Feed(const uint8_t* data, size_t length, int64_t nowUs, std::vector<TSimFrame>& frames) = 0;
    // Microseconds of silence after which a partial frame is given up; -1 when the framing needs none.
    virtual int64_t GapUs() const { return -1; }
    // The silence after the last byte has lasted GapUs: what is buffered is one frame when its
    // check value holds (a function whose length the framing does not know), else it is dropped.
    virtual void OnGap(int64_t nowUs, std::vector<TSimFrame>& frames) {}
    // Bytes were read that are no frame and cannot become one: the connection is useless.
    virtual bool Broken() const { return false; }
    // The bytes that carry a reply body to the request.
    virtual std::vector<uint8_t> Encode(const TSimFrame& request, const std::vector<uint8_t>& body) const = 0;
    // Whether the framing has a check value that a fault can break.
    virtual bool HasChecksum() const { return false; }
    // The encoded reply with its check value made wrong.
    virtual std::vector<uint8_t> BreakChecksum(std::vector<uint8_t> wire) const { return wire; }
};

// The Modbus CRC-16 (initial value 0xFFFF, reflected polynomial 0xA001); its low byte goes first.
uint16_t SimCrc16(const uint8_t* data, size_t length);

// Modbus RTU on a serial line: a frame ends where its function's length says, or at a silence of
// 3.5 characters (never shorter than gapFloorUs, as a pseudo-terminal delivers in bursts); frames
// whose CRC is wrong are dropped.
std::unique_ptr<TSimCodec> NewRtuCodec(int baud, int64_t gapFloorUs = 3000);
// Modbus TCP: the MBAP header (transaction, protocol 0, length, unit) before each PDU.
std::unique_ptr<TSimCodec> NewMbapCodec();
// ASCII lines ended by CR (an LF after it is skipped); replies go out with a CR after them.
std::unique_ptr<TSimCodec> NewLineCodec(size_t maxLine = 256);

// "0300020006": bytes as upper-case hexadecimal digits, without blanks.
std::string SimHex(const uint8_t* data, size_t length);
