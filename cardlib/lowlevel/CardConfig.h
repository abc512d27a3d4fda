// The [Card] section of config.ini: which back end the low-level library talks to, and its settings.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace ktr4q {

struct TPciSettings {
    uint16_t vendor = 0, device = 0; // 0: not set (no card is found)
    int registerBar = 1;             // BAR of address space 1
    int controlBar = 0;              // BAR of address space 0
    std::string sysfsRoot = "/sys";
    std::string devRoot = "/dev";
};

struct TModelBoard {
    uint16_t number = 0;
    bool interrupt = true;
};

struct TCardConfig {
    enum class TBackend { Pci, Model } backend = TBackend::Pci;
    TPciSettings pci;
    std::vector<TModelBoard> boards{TModelBoard{}};
    std::string error; // a value that cannot be used, with its key; empty when all is well
};

// Reads the section from the ini file at path; a missing file or section gives the defaults.
TCardConfig ReadCardConfig(const std::string& path);
// config.ini of the program folder the library lies in (where files beside the program live).
std::string CardConfigPath();

} // namespace ktr4q
