// Base64 of RFC 4648 section 4: standard alphabet, "=" padding, no line breaks. Encoded texts are
// zero-terminated. Lengths are in bytes; every failure is a return value, nothing raises.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

class QIODevice;

// 0 for n = 0 (and for n < 0 or too large to encode), else (n + 2) / 3 * 4 + 1: text and terminator.
int Base64EncodeGetRequiredLength(int n);
// 0 when the length is 0 or not a multiple of 4 or the pad count is not 0 to 2, else
// length / 4 * 3 - pad count.
int Base64DecodeGetRequiredLength(int textLength, int padCount);
// Number of "=" at the end of the text, 0 to 2; -1 for a null text or three or more "=".
int Base64PadCount(const char* text);

// Encodes the whole source; the text is terminated directly after its last character. False when
// source or destination is missing or the size is below the required length. An empty source
// succeeds: it writes the terminator when there is room for it, else nothing.
bool Base64Encode(const void* source, int sourceLength, char* dest, int destSize);
// Decodes the whole text (no terminator is written). False for a missing or empty text, a length
// that is not a multiple of 4, a bad pad count, a destination below the required length, or a
// character outside the alphabet ("=" is one too, except in the last group, where it counts as 0);
// the groups before the bad one stay written.
bool Base64Decode(const char* text, void* dest, int destSize);

// The steps of the two: a character's value 0 to 63 (255 when invalid; "=" is 0 in the last
// group), 24 bits to four characters, four characters to 24 bits (-1 when one is invalid), and
// the loops over the groups.
uint8_t Base64DecodeChar(char c, bool lastGroup);
void Base64EncodeTriplet(uint32_t bits, char* out);
int32_t Base64DecodeQuad(const char* quad, bool lastGroup);
void Base64EncodeBlock(const uint8_t* source, int sourceLength, char* dest);
bool Base64DecodeBlock(const char* text, int textLength, int padCount, uint8_t* dest);

// The whole content of the stream as Base64 text (its position is kept); empty when it cannot be
// read or encoded.
std::string Base64EncodeStream(QIODevice& stream);
// Decodes a non-empty text; on success writes the bytes into the stream at its position, sets the
// position to 0 and returns true. The stream is left alone otherwise.
bool Base64DecodeStream(std::string_view text, QIODevice& stream);
