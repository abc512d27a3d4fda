// Fuzz target of the card library's configuration: the input is a config.ini whose [Card] section
// the low-level library reads to choose its back end. Whatever the file holds, the settings it gives
// are in their ranges or come with the reason they are not, and a second read gives the same.
#include <cstdint>
#include <string>

#include "../FuzzSupport.h"
#include "CardConfig.h"

namespace {
bool Same(const ktr4q::TCardConfig& a, const ktr4q::TCardConfig& b) {
    if (a.backend != b.backend || a.error != b.error || a.pci.vendor != b.pci.vendor ||
        a.pci.device != b.pci.device || a.pci.registerBar != b.pci.registerBar ||
        a.pci.controlBar != b.pci.controlBar || a.pci.sysfsRoot != b.pci.sysfsRoot ||
        a.pci.devRoot != b.pci.devRoot || a.boards.size() != b.boards.size())
        return false;
    for (size_t i = 0; i < a.boards.size(); ++i)
        if (a.boards[i].number != b.boards[i].number || a.boards[i].interrupt != b.boards[i].interrupt)
            return false;
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path =
        ScratchFile("config.ini", std::string_view(reinterpret_cast<const char*>(data), size));
    const ktr4q::TCardConfig config = ktr4q::ReadCardConfig(path);
    Require(Same(config, ktr4q::ReadCardConfig(path)), "a second read gives the same");
    if (!config.error.empty())
        return 0;
    Require(config.pci.registerBar >= 0 && config.pci.registerBar <= 5, "a register BAR of 0 to 5");
    Require(config.pci.controlBar >= 0 && config.pci.controlBar <= 5, "a control BAR of 0 to 5");
    for (const ktr4q::TModelBoard& board : config.boards)
        Require(board.number <= 15, "board numbers 0 to 15");
    return 0;
}
