// The program file (.vkp) of the KTR-9A/9B serial controllers: one unit's general values, the
// parameter set of each axis and its 64 program rows as an XML document. Read whole and checked
// before anything of it is used: a file that is refused changes nothing.
#pragma once
#include <array>
#include <string>

#include "ClsKtr9Parameters.h"

struct TKtr9ProgramFile {
    static constexpr int Steps = 64;

    std::string Model; // "KTR-9A" or "KTR-9B"; any other text reads as a one-axis file
    std::string UnitAddress = "1";
    bool HasParameters = false;
    std::array<std::string, 4> General; // DeviceName, FrameTime, RepeatInterval, FirmwareVersion
    std::array<bool, 2> HasAxis{};      // Parameters holds XAxis / YAxis
    // Per axis the 46 keys; the positions in pulses.
    std::array<TKtr9ParameterSet, 2> Axis;
    int32_t Baudrate = 0;
    std::array<TKtr9FileStep, Steps> Program{};

    bool TwoAxis() const { return Model == "KTR-9B"; }
    // The document's text (UTF-8 with its declaration); the one-axis layout unless the model is
    // "KTR-9B".
    std::string Text() const;
    // Reads a document: its structure and the program always, the parameters (every key present,
    // a whole number and in its range) when withParameters. False with a message naming what is
    // wrong; nothing of this object is changed then.
    bool Read(const std::string& bytes, bool withParameters, std::string& error);
};
