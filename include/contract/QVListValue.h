// One choice of a value list: the named values of a list-type parameter and of a tag's I/O.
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
