/*
 * Checks the rules that change the choices, value lists and shown groups of list parameters. Apply
 * stores a value in an acting parameter and calls SetListAction directly; the tests then read the
 * target's row, its ValueList and its ListSelect. Changes stay in the unit between calls, so the
 * order of the Apply calls within a test matters.
 */
#include "ClsActions.h"
#include "UnitSupport.h"

namespace {

// These are indexes into m->Params, so their order must follow the parameters of lists.dev.
enum : int { Target = 1, Kind4, Kind4Rows, Groups, Scaled, Multi, Cond, Segment };

class ListActions : public TUnitFixture<TParamAction> {
protected:
    void SetUp() override { LoadUnit("lists.dev"); }
    void Apply(int i, int64_t value) {
        V(i).Value = value;
        engine.SetListAction(m->Params[i], &V(i));
    }
    // Writes each entry as name=value with a comma after it, so expected texts end in a comma.
    std::string ValueList(int i) {
        std::string out;
        for (const TListTypeValue& e : m->Params[i]->ValueList)
            out += e.Name + "=" + std::to_string(e.Value) + ",";
        return out;
    }
};

} // namespace

TEST_F(ListActions, ListChangeGivesChoicesAndValues) {
    Apply(Kind4, 0);
    EXPECT_EQ(unit->Choices(Target), "x,y");
    EXPECT_EQ(ValueList(Target), "x=1,y=2,");
    // The same names again: nothing changes, not even the value list.
    m->Params[Target]->ValueList[0].Value = 99;
    Apply(Kind4, 0);
    EXPECT_EQ(ValueList(Target), "x=99,y=2,");
    Apply(Kind4, 1);
    EXPECT_EQ(unit->Choices(Target), "z");
    EXPECT_EQ(ValueList(Target), "z=3,");
    // Mode 1: the row only.
    Apply(Kind4Rows, 0);
    EXPECT_EQ(unit->Choices(Target), "p,q");
    EXPECT_EQ(ValueList(Target), "z=3,");
}

TEST_F(ListActions, ShownGroupOfAValueList) {
    const struct {
        int64_t Entry;
        const char* Choices;
        int32_t Group;
    } cases[] = {{0, "C", 1}, {1, "", 3}};
    for (const auto& c : cases) {
        Apply(Multi, c.Entry);
        EXPECT_EQ(unit->Choices(Groups), c.Choices);
        EXPECT_EQ(V(Groups).ListSelect, c.Group);
    }
    // By condition: the position of Cond's entry is in "1/".
    unit->Row(Groups).ItemIndex = 3;
    // Entry 3 shrinks the row to the single choice "D", so the selection 3 is out of range and
    // must fall back to 0, and the value 4 with it.
    V(Groups).Value = 4;
    V(Cond).Value = 1;
    Apply(Multi, 3);
    EXPECT_EQ(V(Groups).ListSelect, 2);
    EXPECT_EQ(unit->Choices(Groups), "D");
    EXPECT_EQ(unit->Row(Groups).ItemIndex, 0) << "a selection past the new choices";
    EXPECT_EQ(V(Groups).Value, 0);
    // Position 0 is not in "1/", so the rule takes its other group, 5, which has no choices.
    V(Cond).Value = 0;
    Apply(Multi, 3);
    EXPECT_EQ(V(Groups).ListSelect, 5);
    EXPECT_EQ(unit->Choices(Groups), "");
}

TEST_F(ListActions, NewValueListOfAParameter) {
    V(Scaled).Decimal = 1;
    V(Scaled).ActState = 3;
    Apply(Multi, 2);
    EXPECT_EQ(unit->Row(Scaled).Kind, ptCombobox);
    EXPECT_EQ(unit->Choices(Scaled), "Low,High");
    EXPECT_EQ(ValueList(Scaled), "Low=10,High=20,");
    EXPECT_EQ(m->Params[Scaled]->ParamTypeOverride, dtList);
    EXPECT_EQ(V(Scaled).ActState, 1);
    Apply(Multi, 2);
    EXPECT_EQ(ValueList(Scaled), "Low=10,High=20,") << "one copy of each pair";
    Apply(Multi, 4);
    EXPECT_EQ(unit->Row(Scaled).Kind, ptComboEdit);
    EXPECT_EQ(ValueList(Scaled), "seven=7,") << "an edit combination keeps the values as written";
}

TEST_F(ListActions, ModelSegmentSelectsAGroup) {
    engine.ModelName = "AB";
    Apply(Segment, 0);
    EXPECT_EQ(V(Groups).ListSelect, 1);
    EXPECT_EQ(unit->Choices(Groups), "C");
    // Cleared so that a match of "CD" would show; without one the selection must stay 0.
    V(Groups).ListSelect = 0;
    engine.ModelName = "CD";
    Apply(Segment, 0);
    EXPECT_EQ(V(Groups).ListSelect, 0);
}

TEST_F(ListActions, ClearListActionsEmptiesTheRulesNotTheEntries) {
    TMBParamList& p = *m->Params[Multi];
    // The entries and their Multi lists must survive, since the loop below dereferences them; only
    // the lists' contents go.
    engine.ClearListActions(&p);
    ASSERT_EQ(p.ValueList.count, 5);
    for (const TListTypeValue& e : p.ValueList)
        EXPECT_EQ(e.Actions->Multi->count, 0);
    Apply(Multi, 0);
    EXPECT_EQ(V(Groups).ListSelect, 0) << "no rules left";
}
