/*
 * Checks the single rules of actions.dev on the two paths that apply them: Change, for one edited
 * parameter, and SetActionsPropAll, the refresh, whose arguments -1 and -2 differ in what they
 * skip. The tests look at what reaches the targets: enable states, units, decimals, texts, locks
 * and, for list groups, the blocks touched. The last two tests call the lookup helpers directly,
 * mostly on parameters and rows built by hand.
 */
#include <functional>

#include "ClsActions.h"
#include "UnitSupport.h"

namespace {

// Indexes into m->Params in the order of actions.dev. One index is skipped before Channel and one
// before AllGains, so a parameter added to the file shifts the numbers after it.
enum : int {
    TargetA = 1,
    TargetB,
    TargetC,
    Switch,
    Scale,
    Digits,
    Clock,
    Together,
    Status,
    StatusG,
    Reset,
    Reapply,
    Access,
    Message,
    Disable,
    Unknown,
    Channel = 18,
    Gain,
    Mode,
    AllGains = 22,
    GainMsg
};

class ParamActions : public TUnitFixture<TParamAction> {
public:
    void SetUp() override { LoadUnit("actions.dev"); }
};

} // namespace

TEST_F(ParamActions, EachKindOnItsTargetAfterAChange) {
    struct TCase {
        const char* Name;
        int Acting;
        int64_t Value;
        int Target;
        // A function and not a fixed field, because a unit is found on the parameter or its I/O
        // entry while the other effects show in the value's text.
        std::function<std::string(ParamActions&)> Shows;
        const char* Expected;
    };
    // Returns a function that holds the index by copy, so the text is built after the change and
    // not when the table is set up.
    const auto value = [](int i) { return [i](ParamActions& t) { return Shown(t.V(i)); }; };
    const TCase cases[] = {
        {"enable off", Switch, 0, TargetB, value(TargetB), "en=0 dec=0 val=0"},
        {"enable on", Switch, 1, TargetB, value(TargetB), "en=1 dec=0 val=0"},
        {"unit", Scale, 1, TargetA, [](ParamActions& t) { return t.m->Params[TargetA]->Unit; }, "F"},
        {"unit of the I/O", Scale, 0, TargetA,
         [](ParamActions& t) { return t.unit->IOOf(t.V(TargetA))->Unit; }, "C"},
        {"decimals and no scaling", Digits, 1, TargetB, value(TargetB), "en=1 dec=1 val=0 simple"},
        {"decimals", Digits, 0, TargetB, value(TargetB), "en=1 dec=0 val=0"},
        {"read only", Access, 0, TargetB, value(TargetB), "en=1 dec=0 val=0 rw=1/2"},
        {"message of the second rule", Message, 0, TargetC, value(TargetC), "en=-1 dec=-1 val=2 disp=two"},
        {"enable kind 15", Disable, 0, TargetC, value(TargetC), "en=0 dec=-1 val=2 disp=two"},
        {"reset", Reset, 9, Reset, value(Reset), "en=-1 dec=0 val=0"},
    };
    // The message case needs this value: 2 is what the second rule matches, which gives "two".
    V(TargetC).Value = 2;
    // The cases share one unit. The "en=1" in the decimals and read-only cases is left by the
    // "enable on" case, so their order must be kept.
    for (const TCase& c : cases) {
        Change(c.Acting, c.Value);
        EXPECT_EQ(c.Shows(*this), c.Expected) << c.Name;
    }
    EXPECT_EQ(V(TargetA).Enable, 1) << "an I/O point is not in the non-I/O list; rules still reach it";
}

TEST_F(ParamActions, FormatShowsTheTwoBytesAroundTheSeparators) {
    // 2565 is 0x0A05, so its two bytes are 10 and 5, and the format shows them as "10:05" with two
    // digits each.
    V(TargetC).Value = 2565;
    Change(Clock, 0);
    EXPECT_EQ(V(TargetC).Display, "10:05");
    EXPECT_EQ(V(TargetC).Mask, "99:99");
    // Emptied so that "10:05" from the first rule cannot be taken for an effect of kind 8.
    V(TargetC).Display.clear();
    Change(Together, 1);
    EXPECT_EQ(Shown(V(TargetC)), "en=-1 dec=0 val=2565") << "kind 8 changes nothing";
}

