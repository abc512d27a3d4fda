/*
 * Loads the default register values and turns the applied registers into the settings of one axis.
 * Values are written to one array and read for motions from another, so a write changes nothing in
 * a motion's settings until Apply copies the first over the second. The address tables give the
 * place of each axis's blocks, which lets both axes share the same code.
 */
#include "ClsKtrParams.h"

namespace {

// Per axis: the option register, the home and step register and the first motion register.
constexpr int OptionRegister[2] = {1001, 1000};
constexpr int HomeRegister[2] = {1052, 1057};
constexpr int MotionRegister[2] = {1102, 1120};
constexpr int JerkRegister[2] = {1138, 1139};

int32_t Signed32(uint16_t high, uint16_t low) {
    return int32_t(uint32_t(high) << 16 | low);
}

} // namespace

// The array also covers the gaps between the three blocks; this tells which addresses in it are
// registers.
bool TKtrParams::Defined(int a) {
    return (a >= 1000 && a <= 1001) || (a >= 1052 && a <= 1061) || (a >= 1102 && a <= 1144);
}

TKtrParams::TKtrParams() {
    for (int axis = 0; axis < 2; ++axis) {
        Set(HomeRegister[axis], 0x0100); // position clear at the home
        Set(HomeRegister[axis] + 1, 100);
        Set(HomeRegister[axis] + 2, 1000);
        const int m = MotionRegister[axis];
        // Stored in register order, as Axis reads them back by the same offsets. The limits are
        // high and low words: 0x007F, 0xFFFF is 8388607 and 0xFF80, 0x0000 is -8388608, the range
        // of a signed 24-bit number.
        const uint16_t motion[18] = {1,   100,  100,    100,    1000,   2000,   4000, 8000, 10,
                                     100, 1000, 0x007F, 0xFFFF, 0xFF80, 0x0000, 10,   1,    1};
        for (int i = 0; i < 18; ++i)
            Set(m + i, motion[i]);
        Set(JerkRegister[axis], 100);
    }
    Set(1142, 0x3FE6); // the step angle 1.8 as a 32-bit float, high word first
    Set(1143, 0x6666);
    Set(1144, 1);
    // Without this the defaults would be written but not in force.
    Apply();
}

TKtrAxisSettings TKtrParams::Axis(int axis) const {
    const auto at = [this](int address) { return FApplied[size_t(address - First)]; };
    TKtrAxisSettings s;
    const uint16_t options = at(OptionRegister[axis]);
    s.LimitDecelerates = options & 0x01;
    s.SCurve = options & 0x04;
    s.EndPulseOutput = options & 0x08;
    s.OwnDeceleration = options & 0x10;
    s.SoftwareLimit = options & 0x20;
    const int h = HomeRegister[axis];
    s.PositionClear = at(h) & 0x0100;
    s.HomeLow = at(h + 1);
    s.HomeHigh = at(h + 2);
    s.HomeOffset = Signed32(at(h + 3), at(h + 4));
    const int m = MotionRegister[axis];
    // A multiplier of 0 would make every speed and rate 0, so it counts as 1.
    s.Multiplier = at(m) > 0 ? at(m) : 1;
    s.Accel = at(m + 1);
    s.Decel = at(m + 2);
    s.Start = at(m + 3);
    for (int i = 0; i < 4; ++i)
        s.Drive[size_t(i)] = at(m + 4 + i);
    for (int i = 0; i < 3; ++i)
        s.PostTimer[size_t(i)] = at(m + 8 + i);
    s.LimitPlus = Signed32(at(m + 11), at(m + 12));
    s.LimitMinus = Signed32(at(m + 13), at(m + 14));
    s.EndPulseWidth = at(m + 15);
    s.Jerk = at(JerkRegister[axis]);
    return s;
}
