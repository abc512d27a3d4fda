/*
 * Turns typed text into the value to write, or into the reason for writing nothing, and maps a
 * press in a bit-word cell to a bit number. TypedWriteValue parses the text by parameter type,
 * checks it against the type's limits or the value list, then checks numbers against the I/O's own
 * range. The functions keep no state and report through return values and reference arguments.
 */
#include "ClsGridWrite.h"

#include <QString>
#include <QVariantList>
#include <limits>

#include "ClsViewText.h"
#include "QVIOLimits.h"

// For a type that is not listed, minimum and maximum keep what the caller put in them, so the
// result must be checked before they are used.
bool IntegerTypeRange(TParamType type, int64_t& minimum, int64_t& maximum) {
    switch (type) {
    case patInt8:
        minimum = std::numeric_limits<int8_t>::min(), maximum = std::numeric_limits<int8_t>::max();
        return true;
    case patUInt8:
        minimum = 0, maximum = std::numeric_limits<uint8_t>::max();
        return true;
    case patInt16:
        minimum = std::numeric_limits<int16_t>::min(), maximum = std::numeric_limits<int16_t>::max();
        return true;
    case patUInt16:
        minimum = 0, maximum = std::numeric_limits<uint16_t>::max();
        return true;
    case patInt32:
        minimum = std::numeric_limits<int32_t>::min(), maximum = std::numeric_limits<int32_t>::max();
        return true;
    case patUInt32:
        minimum = 0, maximum = std::numeric_limits<uint32_t>::max();
        return true;
    default:
        return false;
    }
}

TTypedWrite TypedWriteValue(const TIOList& io, const std::string& text) {
    TTypedWrite out;
    switch (io.ParamType) {
    case patList: {
        const auto index = ParseWhole(text);
        // Without a value list the count is 0, so every whole number ends as NotInList with
        // Maximum -1. With three entries the indexes 0 to 2 pass, and 3 gives NotInList with
        // Maximum 2.
        const int count = io.ValueList ? io.ValueList->count : 0;
        if (!index) {
            out.Outcome = TTypedWrite::NotWhole;
        } else if (*index < 0 || *index >= count) {
            out.Outcome = TTypedWrite::NotInList;
            out.Maximum = count - 1;
        } else {
            out.Outcome = TTypedWrite::Write;
            // What is written is the entry's Value, not the typed index.
            out.Value = QVariant(int((*io.ValueList)[int(*index)].Value));
        }
        return out;
    }
    case patInt8:
    case patUInt8:
    case patInt16:
    case patUInt16:
    case patInt32:
    case patUInt32: {
        IntegerTypeRange(io.ParamType, out.Minimum, out.Maximum);
        const auto value = ParseWhole(text);
        // The type's limits come before the I/O's range, which keeps the casts below from cutting
        // the number. For example 300 typed for patUInt8 stops here with the range "0 .. 255".
        if (!value) {
            out.Outcome = TTypedWrite::NotWhole;
        } else if (*value < out.Minimum || *value > out.Maximum) {
            out.Outcome = TTypedWrite::OutOfRange;
            out.Range = std::to_string(out.Minimum) + " .. " + std::to_string(out.Maximum);
        } else if (!IOValueInRange(io, double(*value))) {
            out.Outcome = TTypedWrite::OutOfRange;
            out.Range = IORangeText(io);
        } else {
            out.Outcome = TTypedWrite::Write;
            // An unsigned 32-bit value such as 3000000000 does not fit an int, so it travels as
            // uint.
            out.Value = io.ParamType == patUInt32 ? QVariant(uint(*value)) : QVariant(int(*value));
        }
        return out;
    }
    case patFloat:
        // The owning plug-in converts the text; only a number is handed to it.
        if (const auto number = ParseReal(text); !number) {
            out.Outcome = TTypedWrite::NotNumber;
            return out;
        } else if (!IOValueInRange(io, *number)) {
            out.Outcome = TTypedWrite::OutOfRange;
            out.Range = IORangeText(io);
            return out;
        }
        out.Outcome = TTypedWrite::Write;
        out.Value = QVariant(QString::fromStdString(text));
        return out;
    case patString: {
        // The characters' codes and a terminating 0.
        QVariantList codes;
        // Reading the bytes as unsigned keeps codes above 127 positive. "A" becomes the list 65,
        // 0, and an empty text becomes just 0.
        for (unsigned char c : text)
            codes.push_back(int(c));
        codes.push_back(0);
        out.Outcome = TTypedWrite::Write;
        out.Value = QVariant(codes);
        return out;
    }
    // The outcome stays Nothing, also for patWordBit, whose bits are not written from typed text.
    default:
        return out;
    }
}

bool BitWordAllowed(const TIOList& io, uint16_t value, std::string& range) {
    if (IOValueInRange(io, value))
        return true;
    range = IORangeText(io);
    return false;
}

// Boxes are 8 pixels wide and start 3 pixels in; the pixels 0 to 2 count for the leftmost box. At
// x = 20, y = 5 the offset is 17, box 2, so bit 5; at y = 25 it is bit 13. From x = 67 on the
// result is -1.
int BitAtPoint(int x, int y) {
    int e = x - 3;
    if (e < 0)
        e = x + 4;
    if (e >= 64)
        return -1;
    return y < 20 ? 7 - e / 8 : 15 - e / 8;
}

// A null I/O is accepted and gives false.
bool IsWritableWordBit(const TIOList* io) {
    return io && io->ParamType == patWordBit && (io->Access == srtWrite || io->Access == srtReadWrite);
}
