// Shared helpers of the device model tests: fixture paths and loaded models.
#pragma once
#include <memory>
#include <string>

#include <pugixml.hpp>

#include "ClsDeviceBase.h"
#include "ClsDeviceFile.h"
#include "ClsDeviceXML.h"

inline std::string ShippedDevice(const std::string& name) { return std::string(QV_BIN_DIR) + "/Device/" + name; }
inline std::string Fixture(const std::string& name) { return std::string(QV_TEST_DATA_DIR) + "/" + name; }

// Loads a device file the way the plug-in does; the program folder is the build's program folder.
inline std::unique_ptr<TDeviceXML> LoadDevice(const std::string& path) {
    TDeviceFile::SetProgramFolder(QV_BIN_DIR);
    auto dev = std::make_unique<TDeviceXML>();
    if (!dev->Load(path))
        return nullptr;
    return dev;
}

// The parameter names of a list, joined with ",".
template <typename List> std::string Names(const List& list) {
    std::string out;
    for (const auto* p : list)
        out += (out.empty() ? "" : ",") + p->Name;
    return out;
}
