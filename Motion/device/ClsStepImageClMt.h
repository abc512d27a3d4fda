// The program steps of the CL and MT drives: their command tables and step images. The CL keeps a
// step in 16 bytes (eight registers from 50 + 8n), the MT in 20 bytes (ten registers from
// 50 + 10n); both store their values high byte first and fill every byte a command does not carry
// with FF. Pure functions, apart from any device object.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "ClsStepImage.h"

constexpr int ClStepImageSize = 16;
using TClStepImage = std::array<uint8_t, ClStepImageSize>;
using TMtStepImage = TStepImage; // 20 bytes

// The CL's 14 kinds (0 empty, ABS … TIM) and the MT's 15 (… CMP); the name of kind 0 is emptyName.
TProgTypes ClCommandTable(const std::string& emptyName);
TProgTypes MtCommandTable(const std::string& emptyName);

// The image of a kind with its values. False, with an all-FF image, for a kind outside the table
// (CL 1-13, MT 1-14).
bool EncodeClStepImage(int32_t command, const std::array<int32_t, 12>& values, TClStepImage& image);
bool EncodeMtStepImage(int32_t command, const std::array<int32_t, 12>& values, TMtStepImage& image);
// Sets the kind and the values an image carries; a code the series does not know (0, 15, 6 on the
// CL) gives an empty step, and the record's other values stay.
void DecodeClStepImage(const uint8_t* image, TProgData& step);
void DecodeMtStepImage(const uint8_t* image, TProgData& step);

// A series' step image as the transfer engine uses it.
struct TStepFormat {
    int Bytes; // 16 or 20; ten registers or eight a step, from register 50
    bool (*Encode)(int32_t command, const std::array<int32_t, 12>& values, uint8_t* image);
    void (*Decode)(const uint8_t* image, TProgData& step);
};
const TStepFormat& ClStepFormat();
const TStepFormat& MtStepFormat();
