// The settings rows of the six series (README.md, holding registers from 3016), as their device
// models describe them.
#include "ClsDriveParams.h"

namespace {

const TDriveParamRow BaseParamRows[] = {
    {9, 2, false, 100, true},        // Start Speed
    {10, 2, false, 10000, true},     // Max Speed
    {11, 1, false, 100, true},       // Accel Time
    {12, 1, false, 100, true},       // Decel Time
    {14, 1, false, 0, true},         // S-Curve Time
    {15, 2, false, 100, true},       // Jog Start Speed
    {16, 2, false, 1000, true},      // Jog Speed
    {17, 1, false, 100, true},       // Jog Accel Time
    {18, 1, false, 0, true},         // Rotation Direction
    {19, 1, false, 0, true},         // Stop Mode
    {20, 1, false, 0, true},         // Position Mode
    {21, 1, false, 0, true},         // Backlash
    {22, 1, false, 0, true},         // In-Position Range
    {23, 1, false, 0, true},         // Move Settle Time
    {25, 1, false, 0, true},         // Software Limit
    {26, 2, true, 100000000, true},  // Software Limit +
    {27, 2, true, -100000000, true}, // Software Limit -
    {28, 1, false, 0, true},         // Limit Stop Mode
    {29, 1, false, 0, true},         // Limit Input Logic
    {31, 1, false, 0, true},         // ORG Input Logic
    {32, 1, false, 0, true},         // EMG Input Logic
    {33, 1, false, 0, true},         // Start Input Logic
    {34, 1, false, 1, true},         // Input Filter Time
    {35, 1, false, 0, true},         // Input Mode
    {37, 1, false, 0, true},         // Alarm Output Logic
    {38, 1, false, 0, true},         // Inposition Output Logic
    {39, 1, false, 0, true},         // Servo On Output Logic
    {40, 1, false, 10, true},        // Compare Pulse Width
    {41, 1, false, 100, true},       // Brake Delay Time
    {43, 1, false, 70, true},        // Run Current
    {44, 1, false, 50, true},        // Stop Current
    {45, 1, false, 500, true},       // Current Down Time
    {46, 1, false, 0, true},         // Motor Type
    {47, 1, false, 1, true},         // Gear Numerator
    {48, 1, false, 1, true},         // Gear Denominator
    {49, 1, false, 1, true},         // Electronic Damping
    {51, 2, false, 5000, true},      // Home Speed
    {52, 2, false, 100, true},       // Home Start Speed
    {53, 1, false, 100, true},       // Home Accel Time
    {54, 2, true, 0, true},          // Home Offset
    {55, 1, false, 1, true},         // Home Direction
    {56, 1, false, 0, true},         // Home Sensor Logic
    {57, 1, false, 0, true},         // Home Search Method
    {58, 1, false, 0, true},         // Home Done Output
    {60, 1, false, 0, true},         // Response Delay
    {61, 1, false, 0, true},         // Communication Timeout
    {62, 1, false, 1, true},         // Broadcast Commands
    {64, 1, false, 0, true},         // Auto Start Program
    {65, 1, false, 0, true},         // Auto Start Index
    {66, 1, false, 0, true},         // Program End Output
    {68, 2, false, 100, true},       // Start Speed 1
    {69, 2, false, 200, true},       // Start Speed 2
    {70, 2, false, 300, true},       // Start Speed 3
    {71, 2, false, 400, true},       // Start Speed 4
    {72, 2, false, 500, true},       // Start Speed 5
    {73, 2, false, 1000, true},      // Max Speed 1
    {74, 2, false, 5000, true},      // Max Speed 2
    {75, 2, false, 10000, true},     // Max Speed 3
    {76, 2, false, 20000, true},     // Max Speed 4
    {77, 2, false, 50000, true},     // Max Speed 5
    {78, 1, false, 100, true},       // Delay Time 1
    {79, 1, false, 200, true},       // Delay Time 2
    {80, 1, false, 300, true},       // Delay Time 3
    {81, 1, false, 500, true},       // Delay Time 4
    {82, 1, false, 1000, true},      // Delay Time 5
    {83, 1, false, 50, true},        // Accel Time 1
    {84, 1, false, 100, true},       // Accel Time 2
    {85, 1, false, 200, true},       // Accel Time 3
    {86, 1, false, 300, true},       // Accel Time 4
    {87, 1, false, 500, true},       // Accel Time 5
    {88, 1, false, 50, true},        // Decel Time 1
    {89, 1, false, 100, true},       // Decel Time 2
    {90, 1, false, 200, true},       // Decel Time 3
    {91, 1, false, 300, true},       // Decel Time 4
    {92, 1, false, 500, true},       // Decel Time 5
    {93, 1, false, 100, true},       // Speed Override
    {94, 1, false, 100, true},       // Accel Override
    {95, 1, false, 100, true},       // Decel Override
    {96, 1, false, 100, true},       // On Time 1
    {97, 1, false, 200, true},       // On Time 2
    {98, 1, false, 300, true},       // On Time 3
    {99, 1, false, 500, true},       // On Time 4
    {100, 1, false, 1000, true},     // On Time 5
    {102, 1, false, 100, true},      // Torque Limit
    {103, 1, false, 0, true},        // Encoder Filter
    {104, 2, true, 0, true},         // Position Data 1
    {105, 2, true, 0, true},         // Position Data 2
    {106, 2, true, 0, true},         // Position Data 3
    {107, 1, false, 0, true},        // Encoder Type
    {108, 1, false, 0, true},        // Encoder Direction
    {109, 1, false, 10, true},       // Motor Resolution
    {110, 1, false, 0, true},        // Pulse Mode
};

const TDriveParamRow AParamRows[] = {
    {9, 2, false, 100, true},        // Start Speed
    {10, 2, false, 10000, true},     // Max Speed
    {11, 1, false, 100, true},       // Accel Time
    {12, 1, false, 100, true},       // Decel Time
    {14, 1, false, 0, true},         // S-Curve Time
    {15, 2, false, 100, true},       // Jog Start Speed
    {16, 2, false, 1000, true},      // Jog Speed
    {17, 1, false, 100, true},       // Jog Accel Time
    {18, 1, false, 0, true},         // Rotation Direction
    {19, 1, false, 0, true},         // Stop Mode
    {20, 1, false, 0, true},         // Position Mode
    {21, 1, false, 0, true},         // Backlash
    {22, 1, false, 0, true},         // In-Position Range
    {23, 1, false, 0, true},         // Move Settle Time
    {25, 1, false, 0, true},         // Software Limit
    {26, 2, true, 100000000, true},  // Software Limit +
    {27, 2, true, -100000000, true}, // Software Limit -
    {28, 1, false, 0, true},         // Limit Stop Mode
    {29, 1, false, 0, true},         // Limit Input Logic
    {31, 1, false, 0, true},         // ORG Input Logic
    {32, 1, false, 0, true},         // EMG Input Logic
    {33, 1, false, 0, true},         // Start Input Logic
    {34, 1, false, 1, true},         // Input Filter Time
    {35, 1, false, 0, true},         // Input Mode
    {37, 1, false, 0, true},         // Alarm Output Logic
    {38, 1, false, 0, true},         // Inposition Output Logic
    {39, 1, false, 0, true},         // Servo On Output Logic
    {40, 1, false, 10, true},        // Compare Pulse Width
    {41, 1, false, 100, true},       // Brake Delay Time
    {43, 1, false, 70, true},        // Run Current
    {44, 1, false, 50, true},        // Stop Current
    {45, 1, false, 500, true},       // Current Down Time
    {46, 1, false, 0, true},         // Motor Type
    {47, 1, false, 1, true},         // Gear Numerator
    {48, 1, false, 1, true},         // Gear Denominator
    {49, 1, false, 1, true},         // Electronic Damping
    {51, 1, false, 1, true},         // Servo On at Power-up
    {52, 1, false, 1, false},        // Servo State
    {54, 2, false, 5000, true},      // Home Speed
    {55, 2, true, 0, true},          // Home Offset
    {56, 1, false, 0, true},         // Home Search Method
    {57, 2, false, 100, true},       // Home Start Speed
    {58, 1, false, 100, true},       // Home Accel Time
    {59, 1, false, 1, true},         // Home Direction
    {61, 1, false, 0, true},         // Response Delay
    {62, 1, false, 0, true},         // Communication Timeout
    {63, 1, false, 1, true},         // Broadcast Commands
    {65, 1, false, 0, true},         // Auto Start Program
    {66, 1, false, 0, true},         // Auto Start Index
    {67, 1, false, 0, true},         // Program End Output
    {69, 2, false, 100, true},       // Start Speed 1
    {70, 2, false, 200, true},       // Start Speed 2
    {71, 2, false, 300, true},       // Start Speed 3
    {72, 2, false, 400, true},       // Start Speed 4
    {73, 2, false, 500, true},       // Start Speed 5
    {74, 2, false, 1000, true},      // Max Speed 1
    {75, 2, false, 5000, true},      // Max Speed 2
    {76, 2, false, 10000, true},     // Max Speed 3
    {77, 2, false, 20000, true},     // Max Speed 4
    {78, 2, false, 50000, true},     // Max Speed 5
    {79, 1, false, 100, true},       // Delay Time 1
    {80, 1, false, 200, true},       // Delay Time 2
    {81, 1, false, 300, true},       // Delay Time 3
    {82, 1, false, 500, true},       // Delay Time 4
    {83, 1, false, 1000, true},      // Delay Time 5
    {84, 1, false, 50, true},        // Accel Time 1
    {85, 1, false, 100, true},       // Accel Time 2
    {86, 1, false, 200, true},       // Accel Time 3
    {87, 1, false, 300, true},       // Accel Time 4
    {88, 1, false, 500, true},       // Accel Time 5
    {89, 1, false, 50, true},        // Decel Time 1
    {90, 1, false, 100, true},       // Decel Time 2
    {91, 1, false, 200, true},       // Decel Time 3
    {92, 1, false, 300, true},       // Decel Time 4
    {93, 1, false, 500, true},       // Decel Time 5
    {94, 1, false, 100, true},       // Speed Override
    {95, 1, false, 100, true},       // Accel Override
    {96, 1, false, 100, true},       // Decel Override
    {97, 1, false, 100, true},       // On Time 1
    {98, 1, false, 200, true},       // On Time 2
    {99, 1, false, 300, true},       // On Time 3
    {100, 1, false, 500, true},      // On Time 4
    {101, 1, false, 1000, true},     // On Time 5
    {103, 1, false, 100, true},      // Torque Limit
    {104, 1, false, 0, true},        // Encoder Filter
    {105, 2, true, 0, true},         // Position Data 1
    {106, 2, true, 0, true},         // Position Data 2
    {107, 2, true, 0, true},         // Position Data 3
    {108, 1, false, 10, true},       // Motor Resolution
    {109, 1, false, 0, true},        // Pulse Mode
    {110, 1, false, 3100, true},     // Motor Type Code
    {111, 1, false, 100, true},      // Torque Rise Time
};

#include "ClsDriveSeriesRows.inc"

// Pulses per revolution of the choices of the motor resolution row.
const int64_t ResolutionChoices[] = {500,   1000,  1600,  2000,  2500,  3200,  4000,  5000,  6400,  8000,
                                     10000, 12800, 16000, 20000, 25000, 25600, 40000, 50000, 51200, 60000};

} // namespace

std::span<const TDriveParamRow> DriveParamRows(TDriveSeries series) {
    switch (series) {
    case TDriveSeries::A:
        return AParamRows;
    case TDriveSeries::CL:
        return ClParamRows;
    case TDriveSeries::MT:
        return MtParamRows;
    case TDriveSeries::EC:
        return EcParamRows;
    case TDriveSeries::NuvaEC:
        return NuvaEcParamRows;
    default:
        return BaseParamRows;
    }
}

int DriveResolutionRow(TDriveSeries series) {
    switch (series) {
    case TDriveSeries::A:
        return 108;
    case TDriveSeries::CL:
        return 64;
    case TDriveSeries::MT:
        return 152;
    case TDriveSeries::EC:
        return 115;
    case TDriveSeries::NuvaEC:
        return 116;
    default:
        return 109;
    }
}

int64_t DriveResolution(int choice) {
    constexpr int count = int(sizeof ResolutionChoices / sizeof ResolutionChoices[0]);
    return choice >= 0 && choice < count ? ResolutionChoices[choice] : 0;
}
