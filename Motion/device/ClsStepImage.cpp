/*
 * Defines the command table of the drives and converts a step between its record (command code and
 * twelve values) and its 20-byte image. Value[k] belongs to the k-th field of the command's table
 * entry, so the table, EncodeStepImage and DecodeStepImage have to change together. Numbers of
 * several bytes stand high byte first. Encoding starts from an image full of FF, which also stands
 * for an empty step.
 */
#include "ClsStepImage.h"

#include <limits>

namespace {

// Positions accept the whole signed 32-bit range.
constexpr int32_t Lowest = std::numeric_limits<int32_t>::min();
constexpr int32_t Highest = std::numeric_limits<int32_t>::max();

__TProgEdit Num(const char* caption, const char* shortCaption, int32_t min, int32_t max, int32_t def,
                const char* unit = "") {
    return {caption, shortCaption, __TProgEdit::Number, min, max, def, unit};
}
// The default is in the field's own numbering, not an entry index, which is why DefaultStepValues
// passes over it for choices.
__TProgEdit Pick(const char* caption, const char* shortCaption, int32_t min, int32_t max) {
    return {caption, shortCaption, __TProgEdit::Choice, min, max, min == 1 ? 1 : 0, ""};
}
// The step's own value has to be the very next field, since the step editor pairs a level with the
// row below it.
__TProgEdit Level(const char* caption, const char* shortCaption) {
    return {caption, shortCaption, __TProgEdit::Level, 1, 6, 1, ""};
}
__TProgEdit Flag(const char* caption, const char* shortCaption) {
    return {caption, shortCaption, __TProgEdit::OnOff, 0, 1, 0, ""};
}

// Shared by ABS and INC. These twelve fields fill every value slot of a record, so a move has no
// room for another.
std::vector<__TProgEdit> MoveFields() {
    return {Num("Position", "Pos", Lowest, Highest, 1000, "pulse"),
            Level("Start Speed Level", "Start"),
            Num("Start Speed", "Start", 1, 1000000, 50, "pps"),
            Level("Max Speed Level", "Max"),
            Num("Max Speed", "Max", 1, 1000000, 100, "pps"),
            Level("Accel Time Level", "Acc"),
            Num("Accel Time", "Acc", 0, 10000, 1000, "msec"),
            Level("Decel Time Level", "Dec"),
            Num("Decel Time", "Dec", 0, 10000, 1000, "msec"),
            Flag("S Curve Enable", "S Enable"),
            Num("S Curve Acc/Dec Time", "S Time", 1, 10000, 500, "msec"),
            Flag("Continue Enable", "C Enable")};
}

// The cast to unsigned keeps the two's complement bits, so -2 becomes FF FF FF FE.
void Put32(uint8_t* p, int64_t v) {
    const auto u = static_cast<uint32_t>(v);
    p[0] = uint8_t(u >> 24), p[1] = uint8_t(u >> 16), p[2] = uint8_t(u >> 8), p[3] = uint8_t(u);
}
// Bits above the 24th are dropped; the largest speed of the table, 1000000, fits as 0F 42 40.
void Put24(uint8_t* p, int64_t v) {
    const auto u = static_cast<uint32_t>(v);
    p[0] = uint8_t(u >> 16), p[1] = uint8_t(u >> 8), p[2] = uint8_t(u);
}
void Put16(uint8_t* p, int64_t v) {
    const auto u = static_cast<uint32_t>(v);
    p[0] = uint8_t(u >> 8), p[1] = uint8_t(u);
}
// The bytes are widened to unsigned before the shift, as a first byte of 80 or more would not fit
// a signed int.
int32_t Get32(const uint8_t* p) {
    return int32_t(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]);
}
// The sign is not extended: results run from 0 to 16777215, and Get16 likewise gives 0 to 65535.
int32_t Get24(const uint8_t* p) {
    return int32_t(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
}
int32_t Get16(const uint8_t* p) {
    return int32_t(uint32_t(p[0]) << 8 | p[1]);
}

// Opcode of each command code, and command code of each opcode (low four bits).
constexpr uint8_t Opcodes[16] = {0xFF, 0x01, 0x02, 0x04, 0x08, 0x03, 0x05, 0x07,
                                 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x06, 0x00};
// The inverse of Opcodes: HOM is code 3, goes out as 04, and entry 4 here leads back to it. An
// erased first byte FF has the low bits 15 and so reads as empty.
constexpr int32_t Commands[16] = {scEmpty, scABS, scINC, scIRD, scHOM, scOPC, scCMP, scOPT,
                                  scICJ,   scJMP, scREP, scRPE, scEND, scPOS, scTIM, scEmpty};

} // namespace

