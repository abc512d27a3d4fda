/*
 * Turns program steps into the CL's 16-byte image and back, and describes each command's fields
 * for the CL and the MT. A field's place in a command's Edits is also its index in the value
 * array, so the table, the encoder and the decoder must agree on one order. The MT reuses the base
 * drive's table and image functions with variantA false. The format accessors put each series'
 * encoder and decoder behind plain function pointers, so a caller can work with either image size.
 */
#include "ClsStepImageClMt.h"

#include <limits>

namespace {

constexpr int32_t ClLowest = std::numeric_limits<int32_t>::min();
constexpr int32_t ClHighest = std::numeric_limits<int32_t>::max();

__TProgEdit ClNumber(const char* caption, const char* shortCaption, int32_t min, int32_t max, int32_t def,
                     const char* unit = "") {
    return {caption, shortCaption, __TProgEdit::Number, min, max, def, unit};
}
__TProgEdit ClChoice(const char* caption, const char* shortCaption, int32_t min, int32_t max) {
    return {caption, shortCaption, __TProgEdit::Choice, min, max, 0, ""};
}
__TProgEdit ClOnOff(const char* caption, const char* shortCaption) {
    return {caption, shortCaption, __TProgEdit::OnOff, 0, 1, 0, ""};
}

// The order fixes the value indices: 0 position, 1 start speed, 2 max speed, 3 acceleration, 4
// deceleration, 5 continue. The image stores them in another order, so moving a field here means
// changing the indices in both EncodeClStepImage and DecodeClStepImage.
std::vector<__TProgEdit> ClMoveFields() {
    return {ClNumber("Position", "Pos", ClLowest, ClHighest, 1000, "pulse"),
            ClNumber("Start Speed", "Start", 1, 1000000, 50, "pps"),
            ClNumber("Max Speed", "Max", 1, 1000000, 100, "pps"),
            ClNumber("Acceleration Time", "Acc", 0, 10000, 1000, "msec"),
            ClNumber("Deceleration Time", "Dec", 0, 10000, 1000, "msec"),
            ClOnOff("Continue Enable", "C Enable")};
}

// The low `bytes` bytes of v, most significant first.
void PutHighFirst(uint8_t* p, int64_t v, int bytes) {
    // The conversion wraps modulo 2^32, so a negative position keeps its two's complement bits: -2
    // in four bytes gives FF FF FF FE. Bytes that do not fit are dropped without notice; 1000 in
    // two bytes gives 03 E8.
    const auto u = static_cast<uint32_t>(v);
    for (int k = 0; k < bytes; ++k)
        p[k] = uint8_t(u >> (8 * (bytes - 1 - k)));
}
// No sign is extended, so only a four-byte field can come back negative; a three-byte field reads
// as 0 to 16777215.
uint32_t GetHighFirst(const uint8_t* p, int bytes) {
    uint32_t u = 0;
    for (int k = 0; k < bytes; ++k)
        u = u << 8 | p[k];
    return u;
}

// Drive code of each CL kind, and CL kind of each code (low four bits; 6 is the MT's CMP).
constexpr uint8_t ClCodes[14] = {0xFF, 0x01, 0x02, 0x04, 0x08, 0x03, 0x05,
                                 0x07, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E};
// The inverse of ClCodes: HOM is kind 3 with code 4, and entry 4 here is HOM. A change to one
// table needs the matching change in the other. Entry 15 is empty, so an all-FF image decodes as
// an empty step.
constexpr int32_t ClKinds[16] = {scEmpty, scABS, scINC, scIRD, scHOM, scOPC, scEmpty, scOPT,
                                 scICJ,   scJMP, scREP, scRPE, scEND, scPOS, scTIM,   scEmpty};

} // namespace

TProgTypes ClCommandTable(const std::string& emptyName) {
    TProgTypes t;
    // The push order is the command code, since a step's Command indexes this table; an entry put
    // in the middle would shift the later commands.
    t.push_back({emptyName, {}, {}});
    t.push_back({"ABS", {}, ClMoveFields()});
    t.push_back({"INC", {}, ClMoveFields()});
    t.push_back({"HOM", {}, {ClChoice("Home Mode", "Mode", 0, 3)}});
    t.push_back(
        {"ICJ", {}, {ClChoice("User Input", "Input", 0, 7), ClNumber("Step Number", "Step", 0, 255, 0)}});
    t.push_back({"IRD", {}, {ClChoice("User Input", "Input", 0, 7)}});
    t.push_back({"OPC", {}, {ClChoice("User Output", "Output", 0, 6), ClOnOff("ON/OFF", "OnOff")}});
    t.push_back({"OPT",
                 {},
                 {ClChoice("User Output", "Output", 0, 6), ClOnOff("Next Step", "Next"),
                  ClNumber("On Time", "Time", 1, 10000, 1000, "msec")}});
    t.push_back({"JMP", {}, {ClNumber("Step Number", "Step", 0, 255, 0)}});
    t.push_back({"REP", {}, {ClNumber("Repeat Count", "Count", 1, 255, 1)}});
    t.push_back({"RPE", {}, {}});
    t.push_back({"END", {}, {}});
    t.push_back({"POS", {}, {ClNumber("Position", "Pos", ClLowest, ClHighest, 0, "pulse")}});
    t.push_back({"TIM", {}, {ClNumber("Delay Time", "Delay", 1, 10000, 1000, "msec")}});
    return t;
}

