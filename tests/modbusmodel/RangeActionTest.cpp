/*
 * Fires the acting parameters of the unit in ranges.dev and checks what their rules write into X
 * and a few neighbouring parameters. A test puts source values straight into the value records,
 * runs an action with Change or, without the change flag, with Refresh, then compares X as text or
 * by field. Where one action covers several modes, the test first edits the loaded rule through
 * Range. Those edits and the source values stay until overwritten, while ResetX clears X alone, so
 * table rows must set what they depend on.
 */
#include <functional>

#include "ClsActions.h"
#include "QVFormat.h"
#include "UnitSupport.h"

namespace {

// These are positions in m->Params and must match the parameter order of ranges.dev. The rule
// texts below use the same numbers: "2/3/5/" names C1, C2 and S, and "6/7/" names D1 and D2.
enum : int {
    X = 1,
    C1,
    C2,
    Sel,
    S,
    D1,
    D2,
    A27p0,
    A27p1,
    A43,
    A28,
    A29,
    Helper,
    A31,
    A31op5,
    A31p1,
    A32,
    A36,
    A37,
    A38,
    A39,
    A40,
    A41,
    A41p2,
    A42,
    A45,
    A46
};

class RangeActions : public TUnitFixture<TParamAction> {
public:
    void SetUp() override { LoadUnit("ranges.dev"); }
    // A refresh of one acting parameter: its rules without the change flag.
    void Refresh(int i) {
        engine.SetActionRun(m->Params[i], &V(i), 11, m->Params[i]->ValueActions, -1, false, nullptr, nullptr);
    }
    // Returns the loaded rule itself, not a copy, so a write to it changes the next run. It
    // reaches the first entry of Multi alone, and that entry needs a Range.
    TValueActions::TActionMinMaxRange& Range(int i) {
        return *(*m->Params[i]->ValueActions->Multi)[0]->Range;
    }
    // Unit, Mask, Text1, Text2 and Enable keep their values, so a check on one of them after a
    // loop can see an earlier row's result.
    void ResetX() {
        TParamValue& x = V(X);
        x.Value = x.RawValue = 0;
        x.Decimal = 0;
        x.Simple = x.RangeSet = 0;
        x.Min = x.Max = x.Span = 0;
        x.Display.clear();
        x.RWLock = x.RWMode = 0;
    }
};

} // namespace

TEST_F(RangeActions, RangesByCondition) {
    struct TCase {
        const char* Name;
        std::function<void(RangeActions&)> Prepare;
        int Acting;
        const char* Expected;
    };
    // Rows run in order and C1, C2 and Sel carry over, so a row sets the inputs its own condition
    // reads. In the first row -19.9 and 99.9 become -19.91 and 99.91, then -199.1 and 999.1 with
    // one decimal.
    const TCase cases[] = {
        // Set 0 moves the bounds away from zero by 0.01 before scaling by ten.
        {"flat condition holds: set 0", [](RangeActions& t) { t.V(C2).Value = 7; }, A27p0,
         "en=-1 dec=1 val=-199 range=-199.1..999.1"},
        {"no condition holds: set 1, value kept", [](RangeActions& t) { t.V(C2).Value = 1; }, A27p0,
         "en=-1 dec=0 val=0 range=0..10"},
        {"parameter condition: no scaling", [](RangeActions& t) { t.V(C1).Value = 4; }, A27p1,
         "en=-1 dec=2 val=0 simple range=0..100"},
        {"parameter condition fails: set 1", [](RangeActions& t) { t.V(C1).Value = 3; }, A27p1,
         "en=-1 dec=0 val=1 range=1..2"},
        {"set from a selector, with its unit",
         [](RangeActions& t) {
             t.V(C1).Value = 1;
             t.V(Sel).Value = 1;
         },
         A43, "en=-1 dec=0 val=500 range=0..500"},
    };
    for (const TCase& c : cases) {
        ResetX();
        c.Prepare(*this);
        Change(c.Acting);
        EXPECT_EQ(Shown(V(X)), c.Expected) << c.Name;
    }
    EXPECT_EQ(m->Params[X]->Unit, "hi");
    EXPECT_EQ(V(X).Span, 500);
    // Without the change flag the range and decimals change, the value does not.
    ResetX();
    V(X).Value = 33;
    V(C2).Value = 7;
    Refresh(A27p0);
    EXPECT_EQ(Shown(V(X)), "en=-1 dec=1 val=33 range=-199.1..999.1");
}

