/*
 * Follows single parameters from their text in the device file to their stored fields. The fixture
 * loads a file whose parameters each show one reading rule, and the tests address them by
 * position, so the order in that file matters. Covered are register numbers, write data, range
 * texts, choice rules and the splitting of a bit group into one parameter for each used bit. The
 * last two tests work on a bare parameter and on the index list reader, without a device.
 */
#include <gtest/gtest.h>

#include "ClsValueActions.h"
#include "TestSupport.h"

namespace {

class NumberRules : public ::testing::Test {
protected:
    void SetUp() override {
        dev = LoadDevice(Fixture("numbers.dev"));
        ASSERT_TRUE(dev);
        m = dev->Models[0];
        ASSERT_EQ(m->GetLoadError(), "");
    }
    // Gives a parameter by its position in the file; the reference is valid while dev lives.
    const TMBParamList& P(int i) const { return *m->Params[i]; }
    std::unique_ptr<TDeviceXML> dev;
    TDeviceBase* m = nullptr;
};

// Widens the bytes to int so that a failed comparison prints numbers instead of characters.
std::vector<int> Bytes(const TTList<unsigned char>& l) {
    return {l.begin(), l.end()};
}

} // namespace

TEST_F(NumberRules, ModbusNumberAndSigType) {
    // Apart from "None", which gives 0, each number is the address 10 plus a base of 400000,
    // 300000, 100000 or 0. "R9" falls under no such base and stays at 10.
    const struct {
        const char* Name;
        int32_t ModbusNo;
        int32_t SigType;
    } cases[] = {{"R3", 400010, 1}, {"R4", 300010, 2}, {"R2", 100010, 2}, {"W2", 400010, 0},
                 {"W1", 10, 7},     {"None", 0, 1},    {"R1", 10, 1},     {"R9", 10, 0}};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(P(i).Name, cases[i].Name);
        EXPECT_EQ(P(i).ModbusNo, cases[i].ModbusNo) << cases[i].Name;
        EXPECT_EQ(P(i).SigType, cases[i].SigType) << cases[i].Name;
    }
    EXPECT_EQ(P(6).Address, 10) << "$0A";
    EXPECT_EQ(P(7).Address, 10) << "0x0A";
}

TEST_F(NumberRules, WriteDataHexPieces) {
    // Pieces are read as hexadecimal without a prefix. A piece that cannot be read still yields a
    // 0 byte, so the later bytes keep their positions, and 1FF is cut to FF, which is 255.
    EXPECT_EQ(Bytes(P(0).WData), (std::vector<int>{1, 10, 255}));
    EXPECT_TRUE(Bytes(P(1).WData).empty());
    EXPECT_EQ(Bytes(P(2).WData), (std::vector<int>{0, 255, 0}))
        << "zz and 0x0A do not read; 1FF keeps its low byte";
    EXPECT_EQ(Bytes(P(3).WData), (std::vector<int>{2, 3})) << "a line break separates pieces";
}

TEST_F(NumberRules, RangeTextsAndHeadings) {
    EXPECT_EQ(P(0).Min.Display, "0") << "an integer parameter with empty Min";
    EXPECT_EQ(P(0).Max.Display, "0");
    EXPECT_EQ(P(1).Min.Display, "5");
    EXPECT_EQ(P(7).Min.Display, "") << "a Float keeps an empty Min";
    EXPECT_EQ(P(7).Max.Display, "5.5");
    EXPECT_EQ(P(0).ValueInv, 1);
    const TMBParamList& heading = P(8);
    EXPECT_EQ(heading.PropType, 0);
    EXPECT_EQ(heading.Visible, 1);
    EXPECT_EQ(heading.ParamType, 1);
}

