// The record of one I/O (tag) that the owning plug-in fills and the host's lists, the views and the
// data-map reader share. The owning plug-in creates, keeps current and frees it; everyone else
// borrows it.
#pragma once
#include <cstdint>
#include <string>

#include "QVGuid.h"
#include "TTList.h"

enum TSourceRWType : int32_t {
    srtNone = 0,
    srtWrite = 1,
    srtRead = 2,
    srtReadWrite = 3,
    srtReadContinue = 4,
    srtReadContinueCallback = 5,
};

enum TSignalType : int32_t {
    stAnalog = 0,
    stDigital = 1,
    stString = 2,
    stVideo = 3,
};

enum TParamType : int32_t {
    patList = 0,
    patInt8 = 1,
    patUInt8 = 2,
    patInt16 = 3,
    patUInt16 = 4,
    patInt32 = 5,
    patUInt32 = 6,
    patFloat = 7,
    patString = 8,
    patBool = 9,
    patBit = 10,
    patBitList = 11,
    patWordBit = 12,
    patArray = 13,
};

// A named value of a list-type I/O.
struct TListTypeValue {
    std::string Name;
    int32_t Value = 0;
};

// Only I/Os that are read have data maps.
inline bool HasDataMap(TSourceRWType access) {
    return access >= srtRead && access <= srtReadContinueCallback;
}

struct TIOList {
    int32_t IONumber = 0;      // within its device: 0, 1, 2, ...
    int32_t* Active = nullptr; // owned by the owning plug-in; non-zero while the I/O is active
    GUID Guid;                 // its text names the I/O's data map
    bool HasGuid = false;
    std::string TagName;
    TSignalType SignalType = stAnalog;
    TTList<TListTypeValue>* ValueList = nullptr; // named values of a list-type I/O, or none
    TSourceRWType Access = srtNone;
    std::string Unit;
    std::string UserUnit; // shown instead of Unit when not empty
    TParamType ParamType = patList;
    int32_t Decimals = 0; // DAQTextInPlaceOfValue and DAQTextOnly mark an I/O whose samples are texts
};
