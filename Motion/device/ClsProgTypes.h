// The descriptors of program step commands the controller families share: a command's fields and
// the command itself; a family's table holds them in the order of their codes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// One parameter of a program step command.
struct __TProgEdit {
    enum : int32_t { OnOff = 0, Choice = 1, Level = 2, Number = 3 };
    std::string Name;     // the editor's caption
    std::string Label;    // the short caption of the program list
    int32_t Kind = OnOff; // OnOff check, Choice or Level pick list Min..Max, Number with a unit
    int32_t Min = 0;
    int32_t Max = 0;
    int32_t Default = 0;
    std::string Unit;
};

// One program step command; its position in the table is the step's code.
struct TProgType {
    std::string Name;
    std::string Text2;
    std::vector<__TProgEdit> Edits;
};
using TProgTypes = std::vector<TProgType>;
