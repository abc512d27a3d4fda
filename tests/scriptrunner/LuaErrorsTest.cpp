// Script errors and malformed results: a clear trace line, a failed step, no crash, and no byte
// read or written outside the caller's buffers (answers end right before an inaccessible page).
#include <QVariant>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ScriptHostSupport.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

// Gives the Lua runner scripts that do not compile, raise errors or return tables of the wrong
// shape, and checks the callbacks it makes, the lines it traces and the caller's data it leaves
// behind. The small builders paste a piece of Lua source into an otherwise sound script, so a case
// needs to state only its defect. A test makes a new runner, attaches a recorder if callbacks
// matter, empties the shared trace viewer before the step under test, runs the step and then takes
// events and lines. Failures are expected to be reported, never thrown at the caller.
std::string Joined(const std::vector<TTraceLine>& lines) {
    std::string text;
    for (const TTraceLine& line : lines)
        text += line.Text + "\n";
    return text;
}

// The runner still runs a sound script after the failure.
void ExpectRunnerStillWorks(QVLua_Runner& runner, TRecorder& recorder) {
    // The second argument tells whether the script is given as a file path or, when false, as the
    // source text itself. Opening on the same runner replaces the script that failed.
    runner.SetOpen_ReadItems(true, true, Fixture("read_items.lua").c_str(), "M", 1);
    runner.ReadItems_Next(0, false);
    // The exact match also shows that no late "fail" from the earlier script is delivered.
    EXPECT_THAT(recorder.Take(), ElementsAre("next 0 3 100 0"));
}

// The result is pasted as a Lua expression and returned by ReadItems_Ok. The fixed request always
// reaches the recorder as "next 0 3 0 2", so only the handling of the answer differs between
// cases.
std::string ReadItemsScript(const std::string& result) {
    return "function ReadItems_Start() return 1 end\n"
           "function ReadItems_Next(runner, step) runner:CallReadItemsNext(step, 3, 0, 2) end\n"
           "function ReadItems_Ok(runner, length, bytes) return " +
           result + " end\n";
}

// The entries are a complete Lua table, while sizes are the records inside one: "{_Size=1}"
// becomes "{ {_Size=1} }".
std::string WriteItemsScript(const std::string& entries, const std::string& sizes) {
    return "function WriteItems_Start() return 1 end\n"
           "function return_tblWriteItems() return " +
           entries +
           " end\n"
           "function return_tblWriteSizeInfo() return { " +
           sizes +
           " } end\n"
           "function WriteItems_Next(runner, step) runner:CallWriteItemsNext(step, 1, 16, 0) end\n";
}

// Both parts are Lua expressions. A test interested in only one passes "{}" for the other, an
// empty table the runner accepts.
std::string IOScript(const std::string& next, const std::string& rxBuff) {
    return "function ReadIOs_Start() return 0 end\n"
           "function ReadIOs_Next() return " +
           next +
           " end\n"
           "function ReadIOs_RxBuff(runner, bytes) return " +
           rxBuff + " end\n";
}

} // namespace

