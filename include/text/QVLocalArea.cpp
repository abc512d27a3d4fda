/*
 * Constructs a new TIniFile for config.ini on each call.
 */
#include "QVLocalArea.h"

#include "ClsIniFile.h"
#include "QVPaths.h"

std::string GetLocalArea() {
    TIniFile ini(DataFile("config.ini"));
    return ini.ReadString("Config", "Language", "eng");
}
