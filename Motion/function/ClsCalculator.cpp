/*
 * Runs four motion calculations on inputs given as text and returns the results as text. Each one
 * reads and checks its fields through ReadFields; a failed check puts a message number in Messages
 * and leaves the outputs that depend on it empty. Otherwise the numbers are computed and
 * formatted, with the same decimal point for reading and writing where fractions occur.
 */
#include "ClsCalculator.h"

#include <cmath>
#include <cstdint>

#include "ClsViewText.h"

bool CalcReadInt(const std::string& text, int& value) {
    const std::optional<int64_t> v = ParseWhole(text);
    // The check is made on the 64-bit number, before the narrowing, so 3000000000 is refused and
    // not cut to fit an int. On failure value stays as it was.
    if (!v || *v < INT32_MIN || *v > INT32_MAX)
        return false;
    value = int(*v);
    return true;
}

bool CalcReadFloat(const std::string& text, double& value, char decimalPoint) {
    // With ',' as the decimal point "2,5" becomes "2.5"; with '.' the comma remains and the text
    // is refused below.
    std::string s = text;
    if (decimalPoint != '.')
        for (char& c : s)
            if (c == decimalPoint)
                c = '.';
    // The comma is a decimal point only where the user's numbers have it.
    if (s.find(',') != std::string::npos)
        return false;
    const std::optional<double> v = ParseReal(s);
    if (!v)
        return false;
    value = *v;
    return true;
}

std::string CalcFloatText(double value, char decimalPoint) {
    std::string s = GeneralText(value == 0 ? 0.0 : value); // no "-0"
    if (decimalPoint != '.')
        for (char& c : s)
            if (c == '.')
                c = decimalPoint;
    return s;
}

namespace {

constexpr int PosMin = -8388608, PosMax = 8388607;

// One input: its text, the message of its failed check and its range.
struct TField {
    // A reference, so the text must outlive the field list; the callers pass members of their
    // input struct.
    const std::string& Text;
    int Message;
    double Min, Max;
    bool Real = false;
};

// Reads every field in order, then checks the ranges in the same order; the first failure names
// its message.
int ReadFields(const std::vector<TField>& fields, std::vector<double>& values, char decimalPoint) {
    values.assign(fields.size(), 0);
    // All fields are read before a range is looked at, so an unreadable field is named ahead of an
    // earlier one out of range: multiplier 900 with drive speed "abc" gives 217, not 213.
    for (size_t i = 0; i < fields.size(); ++i) {
        int whole = 0;
        const bool ok = fields[i].Real ? CalcReadFloat(fields[i].Text, values[i], decimalPoint)
                                       : CalcReadInt(fields[i].Text, whole);
        if (!ok)
            return fields[i].Message;
        if (!fields[i].Real)
            values[i] = whole;
    }
    for (size_t i = 0; i < fields.size(); ++i)
        if (values[i] < fields[i].Min || values[i] > fields[i].Max)
            return fields[i].Message;
    return 0;
}

std::string IntText(int64_t v) {
    return std::to_string(v);
}

} // namespace

TCalcOutcome CalcOutputPps(const TOutputPpsTexts& in, char decimalPoint) {
    TCalcOutcome out;
    // The two outputs are checked apart, so a bad acceleration rate still leaves the speed shown.
    // A bad multiplier fails both checks and adds 213 twice.
    out.Outputs.resize(2);
    std::vector<double> v;
    if (const int m =
            ReadFields({{in.Multiplier, 213, 1, 500}, {in.DriveSpeed, 217, 1, 8000}}, v, decimalPoint))
        out.Messages.push_back(m);
    else
        out.Outputs[0] = IntText(int64_t(v[1]) * int64_t(v[0]));
    if (const int m = ReadFields({{in.Multiplier, 213, 1, 500},
                                  {in.AccelRate, 214, 1, 8000},
                                  {in.StartSpeed, 216, 1, 8000},
                                  {in.DriveSpeed, 217, 1, 8000}},
                                 v, decimalPoint)) {
        out.Messages.push_back(m);
    } else {
        const double M = v[0], A = v[1], S = v[2], V = v[3];
        // With M 10, A 100, S 100 and V 1100 this is 10000 / 125000 = 0.08. The ranges keep A and
        // M at 1 or more, so the divisor is never zero. A start speed above the drive speed makes
        // t negative, which is shown as 0.
        const double t = (V * M - S * M) / (A * M * 125);
        out.Outputs[1] = t < 0 ? std::string("0") : CalcFloatText(t, decimalPoint);
    }
    return out;
}

