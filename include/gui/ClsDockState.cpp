/*
 * Walks a saved dock arrangement value by value without building anything, and gives it to the
 * window only when the walk reaches the end. A reader holds the position and the first failure;
 * the parsing functions take values in stream order and return false as soon as one is wrong,
 * which ends the nested calls above them too. Info recurses for nested groups and serves both the
 * dock areas and the floating tabs.
 */
#include "ClsDockState.h"

#include <QMainWindow>
#include <cstdint>
#include <set>

namespace {
// The marks and limits of the dock site's stream.
constexpr uint32_t VersionMarker = 0xff;
constexpr uint8_t DockStateMarker = 0xfd;
constexpr uint8_t FloatingTabsMarker = 0xf9;
constexpr uint8_t ToolBarMarker = 0xfe;
constexpr uint8_t ToolBarMarkerEx = 0xfc;
// Same value as ToolBarMarkerEx; the place tells them apart, since one is looked for between
// sections and the other inside an area or group.
constexpr uint8_t SequenceMarker = 0xfc;
constexpr uint8_t TabMarker = 0xfa;
constexpr uint8_t WidgetMarker = 0xfb;
constexpr int32_t DockAreas = 4;
constexpr int32_t MaxExtent = 16777215;          // the largest widget size
constexpr int32_t MaxItems = 64;                 // items of one area or group, far more than the window has
// 16777215 * 64 is 1073741760, which still fits in an int32_t.
constexpr int32_t MaxSum = MaxExtent * MaxItems; // a group's largest size: its items' and separators' sum
constexpr int MaxDepth = 8;                      // nested groups
constexpr uint32_t MaxNameBytes = 512;           // an object name, UTF-16

// Cursor over the stream. It keeps a reference to the bytes, so the array must outlive the reader.
// FPos never passes the end, which keeps the unsigned subtraction in Left from wrapping.
class TReader {
public:
    explicit TReader(const QByteArray& bytes) : FBytes(bytes) {}
    bool AtEnd() const { return FPos == size_t(FBytes.size()); }
    bool Byte(uint8_t& value) {
        if (Left() < 1)
            return Fail("the stream ends early");
        value = uint8_t(FBytes[qsizetype(FPos++)]);
        return true;
    }
    bool Word(uint32_t& value) {
        if (Left() < 4)
            return Fail("the stream ends early");
        // High byte first, as QDataStream writes by default: 00 00 00 ff gives 255, the version
        // mark.
        value = 0;
        for (int i = 0; i < 4; ++i)
            value = value << 8 | uint8_t(FBytes[qsizetype(FPos++)]);
        return true;
    }
    bool Int(int32_t lo, int32_t hi, const char* what, int32_t* out = nullptr) {
        uint32_t word = 0;
        if (!Word(word))
            return false;
        const int32_t value = int32_t(word);
        if (value < lo || value > hi)
            return Fail(std::string(what) + " " + std::to_string(value) + " is out of range");
        if (out)
            *out = value;
        return true;
    }
    bool Name() {
        uint32_t bytes = 0;
        if (!Word(bytes))
            return false;
        if (bytes == 0xffffffff)
            return true; // a null text
        // The length counts bytes of UTF-16, so it must be even, and it is compared with what is
        // left before FPos moves.
        if (bytes > MaxNameBytes || bytes % 2 != 0 || bytes > Left())
            return Fail("a name of " + std::to_string(bytes) + " bytes");
        FPos += bytes;
        return true;
    }
    // Keeps the first reason only, and returns false so that callers can return the call itself.
    // The position is the one after the bytes just read: a bad word at bytes 4 to 7 is reported at
    // byte 8.
    bool Fail(const std::string& why) {
        if (FWhy.empty())
            FWhy = why + " (at byte " + std::to_string(FPos) + ")";
        return false;
    }
    const std::string& Why() const { return FWhy; }

private:
    size_t Left() const { return size_t(FBytes.size()) - FPos; }
    const QByteArray& FBytes;
    size_t FPos = 0;
    std::string FWhy;
};

// Position, size, minimum and maximum of an item along its area's direction (a group's maximum is
// its items' sum).
bool Extents(TReader& in) {
    return in.Int(-1, MaxExtent, "a position") && in.Int(-1, MaxExtent, "a size") &&
           in.Int(0, MaxSum, "a minimum size") && in.Int(0, MaxSum, "a maximum size");
}

bool Geometry(TReader& in) {
    for (const char* what : {"a left edge", "a top edge", "a width", "a height"})
        if (!in.Int(-MaxExtent, MaxExtent, what))
            return false;
    return true;
}

// One area or group: a sequence or a tab group, its direction and its items.
bool Info(TReader& in, int depth) {
    // Checked before anything is read, so the stream cannot drive the recursion deeper than levels
    // 0 to 8.
    if (depth > MaxDepth)
        return in.Fail("groups nested too deep");
    uint8_t marker = 0;
    if (!in.Byte(marker))
        return false;
    // -1 means no current tab and stays so for a sequence. The check against count has to wait
    // until count is read: with three items, 2 passes and 3 fails.
    int32_t tab = -1;
    if (marker == TabMarker) {
        if (!in.Int(-1, MaxItems - 1, "a current tab", &tab))
            return false;
    } else if (marker != SequenceMarker) {
        return in.Fail("no group mark");
    }
    uint8_t orientation = 0;
    int32_t count = 0;
    if (!in.Byte(orientation) || !in.Int(0, MaxItems, "an item count", &count))
        return false;
    if (orientation != 1 && orientation != 2)
        return in.Fail("a direction " + std::to_string(orientation));
    if (tab >= count)
        return in.Fail("a current tab beyond the group");
    for (int32_t i = 0; i < count; ++i) {
        uint8_t item = 0;
        if (!in.Byte(item))
            return false;
        if (item == WidgetMarker) {
            uint8_t flags = 0;
            if (!in.Name() || !in.Byte(flags))
                return false;
            if (flags & ~3u)
                return in.Fail("state flags " + std::to_string(flags));
            // Bit value 2 decides how the next four words are read, as a rectangle or as extents
            // along the area.
            if (!((flags & 2) ? Geometry(in) : Extents(in)))
                return false;
        } else if (item == SequenceMarker) {
            if (!Extents(in) || !Info(in, depth + 1))
                return false;
        } else {
            return in.Fail("no item mark");
        }
    }
    return true;
}

bool DockAreasSection(TReader& in) {
    int32_t count = 0;
    if (!in.Int(0, DockAreas, "an area count", &count))
        return false;
    std::set<int32_t> seen;
    for (int32_t i = 0; i < count; ++i) {
        int32_t area = 0;
        if (!in.Int(0, DockAreas - 1, "a dock area", &area))
            return false;
        if (!seen.insert(area).second)
            return in.Fail("a dock area given twice");
        if (!in.Int(-1, MaxExtent, "an area width") || !in.Int(-1, MaxExtent, "an area height") ||
            !Info(in, 0))
            return false;
    }
    if (!in.Int(-1, MaxExtent, "the centre width") || !in.Int(-1, MaxExtent, "the centre height"))
        return false;
    for (int corner = 0; corner < 4; ++corner) {
        int32_t area = 0;
        if (!in.Int(1, 8, "a corner's area", &area))
            return false;
        // The range check lets 3, 5, 6 and 7 through; a corner belongs to exactly one area, so
        // only single-bit values may remain.
        if (area != 1 && area != 2 && area != 4 && area != 8)
            return in.Fail("a corner's area " + std::to_string(area));
    }
    return true;
}
} // namespace

