/*
 * Checks when GetWriteParam lets a parameter be written (1) or refuses it (0), and what its rules
 * change on the way. SetUp builds by hand the groups, values, I/O entry and texts the engine needs
 * around a shipped device, and wires them in. Messages the engine would show are collected in
 * shown. The tests then set group values or property rows and compare the result, the messages and
 * the side effects.
 */
#include <gtest/gtest.h>

#include "ClsActions.h"
#include "ClsPropValue.h"
#include "UnitSupport.h"

namespace {

// The parts of a unit the write check reads: one group per parameter, sorted by row.
class WriteCheck : public ::testing::Test {
protected:
    void SetUp() override {
        dev = LoadDevice(ShippedDevice("SampleController.dev"));
        ASSERT_TRUE(dev);
        m = dev->Models[0];
        m->SetPropSelect();
        for (TMBParamList* p : m->Params) {
            auto* g = new __TParamValues;
            g->Row = p->RowIndex;
            g->Param = p;
            g->ParamType = p->ParamType;
            g->ListGroup = p->ListGroup;
            g->Value.Param = p;
            // Only parameters with a list group get list values, two each, at positions 0 and 1.
            for (int k = 0; p->ListGroup && k < 2; ++k) {
                auto* v = new TParamValue;
                v->ListPos = k;
                g->Values.Add(v);
            }
            groups.Add(g);
            // values holds pointers into the groups, in the same order, and owns nothing; the
            // groups must outlive their use by the engine.
            values.Add(&g->Value);
        }
        io.Value = &groups[2]->Value; // Process Value
        ios.Add(&io);
        // Text 59 is the highest one the refusal message uses, so 60 entries are needed.
        for (int i = 0; i < 60; ++i)
            texts.Add("text " + std::to_string(i));
        dev->LocalTexts = &texts;

        engine.Model = m;
        engine.Device = dev.get();
        engine.Groups = &groups;
        engine.Values = &values;
        engine.IOList = &ios;
        // The engine reaches the I/O entry through these two functions, so a change of read mode
        // shows up directly in io.
        engine.IOAccess.Value = [](const TIOList* i) { return i->Value; };
        engine.IOAccess.SetReadMode = [](TIOList* i, int32_t mode) { i->ReadMode = mode; };
        RecordMessages(engine, shown);
    }
    void TearDown() override {
        for (__TParamValues* g : groups)
            delete g;
    }
    // Drops the group of parameter index from the unit.
    void RemoveGroup(int index) {
        delete groups[index];
        // Later groups move down by one, so the index constants no longer fit groups behind the
        // removed one. Tests therefore remove a group last.
        groups.Delete(index);
    }
    // The model's rows start at RowBase in WorkRows, so a parameter index has to be shifted by it.
    TPropValue& WorkRow(int index) { return *m->WorkRows[m->RowBase + index]; }

    // Parameter positions in SampleController.dev, valid for groups as well while none is removed.
    static constexpr int ProcessValue = 2, SetValue = 5, RunMode = 6, AlarmLatch = 7, LockKeys = 11;
    std::unique_ptr<TDeviceXML> dev;
    TDeviceBase* m = nullptr;
    TTList<__TParamValues*> groups;
    TTList<TParamValue*> values;
    TTList<TIOList*> ios;
    TIOList io;
    TTList<std::string> texts;
    std::vector<std::string> shown;
    TParamAction engine;
};

} // namespace

TEST_F(WriteCheck, ParameterWithoutMultiActionsMayAlwaysWrite) {
    EXPECT_EQ(engine.GetWriteParam(ProcessValue, 0, 0), 1);
    EXPECT_EQ(engine.GetWriteParam(ProcessValue, 1, 0), 1);
    EXPECT_EQ(engine.GetWriteParam(AlarmLatch, 1, 0), 1);
    EXPECT_TRUE(shown.empty());
}

// The set value may be written while Run Mode is 0 and is refused with a message while it is 1.
TEST_F(WriteCheck, InterlockWithMessage) {
    groups[RunMode]->Value.Value = 0;
    EXPECT_EQ(engine.GetWriteParam(SetValue, 0, 0), 1);
    groups[RunMode]->Value.Value = 1;
    EXPECT_EQ(engine.GetWriteParam(SetValue, 0, 0), 0);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "Stop the controller before changing the set value.|OK");
    // With Enable set the matching rule lets the check go on.
    (*m->Params[SetValue]->ValueActions->Multi)[0]->Condition->Enable = 1;
    EXPECT_EQ(engine.GetWriteParam(SetValue, 0, 0), 1);
    RemoveGroup(RunMode);
    EXPECT_EQ(engine.GetWriteParam(SetValue, 0, 0), 0) << "a target without a unit entry refuses";
}

TEST_F(WriteCheck, RefusedWhileAcquisitionRuns) {
    // Run Mode 0 satisfies the interlock, so the refusal below comes from the second argument,
    // which says that acquisition runs.
    groups[RunMode]->Value.Value = 0;
    EXPECT_EQ(engine.GetWriteParam(SetValue, 1, 0), 0);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "text 59|text 23|text 24|0|0");
    // Without local texts the engine falls back to its built-in English ones.
    dev->LocalTexts = nullptr;
    EXPECT_EQ(engine.GetWriteParam(SetValue, 1, 0), 0);
    EXPECT_EQ(shown[1], "Read All Param cannot write in DAQRun mode!|OK|Cancel|0|0");
}

TEST_F(WriteCheck, RulesOfTheCurrentChoice) {
    groups[AlarmLatch]->Value.Value = 5;
    // The row's selection wins over the written value: the call passes 1, yet the rules of choice
    // 0 run.
    WorkRow(RunMode).ItemIndex = 0; // Stop: resets Alarm Latch
    EXPECT_EQ(engine.GetWriteParam(RunMode, 0, 1), 1);
    EXPECT_EQ(groups[AlarmLatch]->Value.Value, 0);
    EXPECT_EQ(io.ReadMode, 1);
    WorkRow(RunMode).ItemIndex = 1; // Run: switches the read mode of Process Value
    EXPECT_EQ(engine.GetWriteParam(RunMode, 0, 0), 1);
    EXPECT_EQ(io.ReadMode, 3);
    // Set back to 1 so that the 3 expected below proves the rule ran again.
    io.ReadMode = 1;
    WorkRow(RunMode).ItemIndex = -1; // no selection: the written value picks the choice
    EXPECT_EQ(engine.GetWriteParam(RunMode, 0, 1), 1);
    EXPECT_EQ(io.ReadMode, 3);
    groups[AlarmLatch]->Value.Value = 5;
    RemoveGroup(AlarmLatch);
    WorkRow(RunMode).ItemIndex = 0;
    EXPECT_EQ(engine.GetWriteParam(RunMode, 0, 0), 1)
        << "a reset target missing from the unit is only traced";
    EXPECT_TRUE(shown.empty());
}

// The lock reads the text of the Run Mode row: "1" refuses, "0" allows, and "x", which is no
// number, does not lock either.
TEST_F(WriteCheck, LockByAnotherRow) {
    const struct {
        const char* RunModeRow;
        int Result;
    } cases[] = {{"1", 0}, {"0", 1}, {"x", 1}};
    for (const auto& c : cases) {
        WorkRow(RunMode).SetValue(c.RunModeRow);
        EXPECT_EQ(engine.GetWriteParam(LockKeys, 0, 0), c.Result) << c.RunModeRow;
    }
    EXPECT_TRUE(shown.empty()) << "kind 33 refuses without a message";
}
