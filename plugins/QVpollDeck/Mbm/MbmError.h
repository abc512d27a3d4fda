// The Modbus master's one-byte error codes, with their trace suffixes and language text numbers.
#pragma once
#include <cstdint>

enum TMbmError : uint8_t {
    meNone = 0,
    meIllegalFunction = 1,    // exception 1, or a function code the master does not build
    meIllegalDataAddress = 2, // exception 2
    meIllegalDataValue = 3,   // exception 3, or a request outside the protocol limits
    meServerFailure = 4,      // exception 4
    meSlaveBusy = 6,          // exception 6
    meNegativeAck = 7,        // exception 7
    meLinkDropped = 10,       // the link ended during the wait
    meBusy = 11,              // a request while another is being served
    meTimeOut = 20,           // time-out without any received byte
    meSizeWrong = 21,         // incomplete transmission or a reply of the wrong length
    meCheckValue = 22,        // CRC or LRC mismatch
    meRxTimeOut = 23,         // time-out after some bytes were received
};

// Trace suffix of a code ("time out", "crc error", ...); empty for codes without one.
const char* MbmErrorSuffix(uint8_t code);

// Index of the language text (55 to 62) that describes a code.
int MbmErrorTextIndex(uint8_t code);