// An entry's position is its command code, which the step editor uses as the index, so entries
// can't be reordered or inserted without changing Opcodes and Commands.
TProgTypes DriveCommandTable(bool variantA, const std::string& emptyName) {
    TProgTypes t;
    t.push_back({emptyName, {}, {}});
    t.push_back({"ABS", {}, MoveFields()});
    t.push_back({"INC", {}, MoveFields()});
    t.push_back({"HOM", {}, {Pick("Home Mode", "Mode", 0, 3)}});
    t.push_back(
        {"ICJ",
         {},
         {Pick("Input Port", "Port", 0, 8), Num("Step Number", variantA ? "step" : "Step", 0, 255, 0)}});
    t.push_back({"IRD", {}, {Pick("Input Port", "Port", 0, 8)}});
    t.push_back({"OPC", {}, {Pick("Output Port", "Port", 0, 9), Flag("ON/OFF", "OnOff")}});
    t.push_back({"OPT",
                 {},
                 {Pick("Output Port", "Port", 0, 9), Flag("Next Step", "Next"),
                  Level("On Time Level", "Time"), Num("On Time", "Time", 1, 10000, 1000, "msec")}});
    t.push_back({"JMP", {}, {Num("Step Number", "Step", 0, 255, 0)}});
    t.push_back({"REP", {}, {Num("Repeat Count", "Count", 1, 255, 1)}});
    t.push_back({"RPE", {}, {}});
    t.push_back({"END", {}, {}});
    t.push_back({"POS", {}, {Num("Position", "Pos", Lowest, Highest, 0, "pulse")}});
    t.push_back({"TIM",
                 {},
                 {Level("Delay Time Level", "Delay"), Num("Delay Time", "Delay", 1, 10000, 1000, "msec")}});
    t.push_back({"CMP",
                 {},
                 {Num("Position", "Pos", Lowest, Highest, 0, "pulse"), Pick("Compare Port", "Port", 1, 2),
                  Pick("Compare Mode", "Mode", 0, 3), Num("Pulse Width", "Width", 0, 1000, 0, "msec"),
                  Num("Pulse Period", "Period", 1, Highest, 1, "pulse")}});
    // Stands last so that the codes before it are the same for both variants.
    if (variantA)
        t.push_back({"TOQ",
                     {},
                     {Num("Torque", "Torque", -100, 100, 0, "%"),
                      Num("Torque Acc Time", "Torque Time", 1, 10000, 500, "msec")}});
    return t;
}

// Slots beyond the command's fields stay 0: CMP gives 0, 0, 0, 0, 1 and then zeros.
std::array<int32_t, 12> DefaultStepValues(const TProgType& type) {
    std::array<int32_t, 12> v{};
    for (size_t k = 0; k < type.Edits.size() && k < v.size(); ++k) {
        const __TProgEdit& f = type.Edits[k];
        // A choice stores the index of its entry counted from the minimum.
        v[k] = f.Kind == __TProgEdit::Choice ? 0 : f.Default;
    }
    return v;
}

