/*
 * Pins down which doubles, and which script values, convert to an integer type and which are
 * refused. The truncating and rounding forms are fed values on both sides of the type limits and
 * give an empty optional for a refusal, while the Or forms give the caller's fallback instead. The
 * tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <QString>
#include <QVariant>

#include <cstdint>
#include <limits>

#include "QVNumCast.h"
#include "FloatEdges.h"

// The edges of each type: the last value in, the first out, on both sides.
TEST(QVNumCast, TakesWhatFitsAndRefusesTheRest) {
    // The fraction goes before the range counts: 2147483647.9 is above the largest int32_t but
    // truncates to it, so it is taken.
    EXPECT_EQ(TruncTo<int32_t>(2147483647.9), 2147483647);
    EXPECT_EQ(TruncTo<int32_t>(-2147483648.9), INT32_MIN);
    EXPECT_EQ(TruncTo<int32_t>(2147483648.0), std::nullopt);
    EXPECT_EQ(TruncTo<int32_t>(-2147483649.0), std::nullopt);
    EXPECT_EQ(TruncTo<int64_t>(9223372036854774784.0), 9223372036854774784LL); // the last double in
    EXPECT_EQ(TruncTo<int64_t>(9223372036854775808.0), std::nullopt);          // 2^63
    EXPECT_EQ(TruncTo<int64_t>(-9223372036854775808.0), INT64_MIN);
    EXPECT_EQ(TruncTo<uint16_t>(65535.5), 65535);
    EXPECT_EQ(TruncTo<uint16_t>(65536.0), std::nullopt);
    EXPECT_EQ(TruncTo<uint16_t>(-0.9), 0) << "truncates to zero, which fits";
    EXPECT_EQ(TruncTo<uint16_t>(-1.0), std::nullopt);
    // Doubles just below 2^64 are 2048 apart, so 2^64 - 2048 is the last one a uint64_t can take.
    EXPECT_EQ(TruncTo<uint64_t>(18446744073709549568.0), 18446744073709549568ULL);
    EXPECT_EQ(TruncTo<uint64_t>(18446744073709551616.0), std::nullopt); // 2^64
    // NaN compares false with everything, so a range check that only looks for "too small" or "too
    // large" would let it through.
    for (const double bad : {NaN, -NaN, Inf, -Inf}) {
        EXPECT_EQ(TruncTo<int32_t>(bad), std::nullopt);
        EXPECT_EQ(RoundTo<int64_t>(bad), std::nullopt);
        EXPECT_EQ(TruncTo<uint8_t>(bad), std::nullopt);
    }
}

TEST(QVNumCast, RoundsHalvesAwayFromZeroAndChecksTheRoundedValue) {
    EXPECT_EQ(RoundTo<int32_t>(2.5), 3);
    EXPECT_EQ(RoundTo<int32_t>(-2.5), -3);
    EXPECT_EQ(RoundTo<int32_t>(-2.4), -2);
    EXPECT_EQ(RoundTo<int32_t>(2147483647.4), 2147483647);
    EXPECT_EQ(RoundTo<int32_t>(2147483647.5), std::nullopt) << "rounds to 2^31";
    EXPECT_EQ(TruncTo<int32_t>(2147483647.5), 2147483647);
    EXPECT_EQ(RoundOr<int>(NaN, -7), -7);
    EXPECT_EQ(TruncOr<long long>(1e300, 0), 0);
    EXPECT_EQ(TruncOr<long long>(-12.9, 0), -12);
}

// A script hands its numbers over as integers or doubles: both are taken when whole numbers fit.
TEST(QVNumCast, WholeNumbersFromAVariant) {
    // UINT64_MAX must be refused, not wrapped to -1, because the result is signed. Text counts
    // only as a plain integer, so "1e3" gives nothing, and an empty variant gives nothing rather
    // than 0.
    const struct {
        QVariant Value;
        std::optional<int64_t> Whole;
    } cases[] = {
        {QVariant(65), 65},
        {QVariant(qlonglong(-5)), -5},
        {QVariant(qulonglong(UINT64_MAX)), std::nullopt},
        {QVariant(65.9), 65},
        {QVariant(-1e300), std::nullopt},
        {QVariant(NaN), std::nullopt},
        {QVariant(float(Inf)), std::nullopt},
        {QVariant(QStringLiteral("12")), 12},
        {QVariant(QStringLiteral("1e3")), std::nullopt},
        {QVariant(true), 1},
        {QVariant(), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VariantWhole(c.Value), c.Whole) << c.Value.toString().toStdString();
}
