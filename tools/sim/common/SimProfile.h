// The speed profile of one simulated motion along its way, one step a millisecond: it starts at
// the start speed and changes its speed by a constant step each millisecond up to the drive speed
// (with a jerk the step itself ramps up and down: an S-curve). A motion with a length slows down
// so that it ends exactly there, or from a deceleration point it is given; a stop slows down to
// the start speed and rests. Speeds are pulses per second, the way is pulses.
#pragma once
#include <optional>

class TSimProfile {
public:
    struct TRates {
        double Start = 1;
        double Drive = 1;
        double Accel = 0; // speed gained each millisecond; 0: the drive speed at once
        double Decel = 0; // speed lost each millisecond; 0: the start speed at once
        double Jerk = 0;  // change of the step each millisecond; 0: a constant step
    };

    // A new motion from the start speed. length: the way to its end (none: a run without end);
    // decelAt: the way after which it slows down (none: where stopping from its speed takes the
    // rest of the way).
    void Start(const TRates& rates, std::optional<double> length, std::optional<double> decelAt = {});
    // Slows down to the start speed, then rests.
    void Stop();
    // Rests at once.
    void Halt();
    // A new drive speed while it moves (a stop in progress goes on).
    void SetDrive(double drive);

    // One millisecond passes: the way made in it.
    double Tick();

    bool Moving() const { return FMoving; }
    bool Stopping() const { return FStopping; }
    // The motion ended at its length (not by a stop).
    bool Arrived() const { return FArrived; }
    // Whether it slows down toward its end (or a stop); the way at which that began, -1 before.
    double BrakingFrom() const { return FBrakingFrom; }
    double Speed() const { return FSpeed; }
    double Travelled() const { return FTravelled; }
    std::optional<double> Length() const { return FLength; }
    const TRates& Rates() const { return FRates; }

private:
    // The way stopping from speed v to the start speed takes.
    double BrakingWay(double v) const;
    void Accelerate(double toward);
    void Decelerate(double toward);

    TRates FRates;
    std::optional<double> FLength;
    std::optional<double> FDecelAt;
    bool FMoving = false;
    bool FStopping = false;
    bool FArrived = false;
    double FSpeed = 0;
    double FStep = 0; // the speed change of the last millisecond's S-curve, never negative
    double FTravelled = 0;
    double FBrakingFrom = -1;
};
