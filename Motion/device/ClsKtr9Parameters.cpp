/*
 * Turns one axis's stored values into the command texts that write them to the controller, all
 * driven by one key table. KeyIndex and Check serve the readers of files: the first finds a key's
 * place in the table, the second judges a value before it is stored. Texts then walks the values,
 * packing choice keys with FlagWord and sending each number key through NumberText. Neither
 * packing nor formatting calls Check, so the values must have been checked before Texts is used.
 */
#include "ClsKtr9Parameters.h"

#include "QVFormat.h"

const std::array<TKtr9Key, TKtr9ParameterSet::KeyCount>& TKtr9ParameterSet::Keys() {
    using K = TKtr9Key;
    // A key's place here is also its index in Values, so place k must hold row 7 + k. Rows 18 to
    // 36 must stay one unbroken block of number keys, because Texts walks them by row: row 18 is
    // key 11, SpeedMultiplier, and row 36 is key 29.
    static const std::array<TKtr9Key, KeyCount> keys = {{
        {"LimitStopMode", 7, K::Flag, 0xE4, 0},
        {"LimitActiveLevel", 8, K::Flag, 0xE4, 1},
        {"ServoInpositionEnable", 9, K::Flag, 0xE4, 2},
        {"ServoInpositionLevel", 10, K::Flag, 0xE4, 3},
        {"ServoAlarmEnable", 11, K::Flag, 0xE4, 4},
        {"ServoAlarmLevel", 12, K::Flag, 0xE4, 5},
        {"EndPulse", 13, K::Flag, 0xE4, 11},
        {"DecelerationValue", 14, K::Flag, 0xE4, 12},
        {"SoftwareLimit", 15, K::Flag, 0xE4, 13},
        {"PowerOnHomeSearchStart", 16, K::Flag, 0xE4, 14},
        {"PowerOnProgramStart", 17, K::Flag, 0xE4, 15},
        {"SpeedMultiplier", 18, K::Number, 0xE6, 0},
        {"AccelerationRate", 19, K::Number, 0xE8, 0},
        {"DecelerationRate", 20, K::Number, 0xE9, 0},
        {"StartSpeed", 21, K::Number, 0xEA, 0},
        {"DriveSpeed1", 22, K::Number, 0xEB, 0},
        {"DriveSpeed2", 23, K::Number, 0xEC, 0},
        {"DriveSpeed3", 24, K::Number, 0xED, 0},
        {"DriveSpeed4", 25, K::Number, 0xEE, 0},
        {"PostTimer1", 26, K::Number, 0xF8, 0},
        {"PostTimer2", 27, K::Number, 0xF9, 0},
        {"PostTimer3", 28, K::Number, 0xFA, 0},
        {"HomeSearchLowSpeed", 29, K::Number, 0xF0, 0},
        {"HomeSearchHighSpeed", 30, K::Number, 0xEF, 0},
        {"HomeSearchOffset", 31, K::Position, 0x79, 0},
        {"SoftwareLimitPlus", 32, K::Position, 0x7A, 0},
        {"SoftwareLimitMinus", 33, K::Position, 0x7B, 0},
        {"EndPulseWith", 34, K::Number, 0xFB, 0},
        {"PulseScaleNumerator", 35, K::Number, 0xFC, 0},
        {"PulseScaleDenominator", 36, K::Number, 0xFE, 0},
        {"ZSignalLevel", 37, K::Flag, 0xE4, 8},
        {"HomeSignalLevel", 38, K::Flag, 0xE4, 9},
        {"NearHomeSignal", 39, K::Flag, 0xE4, 10},
        {"Step1Enable", 40, K::Flag, 0xF1, 0},
        {"Step1Direction", 41, K::Flag, 0xF1, 1},
        {"Step2Enable", 42, K::Flag, 0xF1, 2},
        {"Step2Direction", 43, K::Flag, 0xF1, 3},
        {"Step3Enable", 44, K::Flag, 0xF1, 4},
        {"Step3Direction", 45, K::Flag, 0xF1, 5},
        {"Step4Enable", 46, K::Flag, 0xF1, 6},
        {"Step4Direction", 47, K::Flag, 0xF1, 7},
        {"PositionClear", 48, K::Flag, 0xF1, 8},
        {"UsingLimitSignal", 49, K::Flag, 0xF1, 10},
        {"DCCEnable", 50, K::Flag, 0xF1, 11},
        {"DCCLevel", 51, K::Flag, 0xF1, 12},
        {"DCCWidth", 52, K::Width, 0xF1, 13},
    }};
    return keys;
}

