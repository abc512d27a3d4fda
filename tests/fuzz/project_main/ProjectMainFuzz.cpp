// Fuzz target of the project file as the main window opens it, with no plug-ins in the program
// folder: the host's own reading of every section (devices without their plug-ins, tags, work
// spaces, views, layout).
#include "../main_window/MainFuzzHost.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    StartFuzzMainWindow(false, argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzProjectFile(data, size);
}
