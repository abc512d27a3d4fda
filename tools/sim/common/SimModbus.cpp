/*
 * Answers Modbus requests from a set of tables. ServeModbusPdu checks the function and the minimum
 * length, then picks a handler, which checks the exact length, the count and the address range
 * before it touches the tables. A nonzero code from the tables becomes an exception reply.
 * TModbusService sits between this and the codecs: it takes the unit address off a frame's body,
 * passes the PDU to FLine and puts the address back before the reply.
 */
#include "SimModbus.h"

namespace {

// High byte first: 01 2C reads as 300. Nothing is bounds-checked here, so callers must know that
// at + 1 lies inside the PDU.
uint16_t Word(const std::vector<uint8_t>& pdu, size_t at) {
    return uint16_t(pdu[at] << 8 | pdu[at + 1]);
}

void PutWord(std::vector<uint8_t>& out, uint16_t value) {
    out.push_back(uint8_t(value >> 8));
    out.push_back(uint8_t(value & 0xFF));
}

// A write is confirmed by its first five bytes: function, address, and the value or count. The
// data of a multiple write is not repeated. The PDU must have at least five bytes.
std::vector<uint8_t> Echo(const std::vector<uint8_t>& pdu) {
    return {pdu.begin(), pdu.begin() + 5};
}

std::vector<uint8_t> ReadBits(TModbusTables& t, const std::vector<uint8_t>& pdu, TMbTable table) {
    // Reading both words before the size test relies on ServeModbusPdu having refused PDUs under
    // five bytes.
    const uint16_t address = Word(pdu, 1), count = Word(pdu, 3);
    if (pdu.size() != 5 || count < 1 || count > t.Limits().ReadBits)
        return ModbusException(pdu, mbIllegalValue);
    // The sum is taken in 32 bits because 16 would wrap: address 65535 with count 1 reaches
    // exactly 0x10000 and passes, with count 2 it is refused.
    if (uint32_t(address) + count > 0x10000)
        return ModbusException(pdu, mbIllegalAddress);
    std::vector<uint8_t> bits;
    if (const uint8_t e = t.ReadBits(table, address, count, bits))
        return ModbusException(pdu, e);
    // The byte count is rounded up and must fit one byte, so the limit on bits may not exceed
    // 2040. Ten bits take two bytes.
    std::vector<uint8_t> out = {pdu[0], uint8_t((count + 7) / 8)};
    out.resize(2 + out[1], 0);
    // Bits are packed from the lowest up: bit 9 lands in out[3] as bit 1. If the table gives fewer
    // bits than asked, the rest stay 0.
    for (size_t i = 0; i < count && i < bits.size(); ++i)
        if (bits[i])
            out[2 + i / 8] |= uint8_t(1 << (i % 8));
    return out;
}

std::vector<uint8_t> ReadRegisters(TModbusTables& t, const std::vector<uint8_t>& pdu, TMbTable table) {
    const uint16_t address = Word(pdu, 1), count = Word(pdu, 3);
    if (pdu.size() != 5 || count < 1 || count > t.Limits().ReadRegisters)
        return ModbusException(pdu, mbIllegalValue);
    if (uint32_t(address) + count > 0x10000)
        return ModbusException(pdu, mbIllegalAddress);
    std::vector<uint16_t> values;
    if (const uint8_t e = t.ReadRegisters(table, address, count, values))
        return ModbusException(pdu, e);
    // The byte count is a single byte, so this holds only while the limit on registers is 127 or
    // less.
    std::vector<uint8_t> out = {pdu[0], uint8_t(2 * count)};
    // Missing values are sent as 0, which keeps the reply as long as its byte count says.
    for (size_t i = 0; i < count; ++i)
        PutWord(out, i < values.size() ? values[i] : 0);
    return out;
}

std::vector<uint8_t> WriteCoil(TModbusTables& t, const std::vector<uint8_t>& pdu) {
    // The 1 only avoids reading a word from a PDU of the wrong length; it is no valid coil value
    // either.
    const uint16_t value = pdu.size() == 5 ? Word(pdu, 3) : 1;
    if (pdu.size() != 5 || (value != 0 && value != 0xFF00))
        return ModbusException(pdu, mbIllegalValue);
    // The wire value 0xFF00 becomes 1 for the table. A single address always lies within the
    // 16-bit range, so no range check is needed.
    if (const uint8_t e = t.WriteCoils(Word(pdu, 1), {uint8_t(value ? 1 : 0)}))
        return ModbusException(pdu, e);
    return Echo(pdu);
}

std::vector<uint8_t> WriteRegister(TModbusTables& t, const std::vector<uint8_t>& pdu) {
    if (pdu.size() != 5)
        return ModbusException(pdu, mbIllegalValue);
    if (const uint8_t e = t.WriteRegisters(Word(pdu, 1), {Word(pdu, 3)}))
        return ModbusException(pdu, e);
    return Echo(pdu);
}

std::vector<uint8_t> WriteCoils(TModbusTables& t, const std::vector<uint8_t>& pdu) {
    if (pdu.size() < 6)
        return ModbusException(pdu, mbIllegalValue);
    const uint16_t address = Word(pdu, 1), count = Word(pdu, 3);
    const size_t bytes = pdu[5];
    // The byte count must agree with both the count and the real length, or the loop below could
    // read past the PDU. Ten coils need 2 data bytes and a PDU of 8.
    if (count < 1 || count > t.Limits().WriteBits || bytes != size_t((count + 7) / 8) ||
        pdu.size() != 6 + bytes)
        return ModbusException(pdu, mbIllegalValue);
    if (uint32_t(address) + count > 0x10000)
        return ModbusException(pdu, mbIllegalAddress);
    std::vector<uint8_t> bits(count);
    // The reverse of the packing in ReadBits: coil 9 is bit 1 of pdu[7].
    for (size_t i = 0; i < count; ++i)
        bits[i] = (pdu[6 + i / 8] >> (i % 8)) & 1;
    if (const uint8_t e = t.WriteCoils(address, bits))
        return ModbusException(pdu, e);
    return Echo(pdu);
}

std::vector<uint8_t> WriteRegisters(TModbusTables& t, const std::vector<uint8_t>& pdu) {
    if (pdu.size() < 6)
        return ModbusException(pdu, mbIllegalValue);
    const uint16_t address = Word(pdu, 1), count = Word(pdu, 3);
    const size_t bytes = pdu[5];
    // Two registers need a byte count of 4 and a PDU of 10 bytes.
    if (count < 1 || count > t.Limits().WriteRegisters || bytes != size_t(2 * count) ||
        pdu.size() != 6 + bytes)
        return ModbusException(pdu, mbIllegalValue);
    if (uint32_t(address) + count > 0x10000)
        return ModbusException(pdu, mbIllegalAddress);
    std::vector<uint16_t> values(count);
    for (size_t i = 0; i < count; ++i)
        values[i] = Word(pdu, 6 + 2 * i);
    if (const uint8_t e = t.WriteRegisters(address, values))
        return ModbusException(pdu, e);
    return Echo(pdu);
}

} // namespace

