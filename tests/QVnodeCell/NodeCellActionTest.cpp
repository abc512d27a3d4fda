// Value actions of freshly read values: decimal change, status words with range words and unit
// texts, value messages, multi actions, conversion errors.
#include <gtest/gtest.h>

#include "ClsIOAct.h"
#include "ClsMBParamList.h"
#include "ClsUnitLink.h"
#include "ClsUnitNames.h"
#include "ClsValueActions.h"

namespace {

// Param points at the fixture's one action set, and IO outlives each Run, so a second Run in the
// same test sees the unit and decimals the first one left on the I/O.
class ActionTest : public ::testing::Test {
protected:
    ActionTest() { Param.ValueActions = &Actions; }

    // The record is new on each call, so what a test reads from it comes from this run alone,
    // while IO carries over.
    TDAQData Run(uint32_t kind, int64_t raw) {
        Param.ActionKind = kind;
        TDAQData record;
        Act.RunAction(IO, Param, record, raw);
        return record;
    }

    // Builds the raw word for kind 9: decimals in bits 0-1, status from bit 2, group from bit 4,
    // index from bit 10, value from bit 16. The cast to uint16_t keeps a negative value's sign out
    // of the higher bits, so -5 goes in as 0xFFFB. The other arguments are not masked: a status
    // above 3 would spill into the group.
    static int64_t StatusWord(int value, int decimals, int status, int group, int index) {
        return (int64_t(uint16_t(value)) << 16) | (index << 10) | (group << 4) | (status << 2) | decimals;
    }

