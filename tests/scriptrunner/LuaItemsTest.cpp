// Read-items and write-items sequences driven step by step as the device plug-in drives them.
#include <QVariant>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ClsLuaProc.h"
#include "ScriptHostSupport.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// The recorder turns the runner's callbacks into lines of text, and Take hands them out and
// empties the record. Each expectation therefore covers only what happened since the previous
// Take.
class LuaItems : public ::testing::Test {
protected:
    void SetUp() override {
        Runner = NewRunner();
        Recorder.Attach(*Runner);
    }
    // The vector is a copy, so the runner gets a writable buffer of its own that lives until
    // ReadItems_Ok returns.
    void Answer(std::vector<unsigned char> bytes) {
        Runner->ReadItems_Ok(static_cast<int>(bytes.size()), bytes.data(), 0);
    }
    TRunnerPtr Runner;
    TRecorder Recorder;
};

} // namespace

TEST_F(LuaItems, ReadSequenceStepsThroughNumEndAndStep) {
    EXPECT_EQ(Runner->SetOpen_ReadItems(true, true, Fixture("read_items.lua").c_str(), "MODEL-X", 7), 3);
    EXPECT_STREQ(Runner->ModelName, "MODEL-X");
    EXPECT_EQ(Runner->SWVer, 7);

    // Dropping earlier trace lines shows that the script's start message comes from the first
    // ReadItems_Next, not from SetOpen_ReadItems.
    TTraceViewer::Get().Take();
    Runner->ReadItems_Next(0, false); // a new runner hands the script no parameters
    EXPECT_THAT(Recorder.Take(), ElementsAre("next 0 3 100 0"));
    const auto starts = Containing(TTraceViewer::Get().Take(), "start MODEL-X 7");
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].Method, "TraceMsg");
    EXPECT_EQ(starts[0].Level, 1);

    // Four bytes make two items of two bytes each. In "ok 1 0" the 1 is the step to request next
    // and the 0 means that the sequence goes on.
    Answer({0x12, 0x34, 0x56, 0x78});
    EXPECT_THAT(Recorder.Take(), ElementsAre("prop 10 1234", "prop 11 5678", "ok 1 0"));

    Runner->ReadItems_Next(1, false); // the parameters of the last answer: {7, 8}
    EXPECT_THAT(Recorder.Take(), ElementsAre("next 1 1 200 7"));
    // Bit 0 of byte 0 and bit 13 (bit 5 of byte 1); "_end" given as the number 1 ends the sequence.
    Answer({0x01, 0x20});
    EXPECT_THAT(Recorder.Take(), ElementsAre("prop 20 01", "prop 21 01", "ok 9 2"));
    // Ending the sequence does not clear the parameters, which is what lets a later sequence start
    // with them.
    EXPECT_EQ(Runner->Proc->Params.count, 1);

    // Past the last step the script has nothing to request, so no "next" line appears and the end
    // status 2 arrives at once, without any answer.
    Runner->ReadItems_Next(2, false);
    EXPECT_THAT(Recorder.Take(), ElementsAre("ok 2 2"));
    // Called with false, it needs neither script nor model and returns 0.
    EXPECT_EQ(Runner->SetOpen_ReadItems(false, false, nullptr, nullptr, 0), 0);
}

// Parameters belong to the runner and not to an opened script, so reopening keeps them. The
// request address shows the retry flag, 100 + 1 = 101, and the final 1 is the number of parameters
// carried over.
TEST_F(LuaItems, ASecondSequenceStartsWithTheParametersTheFirstLeft) {
    Runner->SetOpen_ReadItems(true, true, Fixture("read_items.lua").c_str(), "M", 1);
    Runner->ReadItems_Next(1, false);
    Answer({0x00, 0x00, 0x00}); // leaves the parameters {3}
    Recorder.Take();
    Runner->SetOpen_ReadItems(true, true, Fixture("read_items.lua").c_str(), "M", 1);
    Runner->ReadItems_Next(0, true); // retry flag 1, one parameter
    EXPECT_THAT(Recorder.Take(), ElementsAre("next 0 3 101 1"));
}