// Sets the top bit of the function, so 03 is answered with 83 and the code. A function that
// already has the bit keeps it, and an empty PDU gives 80.
std::vector<uint8_t> ModbusException(const std::vector<uint8_t>& pdu, uint8_t code) {
    return {uint8_t((pdu.empty() ? 0 : pdu[0]) | 0x80), code};
}

std::vector<uint8_t> ServeModbusPdu(TModbusTables& tables, const std::vector<uint8_t>& pdu, bool bit7Forms) {
    if (pdu.empty())
        return ModbusException(pdu, mbIllegalFunction);
    const uint8_t f = pdu[0];
    // The forms with the top bit set are accepted only on request; otherwise they are illegal
    // functions like the rest.
    const bool known = (f >= 1 && f <= 6) || f == 15 || f == 16 ||
                       (bit7Forms && (f == 0x85 || f == 0x86 || f == 0x8F || f == 0x90));
    if (!known)
        return ModbusException(pdu, mbIllegalFunction);
    // Handlers read the words at 1 and 3 on the strength of this test. An unknown function was
    // refused earlier, so a short PDU with one gets the illegal function code.
    if (pdu.size() < 5)
        return ModbusException(pdu, mbIllegalValue);
    switch (pdu[0]) {
    case 1:
        return ReadBits(tables, pdu, TMbTable::Coils);
    case 2:
        return ReadBits(tables, pdu, TMbTable::DiscreteInputs);
    case 3:
        return ReadRegisters(tables, pdu, TMbTable::HoldingRegisters);
    case 4:
        return ReadRegisters(tables, pdu, TMbTable::InputRegisters);
    case 5:
        return WriteCoil(tables, pdu);
    case 6:
        return WriteRegister(tables, pdu);
    case 15:
        return WriteCoils(tables, pdu);
    case 16:
        return WriteRegisters(tables, pdu);
    case 0x85:
    case 0x86:
    case 0x8F:
    case 0x90: {
        // The handler gets a copy without the top bit, so a successful 0x85 is answered as 05 and
        // a failed one as 85. Otherwise success would look like an exception.
        std::vector<uint8_t> plain = pdu;
        plain[0] &= 0x7F;
        switch (plain[0]) {
        case 5:
            return WriteCoil(tables, plain);
        case 6:
            return WriteRegister(tables, plain);
        case 15:
            return WriteCoils(tables, plain);
        default:
            return WriteRegisters(tables, plain);
        }
    }
    default:
        return ModbusException(pdu, mbIllegalFunction);
    }
}

