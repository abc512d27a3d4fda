/*
 * Loads and stores three display switches of the trend chart as integers in one INI section.
 */
#include "ClsTrendConfig.h"

#include "ClsIniFile.h"

namespace lens {

namespace {
constexpr const char* Section = "QLens";
}

TTrendOptions ReadTrendOptions(const std::string& iniPath) {
    const TIniFile ini(iniPath);
    TTrendOptions options;
    // Any non-zero number counts as on, so a stored 5 is written back as 1.
    options.ShowTagPanel = ini.ReadInteger(Section, "ShowTagPanel", 0) != 0;
    options.ShowTagChecked = ini.ReadInteger(Section, "ShowTagChecked", 0) != 0;
    options.ShowPoint = ini.ReadInteger(Section, "ShowPoint", 0) != 0;
    return options;
}

bool WriteTrendOptions(const std::string& iniPath, const TTrendOptions& options) {
    TIniFile ini(iniPath);
    ini.WriteInteger(Section, "ShowTagPanel", options.ShowTagPanel ? 1 : 0);
    ini.WriteInteger(Section, "ShowTagChecked", options.ShowTagChecked ? 1 : 0);
    ini.WriteInteger(Section, "ShowPoint", options.ShowPoint ? 1 : 0);
    // The values are set first, and the result of UpdateFile is what the caller gets.
    return ini.UpdateFile();
}

} // namespace lens
