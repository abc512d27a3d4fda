// The Modbus request of one step of a parameter copy: the write-items script names the function,
// the size, the positions of the parameters in the copy's flat value list and maybe data values;
// the request carries the copy's values. No state, no widgets.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "TTList.h"

class TParamValue;

struct TCopyStep {
    int Function = 0;
    int Size = 0;                   // registers (16) or coils (15) of a block step
    const int* Positions = nullptr; // flat-list positions; -1 first marks the user-group step
    int PositionCount = 0;
    const int* Data = nullptr; // data values of the step (may be null)
    int DataCount = 0;
};

struct TCopyRequest {
    bool Ok = false;
    std::string Error;          // why the step cannot be sent
    bool Block = false;         // block write (else a single write)
    int Type = 0;               // 1 coils, 2 registers
    uint16_t Value = 0;         // a single write's value
    std::vector<uint8_t> Bytes; // a block write's data: 2 x registers bytes, or one byte per 8 coils
    int Length = 0;             // a block write's length: bytes for registers, coils for coils
    bool UserGroup = false;     // the step writes the user-group block
};

class TCopyRequestBuilder {
public:
    static constexpr int UserGroupRegisters = 30;
    static constexpr int MaxRegisters = 123; // function 16
    static constexpr int MaxCoils = 1968;    // function 15

    // The value to write for one position: the low 32 bits of its value; for one bit of a register
    // the bits of the run of bit parameters around it with rising bit numbers. False (value 0)
    // when the position lies outside the list.
    static bool GetParamData(const TTList<TParamValue*>& flat, int position, int32_t& value);
    // The request of a step over the flat list; the user-group step takes userGroups.
    static TCopyRequest Build(const TCopyStep& step, const TTList<TParamValue*>& flat,
                              const std::vector<int32_t>& userGroups);
};
