/*
 * Looks up the trace suffix and language text number of an error code in one constant table, so
 * both stay together for each code.
 */
#include "MbmError.h"

namespace {

struct TErrorInfo {
    uint8_t Code;
    const char* Suffix;
    int TextIndex;
};

// Used for codes without a description of their own, including exception codes a device sends that
// are not in the table, such as 5.
constexpr int OtherTextIndex = 55;

constexpr TErrorInfo Errors[] = {
    {meIllegalFunction, "Illegal Function", 56},
    {meIllegalDataAddress, "Illegal Data Address", 56},
    {meIllegalDataValue, "Illegal Data Value", 57},
    {meServerFailure, "Server Device Failure", 62},
    {meSlaveBusy, "Slave Device Busy", 59},
    {meNegativeAck, "Negative Acknowledge", 59},
    {meLinkDropped, "", OtherTextIndex},
    {meBusy, "", OtherTextIndex},
    {meTimeOut, "time out", 60},
    {meSizeWrong, "size wrong", 58},
    {meCheckValue, "crc error", 61},
    {meRxTimeOut, "rx wrong time out", 60},
};

// Returns null for an unlisted code; both callers then fall back to their default.
const TErrorInfo* Find(uint8_t code) {
    for (const TErrorInfo& e : Errors)
        if (e.Code == code)
            return &e;
    return nullptr;
}

} // namespace

const char* MbmErrorSuffix(uint8_t code) {
    const TErrorInfo* e = Find(code);
    return e ? e->Suffix : "";
}

int MbmErrorTextIndex(uint8_t code) {
    const TErrorInfo* e = Find(code);
    return e ? e->TextIndex : OtherTextIndex;
}
