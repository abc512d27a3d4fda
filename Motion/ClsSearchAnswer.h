// The identification exchange of the controller search: the request of a family (the ASCII "VER"
// or a Modbus RTU read of input registers 0x0066-0x0071) and the answer, put together from the
// blocks the port's reader hands over.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class TSearchAnswer {
public:
    static constexpr int BufferSize = 1024;
    // The ASCII answer's character that tells the two models apart (the "V" counts as the first).
    static constexpr int ModelCharPosition = 22;

    static std::vector<uint8_t> AsciiRequest();
    static std::vector<uint8_t> ModbusRequest(uint8_t unit);
    // Each byte as two upper-case digits and one blank.
    static std::string Hex(const uint8_t* data, int length);
    // The model text without leading and trailing blanks and control characters.
    static std::string Trimmed(const std::string& text);
    // Whether the text holds one of the names (case-sensitive).
    static bool HoldsModelName(const std::string& text, const std::vector<std::string>& names);

    // A new step: the ASCII answer, or the Modbus answer of the unit.
    void Begin(bool ascii, uint8_t unit);
    // One block from the reader; true when the step's wait ends (an answer or an exception).
    bool Feed(const uint8_t* data, int length);

    bool Complete() const { return FComplete; }
    bool Exception() const { return FException; }
    // The model text the answer brings: "KTR-9A"/"KTR-9B" for ASCII, the device's own for Modbus
    // (from the high byte of register 0x0068 to the first zero byte or the last register byte).
    // Empty when the answer is incomplete or an ASCII answer too short to tell the model.
    std::string ModelText() const;
    int Count() const { return FCount; }
    // Modbus: byte count + 2 (CRC), or 2 for an exception answer.
    int ExpectedLength() const { return FExpected; }
    const uint8_t* Buffer() const { return FBuffer; }

private:
    bool FeedAscii(const uint8_t* data, int length);
    bool FeedModbus(const uint8_t* data, int length);

    uint8_t FBuffer[BufferSize] = {};
    int FCount = 0;
    int FExpected = 0;
    bool FAscii = false;
    uint8_t FUnit = 0;
    bool FComplete = false;
    bool FException = false;
};
