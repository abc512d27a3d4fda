// The KTR-9A/9B controller's own program file (.nvd), read only: a header whose fourth field names
// the axes, per axis two flag lines and a value line, and from line 21 on one program step a line.
// Read whole and checked before anything of it is used.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "ClsKtr9Parameters.h"

struct TKtr9ControllerFile {
    static constexpr int Steps = 64;
    static constexpr int FirstProgramLine = 21;

    bool TwoAxis = false; // header field 3 is exactly "2"
    // Per axis the 46 keys (X, and Y of a two-axis file) and the value line's texts as stored in
    // the number rows (trimmed).
    std::array<TKtr9ParameterSet, 2> Axis;
    std::array<std::array<std::string, 19>, 2> ValueTexts;
    std::array<TKtr9FileStep, Steps> Program{};

    // The fields of a line: cut at the separator, runs of length zero make no field, a quote opens
    // a stretch to the next quote of its kind in which the separator does not cut.
    static std::vector<std::string> Fields(const std::string& line, char separator);
    static std::vector<std::string> Lines(const std::string& bytes);

    // Reads the header only (for the model check).
    bool ReadHeader(const std::string& bytes, std::string& error);
    // Reads the file: the parameter lines when withParameters, the program lines always. Each
    // program line fills the step its field 0 names; the numbers must rise and lie in 0-63.
    // False with a message naming the line; nothing of this object is changed then.
    bool Read(const std::string& bytes, bool withParameters, std::string& error);
};
