// What the grid writes for a value typed into a row, by the I/O's parameter type, and where a
// press in a bit-word cell lands. No widgets.
#pragma once
#include <QVariant>
#include <cstdint>
#include <string>

#include "QVIOList.h"

struct TTypedWrite {
    enum TOutcome {
        Write,      // Value is written
        Nothing,    // the type is not written from a typed text
        NotWhole,   // the text is no whole number
        OutOfRange, // the number lies outside Minimum to Maximum
        NotInList,  // the index is no entry of the I/O's value list
        NotNumber,  // the text is no number
    };
    TOutcome Outcome = Nothing;
    QVariant Value;
    int64_t Minimum = 0;
    int64_t Maximum = 0;
    std::string Range; // OutOfRange: the range as the message names it ("1 .. 60")
};

// The value a typed text writes to the I/O, or why it writes nothing: also a number outside the
// device model's Minimum to Maximum writes nothing.
TTypedWrite TypedWriteValue(const TIOList& io, const std::string& text);
// Whether a bit word may be written: within the model's range (Range names it when not).
bool BitWordAllowed(const TIOList& io, uint16_t value, std::string& range);
// The range of an integer parameter type; false for the other types.
bool IntegerTypeRange(TParamType type, int64_t& minimum, int64_t& maximum);

// The most a bit-word value holds.
inline constexpr int64_t WordBitMaximum = 0xFFFF;
// The bit under a press x pixels right of a bit-word cell's left edge and y pixels below its top:
// bits 7 to 0 in the top 20 pixels, 15 to 8 below them, the most significant on the left; -1
// beside the boxes.
int BitAtPoint(int x, int y);
// Whether the grid writes bits of this I/O: a bit word that may be written.
bool IsWritableWordBit(const TIOList* io);
