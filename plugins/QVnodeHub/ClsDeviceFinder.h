// Where the device files named in a project are found.
#pragma once
#include <string>

struct TDeviceFileFind {
    bool Found = false;
    bool User = false;      // a user device file (".udv")
    std::string Path;       // the file to load
    std::string LastFolder; // the last folder tried
};

// The file-name part of a stored path ('\' or '/' separators).
std::string DeviceFileName(const std::string& stored);

// Device files come from the program's "device/" folder; user device files (".udv") are sought in
// "device/user/", then in the documents folder's product folder "Device/user/", then in the
// folder of basePath's "Device/user/". documents empty: the system's documents folder.
TDeviceFileFind FindProjectDeviceFile(const std::string& stored, int runMode, const std::string& basePath,
                                      std::string documents = {});