TEST_F(RangeActions, DecimalsFollowAndRerun) {
    V(D1).Decimal = 2;
    V(D2).Decimal = 1;
    V(D1).Simple = 1;
    V(X).Decimal = 1;
    V(X).Value = 15;
    Change(A28);
    EXPECT_EQ(Shown(V(X)), "en=-1 dec=2 val=15 simple range=0..100") << "decimals 1 to 2: no rescale";
    // Going from no decimals to D1's two rescales the value, 15 * 100 = 1500, unlike the step from
    // 1 to 2 above, which left 15 alone.
    V(X).Decimal = 0;
    V(X).Simple = 0;
    Change(A28);
    EXPECT_EQ(V(X).Value, 1500);
    EXPECT_EQ(V(X).RawValue, 1500);

    // A nonzero start makes the reset visible. Refresh has to come first: after Change C2 is 0 and
    // could no longer show that a refresh leaves it alone.
    V(C2).Value = 5;
    Refresh(A29);
    EXPECT_EQ(V(C2).Value, 5) << "kind 29 only on a change";
    Change(A29);
    EXPECT_EQ(V(C2).Value, 0) << "Helper's reset ran with the change flag of Use2";
}

TEST_F(RangeActions, ValueByCondition) {
    const struct {
        int Acting;
        int64_t C1, Decimals;
        int64_t Expected;
    } cases[] = {
        {A31, 2, 0, 10},   {A31, 9, 0, 20},   {A31, 1, 1, 100},
        {A31p1, 7, 0, 10}, {A31p1, 8, 0, -5}, // one candidate and no match: nothing is written
    };
    for (const auto& c : cases) {
        ResetX();
        V(X).Value = -5;
        V(X).Decimal = static_cast<int32_t>(c.Decimals);
        V(C1).Value = c.C1;
        Change(c.Acting);
        EXPECT_EQ(V(X).Value, c.Expected) << c.Acting << " " << c.C1;
    }
    // Operator 5 with pair lists: C1 holding 4 writes C2 and S.
    V(C1).Value = 4;
    Change(A31op5);
    EXPECT_EQ(V(C2).Value, 9);
    EXPECT_EQ(V(S).Value, 1);
    V(C2).Value = 0;
    V(C1).Value = 3;
    Change(A31op5);
    EXPECT_EQ(V(C2).Value, 0);
}

TEST_F(RangeActions, TextsFromFormatsAndPatterns) {
    V(X).RawValue = 42;
    Change(A32);
    EXPECT_EQ(Shown(V(X)), "en=-1 dec=-1 val=0 disp=T=0042 range=0..100");
    EXPECT_EQ(V(X).Mask, "9999");
    // A file text that is not exactly one integer conversion is shown as it stands.
    for (const char* text : {"%s and %d", "%d%d", "100%", "%*d", "plain"}) {
        Range(A32).UnitIndex = text;
        Change(A32);
        EXPECT_EQ(V(X).Display, text);
    }
    V(X).RawValue = 5678;
    Change(A45);
    EXPECT_EQ(Shown(V(X)), "en=-1 dec=-2 val=0 disp=56.78 range=0..100");
    EXPECT_EQ(V(X).Text1, "xx");
    EXPECT_EQ(V(X).Text2, "00.00");
}

TEST_F(RangeActions, UnitFromASelector) {
    V(Sel).Value = 1;
    Change(A36);
    EXPECT_EQ(m->Params[X]->Unit, "hi");
}

TEST_F(RangeActions, CopyFromASource) {
    // With S at 7 in -5..3, mode 0 copies the value, 1 and 2 put a bound into the value, and 3 and
    // 4 put 7 into Max or Min, even when that gives 7..3. Mode 5 makes a symmetric range from the
    // width, 3 - (-5) = 8, and mode 7 from C2 - C1 = 30 - 10 = 20. Modes 6 and 8 leave X as it
    // was.
    const struct {
        int32_t What;
        bool Change;
        const char* Expected;
    } cases[] = {
        {0, true, "en=-1 dec=0 val=7 range=-5..3"},    {0, false, "en=-1 dec=0 val=0 range=-5..3"},
        {1, true, "en=-1 dec=0 val=3 range=-5..3"},    {2, true, "en=-1 dec=0 val=-5 range=-5..3"},
        {3, false, "en=-1 dec=0 val=0 range=-5..7"},   {4, false, "en=-1 dec=0 val=0 range=7..3"},
        {5, false, "en=-1 dec=0 val=0 range=-8..8"},   {6, false, "en=-1 dec=0 val=0 range=-5..3"},
        {7, false, "en=-1 dec=0 val=0 range=-20..20"}, {8, true, "en=-1 dec=0 val=0 range=-5..3"},
    };
    for (const auto& c : cases) {
        ResetX();
        V(X).Min = -5;
        V(X).Max = 3;
        V(X).RangeSet = 1;
        V(S).Value = 7;
        V(S).Min = -5;
        V(S).Max = 3;
        V(S).Span = 0;
        V(C1).Value = 10;
        V(C2).Value = 30;
        Range(A37).Decimal = c.What;
        if (c.Change)
            Change(A37);
        else
            Refresh(A37);
        EXPECT_EQ(Shown(V(X)), c.Expected) << "Decimal " << c.What;
    }
}

