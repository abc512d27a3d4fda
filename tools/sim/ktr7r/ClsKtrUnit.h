// One simulated two-axis pulse controller: its registers, coils and input registers (the table of
// README.md), its parameter blocks and program memory, its two axes moving on a 1 ms tick, and the
// program of each axis running step by step.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ClsKtrParams.h"
#include "ClsKtrPath.h"
#include "ClsKtrSteps.h"
#include "SimProfile.h"
#include "SimSlaveLine.h"

struct TKtrConfig {
    uint8_t Address = 1;
    std::string Firmware = "20190816"; // YYYYMMDD
};

class TKtrUnit : public TSimSlave {
public:
    static constexpr int CommandRegister = 0;
    static constexpr int BlockRegister = 1;
    static constexpr int ProgramFirst = 50;
    static constexpr int ProgramLast = 849;
    static constexpr int YProgramFirst = 450;
    static constexpr int Steps = 200;
    static constexpr int FirmwareFirst = 100; // input registers 100-103
    static constexpr int ModelFirst = 104;    // input registers 104-113
    static constexpr int ModelRegisters = 10;
    static constexpr int ResetCoil = 10;
    static constexpr int EmgCoil = 11;
    static constexpr int OutputCoil = 20; // X Out0, Out1, Drive/End Pulse, then Y's
    static constexpr int InputPorts = 15;
    static constexpr const char* ModelText = "KTR-7R";

    explicit TKtrUnit(const TKtrConfig& config);

    uint8_t Address() const override { return FConfig.Address; }
    uint8_t ReadBits(TMbTable table, uint16_t address, uint16_t count, std::vector<uint8_t>& bits) override;
    uint8_t ReadRegisters(TMbTable table, uint16_t address, uint16_t count,
                          std::vector<uint16_t>& values) override;
    uint8_t WriteCoils(uint16_t address, const std::vector<uint8_t>& bits) override;
    uint8_t WriteRegisters(uint16_t address, const std::vector<uint16_t>& values) override;

    void Tick() override;
    bool Moving() const override;
    std::string StateJson() const override;
    // x.<input>, y.<input>, in<port> or par.<signal>.
    std::string SetSignal(const std::string& signal, bool on) override;

private:
    // Input and error bits of an axis, in register order.
    enum : int { inStop0, inStop1, inStop2, inLimitPlus, inLimitMinus, inEmg, inIn0, inIn1, Inputs };
    enum : int { erSwPlus, erSwMinus, erHwPlus, erHwMinus, erEmg, erProgram, erHome, erIndex, Errors };

    struct TMotion {
        enum TKind { Run, Move, Home, Line, Circle } Kind = Run;
        int Axis = 0; // 0 X, 1 Y, 2 both (interpolation)
        int Dir = 1;  // of a single axis
        TKtrPath Path;
        TSimProfile Profile;
        TSimProfile::TRates Rates;
        std::optional<double> DecelAt; // on the whole path
        double X0 = 0, Y0 = 0;         // the positions at its start
        double Done = 0;               // the way made by the profiles before the current one
        int Program = -1;              // the axis whose program started it; -1 a direct command
        int HomePhase = 0;             // 0 toward the home, 1 by the home offset
        bool Paused = false;           // stopping or resting for a pause
        bool Ending = false;           // stopping for good
        bool EndPulse = false;         // gives the end pulse when it ends at its target
        int LimitError = -1;           // the error raised when it ends at its length (a software limit)
        TKtrPath::TPoint Last{0, 0};   // the point of the path reached
        double Way() const { return Done + Profile.Travelled(); }
        bool Uses(int axis) const { return Axis == 2 || Axis == axis; }
    };

    struct TProgram {
        enum TState { Idle, Running, Paused } State = Idle;
        int Step = -1;
        bool Index = false;                       // one step only
        bool Waiting = false;                     // for its motion
        int TimerAfter = 0;                       // the post timer to run once the motion has ended
        int TimerMs = 0;                          // the step's timer or post timer still to run
        int Next = -1;                            // the step after the wait
        std::vector<std::pair<int, int>> Repeats; // the step after REP, the passes left
    };

    struct TAxis {
        double Pos = 0;             // logic position
        double Real = 0;            // real position
        double Machine = 0;         // machine position: the home lies at 0
        double Speed = 0;           // signed, pulses per second
        uint16_t DriveSpeed = 1000; // of the block 'a'
        std::array<bool, Inputs> In{};
        std::array<bool, Errors> Error{};
        std::array<bool, 2> Out{};
        int EndPulseMs = 0;
        TProgram Program;
    };

    // Tables.
    uint16_t Holding(int address) const;
    bool HoldingDefined(int address) const;
    uint16_t InputRegister(int address) const;
    uint8_t WriteCommandBlock(const std::vector<uint16_t>& values);
    bool ValidCommand(uint16_t word) const;
    uint32_t Word(int axis, int step) const;
    uint16_t RunStatus() const;
    uint16_t InputPortWord() const;
    uint16_t OutputPortWord() const;
    bool Input(int port) const;
    void SetOutput(int port, bool on);

    // Commands.
    void Command(uint16_t word);
    void Reset();
    void Emergency();
    void StopAxis(int axis);
    void PauseAxis(int axis);
    void ResumeAxis(int axis);
    void StopProgram(int axis);
    void StartProgram(int axis, int step, bool index);

    // Motion (ClsKtrMotion.cpp).
    TSimProfile::TRates Rates(int axis, double drive) const;
    bool CanStart(int axis, int direction, bool softLimits);
    // The way to the software limit in the direction, when the limits are on.
    std::optional<double> SoftRoom(int axis, int direction) const;
    bool StartRun(int axis, int direction);
    bool StartMove(int axis, double distance, double drive, int program, bool endPulse);
    bool StartHome(int axis, int program, bool endPulse);
    bool StartTwoAxis(const TKtrStep& step);
    TMotion* MotionOf(int axis);
    const TMotion* MotionOf(int axis) const;
    void MoveAlong(TMotion& m);
    // The motion has come to rest: false when it goes on (the second phase of a home search).
    bool EndMotion(size_t index, bool atTarget);
    void TickMotions();
    void CheckLimits();
    void HaltAxis(int axis, int error);

    // Programs (ClsKtrProgram.cpp).
    void TickProgram(int axis);
    // Carries out the program's current step; false when it has to wait.
    bool RunStep(int axis);
    void EndProgram(int axis, bool error);
    void NextStep(int axis, int step);
    // A motion of the axis is under way (not resting for a pause).
    bool Driving(int axis) const {
        const TMotion* m = MotionOf(axis);
        return m && m->Profile.Moving();
    }

    TKtrConfig FConfig;
    TKtrParams FParams;
    std::vector<uint16_t> FProgram; // registers 50-849
    uint16_t FCommand = 0;
    std::array<uint16_t, 4> FBlock{};
    std::array<TAxis, 2> FAxes;
    std::vector<TMotion> FMotions;
    std::array<bool, InputPorts> FPorts{}; // input ports 4-14 (0-3 are the axes' In0 and In1)
    std::array<int, 4> FPulseMs{};         // output ports switched on for a time
    std::array<bool, 12> FParallel{};
    bool FEmergency = false;
    std::string FLastPath; // the state of the last two-axis motion
};
