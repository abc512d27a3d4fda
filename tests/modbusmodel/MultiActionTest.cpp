/*
 * Runs the multi-action rules of multi.dev and compares what they leave in target values, rows and
 * read threads. Most tests go through Change, the path of an edited parameter; others call a run
 * method of the engine or the refresh SetActionsPropAll directly. Shown packs the state of a value
 * into one text, so one comparison also catches side effects in its other fields. The cases of a
 * table share one unit, so a case may expect what an earlier one left.
 */
#include <functional>

#include "ClsActions.h"
#include "UnitSupport.h"

namespace {

// Indexes into m->Params, which must follow the order of multi.dev. The explicit numbers skip an
// index: K4 is 30 and Block is 32, Blk is 36 and IP is 38.
enum : int {
    T1 = 1,
    T2,
    T3,
    Sel,
    K3,
    Units,
    K6,
    K6i,
    K10,
    K11,
    K12,
    K12g,
    K13,
    K14,
    K16,
    K17,
    K18,
    K20,
    K23,
    K25,
    K25stop,
    K25once,
    K26,
    K34,
    K77,
    K35,
    K47,
    K51,
    Choice,
    K4,
    Block = 32,
    G1,
    G2,
    Own,
    Blk,
    IP = 38,
    MAC,
    Reg6,
    Reg6Text,
    Reg16,
    Reg23,
    Reg17,
    K13Sets
};

class MultiActions : public TUnitFixture<TParamAction> {
public:
    void SetUp() override { LoadUnit("multi.dev"); }
    TValueActions* Rules(int i) { return m->Params[i]->ValueActions; }
};

} // namespace

TEST_F(MultiActions, FlatKindsOnTheirTargets) {
    // Prepare runs first on the shared fixture, then Acting gets Value, and last the text of
    // Target is compared.
    struct TCase {
        const char* Name;
        std::function<void(MultiActions&)> Prepare;
        int Acting;
        int64_t Value;
        int Target;
        const char* Expected;
    };
    const auto none = [](MultiActions&) {};
    const TCase cases[] = {
        {"enable keeps a lock of the acting value", [](MultiActions& t) { t.V(K3).Enable = 3; }, K3, 0, T1,
         "en=3 dec=0 val=0 range=0..100"},
        {"decimals", none, K6, 0, T2, "en=-1 dec=2 val=0 simple"},
        {"to a plain integer",
         [](MultiActions& t) {
             // 1234 with two decimals stands for 12.34, and the rule must leave the plain integer
             // 12. Simple is put back to 0 because the decimals case before this one set it.
             t.V(T2).Value = 1234;
             t.V(T2).Decimal = 2;
             t.V(T2).Simple = 0;
         },
         K6i, 0, T2, "en=-1 dec=0 val=12"},
        {"reset", [](MultiActions& t) { t.V(T1).Value = 9; }, K10, 0, T1, "en=3 dec=0 val=0 range=0..100"},
        {"index as value, scaled", [](MultiActions& t) { t.V(T2).Decimal = 1; }, K11, 0, T2,
         "en=-1 dec=1 val=50"},
        {"enable by condition", [](MultiActions& t) { t.V(Sel).Value = 1; }, K12, 0, T1,
         "en=1 dec=0 val=0 range=0..100"},
        {"opposite without a match", [](MultiActions& t) { t.V(Sel).Value = 2; }, K12, 0, T1,
         "en=0 dec=0 val=0 range=0..100"},
        {"an item without its '/' is not read", [](MultiActions& t) { t.V(Sel).Value = 3; }, K12g, 0, T1,
         "en=0 dec=0 val=0 range=0..100"},
        {"range by selector", none, K13, 0, T1, "en=0 dec=1 val=0 range=0..1000"},
        {"message", [](MultiActions& t) { t.V(T1).Value = 4; }, K16, 0, T1,
         "en=0 dec=-1 val=4 disp=four range=0..1000"},
        {"range from the acting value", none, K17, 30, T1, "en=0 dec=0 val=4 disp=four range=-30..30"},
        {"re-run of another rule set",
         [](MultiActions& t) {
             // The message "four" and its decimal -1 came from an earlier case. They are wiped
             // here so that they can return only through the re-run.
             t.V(T1).Display.clear();
             t.V(T1).Decimal = 0;
         },
         K18, 0, T1, "en=0 dec=-1 val=4 disp=four range=-30..30"},
        {"list selection", none, K20, 0, T2, "en=-1 dec=1 val=50 sel=3"},
        {"list selection by condition", [](MultiActions& t) { t.V(Sel).Value = 1; }, K26, 0, T2,
         "en=-1 dec=1 val=50 sel=2"},
        {"other list selection", [](MultiActions& t) { t.V(Sel).Value = 0; }, K26, 0, T2,
         "en=-1 dec=1 val=50 sel=5"},
        {"read/write mode", none, K34, 0, T2, "en=-1 dec=1 val=50 rw=1/3 sel=5"},
    };
    // The order of the cases is part of the test: the range -30..30 set from the acting value 30,
    // for example, is still expected one case later.
    for (const TCase& c : cases) {
        c.Prepare(*this);
        Change(c.Acting, c.Value);
        EXPECT_EQ(Shown(V(c.Target)), c.Expected) << c.Name;
    }
    Change(Units, 1);
    EXPECT_EQ(m->Params[T3]->Unit, "in") << "unit text of the acting choice";
}

