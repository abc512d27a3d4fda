// Fuzz target of the C++Script parser.
#include "../script_engine/ScriptFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzScript("C++Script", data, size);
}
