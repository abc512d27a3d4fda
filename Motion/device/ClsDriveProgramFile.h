// The drive's program file (.vkp): the unit's identity and its 256 steps as an XML document,
// written whole, and read back with every value checked against the step command table before
// anything of it is used.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "ClsProgTypes.h"

namespace pugi {
class xml_document;
class xml_node;
} // namespace pugi

struct TProgData;

// What the program files of every device class share: the declaration, ProjectList and its Node
// with the model and the unit address, the document's text with two-space indentation, and the
// reading of a document and of its whole-number attributes.
pugi::xml_node AppendProgramFileNode(pugi::xml_document& doc, const std::string& model, int unitAddress);
std::string ProgramFileText(const pugi::xml_document& doc);
// False with a message saying where the text stops being XML.
bool LoadProgramFile(const std::string& bytes, pugi::xml_document& doc, std::string& error);
// A whole attribute text in decimal (an optional minus, no blanks) within 32 bits.
bool ProgramFileNumber(const char* text, int32_t& value);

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
