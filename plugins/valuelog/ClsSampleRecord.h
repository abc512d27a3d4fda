// The steps that turn a decoded value into the record a data map stores: the read expression,
// the error and alarm marks of the tag.
#pragma once
#include <cstdint>
#include <string>

#include "DAQData.h"

class TSampleRecord {
public:
    static constexpr const char* CalcErrorText = "Cal Error";
    static constexpr const char* TagErrorText = "Tag error";

    // Applies the read expression (variable x) to the record's value; read decimals of 0 or more
    // replace the record's decimals. An empty or malformed expression changes nothing. When the
    // evaluation fails the record keeps its value but is no sample: state 0, its text
    // "Cal Error" shown in place of the value; false then.
    static bool ApplyExpression(const std::string& expression, int32_t readDecimals, TDAQData& record);
    // Tag state 1 (error tag) shows "Tag error" in place of the value; 2 (alarm tag) marks the
    // record as an alarm.
    static void MarkTag(int32_t tagState, TDAQData& record);
};
