/*
 * Maps a mode number to one of three shared, constant framing objects, constructed at the first
 * call.
 */
#include "MbmFraming.h"

#include "MbmAscii.h"
#include "MbmRtu.h"
#include "MbmTcp.h"

const TMbmFraming& MbmFraming(int mode) {
    static const TMbmRtu rtu;
    static const TMbmAscii ascii;
    static const TMbmTcp tcp;
    if (mode == 1)
        return rtu;
    if (mode == 3)
        return tcp;
    return ascii;
}
