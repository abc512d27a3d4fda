// The Modbus slave side of a simulator: the four tables of a slave, the serving of one PDU of
// functions 1 to 6, 15 and 16 with exceptions 1 to 3, and the service that puts a line of slaves
// behind the shared serving loop (log texts, exception and garbled replies of the faults).
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "SimService.h"

enum class TMbTable { Coils, DiscreteInputs, HoldingRegisters, InputRegisters };

enum : uint8_t {
    mbOk = 0,
    mbIllegalFunction = 1,
    mbIllegalAddress = 2,
    mbIllegalValue = 3,
    mbDeviceFailure = 4
};

// The largest quantities one request may carry; beyond them the answer is exception 3.
struct TMbLimits {
    int ReadBits = 2000;
    int ReadRegisters = 125;
    int WriteBits = 1968;
    int WriteRegisters = 123;
};

// The tables of one slave. Each call answers an exception code, mbOk when it was carried out; a
// write is checked whole before anything of it is stored.
class TModbusTables {
public:
    virtual ~TModbusTables() = default;
    virtual TMbLimits Limits() const { return {}; }
    virtual uint8_t ReadBits(TMbTable table, uint16_t address, uint16_t count,
                             std::vector<uint8_t>& bits) = 0;
    virtual uint8_t ReadRegisters(TMbTable table, uint16_t address, uint16_t count,
                                  std::vector<uint16_t>& values) = 0;
    virtual uint8_t WriteCoils(uint16_t address, const std::vector<uint8_t>& bits) = 0;
    virtual uint8_t WriteRegisters(uint16_t address, const std::vector<uint16_t>& values) = 0;
};

// Serves one request PDU (function code first) and returns the reply PDU. Functions 0x85, 0x86,
// 0x8F and 0x90 (5, 6, 15 and 16 with bit 7 set) are served as 5, 6, 15 and 16 when bit7Forms is
// set, else refused as unknown.
std::vector<uint8_t> ServeModbusPdu(TModbusTables& tables, const std::vector<uint8_t>& pdu,
                                    bool bit7Forms = false);
// The exception reply of a request PDU.
std::vector<uint8_t> ModbusException(const std::vector<uint8_t>& pdu, uint8_t code);

// The slaves on one line, as the service asks them.
class TModbusLine {
public:
    virtual ~TModbusLine() = default;
    // Whether a request to this address gets an answer (a slave of that address is on the line).
    virtual bool Answers(uint8_t unit, const std::vector<uint8_t>& pdu) const = 0;
    // Carries the request out; the reply PDU, or nothing when it goes unanswered (a broadcast, or
    // no slave of that address).
    virtual std::optional<std::vector<uint8_t>> Request(uint8_t unit, const std::vector<uint8_t>& pdu) = 0;
};

// The service of a line of Modbus slaves: frames are the unit address and the PDU.
class TModbusService : public TSimService {
public:
    explicit TModbusService(TModbusLine& line) : FLine(line) {}
    std::unique_ptr<TSimCodec> NewCodec(const TSimOptions& options) const override;
    TDescribed Describe(const TSimFrame& frame) const override;
    std::optional<std::vector<uint8_t>> Serve(const TSimFrame& frame) override;
    std::vector<uint8_t> ExceptionReply(const TSimFrame& frame) const override;
    std::vector<uint8_t> Garbled(const TSimFrame& frame, std::vector<uint8_t> body) const override;

private:
    TModbusLine& FLine;
};
