// One simulated drive of the base series, its A variant, or the CL, MT, EC or NuvA-EC series: its
// registers, coils and input registers (the tables of README.md), its program memory, and its axis
// moving on a 1 ms tick.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "SimProfile.h"
#include "SimSlaveLine.h"

enum class TDriveSeries { Base, A, CL, MT, EC, NuvaEC };

// The series' name on the command line and in the control socket's state.
const char* DriveSeriesName(TDriveSeries series);

struct TDriveConfig {
    uint8_t Address = 1;
    TDriveSeries Series = TDriveSeries::Base;
    std::string Model; // empty: the series' own text
    uint16_t Project = 12594;
    uint16_t Version = 16689;
    std::vector<uint16_t> Program;     // empty: FFFF everywhere
    std::optional<int64_t> LimitPlus;  // machine position of the + limit switch
    std::optional<int64_t> LimitMinus; // machine position of the - limit switch
};

// Parameter row of the settings area: holding register 3000 + 2 x row (and the next one for 32 bits).
struct TDriveParamRow {
    int Row;
    int Registers; // 1 or 2
    bool Signed;
    int64_t PowerOn;
    bool Writable;
};

class TDriveAxis : public TSimSlave {
public:
    static constexpr int ProgramFirst = 50;
    static constexpr int ProgramRegisters = 2560; // 256 steps of 10 registers
    static constexpr int ParamBase = 3000;
    static constexpr int ServoStatus = 5002;
    static constexpr int IdentFirst = 0x66;
    static constexpr int IdentRegisters = 12;
    static constexpr int CommandCoil = 10;
    static constexpr int OutputCoil = 40;
    static constexpr int Outputs = 15;
    static constexpr int Inputs = 28;
    static constexpr int Alarms = 18;
    static constexpr int Warnings = 6;

    explicit TDriveAxis(const TDriveConfig& config);

    uint8_t Address() const override { return FConfig.Address; }
    TDriveSeries Series() const { return FConfig.Series; }
    const std::string& Model() const { return FModel; }

    TMbLimits Limits() const override;
    uint8_t ReadBits(TMbTable table, uint16_t address, uint16_t count, std::vector<uint8_t>& bits) override;
    uint8_t ReadRegisters(TMbTable table, uint16_t address, uint16_t count,
                          std::vector<uint16_t>& values) override;
    uint8_t WriteCoils(uint16_t address, const std::vector<uint8_t>& bits) override;
    uint8_t WriteRegisters(uint16_t address, const std::vector<uint16_t>& values) override;

    void Tick() override;
    // The line ticks while the axis moves or a program runs.
    bool Moving() const override { return AxisMoving() || ProgramRunning(); }
    bool AxisMoving() const { return FMotion != TMotion::Idle; }
    bool ProgramRunning() const { return FProgRun != TProgRun::None && !FProgPaused; }

    // The drive's part of the control socket's state.
    std::string StateJson() const override;
    // A signal of the control socket's "set": an input key, alarm.<key> or warning.<key>.
    std::string SetSignal(const std::string& signal, bool on) override;

    // Operation states the drive reports.
    enum : int { stIdle = 0, stIndex = 1, stRun = 3, stProgram = 4, stHome = 5, stMove = 6 };

    int State() const;
    // The state as the series' input register 0 reports it.
    int ReportedState() const;
    int64_t LogicPosition() const;
    int64_t RealPosition() const;
    int64_t Speed() const; // signed, pulses per second
    int64_t Rpm() const;
    bool Input(int i) const;
    // The servo is on unless the Servo On/Off input is set.
    bool ServoOn() const;

private:
    enum class TMotion { Idle, Run, Move, Home };
    enum class TProgRun { None, Index, Program };
    enum class TWait { None, Motion, Time, Input };
    enum : int { inOrg = 15, inLimitPlus = 16, inLimitMinus = 17, inEmg = 11, inServo = 14 };
    enum : int { alLimitPlus = 9, alLimitMinus = 10, alEmg = 11 };

    int Commands() const;
    // The CL, MT, EC and NuvA-EC series, and of them the two EC series.
    bool Later() const { return FConfig.Series != TDriveSeries::Base && FConfig.Series != TDriveSeries::A; }
    bool Ec() const { return FConfig.Series == TDriveSeries::EC || FConfig.Series == TDriveSeries::NuvaEC; }
    bool Mt() const { return FConfig.Series == TDriveSeries::MT; }
    bool HasProgram() const { return !Ec(); }
    // The speed register a settings register stands for (0: none of the four rows' words, -1: a
    // word of them that holds nothing).
    int SpeedAlias(int address) const;
    // The word of an MT parameter block at the address, or null.
    uint16_t* BlockWord(int address);
    const uint16_t* BlockWord(int address) const { return const_cast<TDriveAxis*>(this)->BlockWord(address); }
    int ParamLast() const;
    const TDriveParamRow* ParamRowAt(int address, int& word) const;
    bool HoldingDefined(int address) const;
    bool HoldingWritable(int address) const;
    uint16_t Holding(int address) const;
    void SetHolding(int address, uint16_t value);
    uint16_t InputRegister(int address) const;

    void Command(int c);
    void Start(TMotion motion, int direction, double target);
    void StartWith(TMotion motion, int direction, double goal, uint32_t start, uint32_t max, uint32_t accelMs,
                   uint32_t decelMs);
    void MotionTick();

    // ---- program execution (ClsDriveProgram.cpp)
    void StartProgram(bool index);
    void StopProgram();
    void ProgramTick();
    // Carries out the current step; false when it waits (a move, a time, an input).
    bool ExecuteStep();
    // The program ends (or the index step is done).
    void EndProgram();
    // The value of a level (1-5: the drive's table from its first row, 6: the step's own).
    int64_t LevelValue(int firstRow, int level, int64_t own) const;
    int64_t ParamRowValue(int row) const;
    void Halt();
    bool AnyAlarm() const;
    bool Blocked(int direction);
    int64_t Resolution() const;

    TDriveConfig FConfig;
    std::string FModel;
    std::vector<uint16_t> FProgram;
    std::vector<uint16_t> FParams;              // from register ParamBase + 16
    std::vector<std::vector<uint16_t>> FBlocks; // MT parameter blocks
    uint32_t FStartSpeed = 100;
    uint32_t FMaxSpeed = 10000;
    uint32_t FAccelMs = 100;
    uint32_t FDecelMs = 100;
    uint32_t FTarget = 0;
    uint16_t FIndex = 0;

    std::array<bool, Inputs> FInputs{};
    std::array<bool, Alarms> FAlarms{};
    std::array<bool, Warnings> FWarnings{};
    std::array<bool, 10> FOut{};

    TMotion FMotion = TMotion::Idle;
    TSimProfile FProfile;
    double FPos = 0; // machine position, pulses
    int FDir = 1;
    double FGoal = 0; // machine position a move or home search ends at
    int64_t FLogicOffset = 0;
    int64_t FRealOffset = 0;
    bool FHomed = false; // a home search ended at 0 since the last reset

    TProgRun FProgRun = TProgRun::None;
    bool FProgPaused = false;
    int FStep = 0; // the step the drive reports
    TWait FWait = TWait::None;
    int64_t FWaitLeft = 0; // ms of a time step
    int FWaitInput = -1;   // the input an IRD step waits for
    int FTimedOutput = -1; // the output an OPT step switches off after its time
    struct TRepeat {
        int Start;
        int Left;
    };
    std::vector<TRepeat> FRepeats;
};
