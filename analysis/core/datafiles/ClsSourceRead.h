// What a reader of a data file gives back, and how a read on a worker is followed and cancelled.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "ClsDataSources.h"

namespace lens {

// Shared between the reading thread and the one that shows its progress.
struct TReadControl {
    std::atomic<bool> Cancel{false};
    std::atomic<int64_t> Done{0};
    std::atomic<int64_t> Total{0};
    // Called on the reading thread before each step's cancel check.
    std::function<void()> OnStep;
};

struct TSourceRead {
    TLoadedSource Source; // empty when nothing was read
    std::string Error;    // why nothing was read; empty for a reader that reports nothing
    std::string Damage;   // what of a source read in part is missing, and where the file ends
    bool Cancelled = false;
    bool Ok() const { return !Source.Empty(); }
};

// Steps of a reader that walks records: progress and the cancel check.
class TReadSteps {
public:
    static constexpr int64_t RecordsPerStep = 4096;
    explicit TReadSteps(TReadControl* control) : FControl(control) {}
    void SetTotal(int64_t total) {
        if (FControl)
            FControl->Total = total;
    }
    // True when the read is to stop.
    bool Step(int64_t done) {
        if (!FControl)
            return false;
        FControl->Done = done;
        if (FControl->OnStep)
            FControl->OnStep();
        return FControl->Cancel.load();
    }

private:
    TReadControl* FControl;
};

} // namespace lens
