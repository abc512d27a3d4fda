/*
 * Checks a byte ring on storage the caller provides, where one slot stays unused to tell full from
 * empty.
 */
#include <gtest/gtest.h>

#include "TQueueMem.h"

TEST(TQueueMem, KeepsAtMostSizeLessOneAndDropsTheOldest) {
    unsigned char storage[4] = {};
    TQueueMem<unsigned char> ring;
    ring.Init(storage, 4);
    EXPECT_TRUE(ring.IsEmpty());
    EXPECT_EQ(ring.Pop(), 255) << "an empty ring";
    EXPECT_EQ(ring.ReadIndex, 0);

    ring.Push(1);
    EXPECT_EQ(storage[1], 1) << "the first byte goes after position 0";
    ring.Push(2);
    ring.Push(3);
    EXPECT_TRUE(ring.IsFull());
    EXPECT_EQ(ring.Count(), 3);
    // WriteIndex wraps from 3 to 0 and ReadIndex moves on to 1, so the next Pop reads position 2.
    ring.Push(4); // drops 1
    EXPECT_EQ(ring.Count(), 3);
    EXPECT_EQ(ring.WriteIndex, 0);
    EXPECT_EQ(ring.Last(), 4);
    EXPECT_EQ(ring.Pop(), 2);
    EXPECT_EQ(ring.Pop(), 3);
    EXPECT_EQ(ring.Pop(), 4);
    EXPECT_TRUE(ring.IsEmpty());

    ring.Clear();
    EXPECT_EQ(ring.ReadIndex + ring.WriteIndex, 0);
}
