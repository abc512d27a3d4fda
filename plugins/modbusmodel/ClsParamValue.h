// The state of one parameter for one unit: value, range, decimals, display text and the marks
// that action rules set.
#pragma once
#include <cstdint>
#include <string>

#include "TTList.h"

class TMBParamList;
struct TListTypeValue;

// Most digits a value shows after its point, and the largest power of ten it is scaled by; a device
// file or an answer asking for more gets this many.
inline constexpr int32_t MaxDecimals = 18;

class TParamValue {
public:
    TParamValue() = default;
    TParamValue(const TParamValue&) = delete;
    TParamValue& operator=(const TParamValue&) = delete;

    TMBParamList* Param = nullptr; // not owned
    uint8_t Use = 0;               // in use
    int32_t ActState = 0;          // 0 no value yet, 1 read / rules apply, 3 no rule applies
    int32_t Enable = -1;           // -1 unset, 0 disabled, 1 enabled, 2 not in this model, 3 locked
    int32_t RWLock = 0;            // 0 none, else the holding rule's priority + 1
    uint8_t Visible = 1;
    int32_t RWMode = 0;
    int32_t ListPos = -1;            // block of a list-group member
    int32_t ListSelect = 0;          // k > 0: the k-th "-" group of the value list; -1: CurList; 0: all
    TTList<TListTypeValue*> CurList; // entries of the parameter's value list, not owned
    uint8_t RangeSet = 0;
    double Min = 0;
    double Max = 0;
    double Span = 0;
    std::string Mask;
    std::string Display; // shown in place of the number when Decimal < 0
    std::string Text1;
    std::string Text2;
    int64_t RawValue = 0;
    int64_t Value = 0;
    int64_t WriteValue = 0;
    uint8_t Simple = 0;  // the value is not scaled by 10^Decimal
    int32_t Decimal = 0; // < 0: -1 plain text, -2 digit pattern, -3 IP text, -4 MAC text
};
