// Fuzz target of the device files (models, parameters, rule sets, value texts): the input is the
// file, loaded and walked as the plug-in does. The program folder is a scratch folder without the
// script runner, so a file's script is never run here.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "../FuzzSupport.h"
#include "DeviceReplay.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("QV_BIN_DIR", ScratchFolder().c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = ScratchFile("fuzz.dev", {reinterpret_cast<const char*>(data), size});
    Require(ReplayDeviceFile(path), "nothing escapes the loader");
    return 0;
}