int TKtr9ParameterSet::KeyIndex(const std::string& name) {
    for (int k = 0; k < KeyCount; ++k)
        if (name == Keys()[size_t(k)].Name)
            return k;
    return -1;
}

bool TKtr9ParameterSet::Check(int key, int64_t value, std::string* why) {
    // A key index outside the table is refused without filling why, so the caller's text stays as
    // it was.
    if (key < 0 || key >= KeyCount)
        return false;
    const TKtr9Key& k = Keys()[size_t(key)];
    int64_t min = 0, max = 65535;
    switch (k.Kind) {
    case TKtr9Key::Flag:
        max = 1;
        break;
    case TKtr9Key::Width:
        max = 7;
        break;
    case TKtr9Key::Position:
        min = PositionMin, max = PositionMax;
        break;
    case TKtr9Key::Number:
        // The pulse scale divides: 0 gives no scale.
        if (k.Register == 0xFC || k.Register == 0xFE)
            min = 1;
        break;
    }
    // Both ends belong to the range: a Width of 7 passes and 8 is refused, a PulseScaleNumerator
    // of 1 passes and 0 is refused.
    if (value >= min && value <= max)
        return true;
    if (why)
        *why = QVFormat("%s = %lld lies outside %lld to %lld.", k.Name, (long long)value, (long long)min,
                        (long long)max);
    return false;
}

uint16_t TKtr9ParameterSet::FlagWord(int reg) const {
    uint8_t high = 0, low = 0;
    for (int i = 0; i < KeyCount; ++i) {
        const TKtr9Key& k = Keys()[size_t(i)];
        if (k.Register != reg || !k.IsChoice())
            continue;
        const int32_t v = Values[size_t(i)];
        // A width outside 0 to 7 sets no bits at all instead of being cut. A width of 5 becomes 5
        // << 5 = 0xA0 in the high byte, which is bits 15 and 13 of the word.
        if (k.Kind == TKtr9Key::Width) {
            if (v >= 0 && v <= 7)
                high |= uint8_t(v << 5);
            continue;
        }
        // Bits 8 to 15 go to the high byte, at the bit number less 8. EndPulse (bit 11) with value
        // 1 gives 1 << 3 = 0x08 there, so the word gains 0x0800. A value above 1 would spill into
        // the neighbouring flags of its byte.
        uint8_t& byte = k.Bit >= 8 ? high : low;
        byte |= uint8_t(((v & 0xFF) << (k.Bit % 8)) & 0xFF);
    }
    return uint16_t(high << 8 | low);
}

std::string TKtr9ParameterSet::FlagText(char axis, int reg, uint16_t word) {
    // The word 0x0801 of register E4 on axis X becomes "IHS XE4,0801" and the CR.
    return QVFormat("IHS %c%.02X,%.02X%.02X\r", axis, unsigned(reg), unsigned(word >> 8),
                    unsigned(word & 0xFF));
}

std::string TKtr9ParameterSet::NumberText(char axis, int key, int32_t value) {
    const TKtr9Key& k = Keys()[size_t(key)];
    // A position of -1 on register 79 becomes "IXS X79,FFFFFFFF", while a number of 1000 on
    // register E6 becomes "IHS XE6,03E8". The key index is not checked here.
    return QVFormat("%s %c%.02X,%.04X\r", k.Kind == TKtr9Key::Position ? "IXS" : "IHS", axis,
                    unsigned(k.Register), unsigned(value));
}

std::vector<std::string> TKtr9ParameterSet::Texts(char axis, bool f1First) const {
    std::vector<std::string> texts{FlagText(axis, 0xE4, FlagWord(0xE4))};
    if (f1First)
        texts.push_back(FlagText(axis, 0xF1, FlagWord(0xF1)));
    for (int row = NumberRowFirst; row <= NumberRowLast; ++row)
        texts.push_back(NumberText(axis, row - FirstRow, Values[size_t(row - FirstRow)]));
    if (!f1First)
        texts.push_back(FlagText(axis, 0xF1, FlagWord(0xF1)));
    texts.push_back(QVFormat("SET %c\r", axis));
    return texts;
}