TEST_F(RangeActions, CopyOfTheChangedParameterLockAndRead) {
    V(C1).Value = 1;
    Change(A38, 42);
    EXPECT_EQ(V(X).Value, 42);
    EXPECT_EQ(V(X).RawValue, 0) << "the raw value of the changed parameter";

    // Nonzero means the lock is taken: A39 leaves a 1 alone, and writes 3 once the field is 0.
    V(X).RWLock = 1; // held by priority 0
    Change(A39);
    EXPECT_EQ(V(X).RWLock, 1);
    V(X).RWLock = 0;
    Change(A39);
    EXPECT_EQ(V(X).RWMode, 1);
    EXPECT_EQ(V(X).RWLock, 3);

    Change(A40);
    ASSERT_EQ(unit->ReadProps.count, 1);
    const TReadProp::TItem& item = unit->ReadProps[0]->Items.at(0);
    EXPECT_EQ(item.Address, 40);
    EXPECT_EQ(item.Mode, 2);
    EXPECT_EQ(item.Value, &V(X));
    Change(A40);
    EXPECT_EQ(unit->ReadPropsMade, 1) << "the current thread takes the next read";
    EXPECT_EQ(unit->ReadProps[0]->Items.size(), 2u);
}

TEST_F(RangeActions, ConditionalAssignments) {
    struct TCase {
        int32_t Sub;
        const char* Min1;
        const char* Expected;
    };
    // S is -25 with bounds -8..8, D1 is 250 and D2 is 1200. Sub-mode 2 gives the magnitude of S, 3
    // and 4 its bounds, 5 the value of parameter 7, and 6 and 7 the largest and smallest of 1, 0
    // and -25. Sub-mode 12 is plus and minus 1200 - 250 = 950. 13 widens by 5% of 950 below and
    // 10% above, with 1 added to the bottom: 250 - 47.5 + 1 and 1200 + 95. 14 takes 1 off the top
    // instead.
    const TCase cases[] = {
        {0, "", "val=-25"},
        {1, "17", "val=17"},
        {2, "", "val=25"},
        {3, "", "val=8"},
        {4, "", "val=-8"},
        {5, "7", "val=1200"},
        {6, "2/3/5/", "val=1"},
        {7, "2/3/5/", "val=-25"},
        {8, "6/7/", "val=987 dec=1 range=-250..250"},
        {10, "", "val=100 range=100..0"},
        {11, "", "val=0 range=0..0"},
        {12, "", "val=0 range=-950..950"},
        {13, "", "val=0 range=203.5..1295"},
        {14, "", "val=0 range=202.5..1294"},
        {15, "", "val=0 range=0..0"},
    };
    for (const TCase& c : cases) {
        ResetX();
        V(X).Value = 0;
        V(C1).Value = 1;
        V(C2).Value = 0;
        V(S).Value = -25;
        V(S).Min = -8;
        V(S).Max = 8;
        V(D1).Value = 250;
        V(D1).Decimal = 1;
        V(D2).Value = 1200;
        V(D2).Decimal = 2;
        V(D2).Enable = 0;
        // Going from two decimals to one keeps the quantity: 9870 stands for 98.70 and becomes
        // 987, or 98.7. D2 is disabled, and the range follows D1's 250.
        if (c.Sub == 8) {
            V(X).Value = 9870;
            V(X).Decimal = 2;
        }
        Range(A41).pIndex = c.Sub;
        Range(A41).Min1 = c.Min1;
        Change(A41, c.Sub == 10 ? 100 : 0);
        std::string shown = "val=" + std::to_string(V(X).Value);
        if (V(X).Decimal)
            shown += " dec=" + std::to_string(V(X).Decimal);
        if (V(X).Min != 0 || V(X).Max != 0 || c.Sub >= 10)
            shown += QVFormat(" range=%g..%g", V(X).Min, V(X).Max);
        EXPECT_EQ(shown, c.Expected) << "sub-mode " << c.Sub;
    }
    // The pair list: C2 holding 2 fails the condition.
    ResetX();
    V(C2).Value = 2;
    Range(A41).pIndex = 1;
    Range(A41).Min1 = "17";
    Change(A41);
    EXPECT_EQ(V(X).Value, 0);
}

