// The simulated KTR-9A (axis X) or KTR-9B (axes X and Y): its axes and their programs, the 14
// parallel signals, the clock, and what the commands do to them. It is the model the control
// socket and the clock see; TKtr9Service reads the command texts and calls it.
#pragma once
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ClsKtr9Axis.h"
#include "ClsKtr9Program.h"
#include "SimService.h"

// The axes a command names: bit 0 X, bit 1 Y.
using TAxisMask = unsigned;
inline constexpr TAxisMask AxisX = 1, AxisY = 2;

class TKtr9Controller : public TSimModel {
public:
    static constexpr int ParallelSignals = 14;

    explicit TKtr9Controller(bool twoAxes);

    bool TwoAxes() const { return FAxes.size() == 2; }
    // The axis of a letter; null for Y on a KTR-9A.
    TKtr9Axis* Axis(char letter);
    const TKtr9Axis* Axis(char letter) const;
    TKtr9Program& Program(const TKtr9Axis& axis) { return *FPrograms[size_t(axis.Letter() == 'Y')]; }
    const TKtr9Program& Program(const TKtr9Axis& axis) const {
        return *FPrograms[size_t(axis.Letter() == 'Y')];
    }
    // The axes of a mask that exist; nothing when it names Y on a KTR-9A.
    std::vector<TKtr9Axis*> Axes(TAxisMask mask);

    // ---- what the commands do; each returns the error of its error line, empty when done
    void Reset();
    void Stop(TAxisMask mask);
    void HomeStop(TAxisMask mask);
    // Drives, moves and home searches refuse an axis that moves or runs its program. Targets and
    // directions are per axis (index 0 X, 1 Y); an axis without one is not started.
    std::string Jog(const std::array<int, 2>& directions);
    std::string Move(const std::array<std::optional<int64_t>, 2>& targets, bool relative);
    std::string Home(TAxisMask mask);
    std::string Run(TAxisMask mask, int step, bool single);
    void Pause(TAxisMask mask);
    std::string Resume(TAxisMask mask, int step);
    void EndProgram(TAxisMask mask);
    // SPD (per axis) and SSM: a drive or move under way takes the new speed.
    void SetSpeed(const std::array<std::optional<int>, 2>& values);
    void SetLevel(TAxisMask mask, int level);
    // OUT: the first byte the Y outputs, the second the X outputs (bits 0-2 each).
    void SetOutputs(uint8_t first, uint8_t second);
    // STA: the status line of the project's own query.
    std::string StatusLine() const;

    // ---- TSimModel
    void Tick() override;
    bool Moving() const override;
    std::string StateJson() const override;
    std::string Set(const std::vector<std::string>& words) override;
    std::optional<std::string> Command(const std::string& command,
                                       const std::vector<std::string>& words) override;

private:
    bool Busy(const TKtr9Axis& axis) const;
    // An alarm or emergency input of any axis: every axis rests.
    bool AnyStopInput() const;
    void StopAll();
    bool InputPort(const TKtr9Axis& axis, int port) const;

    std::vector<std::unique_ptr<TKtr9Axis>> FAxes;
    std::vector<std::unique_ptr<TKtr9Program>> FPrograms;
    std::array<bool, ParallelSignals> FParallel{};
    int64_t FClockMs = 0;
};
