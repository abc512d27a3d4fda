// The data types of a register parameter (a model parameter's ParamType), by name. The register
// codec (plugins/modbusunit/ClsRegisterCodec.h) decodes answers by them.
#pragma once
#include <cstdint>

enum TRegisterType : int32_t {
    dtList = 0,
    dtInt8 = 1,
    dtUInt8 = 2,
    dtInt16 = 3,
    dtUInt16 = 4,
    dtInt32 = 5,
    dtUInt32 = 6,
    dtFloat = 7,
    dtString = 8,
    dtBool = 9,
    dtBitGroup = 10,
    dtBit = 11,
    dtWordBit = 12, // a 16-bit register shown by its bits
    dtArray = 13,   // one sample per byte
    dtInt24 = 14,
    dtInt64 = 15,
    dtUInt64 = 16,
    // Single-precision numbers whose bytes come in an order of their own (TWordOrder).
    dtFloatABCD = 20,
    dtFloatCDAB = 21,
    dtFloatBADC = 22,
    dtFloatDCBA = 23,
};