std::unique_ptr<TSimCodec> TModbusService::NewCodec(const TSimOptions& options) const {
    return options.Line == TSimOptions::TLine::Tty ? NewRtuCodec(options.Baud) : NewMbapCodec();
}

TSimService::TDescribed TModbusService::Describe(const TSimFrame& frame) const {
    TDescribed d;
    if (frame.Body.empty())
        return d;
    const std::vector<uint8_t> pdu(frame.Body.begin() + 1, frame.Body.end());
    // The address is logged in decimal and the PDU in hexadecimal: 01 03 00 00 00 0A becomes "1
    // 030000000A".
    d.Log = std::to_string(frame.Body[0]) + " " + SimHex(pdu.data(), pdu.size());
    d.Answerable = FLine.Answers(frame.Body[0], pdu);
    return d;
}

// No value means that nothing is to be sent, either because the body lacks a function or because
// FLine gave no reply.
std::optional<std::vector<uint8_t>> TModbusService::Serve(const TSimFrame& frame) {
    if (frame.Body.size() < 2)
        return std::nullopt;
    const std::vector<uint8_t> pdu(frame.Body.begin() + 1, frame.Body.end());
    std::optional<std::vector<uint8_t>> reply = FLine.Request(frame.Body[0], pdu);
    if (!reply)
        return std::nullopt;
    reply->insert(reply->begin(), frame.Body[0]);
    return reply;
}

// The body must hold at least the unit address, as it is read here without a check.
std::vector<uint8_t> TModbusService::ExceptionReply(const TSimFrame& frame) const {
    const std::vector<uint8_t> pdu(frame.Body.begin() + 1, frame.Body.end());
    std::vector<uint8_t> body = ModbusException(pdu, mbDeviceFailure);
    body.insert(body.begin(), frame.Body[0]);
    return body;
}

// Every byte after the unit address inverted: the function no longer matches the request.
std::vector<uint8_t> TModbusService::Garbled(const TSimFrame&, std::vector<uint8_t> body) const {
    // This works on the body, not the wire bytes, so a CRC that Encode adds afterwards matches the
    // inverted bytes. Function 03 becomes FC.
    for (size_t i = 1; i < body.size(); ++i)
        body[i] ^= 0xFF;
    return body;
}
