#include "ClsDeviceModelAction.h"
#include "ClsGroupPropAction.h"
#include "UnitSupport.h"

namespace {

enum : int { P1 = 1, P2, P3, P4, L5, L6, Options, P8, P9, P11 = 11, Count, Block, G1, G2 };

class ModelActions : public TUnitFixture<TDeviceModelAction> {
protected:
    void SetUp() override {
        LoadUnit("models.dev");
        if (unit)
            unit->Wire(groups);
    }
    void RemoveGroup(int index) {
        for (int k = 0; k < unit->Groups.count; ++k)
            if (unit->Groups[k]->Param->ParamIndex == index) {
                for (int v = unit->Values.count - 1; v >= 0; --v)
                    if (unit->Values[v]->Param->ParamIndex == index)
                        unit->Values.Delete(v);
                delete unit->Groups[k];
                unit->Groups.Delete(k);
                return;
            }
    }
    std::string Enables() {
        std::string out;
        for (int i : {P1, P2, P3, P8, P9, P11})
            out += std::to_string(V(i).Enable) + " ";
        return out;
    }

    TGroupPropAction groups;
};

} // namespace

TEST_F(ModelActions, SegmentsOfTheModelCode) {
    TTraceViewer viewer;
    ASSERT_TRUE(viewer.Bound());
    // A, BC (detail BCX), 12 (type 1: consumes its width only), xy (past the code: no match).
    engine.Action(0, "ABC12");
    EXPECT_EQ(Enables(), "2 2 -1 -1 -1 -1 ");
    EXPECT_TRUE(viewer.Saw("Model 1 : P1, ParamType=3"));
    // Decimals: the parameter's own decimal rule and its value.
    const TValueActions::TActionDecimalChange& rule = (*m->Params[P4]->ValueActions->DecimalChange)[0];
    EXPECT_EQ(rule.Simple, 1);
    EXPECT_EQ(rule.Decimal, 2);
    EXPECT_EQ(Shown(V(P4)), "en=-1 dec=2 val=0 simple range=0..50");
    // A choice subset on a group: the value's current list and the row.
    EXPECT_EQ(unit->Choices(L6), "a,c");
    EXPECT_EQ(V(L6).ListSelect, -1);
    ASSERT_EQ(V(L6).CurList.count, 2);
    EXPECT_EQ(V(L6).CurList[1]->Name, "c");
    EXPECT_EQ(unit->Choices(L5), "a,b,c") << "a subset on the flat path changes nothing";

    // Another model: the first one's exclusions are undone.
    engine.Action(0, "ZBC12");
    EXPECT_EQ(Enables(), "-1 2 2 -1 -1 -1 ");
    // No name: the model list's name at the index; an index outside the list: nothing.
    engine.Action(0, "");
    EXPECT_EQ(Enables(), "2 2 -1 -1 -1 -1 ");
    engine.Action(5, "");
    EXPECT_EQ(Enables(), "2 2 -1 -1 -1 -1 ");
}

TEST_F(ModelActions, WholeCodePatterns) {
    const struct {
        const char* Code;
        const char* Enables;
        const char* L5;
    } cases[] = {
        {"ab9cd", "-1 -1 -1 2 2 -1 ", "u,v"},    // AB_CD needs "_" at 2; AB9CD matches, case ignored
        {"AB_CD", "-1 -1 -1 -1 -1 2 ", "a,b,c"}, // "_" in the code matches any character
        {"", "-1 -1 -1 -1 -1 2 ", "a,b,c"},      // no position to compare: the first detail
        {"ab9cd_", "-1 -1 -1 2 2 -1 ", "u,v"},   // past the detail's end only "_" matches
        {"ab9cdx", "-1 -1 -1 -1 -1 -1 ", "a,b,c"},
    };
    for (const auto& c : cases) {
        for (int i : {P8, P9, P11})
            V(i).Enable = -1;
        unit->Row(L5).Choices() = {"a", "b", "c"};
        engine.ActionAllModelName(c.Code);
        EXPECT_EQ(Enables(), c.Enables) << c.Code;
        EXPECT_EQ(unit->Choices(L5), c.L5) << c.Code;
    }
    EXPECT_EQ(V(P4).Decimal, 0) << "decimal acts are not applied on the group path here";
}

