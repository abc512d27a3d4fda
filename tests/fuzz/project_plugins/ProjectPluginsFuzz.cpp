// Fuzz target of the project file as the main window opens it with the built plug-ins and views
// loaded: the device tree's ports, masters and devices read their own elements, the views theirs.
#include "../main_window/MainFuzzHost.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    StartFuzzMainWindow(true, argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzProjectFile(data, size);
}
