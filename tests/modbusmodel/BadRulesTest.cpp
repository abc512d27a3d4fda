/*
 * Runs the parameter rules of bad.dev, a unit whose rules are deliberately wrong, and checks that
 * the engine traces each fault, throws nothing and still applies the good rules. The fixture loads
 * the unit and binds a trace viewer; Run starts one parameter's own rules, and the tests then look
 * for the trace line and at the values left in the unit. Further tests cover rules that would
 * replace their own list, rules that call each other, and engines with nothing wired to them.
 */
#include "ClsActions.h"
#include "ClsDeviceModelAction.h"
#include "ClsGroupPropAction.h"
#include "UnitSupport.h"

namespace {

// Positions in the unit's parameter list, used as indices for both m->Params and V(). They have to
// follow the order in bad.dev, so a parameter inserted there shifts every name after it.
enum : int {
    X = 1,
    Y,
    FarEnDi,
    FarMulti,
    Unknown,
    Multi77,
    Lock39,
    Bound27,
    Bound13,
    Bound13g,
    SelfList,
    LoopA,
    LoopB,
    Loop18,
    Loop18b,
    Reg,
    Unit36,
    Sel
};

class BadRules : public TUnitFixture<TParamAction> {
protected:
    void SetUp() override {
        ASSERT_TRUE(viewer.Bound());
        LoadUnit("bad.dev");
        viewer.Lines();
    }
    // The acting parameter's own rules, for a user change.
    void Run(int i, bool change = true) {
        // A user change names the parameter itself as the one that changed; with change false that
        // argument is null.
        TMBParamList* p = m->Params[i];
        engine.SetActionRun(p, &V(i), p->ActionKind, p->ValueActions, -1, change, change ? p : nullptr,
                            nullptr);
    }

    TTraceViewer viewer;
};

} // namespace

TEST_F(BadRules, EachBadRuleIsSkippedWithATraceLine) {
    struct TCase {
        const char* Name;
        int Acting;
        const char* Trace;
    };
    const TCase cases[] = {
        {"target past the values", FarEnDi, "the unit has no value of parameter 99"},
        {"multi-action target past the values", FarMulti, "the unit has no value of parameter 99"},
        {"unknown action kind", Unknown, "unknown action kind 99 : Unknown"},
        {"unknown multi-action kind", Multi77, "unknown multi-action kind 77 : Multi77"},
        {"malformed strict list", Lock39, "'x' is not a valid integer"},
        {"bound that is no number", Bound27, "'abc' is not a valid floating point value"},
        {"bound of a selected range that is no number", Bound13, "'abc' is not a valid floating point value"},
        {"register past the parameter's", Reg, "register 5 is outside the 2 registers of Reg"},
        {"selector past its value list", Unit36, "array bounds exceeded: index 0 of 0"},
    };
    // Emptying the list is what makes the Unit36 case fail with "index 0 of 0", so it has to come
    // before the loop.
    m->Params[Sel]->ClearValueList();
    // Y starts with nonzero values so that the zeros checked after the loop can only come from
    // good rules that ran.
    V(Y).Value = 5;
    V(Y).Enable = 1;
    V(X).Value = 7;
    V(X).Decimal = 3;
    // All cases act on the same unit without a reload, so the checks after the loop cover what the
    // bad rules left behind together.
    for (const TCase& c : cases) {
        EXPECT_NO_THROW(Run(c.Acting)) << c.Name;
        EXPECT_TRUE(viewer.Saw(c.Trace)) << c.Name;
    }
    EXPECT_EQ(V(Y).Enable, 0) << "the good rule after a bad one applies";
    EXPECT_EQ(V(Y).Value, 0) << "the good multi-action after a bad one applies";
    // Nothing of a bad rule is left half done.
    EXPECT_EQ(Shown(V(X)), "en=-1 dec=3 val=0");
    EXPECT_EQ(V(X).RWLock, 0);
    EXPECT_EQ(m->Params[X]->Unit, "");
}

TEST_F(BadRules, AllBlocksGoOnAfterABadBound) {
    Run(Bound13g);
    EXPECT_TRUE(viewer.Saw("double convert error : 'abc' is not a valid floating point value"));
    EXPECT_NEAR(V(X).Max, 100.1, 1e-3) << "the other bound applies, moved by 0.01 and scaled";
}

// The acting rules live in the value list they try to replace. Three ways in are tried: the list
// action, the parameter's own rules, and a multi-action run given the first entry's Actions.
// Afterwards the list must still have both entries.
TEST_F(BadRules, ListsThatWouldFreeTheRunningRules) {
    V(SelfList).Value = 0;
    engine.SetListAction(m->Params[SelfList], &V(SelfList));
    EXPECT_TRUE(viewer.Saw("the rules of SelfList run; its list is not replaced"));
    Run(SelfList);
    TMBParamList& p = *m->Params[SelfList];
    engine.SetMultiActionRun(&p, &V(SelfList), 11, p.ValueList[0].Actions, -1, true, &p, nullptr);
    EXPECT_TRUE(viewer.Saw("the rules of SelfList run; its list is not replaced"));
    ASSERT_EQ(p.ValueList.count, 2);
    EXPECT_EQ(p.ValueList[1].Name, "b");
}

// Rules that trigger each other would recurse without end, so the engine stops at a fixed depth
// and traces it. The loop is entered once through the whole-unit pass and once through a single
// parameter.
TEST_F(BadRules, RulesThatRunEachOtherEndWithATrace) {
    V(LoopA).Value = 0;
    V(LoopB).Value = 0;
    engine.SetActionsPropAll(unit->NonIOPos(LoopA));
    EXPECT_TRUE(viewer.Saw("rules run each other more than 32 deep"));
    Run(Loop18, false);
    EXPECT_TRUE(viewer.Saw("rules run each other more than 32 deep"));
}

TEST_F(BadRules, NothingEscapesAnUnwiredEngine) {
    TParamAction bare;
    TDeviceModelAction model;
    TGroupPropAction groups;
    TParamValue v;
    EXPECT_NO_THROW(bare.SetActionsPropAll(-1));
    EXPECT_NO_THROW(bare.SetActionsPropAll(3));
    EXPECT_NO_THROW(bare.SetListAction(m->Params[SelfList], &v));
    EXPECT_NO_THROW(bare.SetActionRun(m->Params[FarEnDi], &v, 3, m->Params[FarEnDi]->ValueActions, -1, true,
                                      nullptr, nullptr));
    EXPECT_NO_THROW(bare.SetMultiActionRun(m->Params[FarMulti], &v, 11, m->Params[FarMulti]->ValueActions, 4,
                                           true, nullptr, nullptr));
    EXPECT_NO_THROW(model.Action(0, "X"));
    EXPECT_NO_THROW(model.ActionAllModelName("X"));
    EXPECT_NO_THROW(groups.Action(0, false));
    // A wired engine on positions outside its lists.
    EXPECT_NO_THROW(engine.SetActionsPropAll(500));
    // Wired only now, because the call on groups above needs it bare.
    unit->Wire(groups);
    EXPECT_NO_THROW(groups.Action(500, false));
}
