// The answer of command 48 (a node's property page extras): the bar of mask and user-group buttons
// that the host's property panel shows under a unit's rows. The plug-in owns the record; the host
// only reads it while the node stays selected.
#pragma once
#include <cstdint>

struct TUnitMenuInfo {
    // Called with the object and the argument of the button pressed (Item4 or Item5).
    void (*OnClick)(void* object, void* argument) = nullptr;
    void* Object = nullptr;
    int32_t MaskCount = 0; // non-zero: the host shows the bar
    void* Item4 = nullptr; // the mask argument
    void* Item5 = nullptr; // the user-group argument
};
