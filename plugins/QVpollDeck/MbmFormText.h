// Texts of the master's test form that need no widgets: reading the edits into a request, the
// write data a function selection prepares, the request frame preview and the CRC-16 calculator.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "TMbmRequest.h"

// The hex data the preview and the CRC calculator take at most.
constexpr size_t MbmFormMaxBytes = 1024;

// Hex bytes separated by blanks ("01 0A ff"); nothing when a token is not one or two hex digits or
// there are more than MbmFormMaxBytes of them.
std::optional<std::vector<uint8_t>> MbmParseHexBytes(const std::string& text);

// The texts of the communication test's edits.
struct TMbmTestEdits {
    int Function = 1;
    std::string SlaveId = "1";
    std::string Address = "0"; // hexadecimal
    std::string Quantity = "1";
    std::string ByteCount = "1";
    std::string WriteData; // hex bytes
};

// The request the test sends, with the data it points to.
struct TMbmTestRequest {
    TMbmRequest Request;
    std::vector<uint8_t> Data;
    // Points the request at its own data (after the object was copied or moved).
    TMbmRequest& Bound() {
        Request.Data = Data.data();
        return Request;
    }
};

// Slave (decimal, 1 when not a number), address (hex, 1 when not a number), quantity (decimal, 0
// when not a number), wait flag 1; writes carry the bytes of the write data (5 and 6: two of them).
TMbmTestRequest MbmReadTestEdits(const TMbmTestEdits& edits);

// Which edits a function uses.
struct TMbmEditsEnabled {
    bool Quantity = false;
    bool ByteCount = false;
    bool WriteData = false;
};
TMbmEditsEnabled MbmEditsEnabled(int function);

// A function was selected: writes get default write data when none is typed, and a quantity or byte
// count that is not a number is reset to 1.
void MbmSelectFunction(TMbmTestEdits& edits);
// The byte count was edited: the write data becomes that many zero bytes (a count that is not a
// number is reset to 1).
void MbmByteCountChanged(TMbmTestEdits& edits);

// The RTU frame of the request the test would send, as upper-case hex bytes each followed by a
// blank; empty when the master would refuse the request or the write data is not hex.
std::string MbmFramePreview(const TMbmTestEdits& edits);
// The CRC-16 of the typed hex bytes as "LL HH" (low byte first, as sent), or an error text.
std::string MbmCrcText(const std::string& hexBytes);
