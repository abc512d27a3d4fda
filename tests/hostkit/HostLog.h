// A data file the real host logged: the sample project (the sample meter of bin/qvmodbussim, its
// ten tags) run by the host's main window in this process, Log pressed, records gathered, and Log
// pressed again; optionally with the simulator away for a while in between, so that the file holds
// the host's records without a sample. Used by the tests of the programs that read host logs.
#pragma once
#include <string>

struct THostLogPlan {
    std::string Folder;   // where the file is saved (the project's data folder)
    int Records = 8;      // samples a tag gathers before the end (or before the outage)
    bool Outage = false;  // the simulator ends after Records and comes back on the same port
    int RecordsAfter = 6; // samples a tag gathers after the simulator is back
};

struct THostLog {
    std::string Path;  // the saved data file, empty when none was saved
    std::string Error; // what went wrong, with the host's messages
};

THostLog LogSampleMeter(const THostLogPlan& plan);
