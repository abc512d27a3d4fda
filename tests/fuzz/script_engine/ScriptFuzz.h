// Body of the fuzz targets of the four dialect parsers: compiles the input with the device
// plug-in's registrations and, when it compiles, runs its main body and a few entry points
// under a small step budget.
#pragma once
#include <cstddef>
#include <cstdint>

int FuzzScript(const char* dialect, const uint8_t* data, size_t size);