TEST_F(ParamActions, StatusWords) {
    const struct {
        int Param;
        int64_t Word;
        const char* Expected;
    } cases[] = {
        // Low half 0x78C: decimals 0, status 3. In flat mode a status keeps the previous value.
        {Status, 0x5078C, "en=-1 dec=-1 val=42 disp=BURN"},
        {StatusG, 0x5078C, "en=-1 dec=-1 val=5 disp=BURN"},
        {Status, 0x500001, "en=-1 dec=1 val=80"},
        {StatusG, 0x30004, "en=-1 dec=-1 val=3 disp=HHHH"},
        {StatusG, 0x30008, "en=-1 dec=-1 val=3 disp=LLLL"},
    };
    for (const auto& c : cases) {
        TParamValue& v = V(c.Param);
        v.Display.clear();
        v.Decimal = 0;
        // Status starts from an older value, 42, to show what is kept. For 0x5078C it stays 42,
        // while StatusG takes the upper half, 5. Without a status the upper half replaces it:
        // 0x500001 gives 80 with one decimal.
        v.Value = c.Param == Status ? 42 : c.Word;
        v.RawValue = c.Word;
        engine.SetActionsPropAll(-1);
        EXPECT_EQ(Shown(v), c.Expected) << std::hex << c.Word;
    }
    // On a user change a status word is not decoded.
    V(Status).Display.clear();
    Change(Status, 7);
    EXPECT_EQ(V(Status).Value, 7);
}

TEST_F(ParamActions, ResetOnlyOnAChange) {
    V(Reset).Value = 9;
    engine.SetActionsPropAll(-1);
    EXPECT_EQ(V(Reset).Value, 9);
    // The number is the 9 already held, so the reset depends on the change path and not on a
    // differing value.
    Change(Reset, 9);
    EXPECT_EQ(V(Reset).Value, 0);
}

TEST_F(ParamActions, RWModeLocksByPriority) {
    Change(Access, 0); // priority 1: lock 2
    EXPECT_EQ(Shown(V(TargetB)), "en=-1 dec=0 val=0 rw=1/2");
    Change(Access, 2); // priority 3 meets lock 2: this rule and the next stop
    EXPECT_EQ(Shown(V(TargetB)), "en=-1 dec=0 val=0 rw=1/2");
    EXPECT_EQ(V(TargetC).RWMode, 0) << "the rule after the stopped one is not applied";
    Change(Access, 1); // priority 0 overwrites
    // The rw part is gone from the text, so priority 0 removed the mode and the lock together.
    EXPECT_EQ(Shown(V(TargetB)), "en=-1 dec=0 val=0");
}

TEST_F(ParamActions, MessagesStopAtTheFirstMatch) {
    V(TargetC).Value = 1;
    Change(Message, 0);
    EXPECT_EQ(Shown(V(TargetC)), "en=-1 dec=-1 val=1 disp=one");
    // The match before left the decimal at -1, which goes with a shown text. A value without a
    // message must bring it back to 0, or the number would stay hidden.
    V(TargetC).Value = 3;
    Change(Message, 0);
    EXPECT_EQ(V(TargetC).Decimal, 0) << "no match: the number shows";
}

TEST_F(ParamActions, IndexChangeReappliesTheTargetsRules) {
    // Written directly, so no rule of Switch runs yet and TargetB stays at 1. Only the change of
    // Reapply below applies Switch's rules and carries the 0 over.
    V(Switch).Value = 0;
    V(TargetB).Enable = 1;
    Change(Reapply, 1);
    EXPECT_EQ(V(TargetB).Enable, 0);
    V(Switch).Value = 1;
    Change(Reapply, 0);
    EXPECT_EQ(V(TargetB).Enable, 1);
}

TEST_F(ParamActions, GroupModesOnListGroupBlocks) {
    // All blocks: every block of the Gain row.
    Change(AllGains, 0);
    EXPECT_EQ(V(Gain, 0).Enable, 0);
    EXPECT_EQ(V(Gain, 1).Enable, 0);
    // Owner block: the Mode of block 1 changes the Gain of block 1 only.
    Change(AllGains, 1);
    // Both blocks were enabled just before, so the 0 in block 1 can come only from this change.
    Change(Mode, 0, 1);
    EXPECT_EQ(V(Gain, 0).Enable, 1);
    EXPECT_EQ(V(Gain, 1).Enable, 0);
    // A message on a list-group row ends the walk over that row at the match.
    V(Gain, 0).Value = 7;
    // The 5 is a marker: had the walk gone on past the match in block 0, it would have been
    // overwritten.
    V(Gain, 1).Decimal = 5;
    Change(GainMsg, 0);
    EXPECT_EQ(Shown(V(Gain, 0)), "en=1 dec=-1 val=7 disp=seven");
    EXPECT_EQ(V(Gain, 1).Decimal, 5);
}

