// Fuzz target of a scripted unit's project element: the input is the Unit element as a project file
// holds it, read into a unit of the Pascal sample's device. Whatever it holds, the unit's lists stay
// parallel, and what the unit writes reads back into a fresh unit that writes the same.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include <pugixml.hpp>

#include "../FuzzSupport.h"
#include "ClsScriptUnit.h"

namespace {

TScriptDevice* Device() {
    static TScriptDevice* device = [] {
        auto* made = new TScriptDevice("SampleAscii.pas", true); // the program folder's sample
        Require(made->ScriptRun(true, false, false), "the sample runs");
        return made;
    }();
    return device;
}

std::string Written(const TScriptUnit& unit) {
    pugi::xml_document doc;
    unit.WriteConfig(doc.append_child("Device"));
    std::ostringstream out;
    doc.print(out, "", pugi::format_raw);
    return out.str();
}

// Reads a written element into a fresh unit and writes it again.
std::string ReadAndWrite(const std::string& written) {
    pugi::xml_document doc;
    Require(bool(doc.load_string(written.c_str())), "the unit writes well-formed XML");
    TScriptUnit fresh(Device());
    fresh.ReadConfig(doc.child("Device").child("Unit"));
    return Written(fresh);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("QV_BIN_DIR", QV_BIN_DIR, 0);
    Device();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pugi::xml_document project;
    if (!project.load_buffer(data, size))
        return 0;
    const pugi::xml_node element = project.first_child();
    TScriptUnit unit(Device());
    try {
        unit.ReadConfig(element);
    } catch (const std::invalid_argument&) {
        Require(unit.Tags().count == unit.TagData().count, "the lists stay parallel after a failed read");
        return 0;
    }
    Require(unit.Tags().count == unit.TagData().count, "the lists stay parallel");
    // Tags the element did not name get their GUIDs at the next read; from then on the element is
    // the unit's own.
    const std::string first = Written(unit);
    const std::string second = ReadAndWrite(first);
    Require(ReadAndWrite(second) == second, "the element round-trips");
    return 0;
}
