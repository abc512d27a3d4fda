// Shared helpers of the device model tests: fixture paths and loaded models.
#pragma once
#include <cstdlib>
#include <memory>
#include <string>

#include <pugixml.hpp>

#include "ClsDeviceBase.h"
#include "ClsDeviceFile.h"
#include "ClsDeviceXML.h"

inline std::string ShippedDevice(const std::string& name) {
    return std::string(QV_BIN_DIR).append("/Device/").append(name);
}
inline std::string Fixture(const std::string& name) {
    return std::string(QV_TEST_DATA_DIR).append("/").append(name);
}

// The program folder of the tests is the build's program folder.
inline void UseProgramFolder() {
    setenv("QV_BIN_DIR", QV_BIN_DIR, 1);
}

// Loads a device file the way the plug-in does.
inline std::unique_ptr<TDeviceXML> LoadDevice(const std::string& path) {
    UseProgramFolder();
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
