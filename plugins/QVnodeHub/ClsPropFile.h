// Property files (.prx): one complete set of a unit's parameter values with the identification of
// the unit they came from. A file is read whole into a TPropFileData or not at all; the caller
// applies it. No widgets.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct TPropFileValue {
    std::string Value; // the value's text (written for the reader of the file, not read)
    int64_t Index = 0; // the value
    bool SimpleDot = false;
    int32_t Dec = 0;
};

struct TPropFileSet {
    std::string Name; // the parameter's name (not read)
    bool Grouped = false;
    TPropFileValue Single;               // a plain set's value
    std::vector<TPropFileValue> Members; // a grouped set's values, in member order
};

struct TPropFileData {
    std::string Vendor; // not read
    std::string Name;   // not read
    std::string ModelName;
    int32_t Interval = 3;
    int32_t FrameTime = 20;
    int32_t SWVer = -1;
    int32_t HWVer = -1;
    std::vector<TPropFileSet> Sets;
    bool HasUserGroup = false; // the file lists user-group entries
    std::vector<int32_t> UserGroups;
};

class TPropFile {
public:
    static constexpr const char* DialogFilter = "속성파일(*.prx)|*.prx";

    // Reads a file into data; false with the reason (file, element, position) when the file is
    // missing, not well-formed XML or lacks a required value. data is left as it was then.
    static bool Read(const std::string& path, TPropFileData& data, std::string& error);
    static bool Parse(std::string_view xml, TPropFileData& data, std::string& error);
    // The file's XML text, and the file written whole (temporary name, then renamed).
    static std::string Text(const TPropFileData& data);
    static bool Write(const std::string& path, const TPropFileData& data, std::string& error);

    // A whole decimal number of 64 bits with optional sign and blanks around it.
    static std::optional<int64_t> Int64Of(std::string_view text);
};
