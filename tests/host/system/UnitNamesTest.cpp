// Unit names: numbered names, the order of the add-units dialog's right list, automatic names.
#include <gtest/gtest.h>

#include "ClsUnitNames.h"

TEST(UnitNames, NumberedNamesAndNumbersAfterThePrefix) {
    EXPECT_TRUE(TUnitNames::IsNumbered("0"));
    EXPECT_TRUE(TUnitNames::IsNumbered("247"));
    for (const char* name : {"", "-1", "U2", "2a", " 2"})
        EXPECT_FALSE(TUnitNames::IsNumbered(name)) << name;
    int32_t n = -1;
    EXPECT_TRUE(TUnitNames::Number("STC", "STC5", n));
    EXPECT_EQ(n, 5);
    // The full prefix has to match and digits have to follow it, so "ST5" and the bare "STC" both
    // fail. With an empty prefix the whole name is the number.
    EXPECT_FALSE(TUnitNames::Number("STC", "ST5", n));
    EXPECT_FALSE(TUnitNames::Number("STC", "STC", n));
    EXPECT_TRUE(TUnitNames::Number("", "12", n));
    EXPECT_EQ(n, 12);
}

TEST(UnitNames, SortByTheNumberAfterThePrefix) {
    // "U2" is there twice to show that sorting keeps duplicates.
    std::vector<std::string> names{"U10", "U2", "Broadcast", "U1", "U2"};
    TUnitNames::Sort("U", names);
    EXPECT_EQ(names, (std::vector<std::string>{"U1", "U2", "U2", "U10", "Broadcast"}))
        << "U2 before U10; a name without number goes last";
}

TEST(UnitNames, AutomaticNameSkipsNamesInUse) {
    EXPECT_EQ(TUnitNames::AutoName({}, 0), "1");
    EXPECT_EQ(TUnitNames::AutoName({"1"}, 1), "2");
    // After "1" of "1, 2" was deleted, the bare index + 1 would repeat "2".
    EXPECT_EQ(TUnitNames::AutoName({"2"}, 1), "3");
    // The search starts at index + 1, here 3, and takes it because it is free; higher names in use
    // do not push it up.
    EXPECT_EQ(TUnitNames::AutoName({"7", "5"}, 2), "3");
}
