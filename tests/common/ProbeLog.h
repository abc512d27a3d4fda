// The lines a probe plug-in records, handed to its test through an exported function.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

inline std::vector<std::string>& ProbeLines() {
    static std::vector<std::string> lines;
    return lines;
}

// Copies the lines recorded since the last call into out, one per line; their whole length.
inline int TakeProbeLines(char* out, int size) {
    std::string all;
    for (const std::string& line : ProbeLines())
        all += line + "\n";
    ProbeLines().clear();
    std::snprintf(out, static_cast<size_t>(size), "%s", all.c_str());
    return static_cast<int>(all.size());
}
