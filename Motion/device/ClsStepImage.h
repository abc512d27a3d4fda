// The drive's program steps: the record the device keeps per step, the command descriptors, and the
// 20-byte image of a step in the drive's registers (ten registers, high byte first). Encoding and
// decoding are pure functions over the image, apart from any device object.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "ClsProgTypes.h"

// One program step.
struct TProgData {
    int32_t Command = 0;      // 0 empty
    int32_t StageCommand = 0; // staged for a whole-image download
    uint8_t ClearPending = 0; // the clearing write of a cut source step is outstanding
    uint8_t Marked = 0;       // the step is in the clipboard
    std::array<int32_t, 12> Value{};
    std::array<int32_t, 12> StageValue{};
};

// The command codes of the drive's steps.
enum TStepCommand : int32_t {
    scEmpty = 0,
    scABS = 1,
    scINC = 2,
    scHOM = 3,
    scICJ = 4,
    scIRD = 5,
    scOPC = 6,
    scOPT = 7,
    scJMP = 8,
    scREP = 9,
    scRPE = 10,
    scEND = 11,
    scPOS = 12,
    scTIM = 13,
    scCMP = 14,
    scTOQ = 15, // the A variant only
};

constexpr int StepImageSize = 20;
using TStepImage = std::array<uint8_t, StepImageSize>;

// The step table of the base drive (15 commands) or of its A variant (16, with TOQ); the name of
// command 0 is emptyName.
TProgTypes DriveCommandTable(bool variantA, const std::string& emptyName);

// The image of a command with its values: FF in every byte the command does not carry. False (and
// an all-FF image) for a code outside 1-14 (A variant 1-15).
bool EncodeStepImage(int32_t command, const std::array<int32_t, 12>& values, TStepImage& image,
                     bool variantA);
// Sets the command and the values an image carries; the record's other values stay.
void DecodeStepImage(const uint8_t* image, TProgData& step, bool variantA);
// A new field set of a command: each field's default (levels 1, on/off 0).
std::array<int32_t, 12> DefaultStepValues(const TProgType& type);
