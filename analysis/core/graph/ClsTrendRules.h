// The rules of the time-trend charts' time axis that need no window: the visible span and its
// wheel steps by time-format index, the left axis' wheel step, the scroll positions of the data
// scroll bar and the page each shows, the stacked digital axes' bands and the time-format list.
// Keys are day-based date-times (days since 30 December 1899).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace lens {

inline constexpr double SecondsPerDay = 86400.0;
inline constexpr int TimeFormatCount = 8;

// The length of one page of the time axis.
struct TSpan {
    int32_t Hour = 0;
    int32_t Min = 1;
    int32_t Sec = 0;
    int64_t Seconds() const { return int64_t(Hour) * 3600 + int64_t(Min) * 60 + Sec; }
    bool operator==(const TSpan&) const = default;
};

enum class TSpanUnit { Minutes, Seconds, None };
// Indices 0 to 2 step minutes, 3 and 4 seconds, the others leave the span.
TSpanUnit SpanUnit(int formatIndex);
// One wheel step of the span: carries upward, borrows downward, never below 1 of the unit.
void StepSpan(TSpan& span, int formatIndex, bool up);
// One wheel step of the left axis' maximum; a step down that would leave it not above leftMin is
// undone.
void StepLeftMax(double& leftMax, double leftMin, bool up);

// Positions of the data scroll bar: the whole seconds from the axis maximum to the data end,
// 60 times that for indices 5 to 7, 0 for an index outside 0 to 7 or a data end not after it.
int64_t ScrollPositions(double axisMax, double dataEnd, int formatIndex);

struct TKeyRange {
    double Lower = 0;
    double Upper = 0;
};
// The page of a scroll position: from the data start plus position milliseconds (index 5) or
// seconds (otherwise), one span long.
TKeyRange PageRange(double dataStart, int64_t position, int formatIndex, const TSpan& span);
// The first page: from the data start, one span long.
TKeyRange FirstPage(double dataStart, const TSpan& span);

// Stacked digital axes, in percent of the plot height from the top: the left axis ends at
// 100 - share, axis j starts at 1 + that end + j * share / count and is share / count high.
struct TAxisBand {
    double Start = 0;
    double End = 100;
};
struct TDigitalBands {
    TAxisBand Left;
    std::vector<TAxisBand> Stacked;
};
TDigitalBands DigitalAxisBands(int count, int share);

// The pattern of a time-format index ("hh.nn" for one outside the list).
const char* TimeFormatText(int index);
// "Time (" + pattern + ")" with every "nn" written "mm".
std::string TimeAxisTitle(const std::string& pattern);

} // namespace lens