TEST_F(ParamActions, RefreshSkipsDisabledAndOtherBlocks) {
    // Mode of block 1 is not the block the owner row shows: -1 skips it, -2 runs it.
    V(AllGains).Enable = 2;
    // With value 0 this row would disable Gain in block 1, which is set to 1 to make that visible.
    // AllGains has state 2 so that its rule for all blocks stays out of both refreshes.
    V(Mode, 1).Value = 0;
    V(Gain, 1).Enable = 1;
    V(Mode, 0).Value = 1;
    engine.SetActionsPropAll(-1);
    EXPECT_EQ(V(Gain, 1).Enable, 1);
    EXPECT_EQ(V(Gain, 0).Enable, 1);
    engine.SetActionsPropAll(-2);
    EXPECT_EQ(V(Gain, 1).Enable, 0);
    // A disabled parameter: -1 skips it, -2 runs it; a parameter not in the model: both skip it.
    V(Disable).Enable = 0;
    V(TargetC).Enable = 1;
    engine.SetActionsPropAll(-1);
    EXPECT_EQ(V(TargetC).Enable, 1);
    engine.SetActionsPropAll(-2);
    EXPECT_EQ(V(TargetC).Enable, 0);
    V(Disable).Enable = 2;
    V(TargetC).Enable = 1;
    engine.SetActionsPropAll(-2);
    EXPECT_EQ(V(TargetC).Enable, 1);
}

TEST_F(ParamActions, RuleSetOfAListValue) {
    TMBParamList p;
    p.AddListValue("A", 10);
    p.AddListValue("B", 20);
    TParamValue v;
    v.Param = &p;
    // The value is first looked up among the entries' values and then taken as a position: 20 is
    // the value of entry 1, while 1 equals no value and so means position 1. 5 and -1 fit neither
    // way and give no rule set and position -1.
    const struct {
        int64_t Value;
        int32_t ListSelect;
        int Entry; // -1: none
        int Position;
    } cases[] = {
        {20, 0, 1, 1}, {1, 0, 1, 1}, {5, 0, -1, -1}, {10, 0, 0, 0}, {-1, 0, -1, -1}, {0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        v.Value = c.Value;
        v.ListSelect = c.ListSelect;
        TValueActions* expected = c.Entry < 0 ? nullptr : p.ValueList[c.Entry].Actions;
        EXPECT_EQ(engine.GetAction(v, p), expected) << c.Value;
        EXPECT_EQ(engine.GetAction2(v, p), c.Position) << c.Value;
    }
    // Groups split by "-": list selection 1 looks in the group after the first "-".
    TMBParamList g;
    // "a" and "b" both have the value 1, so only the group chosen by ListSelect decides between
    // them: group 1 starts after "-" and holds "b", which is entry 2.
    for (const auto& [name, value] :
         std::initializer_list<std::pair<const char*, int>>{{"a", 1}, {"-", 0}, {"b", 1}, {"c", 2}})
        g.AddListValue(name, value);
    v.Value = 1;
    v.ListSelect = 1;
    EXPECT_EQ(engine.GetAction(v, g), g.ValueList[2].Actions);
    // With -1 the entries in CurList are searched instead of a group. They are pointers into
    // g.ValueList, so g must not gain entries after this.
    v.ListSelect = -1;
    v.CurList.Add(&g.ValueList[3]);
    v.Value = 2;
    EXPECT_EQ(engine.GetAction(v, g), g.ValueList[3].Actions);
}

TEST_F(ParamActions, FindRWModeParamAndSameChoices) {
    EXPECT_EQ(engine.FindRWModeParam(), Access);
    TPropValue row;
    row.Choices() = {"x", "y"};
    // A row holds only the names, so the comparison rests on their text, order and count, and the
    // numbers beside them play no part.
    EXPECT_TRUE(TParamAction::SameChoices(&row, {{"x", 1}, {"y", 2}}));
    EXPECT_FALSE(TParamAction::SameChoices(&row, {{"y", 1}, {"x", 2}}));
    EXPECT_FALSE(TParamAction::SameChoices(&row, {{"x", 1}}));
}
