/*
 * Works out the time axis of trend charts from a time-format index, a page span and the limits of
 * the data. SpanUnit turns the index into the unit of a wheel step, and ScrollPositions and
 * PageRange each scale by the same index, so a new or moved format affects all of them. Nothing is
 * kept between calls: results are returned or written to the argument passed by reference.
 */
#include "ClsTrendRules.h"
#include "QVNumCast.h"

#include <cmath>

namespace lens {

TSpanUnit SpanUnit(int formatIndex) {
    if (formatIndex >= 0 && formatIndex <= 2)
        return TSpanUnit::Minutes;
    if (formatIndex == 3 || formatIndex == 4)
        return TSpanUnit::Seconds;
    return TSpanUnit::None;
}

void StepSpan(TSpan& span, int formatIndex, bool up) {
    switch (SpanUnit(formatIndex)) {
    case TSpanUnit::Minutes:
        if (up) {
            // A minute step leaves Sec alone. Going up, 0:59 becomes 0:60 and carries to 1:00;
            // going down, 1:00 borrows the hour and becomes 0:59.
            if (++span.Min >= 60) {
                span.Min -= 60;
                ++span.Hour;
            }
        } else if (--span.Min <= 0) {
            if (span.Hour > 0) {
                --span.Hour;
                span.Min = 59;
            } else {
                span.Min = 1;
            }
        }
        break;
    case TSpanUnit::Seconds:
        if (up) {
            // The seconds carry comes first because it can fill the hour: 0:59:59 becomes 0:60:00
            // and then 1:00:00.
            if (++span.Sec >= 60) {
                span.Sec -= 60;
                ++span.Min;
            }
            if (span.Min >= 60) {
                span.Min -= 60;
                ++span.Hour;
            }
        } else if (--span.Sec <= 0) {
            if (span.Min > 0) {
                --span.Min;
                span.Sec = 59;
            } else {
                span.Sec = 1;
            }
        }
        break;
    case TSpanUnit::None:
        break;
    }
}

void StepLeftMax(double& leftMax, double leftMin, bool up) {
    if (up) {
        leftMax += 1;
        return;
    }
    leftMax -= 1;
    // The negated test also undoes the step when leftMin is NaN. With leftMin 0, a maximum of 1
    // drops to 0 and returns to 1, while 1.5 stays at 0.5.
    if (!(leftMax > leftMin))
        leftMax += 1;
}

int64_t ScrollPositions(double axisMax, double dataEnd, int formatIndex) {
    if (formatIndex < 0 || formatIndex >= TimeFormatCount)
        return 0;
    // Whole seconds, counted on milliseconds so that a day fraction's rounding loses none.
    // A span beyond the milliseconds of 64 bits (or no number) gives no positions.
    const int64_t ms = RoundOr<int64_t>((dataEnd - axisMax) * SecondsPerDay * 1000.0, 0);
    if (ms <= 0)
        return 0;
    // The division drops a started second: 90,500 ms give 90 positions, or 5,400 for index 5.
    const int64_t seconds = ms / 1000;
    return formatIndex >= 5 ? seconds * 60 : seconds;
}

TKeyRange PageRange(double dataStart, int64_t position, int formatIndex, const TSpan& span) {
    // Position 1500 moves the page by 1.5 seconds for index 5 and by 1,500 seconds for the others.
    const double offset = formatIndex == 5 ? double(position) / 1000.0 : double(position);
    const double lower = dataStart + offset / SecondsPerDay;
    return {lower, lower + double(span.Seconds()) / SecondsPerDay};
}

TKeyRange FirstPage(double dataStart, const TSpan& span) {
    return {dataStart, dataStart + double(span.Seconds()) / SecondsPerDay};
}

TDigitalBands DigitalAxisBands(int count, int share) {
    TDigitalBands bands;
    // Without digital axes the left axis keeps its default 0 to 100, and the division by count
    // below never meets zero.
    if (count <= 0)
        return bands;
    bands.Left = {0, 100.0 - share};
    // With count 4 and share 40 the left axis ends at 60 and h is 10, so the bands run 61 to 71,
    // 71 to 81 and so on.
    const double h = double(share) / count;
    for (int j = 0; j < count; ++j) {
        const double start = 1 + bands.Left.End + j * h;
        bands.Stacked.push_back({start, start + h});
    }
    return bands;
}

const char* TimeFormatText(int index) {
    static const char* const Formats[TimeFormatCount] = {"dd.hh.nn",    "dd.hh.nn.ss",     "hh.nn",
                                                         "hh.nn.ss",    "nn.ss",           "nn.ss.zzz",
                                                         "mm.dd hh:nn", "yyyy.mm.dd hh:nn"};
    return index >= 0 && index < TimeFormatCount ? Formats[index] : "hh.nn";
}

std::string TimeAxisTitle(const std::string& pattern) {
    std::string text = pattern;
    // The search resumes behind the replaced pair; "hh.nn.ss" gives "Time (hh.mm.ss)".
    for (size_t at = text.find("nn"); at != std::string::npos; at = text.find("nn", at + 2))
        text.replace(at, 2, "mm");
    return "Time (" + text + ")";
}

} // namespace lens
