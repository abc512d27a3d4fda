// Decoding of the answer to a single-parameter write into the parameter's value: the slave's echo
// gives the value the register now holds. Pure functions over the answer bytes.
#pragma once
#include <cstdint>

class TMBParamList;
class TParamValue;

class TWriteAnswer {
public:
    // Decodes the answer by the parameter's data type into the value and the raw read value.
    // comboEditRow: the parameter's row is a text with choices. False when the type (or the
    // answer length) decodes nothing; the value is then left as it was.
    static bool Decode(const TMBParamList& p, TParamValue& v, bool comboEditRow, const uint8_t* data,
                       int length);
};
