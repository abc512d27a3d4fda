// Fuzz target of the run-mode definitions (.xpr): the input is the file, read by the definition
// loader. No plug-in is loaded (there is no loader), so what is fuzzed is the reading of the file:
// its pin entries, user-interface options, layouts, menus and the Base64 logo.
#include <cstdint>
#include <string>

#include "../FuzzSupport.h"
#include "ClsPinzMgr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = ScratchFile("fuzz.xpr", {reinterpret_cast<const char*>(data), size});
    TXprMgr xpr(nullptr);
    TPinzFileList files;
    if (xpr.Load(path, files)) {
        Require(xpr.Loaded, "a read definition counts as loaded");
        for (const TXprMenu& menu : xpr.Menus)
            Require(menu.Show <= 1, "menu flags are flags");
    }
    Require(files.count == 0, "no pin without a loader");
    return 0;
}
