// The faults of the control socket, checked on any simulator of the project: each kind against a
// read the simulator answers and a write of one holding register that a read shows.
#pragma once
#include <cstdint>

#include "SimPeers.h"

struct TFaultProbe {
    uint8_t Unit = 1;
    TRawModbus::TBytes Ident; // a read, and its answer
    TRawModbus::TBytes IdentReply;
    TRawModbus::TBytes Other; // a read unlike it, and its answer (none of a fault's answers)
    TRawModbus::TBytes OtherReply;
    uint16_t Register = 0; // written by function 16 and read back by function 3
    uint16_t PowerOn = 0;  // its value before any write
};

// drop, delay, exception, garble, short, badcrc (serial lines), silent and off, in turn.
void CheckEachFault(TDriveSim& sim, const TFaultProbe& probe);
