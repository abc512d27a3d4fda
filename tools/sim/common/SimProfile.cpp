#include "SimProfile.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double Epsilon = 1e-6;
} // namespace

void TSimProfile::Start(const TRates& rates, std::optional<double> length, std::optional<double> decelAt) {
    FRates = rates;
    FRates.Start = std::max(1.0, rates.Start);
    FRates.Drive = std::max(FRates.Start, rates.Drive);
    FRates.Accel = rates.Accel > 0 ? rates.Accel : FRates.Drive - FRates.Start;
    FRates.Decel = rates.Decel > 0 ? rates.Decel : FRates.Drive - FRates.Start;
    FLength = length;
    FDecelAt = decelAt;
    FMoving = true;
    FStopping = false;
    FArrived = false;
    FSpeed = FRates.Start;
    FStep = 0;
    FTravelled = 0;
    FBrakingFrom = -1;
}

void TSimProfile::Stop() {
    if (FMoving && !FStopping) {
        FStopping = true;
        if (FBrakingFrom < 0)
            FBrakingFrom = FTravelled;
    }
}

void TSimProfile::Halt() {
    FMoving = false;
    FStopping = false;
    FSpeed = 0;
    FStep = 0;
}

void TSimProfile::SetDrive(double drive) {
    FRates.Drive = std::max(FRates.Start, drive);
}

double TSimProfile::BrakingWay(double v) const {
    const double dv = v - FRates.Start;
    if (dv <= 0 || FRates.Decel <= 0)
        return 0;
    if (FRates.Jerk <= 0)
        return (v * v - FRates.Start * FRates.Start) / (2 * FRates.Decel * 1000);
    // An S-curve: the step ramps up to the deceleration and down again, or only up and down.
    const double d = FRates.Decel, j = FRates.Jerk;
    const double ms = dv >= d * d / j ? dv / d + d / j : 2 * std::sqrt(dv / j);
    return (v + FRates.Start) / 2 * ms / 1000;
}

// One millisecond toward a higher speed: a constant step, or with a jerk a step that grows to the
// acceleration and shrinks again as the speed comes near.
void TSimProfile::Accelerate(double toward) {
    if (FRates.Jerk <= 0) {
        FSpeed = std::min(toward, FSpeed + FRates.Accel);
        return;
    }
    const double j = FRates.Jerk;
    if (toward - FSpeed <= FStep * FStep / (2 * j))
        FStep = std::max(j, FStep - j);
    else
        FStep = std::min(FRates.Accel, FStep + j);
    FSpeed = std::min(toward, FSpeed + FStep);
}

void TSimProfile::Decelerate(double toward) {
    if (FRates.Jerk <= 0) {
        FSpeed = std::max(toward, FSpeed - FRates.Decel);
        return;
    }
    const double j = FRates.Jerk;
    if (FSpeed - toward <= FStep * FStep / (2 * j))
        FStep = std::max(j, FStep - j);
    else
        FStep = std::min(FRates.Decel, FStep + j);
    FSpeed = std::max(toward, FSpeed - FStep);
}

double TSimProfile::Tick() {
    FArrived = false;
    if (!FMoving)
        return 0;
    const double left = FLength ? *FLength - FTravelled : 0;
    const double vs = FRates.Start, vm = FRates.Drive;
    const bool wasBraking = FBrakingFrom >= 0;
    if (FStopping) {
        if (FRates.Jerk <= 0)
            FSpeed -= FRates.Decel;
        else
            Decelerate(vs - 1);
        if (FSpeed <= vs + Epsilon) {
            Halt();
            return 0;
        }
    } else if (FLength) {
        // Slow down at the deceleration point, or once the rest of the way is what stopping from
        // this speed takes.
        const bool braking =
            FDecelAt ? FTravelled >= *FDecelAt - Epsilon : left <= BrakingWay(FSpeed) + FSpeed / 1000;
        if (braking) {
            if (!wasBraking)
                FBrakingFrom = FTravelled;
            if (FStep > 0 && FSpeed < vm && !wasBraking)
                FStep = 0; // the acceleration ends where the deceleration begins
            Decelerate(vs);
        } else if (FSpeed > vm) {
            Decelerate(vm);
        } else {
            if (!FDecelAt)
                FBrakingFrom = -1;
            Accelerate(vm);
        }
    } else if (FSpeed > vm) {
        Decelerate(vm);
    } else {
        Accelerate(vm);
    }
    if (std::fabs(vm - FSpeed) < Epsilon)
        FSpeed = vm;
    const double step = FSpeed / 1000;
    if (FLength && step >= left - Epsilon) {
        FTravelled = *FLength;
        Halt();
        FArrived = true;
        return std::max(0.0, left);
    }
    FTravelled += step;
    return step;
}
