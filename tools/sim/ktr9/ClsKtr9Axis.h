// One axis of the simulated KTR-9A/9B controller: its parameter registers (written by IHS, taken
// over by SET), its indexed registers 79-7B, its 64 program steps, its inputs, outputs and error
// bits, its two position counters, and its motion on the 1 ms tick: drives, moves and the home
// search, stopped by the limits. README.md beside this file gives the physics.
#pragma once
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>

#include "SimProfile.h"

class TKtr9Axis {
public:
    static constexpr int Steps = 64;
    static constexpr int32_t PositionMin = -8388608; // the 24-bit counters
    static constexpr int32_t PositionMax = 8388607;
    static constexpr uint32_t EmptyStep = 0xFFFFFFFF;

    enum TInput : int {
        inStop0,
        inStop1,
        inStop2,
        inInpos,
        inLimitPlus,
        inLimitMinus,
        inAlarm,
        inEmg,
        Inputs
    };
    enum TError : int {
        erSoftPlus,
        erSoftMinus,
        erHardPlus,
        erHardMinus,
        erAlarm,
        erEmg,
        erProgram,
        erHome,
        Errors
    };
    enum TOutput : int { ouOut0, ouDrive, ouError, Outputs };
    // How the last motion ended: at its goal, by a decelerating stop, or at once by a limit, an
    // alarm or an emergency stop.
    enum class TEnd { None, Arrived, Stopped, Halted };

    explicit TKtr9Axis(char letter);

    char Letter() const { return FLetter; }

    // ---- registers
    // A parameter register that IHS writes (E4 to FE, those the controller has).
    static bool IsParameter(int reg);
    // IHS: the value waits for the axis's SET.
    void WriteParameter(int reg, uint16_t value) { FPending[reg] = value; }
    // SET: the written values take effect.
    void Commit();
    uint16_t Parameter(int reg) const;
    // The indexed registers 79 (home-search offset), 7A and 7B (software limits), 32 bits each.
    static bool IsIndexed(int reg) { return reg >= 0x79 && reg <= 0x7B; }
    int32_t Indexed(int reg) const { return FIndexed[size_t(reg - 0x79)]; }
    void SetIndexed(int reg, int32_t value) { FIndexed[size_t(reg - 0x79)] = value; }
    uint32_t Step(int index) const { return FProgram[size_t(index)]; }
    void SetStep(int index, uint32_t data) { FProgram[size_t(index)] = data; }
    // The eight digits IXR answers for an index: 00-3F a step, 72-7F a register pair or an
    // indexed register; nothing for any other index.
    std::optional<uint32_t> ReadIndexed(int index) const;

    // ---- speeds, in pulses per second
    // A speed value (SPD, a drive-speed level, a register) times the speed multiplier.
    double Pps(int value) const;
    // SPD: the drive speed value; SSM: a drive-speed level (1-4) whose register gives it.
    void SetSpeedValue(int value);
    void SetSpeedLevel(int level);
    int DriveValue() const;

    // ---- motion
    bool Moving() const { return FMotion != TMotion::Idle; }
    bool Homing() const { return FMotion == TMotion::Home; }
    TEnd LastEnd() const { return FEnd; }
    // A drive without end in a direction (+1, -1) at a speed.
    void Jog(int direction, double drivePps);
    // A move to a position of the logical counter.
    void MoveTo(int64_t target, double drivePps);
    void Home();
    // Decelerates to the start speed and rests; a home search ends without its zero.
    void Stop();
    // Rests at once.
    void Halt();
    // A new drive speed for the drive or move under way (SPD while it runs).
    void SetDrive(double drivePps);
    // Stops the motion at once when an active limit or emergency lies ahead; true when it did.
    bool Guard();
    void Tick();

    // ---- counters
    int32_t Logical() const;
    int32_t Real() const;
    void ClearLogical() { FLogicOffset = std::llround(FPos); }
    void ClearReal() { FRealOffset = std::llround(FPos); }
    double Speed() const { return Moving() ? FProfile.Speed() : 0; }

    // ---- signals
    bool Input(int input) const { return FInputs[size_t(input)]; }
    void SetInput(int input, bool on) { FInputs[size_t(input)] = on; }
    // The home sensor: the dog below machine position 0, or held on by the control socket.
    bool HomeSensor() const { return FHomeForced || FPos <= 0.5; }
    void SetHomeForced(bool on) { FHomeForced = on; }
    bool Error(int error) const { return FErrors[size_t(error)]; }
    void SetError(int error) { FErrors[size_t(error)] = true; }
    // RST: the error bits go, ALARM and EMG only once their input is off.
    void ClearErrors();
    // Alarm or emergency: held by the input or latched by the error bit until RST.
    bool Stopped() const;
    uint8_t InputBits() const;
    uint8_t ErrorBits() const;
    // What OUT wrote (bits 0-2), and the outputs as they are: Out0 also during an end pulse or an
    // output pulse, DRIVE also while the axis moves, ERROR also while an error bit is set.
    uint8_t WrittenOutputs() const { return FWritten; }
    void SetWrittenOutputs(uint8_t bits) { FWritten = bits & 7; }
    uint8_t OutputBits() const;
    void StartEndPulse();
    void SetOutPulse(bool on) { FOutPulse = on; }
    // Whether a tick changes anything of the axis itself.
    bool Ticking() const { return Moving() || FEndPulseLeft > 0; }

private:
    enum class TMotion { Idle, Jog, Move, Home };
    enum class THomePhase { Seek, Leave, Offset };

    void Start(TMotion motion, int direction, double drivePps, std::optional<double> length);
    void Ended(TEnd end);
    TSimProfile::TRates Rates(double drivePps) const;
    // The logical counter at a machine position, without the 24-bit wrap.
    int64_t LogicalAt(double pos) const { return std::llround(pos) - FLogicOffset; }
    void HomeTick();

    char FLetter;
    std::map<int, uint16_t> FParams;
    std::map<int, uint16_t> FPending;
    std::array<int32_t, 3> FIndexed{};
    std::array<uint32_t, Steps> FProgram{};
    int FSpeedValue = 0; // SPD; 0 while a level is chosen
    int FSpeedLevel = 1;

    std::array<bool, Inputs> FInputs{};
    std::array<bool, Errors> FErrors{};
    uint8_t FWritten = 0;
    bool FHomeForced = false;
    int FEndPulseLeft = 0;
    bool FOutPulse = false;

    TMotion FMotion = TMotion::Idle;
    THomePhase FHomePhase = THomePhase::Seek;
    TEnd FEnd = TEnd::None;
    TSimProfile FProfile;
    int FDir = 1;
    double FPos = 0;             // machine position, pulses
    std::optional<double> FGoal; // machine position a move ends at
    int64_t FLogicOffset = 0;
    int64_t FRealOffset = 0;
};
