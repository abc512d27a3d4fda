// The check sums of Modbus frames, on the published examples.
#include <gtest/gtest.h>
#include <vector>

#include "ClsCheckSum.h"

namespace {

TEST(MotionChecksum, TheFourRoutinesOnKnownFrames) {
    struct TCase {
        const char* What;
        std::vector<uint8_t> Bytes;
        uint16_t Table;
        int Bitwise;
        uint8_t Lrc;
    };
    const TCase cases[] = {
        {"abc", {'a', 'b', 'c'}, 0x5749, 0x4957, 0xDA},
        {"read input register 0 of unit 1", {0x01, 0x04, 0x00, 0x00, 0x00, 0x01}, 0xCA31, 0x31CA, 0xFA},
        {"empty", {}, 0xFFFF, 0xFFFF, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        const uint16_t n = uint16_t(c.Bytes.size());
        EXPECT_EQ(CRC16Table(c.Bytes.data(), n), c.Table);
        EXPECT_EQ(CRC16Bitwise(c.Bytes.data(), 0, n), c.Bitwise);
        EXPECT_EQ(LRC8(c.Bytes.data(), n), c.Lrc);
        std::vector<uint8_t> frame = c.Bytes;
        frame.resize(n + 2u, 0);
        EXPECT_EQ(CRC16Append(frame.data(), n), n + 2);
        EXPECT_EQ(frame[n], c.Table & 0xFF) << "low byte first";
        EXPECT_EQ(frame[n + 1u], c.Table >> 8);
        // The bit-by-bit form agrees with the table on the wire.
        EXPECT_EQ(frame[n], c.Bitwise >> 8);
    }
    // A first index not below the end index is an empty range.
    const uint8_t abc[] = {'a', 'b', 'c'};
    EXPECT_EQ(CRC16Bitwise(abc, 2, 2), 0xFFFF);
    EXPECT_EQ(CRC16Bitwise(abc, 3, 1), 0xFFFF);
    // The controller search's request: read 12 input registers from 0x66 of unit 1.
    uint8_t search[8] = {0x01, 0x04, 0x00, 0x66, 0x00, 0x0C};
    CRC16Append(search, 6);
    EXPECT_EQ(search[6], 0x10);
    EXPECT_EQ(search[7], 0x10);
    // Every byte value against the bit-by-bit form (the tables are the published ones).
    for (int v = 0; v < 256; ++v) {
        const uint8_t b = uint8_t(v);
        const int swapped = CRC16Bitwise(&b, 0, 1);
        ASSERT_EQ(CRC16Table(&b, 1), ((swapped >> 8) | (swapped << 8)) & 0xFFFF) << v;
    }
}

} // namespace