bool TDockState::Readable(const QByteArray& state, std::string* why) {
    TReader in(state);
    uint32_t marker = 0;
    // Any version number passes here, because restoreState compares it itself and refuses a
    // different one.
    bool ok = in.Word(marker) && (marker == VersionMarker || in.Fail("no version mark")) &&
              in.Int(INT32_MIN, INT32_MAX, "a version");
    // Each pass consumes at least the mark byte or fails, so the loop ends. A stream of just the
    // eight header bytes is accepted.
    while (ok && !in.AtEnd()) {
        uint8_t section = 0;
        ok = in.Byte(section);
        if (!ok)
            break;
        if (section == DockStateMarker)
            ok = DockAreasSection(in);
        else if (section == FloatingTabsMarker)
            ok = Geometry(in) && Info(in, 0);
        else if (section == ToolBarMarker || section == ToolBarMarkerEx)
            ok = in.Int(0, 0, "a tool-bar line count"); // the window has no tool bars
        else
            ok = in.Fail("no section mark");
    }
    if (!ok && why)
        *why = in.Why();
    return ok;
}

bool TDockState::Restore(QMainWindow& window, const QByteArray& state, std::string* why) {
    std::string reason;
    if (!Readable(state, &reason)) {
        if (why)
            *why = reason;
        return false;
    }
    if (window.restoreState(state))
        return true;
    if (why)
        *why = "the window does not take it";
    return false;
}
