// The motion calculator's sections as logic: each reads its input texts in order, checks them and
// works out its outputs, or names the language entry of the first failed check. Numbers are read
// with the user's decimal separator or "."; the outputs are the texts the window shows.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "ClsCircleMath.h"

// A whole number as the user types it (decimal, or hexadecimal after "$" or "0x"), 32 bits.
bool CalcReadInt(const std::string& text, int& value);
// A real number with the user's decimal separator or "."; infinity and not-a-number are none.
bool CalcReadFloat(const std::string& text, double& value, char decimalPoint = '.');
// Up to 15 significant digits, no point for whole values.
std::string CalcFloatText(double value, char decimalPoint = '.');

// One calculation of a section: the entries of the messages shown, in order, and the texts of the
// section's outputs in the window's order, each none when that output stays as it was.
struct TCalcOutcome {
    std::vector<int> Messages;
    std::vector<std::optional<std::string>> Outputs;
};

struct TOutputPpsTexts {
    std::string Multiplier, AccelRate, StartSpeed, DriveSpeed;
};
// Outputs PPS and time; each half reports its own failure, the second runs after a failed first.
TCalcOutcome CalcOutputPps(const TOutputPpsTexts& in, char decimalPoint = '.');

struct TAngleToEndTexts {
    std::string CenterX, CenterY, Angle;
    bool Clockwise = true;
};
// Outputs radius, centre X and Y, end X and Y.
TCalcOutcome CalcAngleToEnd(const TAngleToEndTexts& in, char decimalPoint = '.');

struct TEndToAngleTexts {
    std::string CenterX, CenterY, EndX, EndY;
    bool Clockwise = true;
};
// Outputs radius, centre X and Y, angle.
TCalcOutcome CalcEndToAngle(const TEndToAngleTexts& in, char decimalPoint = '.');

struct TDecelPointTexts {
    std::string Multiplier, AccelRate, DecelRate, StartSpeed, DriveSpeed, CenterX, CenterY, EndX, EndY;
    bool Clockwise = true, FixedLineSpeed = true;
};
// Outputs the changed drive speed (empty when the speed was kept) and the deceleration point; a
// failed computation shows entry 224 and the all-zero result.
TCalcOutcome CalcDecelPoint(const TDecelPointTexts& in);
