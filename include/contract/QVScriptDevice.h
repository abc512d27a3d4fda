// Closures a scripted serial-device unit hands to other plug-ins (the motion module's serial
// controllers) and takes from them, by command code. The answering plug-in keeps each closure for as
// long as the addressed unit (or, for code 81, its device) lives; the asker copies both words at once.
#pragma once
#include <cstdint>
#include <string>

#include "QVClosure.h"
#include "QVIOList.h"
#include "QVParamChange.h"
#include "PinzCodes.h"

class QVariant;

// Code 68: raw bytes for the unit, queued like a script write (bytes, length, frame time ms,
// time-out ms, result: status 1 with the script's reply value, or 0 after the time-out); 1 when taken.
using TScriptRawWriteEvent =
    TClosure<int(const uint8_t* bytes, int length, int frameTimeMs, int timeoutMs, TIOWriteResult result)>;
// Code 133 (pcmUrgentRawWrite): the same, but while the read cycle runs the text waits ahead of every
// queued write, so it is the next frame once the exchange on the wire has ended (stops); the unit's
// queued motion texts (code 134) it overtakes are not sent, their results told (0, 1, nothing).
using TScriptUrgentWriteEvent = TScriptRawWriteEvent;
// Code 134 (pcmMotionRawWrite): code 68's write of a text that sets an axis moving (jog, run, move,
// home, program start); an urgent write of the unit drops it while it still waits.
using TScriptMotionWriteEvent = TScriptRawWriteEvent;
// Code 75: the unit's read callback (code, value); it does nothing.
using TScriptReadCallbackEvent = TClosure<void(int code, const QVariant& value)>;
// Code 77: a device's comm result callback, called by the script's SetCommResult (0, unit handle,
// the script's array as a list of integers).
using TScriptCommResultEvent = TClosure<void(int code, int unit, const QVariant& bytes)>;
// Code 79: a unit's write check (property index, phase): asked with phase 0 before a property write
// (0 refuses it), told (-1, 1) after a failed and (-1, 2) after a completed write.
using TScriptWriteCheckEvent = TParamChangeEvent;
// Code 81: sets a property IO of the unit's device (IO index, decimals, unit text, maximum,
// minimum); false for an index that names no property IO.
using TScriptPropRangeEvent =
    TClosure<bool(int index, int decimals, const std::string& unit, double maximum, double minimum)>;

// What these codes carry when a scripted device answers them (the other codes: PinzCodes.h).
// 24: the unit's link slot.
template <>
struct TPinzCodeTraits<pcmProgress, TPinzBy::ScriptDevice> : TPinzSlots<void, TPinNone, TPinNone, void> {};
template <>
struct TPinzCodeTraits<68, TPinzBy::ScriptDevice>
    : TPinzSlots<void, TPinNone, TPinNone, const TScriptRawWriteEvent> {};
template <>
struct TPinzCodeTraits<pcmUrgentRawWrite, TPinzBy::ScriptDevice>
    : TPinzSlots<void, TPinNone, TPinNone, const TScriptUrgentWriteEvent> {};
template <>
struct TPinzCodeTraits<pcmMotionRawWrite, TPinzBy::ScriptDevice>
    : TPinzSlots<void, TPinNone, TPinNone, const TScriptMotionWriteEvent> {};
template <>
struct TPinzCodeTraits<75, TPinzBy::ScriptDevice>
    : TPinzSlots<void, TPinNone, TPinNone, const TScriptReadCallbackEvent> {};
template <>
struct TPinzCodeTraits<77, TPinzBy::ScriptDevice> : TPinzSlots<void, TPinNone, const TScriptCommResultEvent> {
};
template <>
struct TPinzCodeTraits<79, TPinzBy::ScriptDevice> : TPinzSlots<void, TPinNone, const TScriptWriteCheckEvent> {
};
template <>
struct TPinzCodeTraits<81, TPinzBy::ScriptDevice>
    : TPinzSlots<void, TPinNone, TPinNone, const TScriptPropRangeEvent> {};
