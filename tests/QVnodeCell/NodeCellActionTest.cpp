// Value actions of freshly read values: decimal change, status words with range words and unit
// texts, value messages, conversion errors.
#include <gtest/gtest.h>

#include "ClsIOAct.h"
#include "ClsMBParamList.h"
#include "ClsUnitLink.h"
#include "ClsUnitNames.h"
#include "ClsValueActions.h"

namespace {

class ActionTest : public ::testing::Test {
protected:
    ActionTest() { Param.ValueActions = &Actions; }

    TDAQData Run(uint32_t kind, int64_t raw) {
        Param.ActionKind = kind;
        TDAQData record;
        Act.RunAction(IO, Param, record, raw);
        return record;
    }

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

    record = Run(9, StatusWord(250, 1, 3, 0, 1));
    EXPECT_EQ(record.GetText(), "BURN");
    EXPECT_EQ(record.Decimals, -1);
    EXPECT_EQ(IO.Decimals, 1) << "the I/O keeps the word's decimals";

    EXPECT_EQ(Run(9, StatusWord(-5, 0, 1, 0, 0)).GetText(), "HHHH");
    EXPECT_EQ(Run(9, StatusWord(-5, 0, 2, 0, 0)).Value, -5);
    Run(9, StatusWord(1, 0, 0, 44, 0));
    EXPECT_EQ(IO.Unit, "") << "a group above the table";
    Run(9, StatusWord(1, 0, 0, 15, 63));
    EXPECT_EQ(IO.Unit, "") << "an index past the end of its group";
    EXPECT_EQ(TUnitNames::GroupCount(), 44);
    EXPECT_EQ(TUnitNames::Name(15, 2), "K");
}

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
    EXPECT_EQ(record.Decimals, -2);
    EXPECT_EQ(record.GetText(), "conv error");
    Actions.DecimalChange->Clear();
    EXPECT_EQ(Run(6, 77).Value, 77) << "no entry: the value as read";
}

TEST_F(ActionTest, ValueMessageReplacesTheValuesText) {
    Actions.ValueMsg = std::make_unique<TTList<TValueActions::TActionValueMsg>>();
    TValueActions::TActionValueMsg message;
    message.Value = -1;
    message.Msg = "Sensor open";
    Actions.ValueMsg->Add(message);
    TDAQData record = Run(14, -1);
    EXPECT_EQ(record.GetText(), "Sensor open");
    EXPECT_EQ(record.Decimals, -1);
    record = Run(14, 42);
    EXPECT_EQ(record.Value, 42) << "an unnamed value stays a value";
    EXPECT_EQ(record.Decimals, 0);
    EXPECT_EQ(Run(7, 9).Value, 9) << "an action that leaves the value alone";
}

} // namespace
