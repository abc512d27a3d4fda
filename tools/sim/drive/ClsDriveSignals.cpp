/*
 * Translates between the signal names of the control socket and the index of a signal within its
 * kind. FindDriveSignal chooses a key table by the name's prefix and searches it; the four key
 * functions go the other way. An index is simply a key's place in its table, so both directions
 * agree as long as they share these tables.
 */
#include "ClsDriveSignals.h"

namespace {

// The order must match the input numbers in TDriveAxis: "emg" stands at 11, "servo" at 14, "org"
// at 15, and "in0" at 18, where the program's input ports begin.
const char* const InputKeys[] = {"start", "step0", "step1",  "step2",  "step3", "step4", "step5",
                                 "md0",   "md1",   "pause",  "stop",   "emg",   "home",  "alarm-reset",
                                 "servo", "org",   "limit+", "limit-", "in0",   "in1",   "in2",
                                 "in3",   "in4",   "in5",    "in6",    "in7",   "in8",   "sd"};
// "limit+", "limit-" and "emg" must stay at 9, 10 and 11, the axis's own alarm numbers.
const char* const AlarmKeys[] = {"over-current", "over-voltage", "over-load", "over-heat",  "low-voltage",
                                 "encoder",      "motor",        "position",  "over-speed", "limit+",
                                 "limit-",       "emg",          "home",      "program",    "rom",
                                 "command",      "system",       "torque"};
const char* const WarningKeys[] = {"over-heat", "voltage", "position", "speed", "over-load", "torque"};
const char* const OutputKeys[] = {"servo-on", "inposition", "comp1", "comp2", "alarm", "out0", "out1", "out2",
                                  "out3",     "out4",       "out5",  "out6",  "out7",  "out8", "out9"};

template <size_t N> int IndexOf(const char* const (&keys)[N], const std::string& key) {
    for (size_t i = 0; i < N; ++i)
        if (key == keys[i])
            return int(i);
    return -1;
}

template <size_t N> std::string KeyAt(const char* const (&keys)[N], int i) {
    return i >= 0 && size_t(i) < N ? keys[i] : "";
}

} // namespace

TDriveSignal FindDriveSignal(const std::string& name) {
    using K = TDriveSignal::TKind;
    // Matches only at the very start, and the dot counts: "alarm-reset" falls through to the
    // inputs, while "alarm.limit+" gives alarm 9 and plain "limit+" input 16.
    if (name.rfind("alarm.", 0) == 0) {
        const int i = IndexOf(AlarmKeys, name.substr(6));
        return i < 0 ? TDriveSignal{} : TDriveSignal{K::Alarm, i};
    }
    if (name.rfind("warning.", 0) == 0) {
        const int i = IndexOf(WarningKeys, name.substr(8));
        return i < 0 ? TDriveSignal{} : TDriveSignal{K::Warning, i};
    }
    const int i = IndexOf(InputKeys, name);
    return i < 0 ? TDriveSignal{} : TDriveSignal{K::Input, i};
}

std::string DriveInputKey(int i) {
    return KeyAt(InputKeys, i);
}
std::string DriveAlarmKey(int i) {
    return KeyAt(AlarmKeys, i);
}
std::string DriveWarningKey(int i) {
    return KeyAt(WarningKeys, i);
}
std::string DriveOutputKey(int i) {
    return KeyAt(OutputKeys, i);
}