    TValueActions Actions;
    TMBParamList Param;
    TAcqIO IO;
    TClsIOAct Act;
};

TEST_F(ActionTest, StatusWordCarriesDecimalsRangeAndUnit) {
    TDAQData record = Run(9, StatusWord(250, 1, 0, 0, 1));
    EXPECT_DOUBLE_EQ(record.Value, 25.0);
    EXPECT_EQ(record.Decimals, 1);
    EXPECT_EQ(IO.Unit, "℉");
    EXPECT_EQ(IO.Decimals, 1);

    // Same number, status 3: the text takes the number's place, and Decimals -1 marks the record
    // as text.
    record = Run(9, StatusWord(250, 1, 3, 0, 1));
    EXPECT_EQ(record.GetText(), "BURN");
    EXPECT_EQ(record.Decimals, -1);
    EXPECT_EQ(IO.Decimals, 1) << "the I/O keeps the word's decimals";

    // The status alone decides here: -5 gives way to a range word with status 1 and stays readable
    // as a number with status 2.
    EXPECT_EQ(Run(9, StatusWord(-5, 0, 1, 0, 0)).GetText(), "HHHH");
    EXPECT_EQ(Run(9, StatusWord(-5, 0, 2, 0, 0)).Value, -5);
    // The group field has six bits and can carry 44, but with 44 groups the last one is 43.
    Run(9, StatusWord(1, 0, 0, 44, 0));
    EXPECT_EQ(IO.Unit, "") << "a group above the table";
    // 63 is the highest index its six bits can hold. Group 15 itself exists, as the lookup of its
    // entry 2 below shows.
    Run(9, StatusWord(1, 0, 0, 15, 63));
    EXPECT_EQ(IO.Unit, "") << "an index past the end of its group";
    EXPECT_EQ(TUnitNames::GroupCount(), 44);
    EXPECT_EQ(TUnitNames::Name(15, 2), "K");
}

// One entry is edited in place through its cases: 1234 with two decimals is 12.34, Simple takes
// 1234 unscaled although Decimal is still 2, and Decimal -1 without Simple is a conversion error.
TEST_F(ActionTest, DecimalChangeScalesOrTakesTheValueAsItIs) {
    Actions.DecimalChange = std::make_unique<TTList<TValueActions::TActionDecimalChange>>();
    TValueActions::TActionDecimalChange change;
    change.Decimal = 2;
    Actions.DecimalChange->Add(change);
    TDAQData record = Run(6, 1234);
    EXPECT_DOUBLE_EQ(record.Value, 12.34);
    EXPECT_EQ(record.Decimals, 2);
    (*Actions.DecimalChange)[0].Simple = 1;
    EXPECT_DOUBLE_EQ(Run(6, 1234).Value, 1234);
    (*Actions.DecimalChange)[0].Decimal = -1;
    (*Actions.DecimalChange)[0].Simple = 0;
    record = Run(6, 1234);
    // A conversion error has its own marker, -2, apart from the -1 of other texts.
    EXPECT_EQ(record.Decimals, -2);
    EXPECT_EQ(record.GetText(), "conv error");
    // The list object still exists here but holds nothing, so the action must cope with an empty
    // list and not index entry 0.
    Actions.DecimalChange->Clear();
    EXPECT_EQ(Run(6, 77).Value, 77) << "no entry: the value as read";
}

TEST_F(ActionTest, ValueMessageReplacesTheValuesText) {
    Actions.ValueMsg = std::make_unique<TTList<TValueActions::TActionValueMsg>>();
    TValueActions::TActionValueMsg message;
    message.Value = -1;
    message.Msg = "Sensor open";
    Actions.ValueMsg->Add(message);
    // The message applies on an exact match of the raw value. Its text then replaces the number,
    // with Decimals -1 as for the range words.
    TDAQData record = Run(14, -1);
    EXPECT_EQ(record.GetText(), "Sensor open");
    EXPECT_EQ(record.Decimals, -1);
    record = Run(14, 42);
    EXPECT_EQ(record.Value, 42) << "an unnamed value stays a value";
    EXPECT_EQ(record.Decimals, 0);
    EXPECT_EQ(Run(7, 9).Value, 9) << "an action that leaves the value alone";
}

// Multi actions: items in order over the registers of the value, over a group answer's words,
// or, in the other mode of the action set, over the registers with their own rules.
class MultiActionTest : public ::testing::Test {
protected:
    // Sets up four parameters whose ParamIndex equals their place in Model, since unit items find
    // the names by counting from the current parameter. The unit names are told apart by position:
    // mm is 0, in is 1, ft is 2.
    MultiActionTest() {
        Actions.SetKind(11);
        // Parameter 1 reads; parameter 3 holds the unit names its unit items index.
        for (int i = 0; i < 4; ++i) {
            Params.push_back(std::make_unique<TMBParamList>());
            Params.back()->ParamIndex = i;
            Model.Add(Params.back().get());
        }
        for (const char* name : {"mm", "in", "ft"})
            Params[3]->ValueList.Add(TListTypeValue{nullptr, name, 0});
        Param().ActionKind = 11;
        Param().ValueActions = &Actions;
        IO.ModelParams = &Model;
    }

    TMBParamList& Param() { return *Params[1]; }
    // Each call adds another item, even for a kind already present, so the order of the calls in a
    // test is the order in which the items run.
    TValueActions::TActionMulti& Item(int kind) { return *Actions.AddMulti(0, kind); }
    // Registers from the first, each 16 bits, into the raw value of the parameter.
    TDAQData Run(std::vector<uint16_t> registers) {
        Param().Size = static_cast<int32_t>(registers.size());
        // The first register ends up highest: {1234, 2, 3} becomes 1234 << 32 | 2 << 16 | 3. Four
        // registers fill the 64 bits; a fifth would push the first one out.
        int64_t raw = 0;
        for (uint16_t r : registers)
            raw = raw << 16 | r;
        TDAQData record;
        Act.RunAction(IO, Param(), record, raw);
        return record;
    }
    // Passes the words as answer bytes, high byte first, with a raw value of 0, so that a correct
    // number can only come from the bytes.
    TDAQData RunGroup(std::vector<uint16_t> words) {
        std::vector<uint8_t> bytes;
        for (uint16_t w : words) {
            bytes.push_back(uint8_t(w >> 8));
            bytes.push_back(uint8_t(w));
        }
        TDAQData record;
        Act.RunAction(IO, Param(), record, 0, bytes.data(), static_cast<int>(bytes.size()));
        return record;
    }

