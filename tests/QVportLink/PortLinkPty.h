// Points a loaded QVportLink object at one end of a pseudo-terminal pair at 115200 8N1: the
// plug-in's port list shows that device in place of the machine's lines, and the object takes it
// as its port (the libmodbus RTU slaves of the tests listen on the other end).
#pragma once
#include <dlfcn.h>
#include <mutex>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "../../plugins/QVportLink/ClsFindCOM.h"
#include "QVPaths.h"
#include "_HPinDevice.h"

namespace PortLinkPty {
inline std::mutex& Guard() {
    static std::mutex guard;
    return guard;
}
inline std::string& Line() {
    static std::string line;
    return line;
}
inline std::vector<TComPortInfo> Lines() {
    std::lock_guard lock(Guard());
    return {{Line(), "socat"}};
}
} // namespace PortLinkPty

// False when the plug-in library is not loaded or lacks its port-source hook. settings keeps the
// settings node for the object's life; baud and stop: the line's speed and its stop bits ("1",
// "1.5" or "2").
inline bool UsePtyLine(TPinzQV* port, const std::string& device, pugi::xml_document& settings,
                       const std::string& baud = "115200", const std::string& stop = "1") {
    void* module = dlopen(ProgramFile("Plugin/QVportLink.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!module || !port)
        return false;
    auto setSource =
        reinterpret_cast<void (*)(std::vector<TComPortInfo>(*)())>(dlsym(module, "QVportLinkSetPortSource"));
    dlclose(module);
    if (!setSource)
        return false;
    {
        std::lock_guard lock(PortLinkPty::Guard());
        PortLinkPty::Line() = device;
    }
    setSource(PortLinkPty::Lines);
    pugi::xml_node node = settings.append_child("Port0");
    node.append_child("Port").text().set(device.c_str());
    node.append_child("Baudrate").text().set(baud.c_str());
    node.append_child("StopBits").text().set(stop == "2" ? "2" : stop == "1.5" ? "1" : "0");
    port->ReadConfig(node, prDevice);
    return true;
}
