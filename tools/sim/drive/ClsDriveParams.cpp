// The settings rows of the six series (README.md, holding registers from 3016), as their device
// models describe them.
#include "ClsDriveParams.h"

namespace {

#include "ClsDriveNuvRows.inc"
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