TEST_F(ModelActions, RowsWithoutGroups) {
    RemoveGroup(P9);
    RemoveGroup(L6);
    engine.ActionAllModelName("ab9cd");
    EXPECT_EQ(V(P8).Enable, 2);
    EXPECT_FALSE(unit->Row(P9).Enabled) << "a parameter after the heading without a group: its row";
    unit->Row(L6).Choices() = {"x"};
    engine.Action(0, "ABC12");
    EXPECT_EQ(unit->Choices(L6), "a,c") << "the definition row's choices at the positions";
}

TEST_F(ModelActions, BadActsAreSkipped) {
    TTraceViewer viewer;
    // A position past the definition row's choices, and an index past the rows.
    TTList<TAct>& acts = *(*m->ModelInfos[0]->Details)[0].Actions;
    acts[1].Values[1] = 7;
    TAct far;
    far.Index = 500;
    far.Mode = 0;
    acts.Add(far);
    RemoveGroup(L6);
    unit->Row(L6).Choices() = {"x"};
    engine.Action(0, "ABC12");
    EXPECT_EQ(unit->Choices(L6), "x") << "the row is left as it was";
    EXPECT_EQ(V(P1).Enable, 2) << "the other acts apply";
    const std::vector<std::string> lines = viewer.Lines();
    int errors = 0;
    for (const std::string& line : lines)
        errors += line.find("Model Action Error : ") != std::string::npos;
    EXPECT_EQ(errors, 2);
}

TEST_F(ModelActions, FormatDecimal) {
    const struct {
        const char* Pattern;
        int32_t Number;
        const char* Text;
    } cases[] = {
        {"00.00", 5678, "56.78"}, {"0.0.0", 123, "1.2.3"}, {"000.0", 5678, "567.8"}, {"0000.0", 5678, ""},
        {"0000", 5678, ""},       {"", 5678, ""},          {"00", 7, "07"},          {".00", 5, ".05"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TActionBase::FormatDecimal(c.Pattern, c.Number), c.Text) << c.Pattern;
}

TEST_F(ModelActions, BlocksInUse) {
    const auto uses = [&] {
        std::string out;
        for (int b = 0; b < 4; ++b)
            out += std::to_string(V(G1, b).Use) + std::to_string(V(G2, b).Use) +
                   std::to_string(unit->IOOf(V(G1, b))->Use) + " ";
        return out;
    };
    V(Count).Value = 2;
    groups.Action(Count, false);
    EXPECT_EQ(unit->Choices(Block), "B0,B1");
    EXPECT_EQ(uses(), "111 111 000 000 ");
    EXPECT_EQ(V(G2, 3).Enable, 0);
    EXPECT_EQ(V(G2, 1).Enable, -1);
    // A count of 0 or below changes nothing.
    for (int64_t n : {0, -3}) {
        V(Count).Value = n;
        groups.Action(Count, false);
        EXPECT_EQ(unit->Choices(Block), "B0,B1");
    }
    // Keep the blocks: the row only.
    V(Count).Value = 3;
    groups.Action(Count, true);
    EXPECT_EQ(unit->Choices(Block), "B0,B1,B2");
    EXPECT_EQ(uses(), "111 111 000 000 ");
    // A count above the choices and values is held to them.
    TTraceViewer viewer;
    V(Count).Value = 9;
    groups.Action(Count, false);
    EXPECT_EQ(unit->Choices(Block), "B0,B1,B2,B3");
    EXPECT_EQ(uses(), "111 111 111 111 ");
    EXPECT_TRUE(viewer.Saw("block count 9 above the 4 choices"));
    // Rules of Mode 0 are ignored.
    m->Params[Count]->ValueActions->Mode = 0;
    V(Count).Value = 1;
    groups.Action(Count, false);
    EXPECT_EQ(unit->Choices(Block), "B0,B1,B2,B3");
}