TCalcOutcome CalcAngleToEnd(const TAngleToEndTexts& in, char decimalPoint) {
    TCalcOutcome out;
    out.Outputs.resize(5);
    std::vector<double> v;
    // Read first, then the centre at the start, then the ranges.
    int m = ReadFields({{in.CenterX, 218, -1e300, 1e300, true},
                        {in.CenterY, 219, -1e300, 1e300, true},
                        {in.Angle, 222, INT32_MIN, INT32_MAX}},
                       v, decimalPoint);
    // A failed read can leave zeros in v, so m is tested first; otherwise 223 could replace the
    // message of an unreadable centre.
    if (!m && v[0] == 0 && v[1] == 0)
        m = 223;
    if (!m)
        m = ReadFields({{in.CenterX, 218, PosMin, PosMax, true},
                        {in.CenterY, 219, PosMin, PosMax, true},
                        {in.Angle, 222, 1, 360}},
                       v, decimalPoint);
    if (m) {
        out.Messages.push_back(m);
        return out;
    }
    const TCircleEndResult r = AngleToEndPosition(int(v[2]), in.Clockwise, v[0], v[1]);
    out.Outputs = {CalcFloatText(r.Radius, decimalPoint), IntText(r.CenterX), IntText(r.CenterY),
                   IntText(r.EndX), IntText(r.EndY)};
    return out;
}

TCalcOutcome CalcEndToAngle(const TEndToAngleTexts& in, char decimalPoint) {
    TCalcOutcome out;
    out.Outputs.resize(4);
    std::vector<double> v;
    // Unlike in CalcAngleToEnd, the ranges are checked before the zero centre, so centre 0, 0 with
    // an end X out of range gives 220.
    int m = ReadFields({{in.CenterX, 218, PosMin, PosMax},
                        {in.CenterY, 219, PosMin, PosMax},
                        {in.EndX, 220, PosMin, PosMax},
                        {in.EndY, 221, PosMin, PosMax}},
                       v, decimalPoint);
    if (!m && v[0] == 0 && v[1] == 0)
        m = 223;
    if (m) {
        out.Messages.push_back(m);
        return out;
    }
    const TCircleAngleResult r = EndPositionToAngle(int(v[0]), int(v[1]), int(v[2]), int(v[3]), in.Clockwise);
    out.Outputs = {CalcFloatText(r.Radius, decimalPoint), IntText(r.CenterX), IntText(r.CenterY),
                   IntText(r.Angle)};
    return out;
}

TCalcOutcome CalcDecelPoint(const TDecelPointTexts& in) {
    TCalcOutcome out;
    out.Outputs.resize(2);
    std::vector<double> v;
    // The order of this list fixes the indices of v used below. Only whole numbers are read, so
    // the decimal point passed has no effect.
    if (const int m = ReadFields({{in.Multiplier, 213, 1, 500},
                                  {in.AccelRate, 214, 1, 8000},
                                  {in.DecelRate, 215, 1, 8000},
                                  {in.StartSpeed, 216, 1, 8000},
                                  {in.DriveSpeed, 217, 1, 8000},
                                  {in.CenterX, 218, PosMin, PosMax},
                                  {in.CenterY, 219, PosMin, PosMax},
                                  {in.EndX, 220, PosMin, PosMax},
                                  {in.EndY, 221, PosMin, PosMax}},
                                 v, '.')) {
        out.Messages.push_back(m);
        return out;
    }
    TDecelPointInput p;
    p.Multiplier = int(v[0]);
    p.Accel = int(v[1]);
    p.Decel = int(v[2]);
    p.StartSpeed = int(v[3]);
    p.DriveSpeed = int(v[4]);
    p.CX = int(v[5]);
    p.CY = int(v[6]);
    p.EX = int(v[7]);
    p.EY = int(v[8]);
    p.Clockwise = in.Clockwise;
    p.FixedLineSpeed = in.FixedLineSpeed;
    bool failed = false;
    const TDecelPointResult r = CalculateManualDecelPoint(p, &failed);
    // A failed calculation adds its message but does not return; the outputs are still filled from
    // r.
    if (failed)
        out.Messages.push_back(224);
    out.Outputs = {r.SpeedChanged ? IntText(r.ChangedSpeed) : std::string(), IntText(r.DecelPoint)};
    return out;
}
