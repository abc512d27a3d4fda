// Byte helpers of the Modbus tests.
#pragma once
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

// The master's framing numbers, as a unit's port settings give them.
constexpr int Rtu = 1, Ascii = 2, Tcp = 3;

// "01 03 0A" -> {0x01, 0x03, 0x0A}
inline std::vector<uint8_t> Hex(const std::string& text) {
    std::vector<uint8_t> bytes;
    std::istringstream in(text);
    std::string piece;
    while (in >> piece)
        bytes.push_back(uint8_t(std::stoi(piece, nullptr, 16)));
    return bytes;
}

inline std::vector<uint8_t> Chars(const std::string& text) {
    return {text.begin(), text.end()};
}

inline std::vector<uint8_t> Join(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
