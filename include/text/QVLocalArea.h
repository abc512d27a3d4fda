// The language the user chose, as the plug-ins read it.
#pragma once
#include <string>

// The key Language of section Config in config.ini beside the program; "eng" when it is missing.
std::string GetLocalArea();