// An empty or unknown command returns false and leaves the image all FF. Values are not checked
// against the table's limits, only cut to the width of their bytes; bytes a command does not set
// stay FF.
bool EncodeStepImage(int32_t command, const std::array<int32_t, 12>& v, TStepImage& image, bool variantA) {
    image.fill(0xFF);
    const int32_t last = variantA ? scTOQ : scCMP;
    if (command < 1 || command > last)
        return false;
    uint8_t* b = image.data();
    b[0] = Opcodes[command];
    switch (command) {
    case scABS:
    case scINC:
        // Two levels share a byte, the first in the high half: start level 2 and maximum level 6
        // give 26.
        b[1] = uint8_t((v[1] & 0xF) << 4 | (v[3] & 0xF));
        b[2] = uint8_t((v[5] & 0xF) << 4 | (v[7] & 0xF));
        // Bit 0 is the S curve and bit 1 the continue flag, so both on give 3.
        b[3] = uint8_t((v[9] & 1) | (v[11] & 1) << 1);
        Put24(b + 4, v[2]);
        Put24(b + 7, v[4]);
        Put16(b + 10, v[6]);
        Put16(b + 12, v[8]);
        Put16(b + 14, v[10]);
        Put32(b + 16, v[0]);
        break;
    case scHOM:
    case scIRD:
    case scJMP:
    case scREP:
        b[4] = uint8_t(v[0]);
        break;
    case scICJ:
    case scOPC:
        b[4] = uint8_t(v[0]);
        b[5] = uint8_t(v[1]);
        break;
    case scOPT:
        b[1] = uint8_t(v[2]);
        b[4] = uint8_t(v[0]);
        b[5] = uint8_t(v[1]);
        Put16(b + 6, v[3]);
        break;
    case scPOS:
        Put32(b + 4, v[0]);
        break;
    case scTIM:
        b[1] = uint8_t(v[0]);
        Put16(b + 4, v[1]);
        break;
    case scCMP:
        // The record holds the entry's index and the image the port number: index 0, "Compare1",
        // is written as 1. Decoding takes the 1 off again.
        b[4] = uint8_t(v[1] + 1);
        b[5] = uint8_t(v[2]);
        Put16(b + 6, v[3]);
        Put32(b + 10, v[4]);
        Put32(b + 14, v[0]);
        break;
    case scTOQ: {
        // A move with levels 6, start speed 1, maximum speed 25000 and the time as both ramps.
        static constexpr uint8_t Head[10] = {0x00, 0x66, 0x66, 0x00, 0x00, 0x00, 0x01, 0x00, 0x61, 0xA8};
        // Also overwrites the opcode byte with 00, the value by which variant A recognises this
        // step.
        std::copy(Head, Head + 10, b);
        Put16(b + 10, v[1]);
        Put16(b + 12, v[1]);
        b[14] = b[15] = 0;
        // Torque travels in hundredths of the percent value: -50 becomes -5000, or FF FF EC 78.
        // The product is taken in 64 bits so that it can't overflow before it is cut.
        Put32(b + 16, int64_t(v[0]) * 100);
        break;
    }
    default: // RPE, END: the opcode alone
        break;
    }
    return true;
}

// Reads up to 20 bytes from b. Only the slots of the decoded command are set; the others, and all
// of them for an empty step, RPE or END, keep what the record held.
void DecodeStepImage(const uint8_t* b, TProgData& step, bool variantA) {
    // Only the low four bits select the command; the upper half of the byte is ignored.
    const int op = b[0] & 0x0F;
    int32_t command = Commands[op];
    // Opcode 0 means TOQ in variant A alone; for other drives it stays an empty step.
    if (variantA && op == 0)
        command = scTOQ;
    step.Command = command;
    auto& v = step.Value;
    switch (command) {
    case scABS:
    case scINC:
        v[1] = b[1] >> 4, v[3] = b[1] & 0xF;
        v[5] = b[2] >> 4, v[7] = b[2] & 0xF;
        v[9] = b[3] & 1, v[11] = (b[3] >> 1) & 1;
        v[2] = Get24(b + 4);
        v[4] = Get24(b + 7);
        v[6] = Get16(b + 10);
        v[8] = Get16(b + 12);
        v[10] = Get16(b + 14);
        v[0] = Get32(b + 16);
        break;
    case scHOM:
    case scIRD:
    case scJMP:
    case scREP:
        v[0] = b[4];
        break;
    case scICJ:
    case scOPC:
        v[0] = b[4];
        v[1] = b[5];
        break;
    case scOPT:
        v[2] = b[1];
        v[0] = b[4];
        v[1] = b[5];
        v[3] = Get16(b + 6);
        break;
    case scPOS:
        v[0] = Get32(b + 4);
        break;
    case scTIM:
        v[0] = b[1];
        v[1] = Get16(b + 4);
        break;
    case scCMP:
        v[1] = b[4] - 1;
        v[2] = b[5];
        v[3] = Get16(b + 6);
        v[4] = Get32(b + 10);
        v[0] = Get32(b + 14);
        break;
    case scTOQ:
        // The division drops any remainder, so 150 reads as 1. The time comes from the first ramp,
        // as encoding writes the same number to both.
        v[0] = Get32(b + 16) / 100;
        v[1] = Get16(b + 10);
        break;
    default:
        break;
    }
}
