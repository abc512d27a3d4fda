/*
 * Turns the typed fields of the test form into a Modbus request and into display text.
 * MbmReadTestEdits replaces unusable numbers by defaults, and MbmFramePreview builds on it to show
 * the RTU frame, or nothing when the input gives none. The functions that react to a changed
 * function code or byte count rewrite the edits in place, so that write data and counts start from
 * usable values.
 */
#include "MbmFormText.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "MbmCheck.h"
#include "MbmFraming.h"
#include "MbmPdu.h"
#include "QVNumText.h"

namespace {

// A whole hex number of at most `digits` digits, else nothing.
std::optional<unsigned> HexNumber(const std::string& text, size_t digits) {
    // The digit limit also keeps the value in range: two digits fit a byte, four a 16-bit register
    // address.
    if (text.empty() || text.size() > digits)
        return std::nullopt;
    unsigned value = 0;
    for (const char c : text) {
        const int digit = MbmHexDigit(uint8_t(c));
        if (digit < 0)
            return std::nullopt;
        value = value * 16 + unsigned(digit);
    }
    return value;
}

std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    return first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string ZeroBytes(long count) {
    std::string text;
    // A negative count gives an empty text, and a huge one stops at MbmFormMaxBytes.
    for (long i = 0; i < count && i < long(MbmFormMaxBytes); ++i)
        text += "00 ";
    return text;
}

bool IsWriteFunction(int function) {
    return function == 5 || function == 6 || function == 15 || function == 16;
}

} // namespace

std::optional<std::vector<uint8_t>> MbmParseHexBytes(const std::string& text) {
    std::istringstream words(text);
    std::vector<uint8_t> bytes;
    std::string word;
    while (words >> word) {
        const std::optional<unsigned> value = HexNumber(word, 2);
        // The limit is checked before the byte is added, so exactly MbmFormMaxBytes bytes pass and
        // one more refuses the whole text. An empty text is valid and gives no bytes.
        if (!value || bytes.size() == MbmFormMaxBytes)
            return std::nullopt;
        bytes.push_back(uint8_t(*value));
    }
    return bytes;
}

TMbmTestRequest MbmReadTestEdits(const TMbmTestEdits& edits) {
    TMbmTestRequest test;
    TMbmRequest& request = test.Request;
    request.Function = uint8_t(edits.Function);
    request.SlaveAddr = uint8_t(TextToIntDef(edits.SlaveId, 1));
    const std::optional<unsigned> address = HexNumber(Trimmed(edits.Address), 4);
    request.RegAddr = uint16_t(address ? *address : 1);
    request.Quantity = uint16_t(TextToIntDef(edits.Quantity, 0));
    request.WaitAnswer = 1;
    if (IsWriteFunction(edits.Function)) {
        // Bad hex becomes empty data here, so a caller that must tell the two apart has to parse
        // the text itself first.
        test.Data = MbmParseHexBytes(edits.WriteData).value_or(std::vector<uint8_t>{});
        // Functions 5 and 6 write a single value, so at most two bytes count however many were
        // typed.
        const size_t count = edits.Function <= 6 ? std::min<size_t>(test.Data.size(), 2) : test.Data.size();
        request.DataCount = uint8_t(std::min<size_t>(count, 255));
    }
    test.Bound();
    return test;
}

TMbmEditsEnabled MbmEditsEnabled(int function) {
    if (function == 5 || function == 6)
        return {.WriteData = true};
    if (function == 15 || function == 16)
        return {.Quantity = true, .ByteCount = true, .WriteData = true};
    return {.Quantity = true};
}

void MbmSelectFunction(TMbmTestEdits& edits) {
    if (edits.Function == 5 || edits.Function == 6) {
        // INT32_MIN stands for text that is not a number, which keeps 0 and negative entries apart
        // from it.
        const int32_t quantity = TextToIntDef(edits.Quantity, INT32_MIN);
        if (quantity == INT32_MIN) {
            edits.Quantity = "1";
            edits.WriteData = "00 00";
        }
        // Two zero bytes for each unit of quantity: 3 gives six. Data already typed, or just set
        // above, stays.
        if (edits.WriteData.empty())
            edits.WriteData = ZeroBytes(2L * quantity);
    } else if (edits.Function == 15 || edits.Function == 16) {
        const int32_t count = TextToIntDef(edits.ByteCount, INT32_MIN);
        if (count == INT32_MIN) {
            edits.ByteCount = "1";
            edits.WriteData = "00";
        }
        if (edits.WriteData.empty())
            edits.WriteData = ZeroBytes(count);
    }
}

void MbmByteCountChanged(TMbmTestEdits& edits) {
    const int32_t count = TextToIntDef(edits.ByteCount, INT32_MIN);
    if (count == INT32_MIN) {
        edits.ByteCount = "1";
        edits.WriteData = "00";
        return;
    }
    // Unlike a change of function, a new byte count replaces data already typed.
    edits.WriteData = ZeroBytes(count);
}

std::string MbmFramePreview(const TMbmTestEdits& edits) {
    // Checked before reading the edits, which would turn bad hex into an empty write.
    if (IsWriteFunction(edits.Function) && !MbmParseHexBytes(edits.WriteData))
        return {};
    TMbmTestRequest test = MbmReadTestEdits(edits);
    // Multiple writes show a frame only when the write data holds the byte count typed.
    if ((edits.Function == 15 || edits.Function == 16) &&
        long(test.Data.size()) < TextToIntDef(edits.ByteCount, 0))
        return {};
    const TMbmQuery query = MbmBuildQuery(test.Bound(), 1);
    if (query.Error)
        return {};
    // RTU frames carry no transaction id, so the 0 has no effect.
    return MbmHexDump(MbmFraming(1).Frame(query.Message, 0));
}

std::string MbmCrcText(const std::string& hexBytes) {
    const auto bytes = MbmParseHexBytes(hexBytes);
    if (!bytes)
        return "invalid hex data";
    const uint16_t crc = MbmCrc16(*bytes);
    // Five characters and the closing zero fit; a CRC of 0x1234 reads "34 12".
    char text[8];
    std::snprintf(text, sizeof text, "%02X %02X", crc & 0xFF, crc >> 8);
    return text;
}
