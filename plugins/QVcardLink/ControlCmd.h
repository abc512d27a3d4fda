// The motion command record of the four-axis PCI card and the closures between the motion module's
// card class and the card plug-in: the module asks the plug-in for a card's command closure (code
// 68) and calls it with one record per action; the plug-in carries it out on the card at once.
// Both sides run on the main thread.
#pragma once
#include <QVariant>
#include <cstdint>

#include "QVClosure.h"
#include "PinzCodes.h"
#include "QVParamChange.h"
#include "TTList.h"

// Commands of TControlCmd::Code.
enum TControlCode : int32_t {
    ccNone = 0,
    ccJogPlus = 1,       // continuous drive plus, until a stop
    ccJogMinus = 2,      // continuous drive minus
    ccSlowStop = 3,      // decelerating stop of the masked axes
    ccClearLogical = 4,  // logical position counter := 0
    ccClearReal = 5,     // real (encoder) position counter := 0
    ccReset = 6,         // both counters := 0, then a reset of the masked axes
    ccEmergencyStop = 7, // sudden stop of all four axes
    ccMove = 8,          // absolute move to Position (8 and 9 do the same)
    ccMoveAbsolute = 9,
    ccHomeSearch = 10, // software home search: back to logical position 0
    ccHomeStop = 11,   // decelerating stop, as ccSlowStop
    ccSMove = 12,      // S-curve absolute move to Position (12 and 13 do the same)
    ccSMoveAbsolute = 13,
    ccSJogPlus = 14,  // S-curve drive of 268,435,455 pulses plus
    ccSJogMinus = 15, // S-curve drive of 268,435,455 pulses minus
};

// Bits of TControlCmd::AxisMask.
enum TControlAxis : int32_t { caX = 1, caY = 2, caZ = 4, caU = 8 };

// One command for one card. The lists hold four entries, X to U; the single-axis commands use the
// entry of the axis they act on.
struct TControlCmd {
    int32_t Code = ccNone;
    int32_t AxisMask = 0; // TControlAxis bits
    TTList<int32_t> Acc;  // acceleration register values
    TTList<int32_t> Dec;  // deceleration
    TTList<int32_t> StartSpeed;
    TTList<int32_t> DriveSpeed;
    int32_t AxisIndex = 0;    // 0 X .. 3 U: the axis of a single-axis command when the mask has several bits
    TTList<int32_t> AcAc;     // jerk (acceleration rate)
    TTList<int32_t> DcAc;     // deceleration rate
    TTList<int32_t> Position; // target position in pulses, 32-bit
    QVariant Data;            // the builder's own; the card plug-in does not read it
    int32_t Reserved = 0;
};

// Completion of a card command. The card plug-in never calls it: a command is carried out before
// the command closure returns.
using TControlDoneEvent = TClosure<void(int result)>;
// A card's command closure (code 68): (record, its length, completion, 0, 0); true when the card
// carried the command out, false when a card call failed or the record named nothing to do.
using TCardCommandEvent = TClosure<bool(const TControlCmd* command, int length, TControlDoneEvent done,
                                        int reserved1, int reserved2)>;
// The card plug-in's parameter-change report (code 79): (row of the card's axis page, 2 the card took
// the value / 0 it did not) after an edit of "Acc", "Dec", "Start Speed" or "Drive Speed"; its answer
// is not read. Registered for a card's node it reaches that card's reports only; registered without
// a node it reaches the cards that have none of their own.
using TCardParamChangeEvent = TParamChangeEvent;

// What the card's own codes carry (the other codes: PinzCodes.h).

// 68: the command closure of a card node.
template <>
struct TPinzCodeTraits<68, TPinzBy::Card> : TPinzSlots<void, TPinNone, TPinNone, TCardCommandEvent> {};
// 79: the parameter-change report closure.
template <>
struct TPinzCodeTraits<79, TPinzBy::Card> : TPinzSlots<TPinNone, TPinNone, const TCardParamChangeEvent> {};