TEST_F(NumberRules, ListEntriesCarryTheParametersActionKind) {
    const TMBParamList& choice = P(9);
    ASSERT_EQ(choice.ValueList.count, 2);
    EXPECT_EQ(choice.ValueActions, nullptr) << "a List keeps its rules on its entries";
    for (const TListTypeValue& e : choice.ValueList) {
        ASSERT_NE(e.Actions, nullptr);
        EXPECT_EQ(e.Actions->Kind, 4u);
        ASSERT_TRUE(e.Actions->ListChange);
    }
    // The rule belongs to the first choice and carries the replacement list for its target
    // parameter.
    const auto& rule = (*choice.ValueList[0].Actions->ListChange)[0];
    EXPECT_EQ(rule.Target, 1);
    ASSERT_EQ(rule.List.size(), 2u);
    EXPECT_EQ(rule.List[1].Name, "b");
    EXPECT_EQ(rule.List[1].Value, 0) << "a value that is no number";
    // The second choice has an empty rule list, not a null one: the action kind decides that the
    // list exists, even if no rule was read.
    EXPECT_EQ(choice.ValueList[1].Actions->ListChange->count, 0);
    EXPECT_EQ(choice.DefaultNo, 2);
}

TEST_F(NumberRules, BitNamesAndBitRecords) {
    // The group's named positions 0, 3 and 7 become parameters 11 to 13, and the parameter after
    // the group moves on to 14. Indices past a bit group therefore differ from the order of
    // elements in the file.
    EXPECT_EQ(P(11).Name, "Zero");
    EXPECT_EQ(P(12).Name, "Bit 3") << "an empty bit name at position 3";
    EXPECT_EQ(P(13).Name, "Seven");
    EXPECT_EQ(P(14).Name, "After");
    for (int i = 11; i <= 13; ++i) {
        EXPECT_EQ(P(i).ParamType, dtBit);
        EXPECT_EQ(P(i).SigType, 1);
        EXPECT_EQ(P(i).Address, 40);
        EXPECT_EQ(P(i).R, 3);
        EXPECT_EQ(P(i).IOMark, 1);
        ASSERT_EQ(P(i).ValueList.count, 2);
        EXPECT_EQ(P(i).ValueList[1].Name, "yes");
        EXPECT_EQ(P(i).ValueList[1].Value, 1);
    }
    EXPECT_EQ(P(11).BitNo, 0);
    EXPECT_EQ(P(12).BitNo, 3);
    EXPECT_EQ(P(13).BitNo, 7);
    // The last bit of the group carries the number of used bits, and the bit before it holds 0.
    EXPECT_EQ(P(13).UsedBits, 3);
    EXPECT_EQ(P(12).UsedBits, 0);
    EXPECT_EQ(Names(m->IOList), "Zero,Bit 3,Seven,After");
}

TEST(ParamList, SetValueActKeepsOrReplacesRules) {
    TMBParamList p;
    p.ParamType = dtInt16;
    p.SetValueAct(3);
    ASSERT_TRUE(p.ValueActions);
    p.ValueActions->AddEnDi(4, true);
    p.SetValueAct(3);
    EXPECT_EQ(p.ValueActions->EnDi->count, 1) << "the same kind keeps the rules";
    // A different kind drops the old rules and sets up an empty list of the new sort, so rules
    // have to be added after the kind is set.
    p.SetValueAct(13);
    EXPECT_FALSE(p.ValueActions->EnDi);
    ASSERT_TRUE(p.ValueActions->RWMode);
    EXPECT_EQ(p.ValueActions->RWMode->count, 0);
}

TEST(ValueActions, IndexListReadsOnlyTerminatedItems) {
    EXPECT_EQ(TValueActions::IndexList("3/5/12/"), (std::vector<int64_t>{3, 5, 12}));
    // An item counts only once its closing slash is found, so the trailing 5 is dropped. An item
    // that is closed but unreadable becomes -1 and keeps its place.
    EXPECT_EQ(TValueActions::IndexList("3/5"), (std::vector<int64_t>{3}));
    EXPECT_EQ(TValueActions::IndexList("x/4/"), (std::vector<int64_t>{-1, 4}));
    EXPECT_TRUE(TValueActions::IndexList("").empty());
}
