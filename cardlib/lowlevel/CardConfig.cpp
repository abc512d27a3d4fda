/*
 * Turns the [Card] section of config.ini into a TCardConfig in a fixed order: the back end, the
 * PCI numbers and folders, then the list of model boards. The first value that cannot be used
 * leaves its text in error and stops the steps after it, so the other fields may then still hold
 * defaults. A caller therefore tests error before it uses the rest.
 */
#include "CardConfig.h"

#include <sstream>

#include "ClsIniFile.h"
#include "LibraryFolder.h"
#include "QVPaths.h"

namespace ktr4q {

namespace {

constexpr const char* kSection = "Card";

// A number key in lo..hi; absent keeps value. A value that is no such number is an error.
bool ReadNumber(const TIniFile& ini, const char* key, int lo, int hi, int& value, std::string& error) {
    // An absent key counts as success and leaves the default the caller put in value.
    if (!ini.ValueExists(kSection, key))
        return true;
    // lo - 1 lies just outside the range, so a fallback to this default fails the check below.
    // With lo = 0 that is -1.
    const int read = ini.ReadInteger(kSection, key, lo - 1);
    if (read < lo || read > hi) {
        error = std::string("[Card] ") + key + " is not a number from " + std::to_string(lo) + " to " +
                std::to_string(hi);
        return false;
    }
    value = read;
    return true;
}

// Empty text gives no items and a trailing comma adds none, but "1,,2" gives an empty middle item,
// which ParseInt refuses.
std::vector<std::string> SplitList(const std::string& text) {
    std::vector<std::string> items;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ','))
        items.push_back(item);
    return items;
}

// Base 0 lets the prefix choose the notation: "0x0F" is 15 and "010" is 8. Blanks may follow the
// number, other characters may not. Text without a number or beyond int makes stoi throw, which
// ends as false; value changes only on success.
bool ParseInt(const std::string& text, int lo, int hi, int& value) {
    try {
        size_t used = 0;
        const int read = std::stoi(text, &used, 0);
        while (used < text.size() && (text[used] == ' ' || text[used] == '\t'))
            ++used;
        if (used != text.size() || read < lo || read > hi)
            return false;
        value = read;
        return true;
    } catch (...) {
        return false;
    }
}

bool ReadBoards(const TIniFile& ini, TCardConfig& config) {
    const std::string numbers = ini.ReadString(kSection, "ModelBoards", "0");
    const std::string irqs = ini.ReadString(kSection, "ModelInterrupts", "");
    // The default board has to go first, or the listed boards would be added behind it.
    config.boards.clear();
    for (const std::string& item : SplitList(numbers)) {
        int number = 0;
        if (!ParseInt(item, 0, 15, number)) {
            config.error = "[Card] ModelBoards is not a list of board numbers 0 to 15";
            return false;
        }
        config.boards.push_back({uint16_t(number), true});
    }
    const auto flags = SplitList(irqs);
    // Flags pair with boards by position and the shorter list ends the loop. With boards "0,1,2"
    // and flags "0", only the first board loses its interrupt; surplus flags are not parsed.
    for (size_t i = 0; i < flags.size() && i < config.boards.size(); ++i) {
        int on = 1;
        if (!ParseInt(flags[i], 0, 1, on)) {
            config.error = "[Card] ModelInterrupts is not a list of 0 and 1";
            return false;
        }
        config.boards[i].interrupt = on != 0;
    }
    return true;
}

} // namespace

TCardConfig ReadCardConfig(const std::string& path) {
    TCardConfig config;
    const TIniFile ini(path);
    const std::string backend = ini.ReadString(kSection, "Backend", "pci");
    if (backend == "model" || backend == "Model" || backend == "MODEL")
        config.backend = TCardConfig::TBackend::Model;
    else if (backend != "pci" && backend != "PCI" && backend != "Pci")
        config.error = "[Card] Backend is neither pci nor model";
    int vendor = 0, device = 0;
    TPciSettings& pci = config.pci;
    // The && chain stops at the first bad number, which keeps the first error text from being
    // overwritten.
    if (config.error.empty() && ReadNumber(ini, "VendorId", 0, 0xFFFF, vendor, config.error) &&
        ReadNumber(ini, "DeviceId", 0, 0xFFFF, device, config.error) &&
        ReadNumber(ini, "RegisterBar", 0, 5, pci.registerBar, config.error) &&
        ReadNumber(ini, "ControlBar", 0, 5, pci.controlBar, config.error)) {
        pci.vendor = uint16_t(vendor);
        pci.device = uint16_t(device);
        if (!ini.ValueExists(kSection, "DeviceId"))
            pci.vendor = 0; // both identifiers or none
        pci.sysfsRoot = ini.ReadString(kSection, "SysfsRoot", pci.sysfsRoot);
        pci.devRoot = ini.ReadString(kSection, "DevRoot", pci.devRoot);
        // Runs for either back end, so a bad board list is an error with pci too. The result is
        // not needed here, since ReadBoards puts its failure in config.error.
        ReadBoards(ini, config);
    }
    return config;
}

std::string CardConfigPath() {
    return FindPathNoCase(DataFolderOf(LibraryFolder()), "config.ini");
}

} // namespace ktr4q