TProgTypes MtCommandTable(const std::string& emptyName) {
    // The base drive's table with the MT's lower speed limit.
    TProgTypes t = DriveCommandTable(false, emptyName);
    // Matching on the unit catches both speed fields and leaves position and times alone.
    for (int kind : {int(scABS), int(scINC)})
        for (__TProgEdit& field : t[size_t(kind)].Edits)
            if (field.Unit == "pps")
                field.Max = 500000;
    return t;
}

bool EncodeClStepImage(int32_t command, const std::array<int32_t, 12>& v, TClStepImage& image) {
    image.fill(0xFF);
    // The range check has to come before ClCodes is indexed, and the fill before the check, so
    // that a refused command still leaves an all-FF image.
    if (command < scABS || command > scTIM)
        return false;
    uint8_t* b = image.data();
    b[0] = ClCodes[command];
    switch (command) {
    case scABS:
    case scINC:
        // Byte 1 is used by the moves only; for the other commands it stays FF and their values
        // start at byte 2.
        b[1] = uint8_t(v[5]);
        PutHighFirst(b + 2, v[1], 3);
        PutHighFirst(b + 5, v[2], 3);
        PutHighFirst(b + 8, v[3], 2);
        PutHighFirst(b + 10, v[4], 2);
        PutHighFirst(b + 12, v[0], 4);
        break;
    case scHOM:
    case scIRD:
    case scJMP:
    case scREP:
        b[2] = uint8_t(v[0]);
        break;
    case scICJ:
    case scOPC:
        b[2] = uint8_t(v[0]);
        b[3] = uint8_t(v[1]);
        break;
    case scOPT:
        b[2] = uint8_t(v[0]);
        b[3] = uint8_t(v[1]);
        PutHighFirst(b + 4, v[2], 2);
        break;
    case scPOS:
        PutHighFirst(b + 2, v[0], 4);
        break;
    case scTIM:
        PutHighFirst(b + 2, v[0], 2);
        break;
    default: // RPE, END: the code alone
        break;
    }
    return true;
}

void DecodeClStepImage(const uint8_t* b, TProgData& step) {
    // The mask keeps the index within the 16 entries; the high four bits of the code byte are
    // ignored.
    const int32_t command = ClKinds[b[0] & 0x0F];
    step.Command = command;
    auto& v = step.Value;
    switch (command) {
    case scABS:
    case scINC:
        v[5] = b[1] & 1;
        v[1] = int32_t(GetHighFirst(b + 2, 3));
        v[2] = int32_t(GetHighFirst(b + 5, 3));
        v[3] = int32_t(GetHighFirst(b + 8, 2));
        v[4] = int32_t(GetHighFirst(b + 10, 2));
        v[0] = int32_t(GetHighFirst(b + 12, 4));
        break;
    case scHOM:
    case scIRD:
    case scJMP:
    case scREP:
        v[0] = b[2];
        break;
    case scICJ:
    case scOPC:
        v[0] = b[2];
        v[1] = b[3];
        break;
    case scOPT:
        v[0] = b[2];
        v[1] = b[3];
        v[2] = int32_t(GetHighFirst(b + 4, 2));
        break;
    case scPOS:
        v[0] = int32_t(GetHighFirst(b + 2, 4));
        break;
    case scTIM:
        v[0] = int32_t(GetHighFirst(b + 2, 2));
        break;
    default:
        break;
    }
}

// The MT stores its steps as the base drive does.
bool EncodeMtStepImage(int32_t command, const std::array<int32_t, 12>& values, TMtStepImage& image) {
    return EncodeStepImage(command, values, image, false);
}

void DecodeMtStepImage(const uint8_t* image, TProgData& step) {
    DecodeStepImage(image, step, false);
}

const TStepFormat& ClStepFormat() {
    static const TStepFormat format{
        ClStepImageSize,
        [](int32_t command, const std::array<int32_t, 12>& values, uint8_t* image) {
            // The encoder needs a fixed-size array, which is then copied out. The caller's buffer
            // must have room for 16 bytes and is overwritten with FF even when the result is
            // false.
            TClStepImage bytes;
            const bool known = EncodeClStepImage(command, values, bytes);
            std::copy(bytes.begin(), bytes.end(), image);
            return known;
        },
        DecodeClStepImage};
    return format;
}

const TStepFormat& MtStepFormat() {
    static const TStepFormat format{
        StepImageSize,
        [](int32_t command, const std::array<int32_t, 12>& values, uint8_t* image) {
            TMtStepImage bytes;
            const bool known = EncodeMtStepImage(command, values, bytes);
            std::copy(bytes.begin(), bytes.end(), image);
            return known;
        },
        DecodeMtStepImage};
    return format;
}
