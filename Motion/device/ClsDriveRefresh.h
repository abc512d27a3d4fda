// The drive family's control refresh without widgets: from the newest samples of the drive's I/O
// items to the value labels, the run status text, the drive-busy flag, the program run state and
// what the program window's run buttons show.
#pragma once
#include <functional>
#include <string>
#include <vector>

class TItemRecords;

struct TDriveRefreshIn {
    bool VariantA = false;
    int ProgRunState = 0;
    int RunStep = -1;
    bool DriveBusy = false;
    bool StepControlsEnabled = false;
    // A run was just started: a sample that still shows the drive idle does not end it.
    bool RunPending = false;
};

// What the program window's run buttons do after a refresh.
enum class TRunButtons {
    Unchanged,
    StepPressed, // btnStep down, btnRun and btnSeqRun disabled
    RunPressed,  // btnRun down, btnStep and btnSeqRun disabled
    SeqPressed,  // btnSeqRun down, btnRun and btnStep disabled
    PausePressed,
    StopPressed, // btnStop down, btnRun, btnSeqRun and btnStep enabled
    Disabled,    // btnRun, btnSeqRun and btnStep disabled
};

struct TDriveRefreshOut {
    std::string Labels[5]; // logic position, real position, logic speed, real speed, rotation speed
    std::string Status;
    bool DriveBusy = false;
    int ProgRunState = 0;
    TRunButtons Buttons = TRunButtons::Unchanged;
};

// text(n): language text n (throws past the end of the list, which ends the refresh there).
TDriveRefreshOut DriveRefresh(const TItemRecords& values, const TDriveRefreshIn& in,
                              const std::function<std::string(int)>& text);

// The alarm flags in the order they are tested: (tag, text); the A variant has eighteen.
struct TDriveFlag {
    int Tag;
    int Text;
};
const std::vector<TDriveFlag>& DriveAlarmFlags(bool variantA);
const std::vector<TDriveFlag>& DriveWarningFlags(bool variantA);

// The four series of the drive family with their own item layouts: the A form of the EC series, the
// EC, CL and MT series.
enum class TDriveSeries : int { NuvAEC, NuvEC, CL, MT };

struct TSeriesRefreshIn {
    TDriveSeries Series = TDriveSeries::CL;
    int ProgRunState = 0;
    int CurStep = -1;
    bool Busy = false;    // EC, CL: the drive runs; MT: motion is not permitted
    bool ServoOn = false; // MT
    bool ProgPanelEnabled = false;
};

struct TSeriesRefreshOut : TDriveRefreshOut {
    bool Running = false;    // MT: the drive runs
    bool ServoOn = false;    // MT
    bool RangeShown = false; // MT: the target range items have a sample
    std::string RangeHint;
    int RangeMin = 0, RangeMax = 0;
    bool RunModeSampled = false;
    int RunMode = 0;
};

// The refresh of the four series. An alarm text keeps its place while a program is paused: the
// paused text shows only when no alarm item is set.
TSeriesRefreshOut SeriesRefresh(const TItemRecords& values, const TSeriesRefreshIn& in,
                                const std::function<std::string(int)>& text);
