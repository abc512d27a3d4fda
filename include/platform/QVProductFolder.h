// The product folders below the user's documents folder: the edition a run mode starts keeps its
// message logs, log files and user device files in the folder of its word.
#pragma once
#include <cstdint>

struct TProductFolder {
    int32_t FirstMode; // the run modes of the row, both included
    int32_t LastMode;
    const char* Word;
    // The device plug-ins look for user device files and device scripts below this folder.
    bool DeviceLibrary;
};

inline constexpr TProductFolder ProductFolders[] = {
    {0, 0, "Quorvista", true},   {1, 3, "opVestral", true},    {10, 10, "opKinara", false},
    {11, 11, "opLumiro", false}, {14, 14, "opTrevane", false}, {15, 15, "opSkelda", false},
};

// The folder word of a run mode; nullptr for a mode without a row.
constexpr const char* ProductFolderWord(int32_t runMode) {
    for (const TProductFolder& row : ProductFolders)
        if (runMode >= row.FirstMode && runMode <= row.LastMode)
            return row.Word;
    return nullptr;
}

// The device plug-ins' variant: the folder word of a run mode whose edition has a device library
// below the documents folder (the host's own edition and the opVestral modes); nullptr for every
// other mode. The tool editions load their device files and scripts from the program folder and
// the project's folder only, so their folders are never searched.
constexpr const char* DeviceLibraryFolderWord(int32_t runMode) {
    for (const TProductFolder& row : ProductFolders)
        if (runMode >= row.FirstMode && runMode <= row.LastMode)
            return row.DeviceLibrary ? row.Word : nullptr;
    return nullptr;
}
