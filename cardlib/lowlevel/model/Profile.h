// Speed profile of one drive along a path coordinate (pulses): linear or S-curve ramps from the
// start speed to the drive speed, automatic deceleration so that a drive of known length ends on
// it, decelerating and sudden stops. Built of pieces of constant jerk, so the state at any time is
// exact and a drive takes the profile's own time.
#pragma once
#include <cstdint>
#include <vector>

namespace ktr4q::model {

// RR1 phase bits.
inline constexpr uint16_t kPhaseAccel = 1u << 2;
inline constexpr uint16_t kPhaseConst = 1u << 3;
inline constexpr uint16_t kPhaseDecel = 1u << 4;
inline constexpr uint16_t kPhaseJerkUp = 1u << 5;    // S-curve: |acceleration| increasing
inline constexpr uint16_t kPhaseJerkConst = 1u << 6; // S-curve: |acceleration| constant
inline constexpr uint16_t kPhaseJerkDown = 1u << 7;  // S-curve: |acceleration| decreasing

struct TRamp {
    double accel = 0; // pulses/s^2; 0: the speed changes at once
    double jerk = 0;  // pulses/s^3; 0: no jerk limit (linear ramp)
};

struct TProfileLimits {
    double startSpeed = 0; // pulses/s
    double driveSpeed = 0; // pulses/s
    TRamp up, down;
    bool sCurve = false;
};

class TProfile {
public:
    // Starts from standstill; length < 0 runs until stopped.
    void Start(const TProfileLimits& limits, double length);
    // The known length grows (continuous interpolation): planned again from the current state.
    void SetLength(double length);
    void DecelerateStop();
    void Halt();
    // Moves time on by dt seconds.
    void Advance(double dt);

    bool Running() const { return running; }
    double Position() const { return pos; }
    double Speed() const { return vel; }
    double Acceleration() const { return acc; }
    double Length() const { return length; }
    uint16_t PhaseBits() const;
    // Constant-speed region entered or left since the last call (interrupt causes).
    bool TakeConstStarted();
    bool TakeConstEnded();

private:
    struct TPiece {
        double duration; // s, may be infinite
        double jerk;
        double p0, v0, a0; // state at its start
        uint16_t phase;
    };
    struct TState {
        double p, v, a;
    };

    void Plan(bool toStop);
    void AppendRampOut(TState& s);
    void AppendChange(TState& s, double to, std::vector<TPiece>& out) const;
    double ChangeDistance(double from, double to) const;
    void AppendPiece(TState& s, double duration, double jerk, uint16_t phase, std::vector<TPiece>& out) const;
    void EnterPiece(size_t index);
    void ChangePhase(uint16_t next);
    void Finish();
    double FloorSpeed() const;

    TProfileLimits limits;
    std::vector<TPiece> pieces;
    size_t current = 0;
    double inPiece = 0;
    double pos = 0, vel = 0, acc = 0;
    double length = -1;
    bool running = false;
    bool endsOnLength = false; // the plan ends exactly on length
    uint16_t phase = 0;        // of the current piece; 0 while standing
    bool constStarted = false, constEnded = false;
};

} // namespace ktr4q::model
