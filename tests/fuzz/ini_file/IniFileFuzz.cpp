// Fuzz target of the INI files: the input is the file. Everything in it is read; then a value is
// written, the file rewritten and read again, and the value must read back as it was written.
//
// Input: byte 0 the length of the value to write (printable text from the input's end), the rest
// the file.
#include <cstdint>
#include <string>

#include "../FuzzSupport.h"
#include "ClsIniFile.h"

namespace {

void ReadEverything(const TIniFile& ini) {
    for (const std::string& section : ini.ReadSections())
        for (const std::string& key : ini.ReadSection(section)) {
            Require(ini.ValueExists(section, key), "a listed key exists");
            ini.ReadString(section, key, "");
            ini.ReadInteger(section, key, 0);
            ini.ReadBool(section, key, false);
        }
}

// Printable text, blanks and quotes included, so that quoting is exercised.
std::string ValueFrom(std::string_view bytes) {
    std::string value;
    for (const char c : bytes)
        value += static_cast<char>(' ' + static_cast<unsigned char>(c) % 95);
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TFuzzInput in(data, size);
    const size_t valueLength = in.Byte() % 16;
    const std::string_view file = in.Rest();
    const std::string value = ValueFrom(file.substr(file.size() - std::min(valueLength, file.size())));
    const std::string path = ScratchFile("fuzz.ini", file);
    {
        TIniFile ini(path);
        ReadEverything(ini);
        ini.WriteString("Fuzz", "Key", value);
        Require(ini.ReadString("fuzz", "KEY", "?") == value, "a written value reads back at once");
        const std::vector<std::string> sections = ini.ReadSections();
        if (!sections.empty()) {
            ini.EraseSection(sections[0]);
            Require(!ini.SectionExists(sections[0]), "an erased section is gone");
        }
        ini.WriteString("Fuzz", "Key", value); // the erased section may have been "Fuzz"
        Require(ini.UpdateFile(), "the file is written");
    }
    const TIniFile again(path);
    ReadEverything(again);
    Require(again.ReadString("Fuzz", "Key", "?") == value, "a written value reads back from the file");
    return 0;
}
