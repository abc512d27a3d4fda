/*
 * Builds the framing-independent message of a request and checks the reply message against it.
 * MbmBuildQuery also records in Expect what the reply must look like, and MbmCheckReply later
 * judges the reply by that record alone. Errors come back in the returned structures, not as
 * exceptions.
 */
#include "MbmPdu.h"

#include <cstdio>

#include "MbmError.h"

namespace {

// These are functions 1 to 6, 15 and 16 with the top bit set. They are served like their base
// function but go out with the byte as requested.
bool HasBit7Variant(uint8_t function) {
    switch (function) {
    case 0x81:
    case 0x82:
    case 0x83:
    case 0x84:
    case 0x85:
    case 0x86:
    case 0x8F:
    case 0x90:
        return true;
    default:
        return false;
    }
}

// Each format uses as many of the numbers as it needs; snprintf ignores the surplus arguments.
std::string Text(const char* format, int a, int b = 0, int c = 0, int d = 0, int e = 0) {
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, format, a, b, c, d, e);
    return buffer;
}

void Put16(std::vector<uint8_t>& message, uint16_t value) {
    // Modbus sends 16-bit fields high byte first: 0x1234 becomes 12 34.
    message.push_back(uint8_t(value >> 8));
    message.push_back(uint8_t(value & 0xFF));
}

bool QuantityFits(TMbmQuery& query, int quantity, int max) {
    if (quantity >= 1 && quantity <= max)
        return true;
    query.Error = meIllegalDataValue;
    query.Detail = Text("function %d quantity %d outside 1..%d", query.Expect.Function, quantity, max);
    return false;
}

bool DataFits(TMbmQuery& query, const TMbmRequest& request, int needed) {
    // A null data pointer counts as no bytes, whatever DataCount says, so PutData is not reached
    // with it when bytes are needed.
    int have = request.Data ? request.DataCount : 0;
    if (have >= needed)
        return true;
    query.Error = meIllegalDataValue;
    query.Detail = Text("function %d data %d bytes, %d needed", query.Expect.Function, have, needed);
    return false;
}

// Copies without a test of its own; DataFits must have accepted the count before.
void PutData(std::vector<uint8_t>& message, const TMbmRequest& request, int count) {
    message.insert(message.end(), request.Data, request.Data + count);
}

// The PDU after the function byte; false when the request breaks a limit.
bool BuildBody(TMbmQuery& query, const TMbmRequest& request) {
    std::vector<uint8_t>& m = query.Message;
    const int quantity = request.Quantity;
    // The address comes first in each supported body. What is written before a limit fails does no
    // harm, as MbmBuildQuery clears the message on failure.
    Put16(m, request.RegAddr);
    const uint8_t fn = query.Expect.BaseFunction();
    switch (fn) {
    case 1:
    case 2:
    case 3:
    case 4:
        query.TraceSize = quantity;
        Put16(m, request.Quantity);
        return QuantityFits(query, quantity, fn <= 2 ? MbmMaxReadBits : MbmMaxReadRegisters);
    case 5:
    case 6:
        query.TraceSize = fn == 5 ? 1 : 2;
        if (!DataFits(query, request, 2))
            return false;
        PutData(m, request, 2);
        return true;
    case 15:
    case 16: {
        query.TraceSize = 2;
        // Bits are packed eight to a byte and rounded up, registers take two bytes each: 10 bits
        // need 2 bytes, 10 registers need 20.
        const int bytes = fn == 15 ? (quantity + 7) / 8 : 2 * quantity;
        // The quantity is tested first, so a bad quantity is reported as such and not as missing
        // data.
        if (!QuantityFits(query, quantity, fn == 15 ? MbmMaxWriteBits : MbmMaxWriteRegisters) ||
            !DataFits(query, request, bytes))
            return false;
        Put16(m, request.Quantity);
        m.push_back(uint8_t(bytes));
        PutData(m, request, bytes);
        return true;
    }
    default:
        query.Error = meIllegalFunction;
        query.Detail = Text("function %d not supported", request.Function);
        return false;
    }
}

int ByteCount(const TMbmExpect& expect, std::span<const uint8_t> message) {
    // The wide form is high byte first: 0x01 0x2C means 300. The message must be long enough to
    // hold the field, which CheckRead ensures by testing the length before.
    return expect.LengthWidth == 2 ? message[2] * 256 + message[3] : message[2];
}

std::vector<uint8_t> Bytes(std::span<const uint8_t> message, size_t from, size_t count) {
    return {message.begin() + long(from), message.begin() + long(from + count)};
}

