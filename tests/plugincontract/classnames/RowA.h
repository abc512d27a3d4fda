// The first probe library's row: a record whose name the second probe library uses too.
#pragma once
#include <string>

struct TProbeRow {
    std::string Name;
    int Width = 0;
    std::string Text() const;
};

std::string ProbeRowA();
