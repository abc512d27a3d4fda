// Texts of the master's test form that need no widgets: the request frame preview and the CRC-16
// calculator.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "TMbmRequest.h"

// Hex bytes separated by blanks ("01 0A ff"); nothing when a token is not one or two hex digits.
std::optional<std::vector<uint8_t>> MbmParseHexBytes(const std::string& text);
// The frame the master would send for the request in mode 1 RTU, 2 ASCII or 3 Modbus TCP (with the
// given transaction id), as upper-case hex bytes each followed by a blank; or the refusal's detail.
std::string MbmFramePreview(const TMbmRequest& request, int mode, uint16_t transactionId, int lengthWidth);
// The CRC-16 of the typed hex bytes as "LL HH" (low byte first, as sent), or an error text.
std::string MbmCrcText(const std::string& hexBytes);
