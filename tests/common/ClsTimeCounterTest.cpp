/*
 * Checks the elapsed time that TTimeCounter reports, by working it out again from its public
 * counts. The difference of two counts divided by Frequency and multiplied by 1000 must equal the
 * returned value.
 */
#include <gtest/gtest.h>

#include "ClsTimeCounter.h"

TEST(ClsTimeCounter, RestartMeasuresFromThePreviousReading) {
    TTimeCounter counter;
    const double first = counter.GetElapsed(true);
    EXPECT_GE(first, 0);
    EXPECT_GT(counter.Frequency, 0);
    EXPECT_EQ(counter.StartCount, counter.LastCount);
    // Kept because the next restart overwrites LastCount, and the second interval has to begin
    // exactly at this reading, with no time lost between.
    const int64_t firstReading = counter.LastCount;

    const double second = counter.GetElapsed(true);
    EXPECT_DOUBLE_EQ(second, double(counter.LastCount - firstReading) / double(counter.Frequency) * 1000.0);
    EXPECT_EQ(counter.Elapsed, second);
    EXPECT_EQ(counter.StartCount, counter.LastCount);
}

TEST(ClsTimeCounter, WithoutRestartTheStartStays) {
    TTimeCounter counter;
    const int64_t start = counter.StartCount;
    const double a = counter.GetElapsed();
    const double b = counter.GetElapsed(false);
    EXPECT_EQ(counter.StartCount, start);
    EXPECT_GE(b, a);
    EXPECT_DOUBLE_EQ(b, double(counter.LastCount - start) / double(counter.Frequency) * 1000.0);

    counter.Start();
    EXPECT_GE(counter.StartCount, counter.LastCount);
    EXPECT_EQ(counter.Elapsed, b); // Start does not touch the last result
}