TEST_F(MultiActions, RegisterOfTheActingValue) {
    // The target gets the lower 16 bits as a signed number: 65538 is 0x10002 and gives 2, 0x1FFFF
    // ends in 0xFFFF and gives -1, and 0x70000 gives 0.
    const struct {
        int64_t Acting;
        int64_t Expected;
    } cases[] = {{65538, 2}, {0x1FFFF, -1}, {0x70000, 0}};
    for (const auto& c : cases) {
        V(K23).Value = c.Acting;
        engine.SetMultiActionRun(m->Params[K23], &V(K23), 11, Rules(K23), -1, false, nullptr, nullptr);
        EXPECT_EQ(V(T3).Value, c.Expected) << c.Acting;
    }
}

TEST_F(MultiActions, ReReadOnlyForTheChangedParameter) {
    struct TCalls {
        std::vector<int> NoConfirm;
    } calls;
    // The callback is a plain function that reaches its state through the void pointer, so calls
    // must stay alive for every run below.
    engine.ReRead.Object = &calls;
    engine.ReRead.Function = [](void* o, int noConfirm) {
        static_cast<TCalls*>(o)->NoConfirm.push_back(noConfirm);
    };
    // A refresh runs the rules without an edit and must not ask for a re-read; otherwise each
    // refresh could start another one.
    engine.SetActionsPropAll(-1);
    EXPECT_TRUE(calls.NoConfirm.empty());
    Change(K14, 1);
    EXPECT_EQ(calls.NoConfirm, std::vector<int>{1});
}

TEST_F(MultiActions, PollingOfATarget) {
    // A poll is known by this key, which is looked up from the target's row index, so it is
    // computed the same way here for the comparison.
    const int key = m->IndexOfParam(m->Params[T2]->RowIndex);
    Change(K25, 0);
    ASSERT_EQ(unit->ReadProps.count, 1);
    const TReadProp::TItem& item = unit->ReadProps[0]->Items.at(0);
    EXPECT_EQ(item.Function, 3);
    EXPECT_EQ(item.Address, 7);
    EXPECT_EQ(item.Quantity, 1);
    EXPECT_EQ(item.Mode, 1);
    EXPECT_EQ(item.Key, key);
    EXPECT_EQ(item.Name, "poll");
    EXPECT_EQ(item.Value, &V(T2));
    EXPECT_TRUE(unit->ReadProps[0]->Running) << "the pass starts the read threads";
    Change(K25, 0);
    // ReadPropsMade counts the threads ever made, while ReadProps holds the current ones. A thread
    // that was replaced by a new one would leave the second at 1 but raise the first to 2.
    EXPECT_EQ(unit->ReadPropsMade, 1) << "a polled key gets no second thread";
    Change(K25stop, 0);
    EXPECT_EQ(unit->ReadProps.count, 0);
    Change(K25once, 0);
    ASSERT_EQ(unit->ReadProps.count, 1);
    EXPECT_EQ(engine.LastReadProp, unit->ReadProps[0]);
    EXPECT_EQ(unit->ReadProps[0]->Items.at(0).Mode, 2);
    engine.SetActionsPropAll(-1);
    EXPECT_EQ(unit->ReadPropsMade, 2) << "the key is served; a refresh reads nothing once";
    EXPECT_EQ(unit->ReadProps.count, 0) << "and the stop rule ran";
    // No read thread is left at this point and two were made so far, so any read started while
    // offline would raise the count to 3.
    engine.Offline = 1;
    Change(K25stop, 0);
    Change(K25, 0);
    Change(K25once, 0);
    EXPECT_EQ(unit->ReadPropsMade, 2) << "offline: no reads";
}

