/*
 * Checks how the rules of a device file arrive in memory. The fixture loads rules.dev and requires
 * its first model to report no load error, then its tests compare the parsed rule records field by
 * field without changing them. The last test needs no file and drives SetKind on an empty
 * multi-action record.
 */
#include <gtest/gtest.h>

#include "ClsValueActions.h"
#include "TestSupport.h"

using TMulti = TValueActions::TActionMulti;

class RuleReading : public ::testing::Test {
protected:
    // A failed assertion here ends SetUp and the test body is not run, so dev is checked before
    // its first model is taken.
    void SetUp() override {
        dev = LoadDevice(Fixture("rules.dev"));
        ASSERT_TRUE(dev);
        m = dev->Models[0];
        ASSERT_EQ(m->GetLoadError(), "");
    }
    // Dereferences without a check, so it may be used only for a parameter that has rules of its
    // own.
    const TValueActions& Rules(int i) const { return *m->Params[i]->ValueActions; }
    const TMulti& Multi(int k) const { return *(*Rules(4).Multi)[k]; }
    std::unique_ptr<TDeviceXML> dev;
    TDeviceBase* m = nullptr;
};

TEST_F(RuleReading, PlainRules) {
    EXPECT_EQ(Rules(0).Mode, 1);
    EXPECT_EQ(Rules(0).GroupMode, 2);
    ASSERT_EQ(Rules(0).EnDi->count, 2);
    EXPECT_EQ((*Rules(0).EnDi)[1].Target, 5);
    EXPECT_EQ((*Rules(0).EnDi)[1].Enable, 0);
    EXPECT_EQ(Rules(1).Mode, 2);
    EXPECT_EQ(Rules(1).GroupMode, 0) << "GroupMode counts only with Mode 1";
    const auto& dec = (*Rules(2).DecimalChange)[0];
    EXPECT_EQ(dec.Target, 5);
    EXPECT_EQ(dec.Simple, 0);
    EXPECT_EQ(dec.Decimal, 1);
    const auto& rw = (*Rules(3).RWMode)[0];
    EXPECT_EQ(rw.Target, 2);
    EXPECT_EQ(rw.Priority, 3);
    EXPECT_EQ(rw.RWMode, 1);
    const TMBParamList& list = *m->Params[5];
    ASSERT_EQ(list.ValueList.count, 3);
    for (const TListTypeValue& e : list.ValueList)
        ASSERT_TRUE(e.Actions->EnDi) << "each choice has its own rule list";
    EXPECT_EQ(list.ValueList[0].Actions->EnDi->count, 1);
    EXPECT_EQ(list.ValueList[2].Actions->EnDi->count, 0);
}

TEST_F(RuleReading, MultiActionSubRecords) {
    ASSERT_EQ(Rules(4).Multi->count, 9);
    EXPECT_EQ(Multi(0).Condition->sIndex, "7/") << "no sIndex: the condition parameter";
    EXPECT_EQ(Multi(0).Condition->Condition, "2/");
    const auto& bare = *Multi(1).Range;
    EXPECT_EQ(bare.PropMode, 0);
    EXPECT_EQ(bare.pIndex, -1);
    EXPECT_EQ(bare.UnitIndex, "0");
    // Packs the three use codes into one number so that a single comparison covers them: 0 * 100 +
    // 1 * 10 + 1 = 11.
    EXPECT_EQ(bare.Use1 * 100 + bare.Use2 * 10 + bare.Use3, 11) << "use codes 0, 1, 1";
    const auto& min2 = *Multi(2).Range;
    EXPECT_EQ(min2.Min2, "0");
    EXPECT_EQ(min2.Min1, "0");
    EXPECT_EQ(min2.Use1 * 100 + min2.Use2 * 10 + min2.Use3, 1) << "use codes 0, 0, 1";
    const auto& bounds = *Multi(3).Range;
    EXPECT_EQ(bounds.Min_1, 5);
    EXPECT_EQ(bounds.Max_1, 9);
    EXPECT_EQ(bounds.Min_3, 0) << "reading stops at the first absent bound (Min_2)";
    EXPECT_EQ(Multi(4).IndexChange->Index, 0);
    EXPECT_EQ(Multi(4).IndexChange->Offset, 0) << "Offset without Index is not read";
    ASSERT_EQ(Multi(5).ListChange->List.size(), 2u);
    EXPECT_EQ(Multi(5).ListChange->Target, -1);
    EXPECT_EQ(Multi(5).ListChange->List[1].Value, 0);
    EXPECT_EQ(Multi(6).UnitChange->Unit, "0");
    EXPECT_EQ(Multi(7).ValueMsg->Msg, "HHHH");
    EXPECT_EQ(Multi(7).ValueMsg->Value, 3);
    EXPECT_EQ(Multi(8).Kind, 48);
    EXPECT_FALSE(Multi(8).Range || Multi(8).Condition || Multi(8).EnDi) << "kind 48 has no sub-record";
}

// Setting the same kind again must leave the sub-record and its "7" in place. A kind with another
// sub-record drops Range and creates EnDi, which starts with Enable 1.
TEST(ValueActions, SetKindKeepsOrReplacesTheSubRecord) {
    TMulti multi;
    multi.SetKind(27);
    multi.Range->Min1 = "7";
    multi.SetKind(27);
    EXPECT_EQ(multi.Range->Min1, "7");
    multi.SetKind(3);
    EXPECT_FALSE(multi.Range);
    ASSERT_TRUE(multi.EnDi);
    EXPECT_EQ(multi.EnDi->Enable, 1);
}
