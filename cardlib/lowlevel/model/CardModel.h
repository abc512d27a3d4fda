// Register-level model of one four-axis board: the command register, per-axis WR1-WR3 and
// RR1-RR3 behind the axis selection, the data registers, RR0, RR4/RR5 and the board number at 16.
// The state moves on in time only when AdvanceTo is called (at every register access), in steps of
// at most 250 us while a path runs; the drives follow TProfile exactly.
#pragma once
#include <array>
#include <cstdint>

#include "Profile.h"
#include "Segment.h"
#include "ktr4qcard_model.h"

namespace ktr4q::model {

struct TAxisSettings {
    uint16_t wr1 = 0, wr2 = 0, wr3 = 0;
    uint32_t range = 8000000;
    uint16_t jerk = 0, acc = 0, dec = 0, startSpeed = 0, driveSpeed = 0, decJerk = 0;
    int32_t pulses = 0, decPoint = 0, centre = 0, compPlus = 0, compMinus = 0, accOffset = 0;
};

enum class TDrive : uint8_t { None, Fixed, Continuous, Home, Path };

struct TAxis {
    TAxisSettings set;
    int32_t logical = 0, encoder = 0;
    double encoderRest = 0;
    TDrive drive = TDrive::None;
    int direction = 1;
    TProfile profile;
    int64_t progress = 0;    // whole pulses of the running drive so far
    uint16_t stopCauses = 0; // RR1 bits 8-15
    uint16_t errors = 0;     // RR2
    uint16_t causes = 0;     // RR3, latched
    uint8_t inputs = 0;      // the input status byte
    bool limitPlus = false, limitMinus = false;
    double slip = 0;
    double speed = 0, accel = 0; // of the last step
};

class TCardModel {
public:
    explicit TCardModel(uint16_t number) : number(number) {}

    uint16_t Read(uint32_t offset);
    void Write(uint32_t offset, uint16_t value);
    void AdvanceTo(int64_t timeUs);
    void PowerOn();

    void SetSignal(int axis, int signal, bool on);
    void SetEmergency(bool on);
    void SetSlip(int axis, double fraction) { axes[axis].slip = fraction; }
    KTR4QMODEL_AXIS State(int axis) const;

    uint16_t Number() const { return number; }
    uint32_t Events() const { return events; }
    bool Busy() const;
    int64_t Time() const { return time; }

private:
    struct TPath {
        bool active = false, stopping = false, hasNext = false;
        TSegment current, next;
        double offset = 0; // path coordinate where the current segment starts
        TProfile profile;
        std::array<int32_t, 3> applied{}; // offsets of the current segment already counted
        int zone = 0;
    };

    uint16_t ReadRR0() const;
    uint16_t ReadRR1(int axis) const;
    uint16_t InputBytes(int low, int high) const;
    int SelectedAxis() const;
    int32_t Data() const { return int32_t((uint32_t(dataHigh) << 16) | dataLow); }
    void SetData(int32_t value);

    void Command(uint16_t value);
    void SetRegister(int axis, uint8_t code);
    void ReadRegister(int axis, uint8_t code);
    void Reset(unsigned mask);

    TProfileLimits Limits(int axis) const;
    double Multiplier(int axis) const;
    bool Refused(int axis, int direction);
    void StartDrive(int axis, TDrive drive, int direction);
    void StartSegment(uint8_t code);
    bool BuildSegment(uint8_t code, TSegment& segment) const;
    void StopAxes(unsigned mask, bool decelerate);

    void Step(double dt);
    void StepAxis(int axis, double dt);
    void StepPath(double dt);
    void ApplySegment(const std::array<int32_t, 3>& offsets);
    void TakeNextSegment();
    void CheckStops();
    int MovingDirection(int axis) const;
    void ErrorStop(int axis, uint16_t stopBit, uint16_t errorBit);
    void EndDrive(int axis);
    void EndPath();
    void Move(int axis, int64_t pulses);
    void Latch(int axis, uint16_t bits);
    void LatchPhase(int axis, TProfile& profile);
    bool InPath(int axis) const;

    uint16_t number;
    std::array<TAxis, 4> axes{};
    TPath path;
    unsigned selected = 0; // axis bits 0-3
    uint16_t wr4 = 0, wr5 = 0;
    uint16_t dataLow = 0, dataHigh = 0;
    int32_t homeSetting1 = 0;
    uint16_t homeSetting2 = 0;
    bool emergency = false;
    uint32_t events = 0;
    int64_t time = 0; // us
};

} // namespace ktr4q::model
