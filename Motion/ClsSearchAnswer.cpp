#include "ClsSearchAnswer.h"

#include <algorithm>

#include "ClsCheckSum.h"

std::vector<uint8_t> TSearchAnswer::AsciiRequest() {
    return {'V', 'E', 'R', '\r'};
}

std::vector<uint8_t> TSearchAnswer::ModbusRequest(uint8_t unit) {
    std::vector<uint8_t> frame{unit, 0x04, 0x00, 0x66, 0x00, 0x0C, 0, 0};
    CRC16Append(frame.data(), 6);
    return frame;
}

std::string TSearchAnswer::Hex(const uint8_t* data, int length) {
    static const char Digits[] = "0123456789ABCDEF";
    std::string text;
    for (int i = 0; i < length; ++i) {
        text += Digits[data[i] >> 4];
        text += Digits[data[i] & 15];
        text += ' ';
    }
    return text;
}

std::string TSearchAnswer::Trimmed(const std::string& text) {
    const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    const auto first = std::find_if_not(text.begin(), text.end(), blank);
    const auto last = std::find_if_not(text.rbegin(), text.rend(), blank).base();
    return first < last ? std::string(first, last) : std::string();
}

bool TSearchAnswer::HoldsModelName(const std::string& text, const std::vector<std::string>& names) {
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& n) { return text.find(n) != std::string::npos; });
}

void TSearchAnswer::Begin(bool ascii, uint8_t unit) {
    FAscii = ascii;
    FUnit = unit;
    FCount = 0;
    FExpected = 0;
    FComplete = false;
    FException = false;
}

bool TSearchAnswer::Feed(const uint8_t* data, int length) {
    if (FComplete || FException || !data || length <= 0)
        return false;
    return FAscii ? FeedAscii(data, length) : FeedModbus(data, length);
}

bool TSearchAnswer::FeedAscii(const uint8_t* data, int length) {
    static constexpr char Head[] = "VER";
    for (int i = 0; i < length; ++i) {
        const uint8_t b = data[i];
        if (FCount < 3) {
            FBuffer[FCount] = b;
            FCount = b == Head[FCount] ? FCount + 1 : 0;
            continue;
        }
        if (b == '\r') {
            FComplete = true;
            return true;
        }
        // An answer that finds no CR within the buffer is none: the count never runs past it.
        if (FCount >= BufferSize) {
            FCount = 0;
            continue;
        }
        FBuffer[FCount++] = b;
    }
    return false;
}

bool TSearchAnswer::FeedModbus(const uint8_t* data, int length) {
    bool ended = false;
    for (int i = 0; i < length && !ended; ++i) {
        const uint8_t b = data[i];
        switch (FCount) {
        case 0:
            if (b == FUnit) {
                FBuffer[FCount++] = b;
            } else if (i + 1 < length && data[i + 1] == 0x84) {
                FBuffer[0] = b;
                FBuffer[1] = data[++i];
                FCount = 2;
                FExpected = 2;
                FException = true;
            }
            break;
        case 1:
            if (b == 0x04 || b == 0x84) {
                FBuffer[FCount++] = b;
                if (b == 0x84) {
                    FExpected = 2;
                    FException = true;
                }
            } else {
                FCount = 0;
            }
            break;
        case 2:
            FBuffer[FCount++] = b;
            if (!FException)
                FExpected = b + 2;
            break;
        default:
            FBuffer[FCount++] = b;
            if (FCount - 3 == FExpected || FCount >= BufferSize)
                ended = true;
            break;
        }
    }
    if (FException)
        return true;
    if (ended && FCount - 3 == FExpected) {
        FComplete = true;
        return true;
    }
    return false;
}

std::string TSearchAnswer::ModelText() const {
    if (!FComplete)
        return {};
    if (FAscii) {
        if (FCount < ModelCharPosition)
            return {};
        return FBuffer[ModelCharPosition - 1] == '2' ? "KTR-9B" : "KTR-9A";
    }
    std::string text;
    // The text ends at its zero byte, else with the registers: the CRC is no part of it.
    for (int i = 7; i < FCount - 2 && FBuffer[i] != 0; ++i)
        text += char(FBuffer[i]);
    return text;
}