// The two bytes produce no "prop" line, yet the step completes and names step 4 as the next one
// with status 0.
TEST_F(LuaItems, AnAnswerWithoutItemsOnlyEndsTheStep) {
    Runner->SetOpen_ReadItems(true, true, Fixture("read_items.lua").c_str(), "M", 1);
    Runner->ReadItems_Next(3, false);
    Answer({0xAA, 0xBB});
    EXPECT_THAT(Recorder.Take(), ElementsAre("next 3 4 300 1", "ok 4 0"));
}

TEST_F(LuaItems, AFailedRequestReachesTheScriptWhichReportsIt) {
    Runner->SetOpen_ReadItems(true, true, Fixture("read_items.lua").c_str(), "M", 1);
    Runner->ReadItems_Next(0, false);
    // The runner accepts a null buffer of length 0 here. The "fail" line is the script's own
    // report, and no "ok" line may accompany it.
    Runner->ReadItems_Fail(0, nullptr, 0);
    EXPECT_THAT(Recorder.Take(), ElementsAre("next 0 3 100 0", "fail"));
    // A failure closes the script state, so nothing of the broken sequence stays open.
    EXPECT_FALSE(Runner->Proc->L);
}

// Two closures are cleared after the recorder was attached. The script still runs and the answer
// is still decoded, so the one remaining closure reports the finished step.
TEST_F(LuaItems, UnsetClosuresAreNotCalled) {
    Runner->OnReadItemsNext = {};
    Runner->OnReadItemsProp = {};
    Runner->SetOpen_ReadItems(true, true, Fixture("read_items.lua").c_str(), "M", 1);
    Runner->ReadItems_Next(0, false);
    Answer({1, 2, 3, 4});
    EXPECT_THAT(Recorder.Take(), ElementsAre("ok 1 0"));
}

TEST_F(LuaItems, WriteSequenceHandsOutTheScriptsWriteEntries) {
    EXPECT_EQ(Runner->SetOpen_WriteItems(true, true, Fixture("write_items.lua").c_str(), "M", 0), 2);
    Runner->WriteItems_Next(0, false);
    // Indexes are Param + _ParamIndex; the address tells that the step got no parameters.
    EXPECT_THAT(Recorder.Take(), ElementsAre("write 0 16 300 2 [11 12 13] 2 [100 200]"));
    // Result 1 completes the step and moves on to step 1. Further down 6 is accepted as well,
    // while 0 counts as a failure.
    Runner->OnSetWriteResult(1, QVariant(), 0);
    EXPECT_THAT(Recorder.Take(), ElementsAre("ok 1 0"));

    Runner->WriteItems_Next(1, false); // "_DataNum" 0: no data array
    EXPECT_THAT(Recorder.Take(), ElementsAre("write 1 16 301 1 [4] 0 null"));
    Runner->OnSetWriteResult(6, QVariant(), 0);
    EXPECT_THAT(Recorder.Take(), ElementsAre("ok 2 2"));
    // The end status of the last step closes the state.
    EXPECT_FALSE(Runner->Proc->L);
}

// WriteItems_Fail in the script runs and leaves its trace line, but no closure is called, unlike
// the failed read above, where the script reports the failure itself. The state is closed all the
// same.
TEST_F(LuaItems, ABadWriteResultGoesToTheScriptOnly) {
    Runner->SetOpen_WriteItems(true, true, Fixture("write_items.lua").c_str(), "M", 0);
    Runner->WriteItems_Next(1, false);
    Recorder.Take();
    TTraceViewer::Get().Take();
    Runner->OnSetWriteResult(0, QVariant(), 0);
    EXPECT_THAT(Recorder.Take(), IsEmpty());
    EXPECT_TRUE(AnyContains(TTraceViewer::Get().Take(), "WriteItems_Fail ran"));
    EXPECT_FALSE(Runner->Proc->L);
}

// Write steps are completed through OnSetWriteResult. These two slots neither call a closure nor
// run the sequence on, and the state opened by WriteItems_Next stays open.
TEST_F(LuaItems, WriteItemsOkAndFailSlotsChangeNothing) {
    Runner->SetOpen_WriteItems(true, true, Fixture("write_items.lua").c_str(), "M", 0);
    Runner->WriteItems_Next(1, false);
    Recorder.Take();
    unsigned char byte = 0;
    Runner->WriteItems_Ok(1, &byte);
    Runner->WriteItems_Fail(1, &byte);
    EXPECT_THAT(Recorder.Take(), IsEmpty());
    EXPECT_TRUE(Runner->Proc->L);
}
