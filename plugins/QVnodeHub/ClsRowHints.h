// What the property grid shows about a unit's rows: the range hint of an entered row, the range
// the host asks for, the list-group owner of a row, the allowed characters of a text-check row and
// the cells of the parameter table. Pure functions over a model and a unit's values.
#pragma once
#include <cstdint>
#include <string>

class TDeviceBase;
class TMBParamList;
class TParamValue;

// The range of one read parameter row.
struct TRangeHint {
    enum TKind { hkNone, hkNumbers, hkTexts };
    TKind Kind = hkNone;
    double Min = 0;
    double Max = 0;
    int32_t Decimals = 0;
    std::string MinText; // hkTexts
    std::string MaxText;
    std::string Unit;
    bool TextFormat = false; // the value's own texts of a text-format value: no action hint follows
};

class TRowHints {
public:
    // The range of the value's range rule, else of the parameter's decimal-change rule or its
    // Min and Max texts; hkNone for a parameter that shows no range.
    static TRangeHint RangeOf(const TMBParamList& p, const TParamValue& v);
    // lead " : " min " ~ " max " " unit; empty for hkNone.
    static std::string Caption(const std::string& lead, const TRangeHint& hint);
    // A number with a fixed count of decimals (held to 0..18).
    static std::string Fixed(double value, int decimals);
    // The allowed characters of the parameter's first text-check multi-action, or null.
    static const std::string* TextCheckOf(const TMBParamList& p);
    // The list-group owner row of a row of the model, or -1.
    static int PropGroup(const TDeviceBase& model, int row);
    // One cell of the parameter table: line n, the parameter n of the model.
    static std::string ReportCell(const TMBParamList& p, int n, int column);
};
