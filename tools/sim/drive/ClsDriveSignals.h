// The names of a drive's signals on the control socket (README.md): inputs by their own key,
// alarms as alarm.<key>, warnings as warning.<key>; the state lists the same keys.
#pragma once
#include <string>

struct TDriveSignal {
    enum class TKind { None, Input, Alarm, Warning };
    TKind Kind = TKind::None;
    int Index = 0;
};

TDriveSignal FindDriveSignal(const std::string& name);
std::string DriveInputKey(int i);
std::string DriveAlarmKey(int i);
std::string DriveWarningKey(int i);
std::string DriveOutputKey(int i);