    TValueActions Actions;
    // Params owns the parameters; Model lists them by plain pointer and must not outlive them.
    std::vector<std::unique_ptr<TMBParamList>> Params;
    TTList<TMBParamList*> Model;
    TAcqIO IO;
    TClsIOAct Act;
};

TEST_F(MultiActionTest, RegistersGiveDecimalsUnitAndTheNextValueWord) {
    Item(6).DecimalChange->Offset = 1; // decimals in the low byte of register 1
    Item(5).UnitChange->Offset = 2;    // unit index in register 2, names in the parameter 2 further on
    // The low byte of 0x7702 gives two decimals and 0x77 is ignored. Register 2 holds 1, which
    // picks the second name of parameter 1 + 2 = 3.
    TDAQData record = Run({1234, 0x7702, 1});
    EXPECT_DOUBLE_EQ(record.Value, 12.34);
    EXPECT_EQ(record.Decimals, 2);
    EXPECT_EQ(IO.Decimals, 2);
    EXPECT_EQ(IO.Unit, "in");
    // A unit set by hand shows that index 3, one past the three names, leaves the I/O untouched
    // and does not clear it.
    IO.Unit = "kept";
    Run({1234, 2, 3});
    EXPECT_EQ(IO.Unit, "kept") << "an index past the named list";
    Param().AddrUpDown = 1; // counted back from the last register: 1 - 3 + 2 + 1 = 1
    Params[1]->ValueList.Add(TListTypeValue{nullptr, "self", 0});
    Run({1, 0, 0});
    EXPECT_EQ(IO.Unit, "self");
    // This second unit item runs after the first. Counted back it points to 1 - 3 + 9 + 1 = 8,
    // beyond the four parameters, and so must leave the unit just set.
    Item(5).UnitChange->Offset = 9; // no parameter there
    Run({1, 0, 0});
    EXPECT_EQ(IO.Unit, "self");
}

TEST_F(MultiActionTest, ValueRegisterMovesOnAndAMessageEndsTheWalk) {
    auto& decimals = Item(6).DecimalChange;
    decimals->AddrOffset = -1; // decimals as given
    decimals->Decimal = 1;
    // Makes register 1 the current word, so the items after it work on that and no longer on
    // register 0.
    Item(23).UnitChange->Offset = 1;
    auto& message = Item(16).ValueMsg;
    message->Value = -7;
    message->Msg = "below zero";
    auto& last = Item(6).DecimalChange; // after the message: not reached when it matches
    last->AddrOffset = -1;
    last->Decimal = 3;
    // The word 0xFFF9 is read as signed, which is why it matches -7. The I/O keeps the one decimal
    // set before the match.
    TDAQData record = Run({5, uint16_t(-7)});
    EXPECT_EQ(record.GetText(), "below zero");
    EXPECT_EQ(record.Value, -7) << "the word of register 1";
    EXPECT_EQ(record.Decimals, -1);
    EXPECT_EQ(IO.Decimals, 1);
    record = Run({5, 8});
    EXPECT_DOUBLE_EQ(record.Value, 0.008) << "no message: the last item rescales the current word";
    EXPECT_EQ(record.Decimals, 3);
}

TEST_F(MultiActionTest, GroupAnswerWordsGiveDecimalsUnitAndA32BitValue) {
    Item(16).ValueMsg->Value = 0; // before any number is formed: never a match
    Item(6).DecimalChange->AddrOffset = 0;
    auto& unit = Item(5).UnitChange;
    unit->AddrOffset = 1;
    unit->Offset = 2;
    // AddrOffset counts words of the answer, while the unit item's Offset still counts parameters.
    Item(23).UnitChange->AddrOffset = 2; // low word, then high word
    auto& message = Item(16).ValueMsg;
    message->Value = -1;
    message->Msg = "no signal";
    // Words 2 and 3 join to 0x000186A0, which is 100000; word 0 gives the two decimals and word 1
    // the name at index 0.
    TDAQData record = RunGroup({2, 0, 0x86A0, 0x0001});
    EXPECT_DOUBLE_EQ(record.Value, 1000.0) << "100000 with two decimals";
    EXPECT_EQ(record.Decimals, 2);
    EXPECT_EQ(IO.Unit, "mm");
    // Both words at 0xFFFF make -1 as a signed 32-bit value. The unit item stands before the
    // message, so the unit is still updated.
    record = RunGroup({2, 2, 0xFFFF, 0xFFFF});
    EXPECT_EQ(record.GetText(), "no signal");
    EXPECT_EQ(record.Value, -1);
    EXPECT_EQ(IO.Unit, "ft");
    record = RunGroup({1, 1});
    EXPECT_DOUBLE_EQ(record.Value, 0) << "words past the answer read 0";
    EXPECT_EQ(IO.Decimals, 1);
}

TEST_F(MultiActionTest, OtherModeHasRulesOfItsOwn) {
    Actions.Mode = 1;
    auto& fromRegister = Item(6).DecimalChange;
    // In this mode Decimal -1 sends the item to a register for the decimals; in the tests above,
    // AddrOffset made that choice.
    fromRegister->Decimal = -1; // decimals from register 1
    fromRegister->Offset = 1;
    Item(23).UnitChange->Offset = 1; // then register 1 is the value
    TDAQData record = Run({0x0100, 2});
    EXPECT_DOUBLE_EQ(record.Value, 0.02);
    EXPECT_EQ(IO.Decimals, 2);

    Actions.SetKind(0);
    Actions.SetKind(11);
    Actions.Mode = 1;
    Item(6).DecimalChange->Decimal = 1; // the low 32 bits of the whole value
    // The bit rule uses the Range fields in its own way: Max1 lists bit numbers, each closed by a
    // comma, UnitIndex is the value to match and Min2 the decimals to set.
    auto& bits = Item(31).Range;
    bits->Max1 = "3,5,7"; // 7 has no comma: not read
    bits->UnitIndex = "12345";
    bits->Min2 = "4";
    Item(50).Range->PropMode = 2;
    Param().BitNo = 5;
    // The first item has already turned 12345 into 1234.5 when the bit rule compares, so its four
    // decimals are not applied. PropMode of the last item shows up in the I/O's plan, not in the
    // record.
    record = Run({0, 12345});
    EXPECT_DOUBLE_EQ(record.Value, 1234.5);
    EXPECT_EQ(record.Decimals, 1) << "the value is no longer 12345";
    EXPECT_EQ(IO.Plan.ReadMode, 2);
}

TEST_F(MultiActionTest, BitRuleSetsDecimalsForItsBitsAndValue) {
    Actions.Mode = 1;
    // With a base of 0 decimals, a result of 2 can only come from the bit rule.
    Item(6).DecimalChange->Decimal = 0;
    auto& bits = Item(31).Range;
    bits->Max1 = "3,5,7";
    bits->UnitIndex = "1";
    bits->Min2 = "2";
    struct TCase {
        int Bit;
        uint16_t Value;
        int Decimals;
    };
    // Bits 5 and 3 match with value 1. The others each fail one condition: 7 lacks its closing
    // comma, 0 is the wrong value, 4 is not listed.
    for (const TCase& c : {TCase{5, 1, 2}, TCase{3, 1, 2}, TCase{7, 1, 0}, TCase{5, 0, 0}, TCase{4, 1, 0}}) {
        Param().BitNo = c.Bit;
        EXPECT_EQ(Run({c.Value}).Decimals, c.Decimals) << "bit " << c.Bit << ", value " << c.Value;
    }
}

} // namespace