TEST_F(MultiActions, AllBlocksKinds) {
    Change(K35, 0);
    EXPECT_EQ(m->Params[T3]->Unit, "kPa");
    Change(K47, 0);
    EXPECT_EQ(V(T1).Visible, 0);

    // The model code ABCAB: segment 1 (width 2, after the width-3 segment 0) is "AB".
    engine.ModelName = "ABCAB";
    Change(K51, 0);
    EXPECT_EQ(V(T1).Enable, 0);
    // Set back to 1 so that a wrong match would show as 0. In "ABCXY" the segment after the first
    // three characters is "XY", and the rule must leave the target alone.
    V(T1).Enable = 1;
    engine.ModelName = "ABCXY";
    Change(K51, 0);
    EXPECT_EQ(V(T1).Enable, 1);
    engine.ModelName.clear();
    engine.ModelIndex = 0; // the model list's name ABCAB
    Change(K51, 0);
    EXPECT_EQ(V(T1).Enable, 0);

    // Giving a parameter a new list touches three places that must agree: the row's kind and
    // choices, the parameter's ValueList and its type override.
    Change(K4, 1);
    EXPECT_EQ(unit->Row(Choice).Kind, ptCombobox);
    EXPECT_EQ(unit->Choices(Choice), "Low,High");
    EXPECT_EQ(unit->Row(Choice).ItemIndex, 1);
    ASSERT_EQ(m->Params[Choice]->ValueList.count, 2);
    EXPECT_EQ(m->Params[Choice]->ValueList[1].Value, 2);
    EXPECT_EQ(m->Params[Choice]->ParamTypeOverride, dtList);
    Change(K4, 1);
    EXPECT_EQ(m->Params[Choice]->ValueList.count, 2) << "one copy of each pair";
}

TEST_F(MultiActions, OwnerBlockKinds) {
    V(Blk, 0).Enable = V(Blk, 1).Enable = 2; // kept out of the refresh below
    // State 3 is a lock that the rules below must not overwrite, unlike the state of G1 in the
    // same block.
    V(G2, 1).Enable = 3;
    V(Own, 1).Display = "15 / 5";
    Change(Own, 0, 1);
    EXPECT_EQ(V(G1, 1).Enable, 0) << "kind 22: the group text names block 1";
    EXPECT_EQ(V(G1, 0).Enable, -1);
    EXPECT_EQ(V(G2, 1).Enable, 3) << "kind 3 compares the target's own state";
    // Both 5s become x, also the one inside 15, so the replacement works on characters and not on
    // whole numbers.
    EXPECT_EQ(V(Own, 1).Display, "1x / x");
    EXPECT_EQ(V(G2, 0).Enable, 1) << "kind 30 ran a refresh of all rows, block 0 among them";
    EXPECT_EQ(unit->ReadPropsMade, 1);
    // Starts at 1 so that a 0 would show. The run for block 0 must not disable G1 there, as the
    // run for block 1 did in its own block.
    V(G1, 0).Enable = 1;
    Change(Own, 0, 0);
    EXPECT_EQ(V(G1, 0).Enable, 1);
}

TEST_F(MultiActions, BlockEnableFromTheListPosition) {
    // Every state starts at 1, so a 0 below can come only from the rule.
    for (int i : {G1, G2, Own, Blk})
        for (int b : {0, 1})
            V(i, b).Enable = 1;
    Change(Blk, 0, 0); // list position 0 names block 1
    EXPECT_EQ(V(G1, 1).Enable, 1) << "rows up to the threshold are left";
    EXPECT_EQ(V(G2, 1).Enable, 0);
    EXPECT_EQ(V(Own, 1).Enable, 0);
    EXPECT_EQ(V(Blk, 1).Enable, 0);
    EXPECT_EQ(V(G2, 0).Enable, 1);
}

