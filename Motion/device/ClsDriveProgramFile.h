// The drive's program file (.vkp): the unit's identity and its 256 steps as an XML document,
// written whole, and read back with every value checked against the step command table before
// anything of it is used.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "ClsProgTypes.h"

struct TProgData;

struct TDriveProgramFile {
    static constexpr int Steps = 256;
    struct TStep {
        int32_t Command = 0;
        std::array<int32_t, 12> Value{};
    };
    std::string Model;
    int UnitAddress = 0;
    std::array<std::string, 7> General; // device name, unit address, model name, repeat interval,
                                        // frame time, unit name, version
    std::vector<TStep> Program = std::vector<TStep>(Steps);

    // The document's text (UTF-8 with its declaration).
    std::string Text() const;
    // Reads a document: false with a message naming what is wrong. Missing step elements are
    // empty steps; missing values take the command's defaults. The model is read, not checked.
    bool Read(const std::string& bytes, const TProgTypes& types, std::string& error);
};
