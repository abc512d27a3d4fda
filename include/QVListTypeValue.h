// One choice of a list-type value as the device model defines it: the device models keep them and
// the host's lists read the name and the value of an I/O's choices.
#pragma once
#include <cstdint>
#include <string>

class TValueActions;

// A name "-" separates groups of choices.
struct TListTypeValue {
    TValueActions* Actions = nullptr; // owned by the parameter that holds the list
    std::string Name;
    int32_t Value = 0;
};
