// The enumerations and routine declarations the scripted serial-device plug-in registers: the
// plug-in's own table.
#pragma once
#include <vector>

#include "../../plugins/QVserialPlay/ClsScriptApi.h"

using TDeviceEnum = ScriptApi::TEnum;
inline constexpr const auto& deviceEnums = ScriptApi::Enums;

inline const std::vector<const char*> deviceRoutines = [] {
    std::vector<const char*> syntaxes;
    for (const ScriptApi::TRoutine& routine : ScriptApi::Routines)
        syntaxes.push_back(routine.Syntax);
    return syntaxes;
}();
