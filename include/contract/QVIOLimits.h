// The limits of a value written to an I/O, as its device model gives them: Minimum to Maximum (a
// model that gives neither leaves both 0, which limits nothing), and for a list one of its entries.
// Every place that writes a tag checks them before anything is sent, and so does the plug-in that
// sends.
#pragma once
#include <cmath>
#include <string>

#include "QVIOList.h"

inline bool IOHasRange(const TIOList& io) {
    return (io.Min != 0 || io.Max != 0) && std::isfinite(io.Min) && std::isfinite(io.Max);
}

// Whether the number lies within the I/O's range (always, without one).
inline bool IOValueInRange(const TIOList& io, double value) {
    if (!IOHasRange(io))
        return true;
    const double low = std::fmin(io.Min, io.Max), high = std::fmax(io.Min, io.Max);
    return value >= low && value <= high;
}

// Whether the number is the value of one of the list's entries (a list I/O; true for others).
inline bool IOValueInList(const TIOList& io, double value) {
    if (io.ParamType != patList || !io.ValueList || io.ValueList->count == 0)
        return true;
    for (const TListTypeValue& entry : *io.ValueList)
        if (entry.Name != "-" && double(entry.Value) == value)
            return true;
    return false;
}

// A range as a message shows it: "1 .. 60".
inline std::string RangeText(double a, double b) {
    const auto text = [](double v) {
        std::string s = std::to_string(v);
        s.erase(s.find_last_not_of('0') + 1);
        if (!s.empty() && s.back() == '.')
            s.pop_back();
        return s;
    };
    return text(std::fmin(a, b)) + " .. " + text(std::fmax(a, b));
}

inline std::string IORangeText(const TIOList& io) {
    return RangeText(io.Min, io.Max);
}
