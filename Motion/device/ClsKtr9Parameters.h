// The axis parameter set of the KTR-9A/9B controllers: its 46 keys with their property rows, the
// controller register that holds each, the packing of the single-bit keys into the flag registers
// E4 and F1, the range each key may take and the texts that write the registers. The program files
// (.vkp and .nvd) read and write the set through this one table.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct TKtr9Key {
    enum TKind { Flag, Width, Number, Position };
    const char* Name;
    int Row;      // the X row of the unit's property list; Y row = X row + 47
    TKind Kind;   // Flag and Width are choice rows, Number and Position number rows
    int Register; // E4/F1 for the flags, else the register written
    int Bit;      // the flag's bit in its 16-bit word (Width: its lowest bit)
    bool IsChoice() const { return Kind == Flag || Kind == Width; }
};

class TKtr9ParameterSet {
public:
    static constexpr int KeyCount = 46;
    static constexpr int FirstRow = 7;
    static constexpr int YRowOffset = 47;
    static constexpr int NumberRowFirst = 18, NumberRowLast = 36;
    static constexpr int PositionMin = -8388608, PositionMax = 8388607;

    // The keys in row order (key k is row FirstRow + k).
    static const std::array<TKtr9Key, KeyCount>& Keys();
    // The key index of a name, or -1.
    static int KeyIndex(const std::string& name);
    // Whether the key may take the value; false with the reason naming the key.
    static bool Check(int key, int64_t value, std::string* why);

    // The flag word of E4 or F1 from the values of its keys: the low eight bits of a value shifted by
    // the key's bit within its byte and cut to the byte; DCCWidth 0-7 sets bits 13-15.
    uint16_t FlagWord(int reg) const;
    static std::string FlagText(char axis, int reg, uint16_t word);
    // "IHS"/"IXS" + axis + register + at least four hex digits (a negative value as its 32-bit
    // two's complement), with its CR.
    static std::string NumberText(char axis, int key, int32_t value);
    // The axis's 22 texts: E4, the 19 number registers in row order, F1 and "SET" (f1First: E4, F1,
    // the number registers, "SET").
    std::vector<std::string> Texts(char axis, bool f1First) const;

    std::array<int32_t, KeyCount> Values{};
};

// One program row of the files: the X and the Y half of a step.
struct TKtr9FileStep {
    int32_t XCmd = 0, YCmd = 0;
    std::array<int32_t, 11> XParams{}, YParams{};
};
