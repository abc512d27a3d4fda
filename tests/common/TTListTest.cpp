/*
 * Checks how a growable list allocates, moves and releases its items, and how it answers a bad
 * index: operator[] throws, Insert and Delete return false, and Exchange does nothing. Pointers
 * are held without owning what they point to.
 */
#include <gtest/gtest.h>

#include <string>

#include "TTList.h"

TEST(TTList, GrowsByDoublingFromOne) {
    TTList<int> list;
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.capacity, 0);
    EXPECT_EQ(list.items, nullptr);
    // Capacity after each Add: it doubles only when the list is full, so the fourth item fits in 4
    // and the fifth makes it 8.
    const int expected[] = {1, 2, 4, 4, 8};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(list.Add(i * 10), i);
        EXPECT_EQ(list.capacity, expected[i]);
    }
    EXPECT_EQ(list[4], 40);
}

TEST(TTList, InsertNeverAppends) {
    TTList<std::string> list;
    EXPECT_FALSE(list.Insert(0, "x")); // empty list refuses every insert
    list.Add("a");
    list.Add("b");
    list.Add("c");
    // Index 3 equals count; Insert takes 0 to count - 1 only.
    EXPECT_FALSE(list.Insert(3, "d"));
    EXPECT_EQ(list.count, 3);
    EXPECT_TRUE(list.Insert(0, "z"));
    ASSERT_EQ(list.count, 4);
    EXPECT_EQ(list[0], "z");
    EXPECT_EQ(list[1], "a");
    EXPECT_EQ(list[3], "c");
    // The argument refers to an item that the insertion itself moves, so its value has to be
    // secured before anything shifts.
    EXPECT_TRUE(list.Insert(1, list[3])); // value taken from the list itself
    EXPECT_EQ(list[1], "c");
}

TEST(TTList, IndexOutsideItemsRaisesBoundsError) {
    TTList<int> list;
    EXPECT_THROW(list[0], EArrayBounds);
    list.Add(7);
    EXPECT_THROW(list[-1], EArrayBounds);
    EXPECT_THROW(list[1], EArrayBounds);
    EXPECT_NO_THROW(list[0]);
}

TEST(TTList, DeleteAndExchange) {
    TTList<std::string> list;
    for (const char* s : {"a", "b", "c"})
        list.Add(s);
    EXPECT_FALSE(list.Delete(3));
    EXPECT_TRUE(list.Delete(2)); // last element: nothing moves
    EXPECT_EQ(list.count, 2);
    // Deleting lowers count but keeps the storage; Clear is what gives it back.
    EXPECT_EQ(list.capacity, 4);
    list.Exchange(0, 5); // out of range: nothing changes
    EXPECT_EQ(list[0], "a");
    list.Exchange(0, 1);
    EXPECT_EQ(list[0], "b");
    EXPECT_EQ(list[1], "a");
    EXPECT_TRUE(list.Delete(0));
    EXPECT_EQ(list[0], "a");
}

TEST(TTList, PointerListNeverFreesObjects) {
    auto obj = std::make_unique<int>(5);
    TTList<int*> list;
    list.Add(obj.get());
    list.Add(nullptr);
    list.Add(obj.get());
    EXPECT_EQ(list.IndexOf(obj.get()), 0);
    EXPECT_TRUE(list.Delete(0));
    list.Clear();
    // The unique_ptr is still the sole owner, so reading the int after Delete and Clear is valid.
    EXPECT_EQ(*obj, 5);
    EXPECT_EQ(list.IndexOf(obj.get()), -1);
}

TEST(TTList, ClearThenAddAllocatesOneSlot) {
    TTList<std::string> list;
    list.Clear();
    list.Add(std::string(100, 'x')); // heap-held text survives growth by move
    list.Add("y");
    list.Add("z");
    EXPECT_EQ(list[0].size(), 100u);
    list.Clear();
    EXPECT_EQ(list.capacity, 0);
    EXPECT_EQ(list.items, nullptr);
    EXPECT_EQ(list.Add("w"), 0);
    EXPECT_EQ(list.capacity, 1);
}