TEST_F(MultiActions, MultiRegisterValues) {
    struct TCase {
        const char* Name;
        int Param;
        // Value goes through Change like an edit, while Raw is put into RawValue beforehand for
        // the rules that work on the single registers.
        int64_t Value, Raw;
        const char* Expected;
    };
    // The IP text takes the lower word first: 0x0A01C0A8 splits into 0xC0A8, which is 192.168, and
    // 0x0A01, which is 10.1. In 0xFF9C0001 the lower word gives one decimal and the upper word is
    // -100 as a signed number, hence "-10.0". In 0x04D20000 the upper word is 1234, shown with two
    // decimals as "12.34".
    const TCase cases[] = {
        {"IP text", IP, 0x0A01C0A8, 0, "en=-1 dec=-3 val=167887016 disp=192.168.10.1"},
        {"MAC text", MAC, 0x001122334455, 0, "en=-1 dec=-4 val=73588229205 disp=00:11:22:33:44:55"},
        {"decimals from register 1", Reg6, 0, 0xFF9C0001, "en=-1 dec=1 val=0"},
        {"text with those decimals", Reg6Text, 0, 0xFF9C0001, "en=-1 dec=-1 val=0 disp=-10.0"},
        {"message for register 0", Reg16, 0, 0xFFFF0000, "en=-1 dec=-1 val=0 disp=open"},
        {"no message: decimals of the next rule", Reg16, 0, 0x00050000, "en=-1 dec=3 val=0"},
        {"register 1 as a signed value", Reg23, 0, 0x00008000, "en=-1 dec=0 val=-32768"},
        {"fixed text and a range", Reg17, 50, 0x04D20000, "en=-1 dec=2 val=50 disp=12.34"},
    };
    for (const TCase& c : cases) {
        V(c.Param).Display.clear();
        V(c.Param).RawValue = c.Raw;
        Change(c.Param, c.Value);
        EXPECT_EQ(Shown(V(c.Param)), c.Expected) << c.Name;
    }
    // The offset is taken from the value and the result used on both sides of zero: 50 - 10 = 40
    // gives -40..40.
    EXPECT_EQ(Shown(V(T2)), "en=-1 dec=0 val=0 range=-40..40") << "kind 17 from the value 50 and offset 10";

    // A disabled value stops kind 17 and every rule after it.
    V(T2).Min = V(T2).Max = 0;
    V(Reg17).Enable = 0;
    // The table left "12.34" here. With the text cleared and the range of T2 at 0, any rule that
    // still ran would be seen.
    V(Reg17).Display.clear();
    // Called directly instead of through Change, so that only this parameter's own text rules run.
    engine.SetMultiValueText(m->Params[Reg17], &V(Reg17), 11, Rules(Reg17), -1, false, nullptr);
    EXPECT_EQ(V(T2).Max, 0);
    EXPECT_EQ(V(Reg17).Display, "");
}

TEST_F(MultiActions, ThreeRangesChosenBySelector) {
    const struct {
        int64_t Selector;
        const char* Expected;
    } cases[] = {
        {0, "en=-1 dec=0 val=0 range=0..10"}, // lower bound of set 1
        {1, "en=-1 dec=0 val=5 range=-5..5"}, // upper bound of set 2
        {2, "en=-1 dec=0 val=5 range=1..2"},  // use code 2: the value stays
        {3, "en=-1 dec=0 val=5 range=1..2"},  // no set 4: nothing changes
    };
    TTraceViewer viewer;
    // The cases build on each other and must keep their order. The value 5 set by the second case
    // stays in the third although it lies outside 1..2, and the fourth expects the range of the
    // third.
    for (const auto& c : cases) {
        V(Sel).Value = c.Selector;
        viewer.Lines();
        Change(K13Sets, 0);
        EXPECT_EQ(Shown(V(T1)), c.Expected) << c.Selector;
        // Compares in both directions: the trace must name the absent set for selector 3 and must
        // not do so for the other selectors.
        EXPECT_EQ(viewer.Saw("no range set 3 in T1"), c.Selector == 3);
    }
}
