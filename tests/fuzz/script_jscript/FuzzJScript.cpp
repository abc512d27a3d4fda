// Fuzz target of the JScript parser.
#include "../script_engine/ScriptFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzScript("JScript", data, size);
}
