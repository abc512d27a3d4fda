// The controller's parameter blocks (holding registers 1000-1001, 1052-1061 and 1102-1139) and its
// settings after them (1140-1144): what was written, and what is in force since the last apply
// command (13). The fields of one axis as the motion uses them.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

struct TKtrAxisSettings {
    // Option flags (register 1001 for X, 1000 for Y, bits 0-7).
    bool LimitDecelerates = false; // bit 0: a limit stops with the deceleration, else at once
    bool SCurve = false;           // bit 2
    bool EndPulseOutput = false;   // bit 3: the Drive/End Pulse output shows the end pulse
    bool OwnDeceleration = false;  // bit 4: the deceleration rate, else the acceleration rate
    bool SoftwareLimit = false;    // bit 5
    bool PositionClear = true;     // home flags bit 0 (register 1052 / 1057, bit 8)
    int Multiplier = 1;
    int Accel = 100;
    int Decel = 100;
    int Start = 100;
    std::array<int, 4> Drive{};
    std::array<int, 3> PostTimer{};
    int32_t LimitPlus = 0;
    int32_t LimitMinus = 0;
    int EndPulseWidth = 10;
    int Jerk = 100;
    int HomeLow = 100;
    int HomeHigh = 1000;
    int32_t HomeOffset = 0;
};

class TKtrParams {
public:
    static constexpr int First = 1000;
    static constexpr int Last = 1144;
    static constexpr int PulseOutputMode = 1140;

    TKtrParams();

    static bool Defined(int address);
    uint16_t Get(int address) const { return FWritten[size_t(address - First)]; }
    void Set(int address, uint16_t value) { FWritten[size_t(address - First)] = value; }
    // The blocks written take effect (the settings after 1139 do at once).
    void Apply() { FApplied = FWritten; }
    // The fields of axis 0 (X) or 1 (Y) in force.
    TKtrAxisSettings Axis(int axis) const;

private:
    std::array<uint16_t, Last - First + 1> FWritten{};
    std::array<uint16_t, Last - First + 1> FApplied{};
};
