// Loads one device file the way the plug-in does and walks what it gave: the replay of the device
// corpus and the device-file fuzz target share it.
#pragma once
#include <string>

// False (with the reason on stderr) when an exception escaped the loader.
bool ReplayDeviceFile(const std::string& path);