TEST(LuaErrors, ScriptErrorsFailTheStepWithTheirTextAndTheRunnerGoesOn) {
    struct TCase {
        const char* Fixture;
        // -1 when the file does not compile. A script that fails only when a function runs still
        // opens with its step count.
        int Steps; // SetOpen_ReadItems
        std::vector<std::string> Events;
        std::vector<std::string> Traces;
    };
    // The place of the error decides the events: a missing ReadItems_Ok is noticed only after the
    // request has gone out, so "next" comes before "fail", while the other two fail before any
    // request.
    const std::vector<TCase> cases = {
        {"syntax_error.lua",
         -1,
         {"fail"},
         {"Lua compile error : 1", "ReadItems_Next Lua Error : ", "expected near '='"}},
        {"missing_function.lua",
         1,
         {"next 0 3 0 1", "fail"},
         {"ReadItems_Ok Lua Error : attempt to call global 'ReadItems_Ok' (a nil value)"}},
        {"no_colon.lua",
         1,
         {"fail"},
         {"ReadItems_Next Lua Error : no class at first argument. (forgot ':' expression ?)"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Fixture);
        TRunnerPtr runner = NewRunner();
        TRecorder recorder;
        recorder.Attach(*runner);
        // Emptied before the script is opened, so that lines traced while compiling are kept as
        // well.
        TTraceViewer::Get().Take();
        EXPECT_EQ(runner->SetOpen_ReadItems(true, true, Fixture(c.Fixture).c_str(), "M", 1), c.Steps);
        // Called even when opening returned -1: the step must then report "fail" instead of
        // running without a script.
        runner->ReadItems_Next(0, false);
        if (c.Events.front().rfind("next", 0) == 0) { // the plug-in sends the request and answers
            unsigned char answer[] = {0, 1, 2, 3};
            runner->ReadItems_Ok(4, answer, 0);
        }
        EXPECT_THAT(recorder.Take(), ElementsAreArray(c.Events));
        const auto lines = TTraceViewer::Get().Take();
        for (const std::string& part : c.Traces)
            EXPECT_TRUE(AnyContains(lines, part)) << part << " in\n" << Joined(lines);
        // Uses the runner that has just failed, which shows that the error left nothing behind
        // that blocks the next script.
        ExpectRunnerStillWorks(*runner, recorder);
    }
}

// Step 0 succeeds and step 1 fails in a nested Lua function, so the report must come from a
// sequence already under way and show the path to the error.
TEST(LuaErrors, AnErrorInTheMiddleOfASequenceIsReportedWithItsCallStack) {
    TRunnerPtr runner = NewRunner();
    TRecorder recorder;
    recorder.Attach(*runner);
    runner->SetOpen_ReadItems(true, true, Fixture("runtime_error.lua").c_str(), "M", 1);
    unsigned char answer[] = {0x10, 0x20, 0x30, 0x40};
    runner->ReadItems_Next(0, false);
    runner->ReadItems_Ok(4, answer, 0);
    // The first two answer bytes, 0x10 and 0x20, arrive as the property "1020".
    EXPECT_THAT(recorder.Take(), ElementsAre("next 0 3 0 1", "prop 1 1020", "ok 1 0"));

    // Drops the lines of the good step, so the count of one error below belongs to step 1 alone.
    TTraceViewer::Get().Take();
    runner->ReadItems_Next(1, false);
    runner->ReadItems_Ok(4, answer, 0);
    // The request of step 1 still goes out, because the error is raised only when its answer is
    // decoded.
    EXPECT_THAT(recorder.Take(), ElementsAre("next 1 3 1 1", "fail"));
    const auto lines = TTraceViewer::Get().Take();
    const auto errors = Containing(lines, "ReadItems_Ok Lua Error : ");
    ASSERT_EQ(errors.size(), 1u) << Joined(lines);
    EXPECT_EQ(errors[0].Level, 2);
    EXPECT_EQ(errors[0].Method, "QVLua_Runner::ReadItems_Ok");
    EXPECT_THAT(errors[0].Text, HasSubstr("decoder ran out of bytes"));
    // The traceback must name the inner function, not only the callback that the runner entered.
    EXPECT_THAT(errors[0].Text, HasSubstr("stack traceback:"));
    EXPECT_THAT(errors[0].Text, HasSubstr("in function 'decode_word'"));
    // The script's _ALERT got the same report.
    EXPECT_TRUE(AnyContains(lines, "ALERT ")) << Joined(lines);
}

// Damage to a single item costs only that item and the step still ends with "ok"; damage to the
// header record ends it with "fail".
TEST(LuaErrors, MalformedReadItemsResultsSkipItemsOrFailTheStep) {
    struct TCase {
        const char* Result;
        std::vector<std::string> Events; // after the request
        // Null where the case expects no particular line.
        const char* Trace;
    };
    // _num counts the header too, so 3 means two items. In the first case the answer is 01 02 03
    // 04: offset 3 with size 2 would need a fifth byte and is skipped, while offset 2 with size 2
    // gives "0304". Bit 32 is refused because four bytes hold bits 0 to 31. Numbers written as
    // strings are accepted, as offset '1' giving "02" and step '7' show. The first number after
    // "ok" follows _step and is 0 when the field is absent.
    const std::vector<TCase> cases = {
        {"{ {_num=3, _step=1}, {_offset=3, _size=2, _index=1}, {_offset=2, _size=2, _index=2} }",
         {"prop 2 0304", "ok 1 0"},
         "item 1 (offset 3, size 2) does not fit the answer of 4 bytes"},
        {"{ {_num=2}, {_bit=true, _offset=32, _index=5} }", {"ok 0 0"}, "bit item 5 at bit 32 lies outside"},
        {"{ {_num=2}, {_offset=-1, _size=1, _index=6} }", {"ok 0 0"}, "does not fit"},
        {"{ {_num=2}, {_offset=4, _size=0, _index=6} }", {"ok 0 0"}, "does not fit"},
        {"{ {_num=3}, {_offset='abc', _size=1, _index=7}, {_offset='1', _size=1, _index=8} }",
         {"prop 8 02", "ok 0 0"},
         "field '_offset' of item 2 is not a number"},
        {"{ {_num=2}, 5 }", {"ok 0 0"}, "item 2 is a number, not a record"},
        {"{ {_num=1000000000}, {_offset=0, _size=1, _index=9} }",
         {"prop 9 01", "ok 0 0"},
         "_num 1000000000 but 2 records"},
        {"{}", {"fail"}, "the header record of ReadItems_Ok is a nil, not a table"},
        {"'done'", {"fail"}, "the result of ReadItems_Ok is a string, not a table"},
        {"{ {_num=1, _step={}} }", {"fail"}, "field '_step' of the header record is not a number"},
        {"{ {_num=1, _step=1e12} }",
         {"fail"},
         "field '_step' of the header record is not a number in the int32"},
        {"{ {_num=1, _param={5, 1}} }",
         {"fail"},
         "'_param' of the header record announces 5 values and holds 1"},
        {"{ {_num='1', _end='1', _step='7'} }", {"ok 7 2"}, nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Result);
        TRunnerPtr runner = NewRunner();
        TRecorder recorder;
        recorder.Attach(*runner);
        const std::string script = ReadItemsScript(c.Result);
        runner->SetOpen_ReadItems(true, false, script.c_str(), "M", 1);
        runner->ReadItems_Next(0, false);
        // Taking the request here leaves only the events caused by the answer for the check below.
        EXPECT_THAT(recorder.Take(), ElementsAre("next 0 3 0 2"));
        TTraceViewer::Get().Take();
        // The buffer ends exactly after its four bytes, so reading one byte too many stops the
        // test instead of passing unnoticed.
        TGuardedBuffer answer({1, 2, 3, 4});
        runner->ReadItems_Ok(answer.Length(), answer.Data(), 0);
        EXPECT_THAT(recorder.Take(), ElementsAreArray(c.Events));
        const auto lines = TTraceViewer::Get().Take();
        if (c.Trace) {
            const auto found = Containing(lines, c.Trace);
            ASSERT_FALSE(found.empty()) << Joined(lines);
            EXPECT_EQ(found[0].Level, 2);
        }
    }
}

// The size record says how many values each write entry must hold. A shortage, a missing list, a
// negative count or a missing entry must stop the step before anything is sent.
TEST(LuaErrors, WriteEntriesThatDoNotMatchTheSizeRecordFailTheStep) {
    struct TCase {
        const char* Entries;
        const char* Sizes;
        const char* Trace;
    };
    // In the last case 2147483647 is still a valid int32 by itself; together with _ParamIndex=1 it
    // no longer is, so the result must be refused rather than wrap to a negative number.
    const std::vector<TCase> cases = {
        {"{ {Param={1}, ParamData={}} }", "{_Size=1, _IndexNum=3, _DataNum=0}",
         "'Param' of write entry 1 holds 1 values; the size record asks for 3"},
        {"{ {Param={1}} }", "{_Size=1, _IndexNum=1, _DataNum=2}",
         "'ParamData' of write entry 1 is missing; the size record asks for 2"},
        {"{ {Param={1}, ParamData={1}} }", "{_Size=1, _IndexNum=1, _DataNum=-1}", "negative count -1"},
        {"{}", "{_Size=1, _IndexNum=1}", "write entry 1 is a nil, not a table"},
        {"{ {Param={2147483647}} }", "{_Size=1, _IndexNum=1, _ParamIndex=1}", "out of the int32 range"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Entries);
        TRunnerPtr runner = NewRunner();
        TRecorder recorder;
        recorder.Attach(*runner);
        const std::string script = WriteItemsScript(c.Entries, c.Sizes);
        runner->SetOpen_WriteItems(true, false, script.c_str(), "M", 0);
        TTraceViewer::Get().Take();
        runner->WriteItems_Next(0, false);
        // "fail" is the only event: no write request may go out with part of its data.
        EXPECT_THAT(recorder.Take(), ElementsAre("fail"));
        const auto lines = TTraceViewer::Get().Take();
        // The failure is traced twice: where the entries are checked, and again as the error of
        // the script function that made the call.
        const auto errors = Containing(lines, "Lua Write Items Next error : ");
        ASSERT_FALSE(errors.empty()) << Joined(lines);
        EXPECT_THAT(errors[0].Text, HasSubstr(c.Trace));
        EXPECT_TRUE(AnyContains(lines, "WriteItems_Next Lua Error : ")) << Joined(lines);
    }
}

// Nothing has been opened, so there is no script to run. Each call must answer with its own
// "fail", also for an answer of length 0 with a null pointer.
TEST(LuaErrors, AWriteResultWithoutAnOpenStepFails) {
    TRunnerPtr runner = NewRunner();
    TRecorder recorder;
    recorder.Attach(*runner);
    TTraceViewer::Get().Take();
    runner->OnSetWriteResult(1, QVariant(), 0);
    runner->ReadItems_Ok(0, nullptr, 0);
    EXPECT_THAT(recorder.Take(), ElementsAre("fail", "fail"));
    EXPECT_TRUE(AnyContains(TTraceViewer::Get().Take(), "no script state is open"));
}

// The script chooses both the count and the bytes to copy back, but the caller's buffer sets the
// limit.
TEST(LuaErrors, MalformedRxBuffResultsNeverWritePastTheAnswer) {
    struct TCase {
        const char* Result;
        bool Ok;
        const char* Bytes; // the answer afterwards
        // How many value records are expected in the output list.
        int Values;
        const char* Trace;
    };
    // The bytes needed are the smaller of _num and the answer's length. With _num=3 and an answer
    // of 2, a list of two is enough but a list of one fails and leaves 0102 as it was. Each number
    // keeps its low eight bits, so 0x1FF and -1 both become FF. With _IONum=5 and two records, the
    // one whose value is 'x' is dropped, leaving one.
    const std::vector<TCase> cases = {
        {"{ {_num=10, _RxBuff={9,8,7,6,5,4,3,2,1}} }", true, "0908", 0,
         "_num 10 exceeds the answer of 2 bytes"},
        {"{ {_num=3, _RxBuff={9}} }", false, "0102", 0, "'_RxBuff' holds 1 bytes; _num asks for 2"},
        {"{ {_num=3} }", false, "0102", 0, "'_RxBuff' is missing"},
        {"{ {_num=3, _RxBuff={0x1FF, -1}} }", true, "FFFF", 0, nullptr},
        {"{ {_IONum=5, _IOData={ {io_idx=3, value=1}, {io_idx=4, value='x'} }} }", true, "0102", 1,
         "_IONum 5 but 2 value records"},
        // Counts below 1 ask for nothing, down to the smallest int32.
        {"{ {_num=-2147483648, _RxBuff={9,8}} }", true, "0102", 0, nullptr},
        {"{ {_num=0, _RxBuff={9,8}} }", true, "0102", 0, nullptr},
        {"{ {_IONum=-2147483648, _IOData={ {io_idx=3, value=1} }} }", true, "0102", 0, nullptr},
        {"{ {_IONum=0, _IOData={ {io_idx=3, value=1} }} }", true, "0102", 0, nullptr},
        {"nil", false, "0102", 0, "read_ios_rxbuff error : the result of ReadIOs_RxBuff is a nil"},
        {"{ 'header' }", false, "0102", 0, "the header record of ReadIOs_RxBuff is a string"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Result);
        TRunnerPtr runner = NewRunner();
        const std::string script = IOScript("{}", c.Result);
        int index = 0;
        TIODataInfoLua info;
        // Loads the script whose ReadIOs_RxBuff is called below, so it has to succeed first.
        ASSERT_TRUE(
            runner->ReadIOs_Next(false, script.c_str(), index, false, &info, nullptr, false, nullptr));
        TTraceViewer::Get().Take();
        TGuardedBuffer answer({1, 2});
        TTList<TDAQDataLua> out;
        EXPECT_EQ(runner->ReadIOs_RxBuff(answer.Length(), answer.Data(), &out), c.Ok);
        // Checked for failing cases too: a refused result must not have changed part of the
        // answer.
        EXPECT_EQ(Hex(answer.Data(), answer.Length()), c.Bytes);
        EXPECT_EQ(out.count, c.Values);
        const auto lines = TTraceViewer::Get().Take();
        if (c.Trace) {
            EXPECT_TRUE(AnyContains(lines, c.Trace)) << Joined(lines);
        }
    }
}

// A refilled parameter list whose count is out of reach fails the step and leaves the list as it was.
TEST(LuaErrors, ParameterListAnnouncingMoreThanItHoldsFailsTheStart) {
    // params[1] is the count and only one value follows it. Two counts promise more than that, one
    // is negative and one is no number.
    for (const char* count : {"2147483647", "3", "-1", "'x'"}) {
        SCOPED_TRACE(count);
        TRunnerPtr runner = NewRunner();
        // The script changes the table it was given in place and returns a good result, so the
        // count is the only thing that can fail.
        const std::string script = std::string("function ReadIOs_Start(runner, list, model, flag, params)\n"
                                               "  params[1] = ") +
                                   count + "\n  params[2] = 5\n  return 0\nend\n" +
                                   "function ReadIOs_Next() return {} end\n";
        TTList<int> list, params;
        params.Add(0);
        int index = 3;
        TIODataInfoLua info;
        TTraceViewer::Get().Take();
        // No separate call opens the script here: ReadIOs_Next also runs ReadIOs_Start, which is
        // where the list gets its bad count.
        EXPECT_FALSE(runner->ReadIOs_Next(false, script.c_str(), index, false, &info, &list, true, &params));
        EXPECT_EQ(index, 3);
        ASSERT_EQ(params.count, 1);
        // A 5 here would mean that values were copied back before the count was checked.
        EXPECT_EQ(params[0], 0);
        const auto lines = TTraceViewer::Get().Take();
        EXPECT_TRUE(AnyContains(lines, "the parameter list")) << Joined(lines);
    }
}

// As with read items, a bad record is skipped, while a bad result, address or count fails the
// whole call.
TEST(LuaErrors, MalformedReadIOsNextResultsFailOrSkipTheirRecords) {
    struct TCase {
        const char* Result;
        bool Ok;
        // Source records expected in info.IOIdx afterwards.
        int Sources;
        const char* Trace;
    };
    // The first element of _IOIdx is the count and the records follow it. A count of 4 with one
    // record keeps that one and traces the difference; a negative count is refused.
    const std::vector<TCase> cases = {
        {"5", false, 0, "read_ios next error : the result of ReadIOs_Next is a number, not a table"},
        {"{ _Addr='x' }", false, 0, "field '_Addr' of the result of ReadIOs_Next"},
        {"{ _IOIdx={2, {_Index=1}, 'x'} }", true, 1, "source record 2 is a string, not a record; skipped"},
        {"{ _IOIdx={4, {_Index=1}} }", true, 1, "'_IOIdx' announces 4 records and holds 1"},
        {"{ _IOIdx={-1} }", false, 0, "the count of '_IOIdx'"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Result);
        TRunnerPtr runner = NewRunner();
        const std::string script = IOScript(c.Result, "{}");
        int index = 7;
        TIODataInfoLua info;
        TTraceViewer::Get().Take();
        EXPECT_EQ(runner->ReadIOs_Next(false, script.c_str(), index, false, &info, nullptr, false, nullptr),
                  c.Ok);
        EXPECT_EQ(info.IOIdx.count, c.Sources);
        // Starting from 7 separates the two outcomes: success sets the index to 0, and failure
        // must leave the caller's value alone.
        EXPECT_EQ(index, c.Ok ? 0 : 7);
        EXPECT_TRUE(AnyContains(TTraceViewer::Get().Take(), c.Trace));
    }
}

// Value records are matched by position, so a broken one is kept as a fault. If record 2 were
// dropped, the value 4 would move from out[3] to out[2] and be taken for another item's.
TEST(LuaErrors, GetIODataKeepsEveryRecordInItsPlace) {
    const char* script =
        "function ReadIODataProcess(text, bytes)\n"
        "  return { 5, {comm_ok=1, value=1}, 'broken', {comm_ok=1, value={}}, {comm_ok=1, value=4} }\n"
        "end\n";
    TRunnerPtr runner = NewRunner();
    TTList<TDAQDataLua> out;
    TTraceViewer::Get().Take();
    runner->GetIOData(false, script, "", 0, nullptr, &out);
    // Five records are announced but four are present, and the list gets only those four.
    ASSERT_EQ(out.count, 4);
    EXPECT_EQ(int(out[0].comm_ok), 1);
    EXPECT_EQ(int(out[1].comm_ok), 0);
    // The script claimed comm_ok=1, but a table is no usable value, so the record is turned into a
    // fault with value 0.
    EXPECT_EQ(int(out[2].comm_ok), 0);
    EXPECT_DOUBLE_EQ(out[2].value, 0);
    EXPECT_DOUBLE_EQ(out[3].value, 4);
    const auto lines = TTraceViewer::Get().Take();
    EXPECT_TRUE(AnyContains(lines, "value record 2 is a string; kept as a fault"));
    EXPECT_TRUE(AnyContains(lines, "field 'value' of value record 3 is a table"));
    EXPECT_TRUE(AnyContains(lines, "5 values announced, 4 present"));
}

// These operations report through their return value and the trace. On a script that does not
// compile they must give 0, false or no output, and leave the caller's index unchanged.
TEST(LuaErrors, OneShotOperationsOnABrokenScriptTraceAndReturnNeutral) {
    TRunnerPtr runner = NewRunner();
    const std::string broken = Fixture("syntax_error.lua");
    TTList<int> list;
    list.Add(1);
    TTList<TDAQDataLua> out;
    const unsigned char byte = 1;
    int index = 3;
    TIODataInfoLua info;
    TTraceViewer::Get().Take();
    EXPECT_EQ(runner->SetOpen_ReadIOs(false, true, broken.c_str(), &list, true), 0);
    runner->GetIOData(true, broken.c_str(), "", 1, &byte, &out);
    EXPECT_FALSE(runner->ReadIOs_Next(true, broken.c_str(), index, false, &info, &list, true, &list));
    EXPECT_EQ(out.count, 0);
    EXPECT_EQ(index, 3);
    const auto lines = TTraceViewer::Get().Take();
    // Each operation traces under its own prefix, so a reader can tell which of the three calls
    // failed.
    EXPECT_TRUE(AnyContains(lines, "SetOpen_ReadIOs Error : ")) << Joined(lines);
    EXPECT_TRUE(AnyContains(lines, "GetIOData Error : ")) << Joined(lines);
    EXPECT_TRUE(AnyContains(lines, "read_ios next error : ")) << Joined(lines);
}

// A plug-in that answers at once would enter the runner again while the script's ReadItems_Next is
// still running; the runner must refuse that call and trace it.
TEST(LuaErrors, ACallBackIntoTheRunnerFromItsOwnCallbackIsRefused) {
    TRunnerPtr runner = NewRunner();
    // Answers from inside the request callback instead of returning first. Calls counts the
    // requests it gets.
    struct TSynchronousPlugin {
        QVLua_Runner* Runner;
        int Calls = 0;
        void operator()(int, int, int, int) {
            ++Calls;
            unsigned char answer[] = {1, 2, 3, 4};
            Runner->ReadItems_Ok(4, answer, 0);
        }
    } plugin{runner.get()};
    // The callback is given the plug-in's address, so the object must live as long as the runner
    // can call it.
    runner->OnReadItemsNext = QVLua_Runner::TOnReadItemsNext::OfCallable(&plugin);
    runner->SetOpen_ReadItems(true, true, Fixture("read_items.lua").c_str(), "M", 1);
    TTraceViewer::Get().Take();
    runner->ReadItems_Next(0, false);
    // Exactly one request: the refused answer must not have started another step.
    EXPECT_EQ(plugin.Calls, 1);
    EXPECT_TRUE(
        AnyContains(TTraceViewer::Get().Take(),
                    "QVLua_Runner::ReadItems_Ok refused: called from inside a callback of the same runner"));
}