// Read replies: the length the quantity implies, and a byte count that names exactly the data bytes
// after the count field (which that length makes the bytes the quantity needs).
void CheckRead(TMbmReply& reply, const TMbmExpect& expect, std::span<const uint8_t> message) {
    const int fn = expect.BaseFunction();
    const int w = expect.LengthWidth;
    const int length = int(message.size()) + 2; // with the two check bytes, as the detail texts count
    const int q = expect.Quantity, u = expect.UnitSize;
    // The 4 stands for slave, function and two check bytes. Ten registers with a one-byte count
    // need 10 * 2 + 1 + 4 = 25, ten bits need 2 + 1 + 4 = 7.
    const int required = fn <= 2 ? (q + 7) / 8 + w + 4 : q * u + w + 4;
    if (length != required) {
        reply.Error = meSizeWrong;
        reply.Detail = fn == 3 ? Text("function 3 rx error : %d, %d=(%d*%d+4+%d)", length, required, q, u, w)
                               : Text("function %d rx error : %d, %d", fn, length, required);
        return;
    }
    const int count = ByteCount(expect, message);
    // What is left after slave, function and count field; a reply of the right length may still
    // name another count in that field.
    const int present = int(message.size()) - (w + 2);
    if (count != present) {
        reply.Error = meSizeWrong;
        reply.Detail = Text("function %d rx byte count error : %d, %d", fn, count, present);
        return;
    }
    reply.Data = Bytes(message, size_t(w + 2), size_t(count));
}

void CheckEcho(TMbmReply& reply, const TMbmExpect& expect, std::span<const uint8_t> message) {
    const int fn = expect.BaseFunction();
    const int length = int(message.size()) + 2;
    // Slave, function, two 16-bit fields and the two check bytes make 8 in each write reply. The
    // check bytes are counted even though the framing has removed them.
    if (length != 8) {
        reply.Error = meSizeWrong;
        if (fn == 5 || fn == 6)
            reply.Detail = Text("function %d rx error : %d, %d", fn, length, 8);
        return;
    }
    // Function 15 hands back address and quantity; the others hand back only the second field,
    // which is the value for 5 and 6 and the quantity for 16.
    reply.Data = fn == 15 ? Bytes(message, 2, 4) : Bytes(message, 4, 2);
}

} // namespace

uint8_t TMbmExpect::BaseFunction() const {
    // 0x83 gives 3, so limits and reply checks need to know the plain functions only.
    return HasBit7Variant(Function) ? uint8_t(Function & 0x7F) : Function;
}

uint8_t TMbmExpect::ExceptionFunction() const {
    // Function 3 is refused with 0x83. A request that already has the top bit set has no separate
    // exception byte, and 0 tells the framing not to look for one.
    return HasBit7Variant(Function) ? 0 : uint8_t(Function | 0x80);
}

TMbmQuery MbmBuildQuery(const TMbmRequest& request, int lengthWidth) {
    TMbmQuery query;
    TMbmExpect& e = query.Expect;
    e.Slave = request.SlaveAddr;
    e.Function = request.Function;
    e.Quantity = request.Quantity;
    e.LengthWidth = lengthWidth == 2 ? 2 : 1;
    const uint8_t fn = e.BaseFunction();
    // Bytes per unit of a read reply as its length is computed; bit reads are worked out
    // separately from the packed bits.
    e.UnitSize = (fn == 1 || fn == 2) ? 1 : 2;
    e.Echo = fn == 5 || fn == 6 || fn == 15 || fn == 16;
    // Room for the longest body at once: address, quantity, byte count and the data.
    query.Message.reserve(7 + size_t(request.Data ? request.DataCount : 0));
    query.Message = {request.SlaveAddr, request.Function};
    if (!BuildBody(query, request)) {
        // Error and Detail stay in the query, and the empty message shows there is nothing to
        // send.
        query.Message.clear();
        return query;
    }
    if ((request.Reserved & MbmSecretData) && e.Echo) {
        // Offsets into the message: the value of 5 and 6 follows slave, function and address at 4,
        // while the data of 15 and 16 also has the quantity and byte count before it and starts at
        // 7.
        const bool single = fn == 5 || fn == 6;
        query.SecretFrom = single ? 4 : 7;
        query.SecretReplyFrom = single ? 4 : SIZE_MAX; // 15 and 16 echo address and quantity only
    }
    return query;
}

TMbmReply MbmCheckReply(const TMbmExpect& expect, std::span<const uint8_t> message) {
    TMbmReply reply;
    // Switches on the base function, so the reply to 0x83 is checked like one to 3. Data is filled
    // only when no error is set.
    switch (expect.BaseFunction()) {
    case 1:
    case 2:
    case 3:
    case 4:
        CheckRead(reply, expect, message);
        break;
    case 5:
    case 6:
    case 15:
    case 16:
        CheckEcho(reply, expect, message);
        break;
    default:
        reply.Error = meIllegalFunction;
        break;
    }
    return reply;
}
