// Code 79: the parameter-change notice a node plug-in gives the device that registered it for its
// node (index of the node's property row, phase). Phase 0 asks before a write (the serial units:
// 0 refuses it, 1 lets it go with its range check, 3 without); afterwards the plug-in tells 1 when
// the write failed and 2 when it was taken, and the answer is not read. The card plug-in tells only
// 2 (taken) or 0 (refused) after an edit. One type for every plug-in and the motion module.
#pragma once
#include "QVClosure.h"

using TParamChangeEvent = TClosure<int(int index, int phase)>;