TEST_F(RangeActions, RangesFromTwoParameters) {
    // Modes 14 to 16 use the formulas A41 has as 12 to 14: with D1 = 0 and D2 = 1000, mode 15
    // gives 0 - 50 + 1 = -49 and 1000 + 100 = 1100. A model name containing AV lifts the lower
    // bound to 0. In mode 17 the changed value 10 multiplies 1000, so the top is 10 * 1000 - 1 =
    // 9999.
    const struct {
        int32_t Sub;
        const char* Model;
        int64_t Owner;
        const char* Expected;
    } cases[] = {
        {14, "", 0, "-1000..1000"}, {15, "", 0, "-49..1100"},   {16, "", 0, "-50..1099"},
        {16, "XAVY", 0, "0..1099"}, {17, "", 10, "-500..9999"}, {17, "AV", 10, "0..9999"},
        {18, "", 0, "1..0"},        {19, "", 0, "1..99"},       {12, "", 0, "0..0"},
    };
    for (const auto& c : cases) {
        ResetX();
        V(C1).Value = 1;
        V(D1).Value = 0;
        V(D2).Value = 1000;
        engine.ModelName = c.Model;
        Range(A41p2).pIndex = c.Sub;
        Change(A41p2, c.Owner);
        EXPECT_EQ(QVFormat("%g..%g", V(X).Min, V(X).Max), c.Expected) << c.Sub << " " << c.Model;
    }
}

TEST_F(RangeActions, SignedSourceAndMessageBox) {
    V(S).Value = -25;
    Change(A42);
    EXPECT_EQ(V(X).Value, 25);
    // Its negation, 2147483648, does not fit in 32 bits, so the sign is not turned.
    V(S).Value = INT32_MIN;
    Change(A42);
    EXPECT_EQ(V(X).Value, INT32_MIN) << "the smallest 32-bit number stays";
    V(S).Value = 5;
    V(X).Value = 3;
    Change(A42);
    EXPECT_EQ(V(X).Value, 3) << "the sign test fails";

    Refresh(A46);
    ASSERT_EQ(unit->Messages.size(), 1u);
    EXPECT_EQ(unit->Messages[0], "Check it|OK|Cancel|500|1");
}

TEST_F(RangeActions, IndexAndPairLists) {
    using TList = std::vector<int64_t>;
    EXPECT_EQ(TValueActions::IndexList("3/5/12/"), (TList{3, 5, 12}));
    EXPECT_EQ(TValueActions::IndexList("3/5"), (TList{3})) << "an item without its '/' is not read";
    EXPECT_EQ(TValueActions::IndexList(""), TList{});
    EXPECT_EQ(TValueActions::IndexList("x/4/"), (TList{-1, 4}));
    const auto pairs = TValueActions::PairItems("12/1,14/0,");
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[1].Ref, "14");
    EXPECT_EQ(pairs[1].Number, "0");
    EXPECT_TRUE(TValueActions::PairItems("12/1").empty()) << "a pair without its ',' is not read";

    // The pair list as a condition: 12/1,14/0, over C1 and C2.
    Range(A41).pIndex = 1;
    Range(A41).Min1 = "17";
    // Positions 2 and 3 are C1 and C2. A reference that is not a number is left out of the test,
    // so C1 = 9 still passes in the third row. In the fourth the last pair lacks its "," and is
    // not read, so C2 = 5 does not matter.
    const struct {
        const char* Condition;
        int64_t C1, C2;
        int64_t Expected;
    } cases[] = {
        {"2/1,3/0,", 1, 0, 17}, {"2/1,3/0,", 1, 2, 0}, {"x/1,3/0,", 9, 0, 17},
        {"2/1,3/0", 1, 5, 17},  {"2/1", 1, 0, 0}, // no "," at all: in flat positions the condition is false
    };
    for (const auto& c : cases) {
        V(X).Value = 0;
        V(C1).Value = c.C1;
        V(C2).Value = c.C2;
        Range(A41).sIndex = c.Condition;
        Change(A41);
        EXPECT_EQ(V(X).Value, c.Expected) << c.Condition << " " << c.C1 << " " << c.C2;
    }
}
