// The library's exports, a new runner, the script probe and the trace lines of the library.
#include <algorithm>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ScriptHostSupport.h"

using ::testing::ElementsAre;

namespace {

// One row of the probe table. FromFile tells whether Script is a path or the script's own text,
// and the five flags are the values expected after probing.
struct TProbeCase {
    const char* Name;
    bool FromFile;
    std::string Script;
    bool ReadItems, WriteItems, IOsAll, IORead, RxBuff;
};

// Replaces only the last separator, giving a path of mixed slashes. The path must contain a slash,
// because the position found is used directly as an index.
std::string Backslashed(std::string path) {
    const size_t slash = path.rfind('/');
    path[slash] = '\\';
    return path;
}

} // namespace

TEST(LuaRunner, LibraryExportsBothEntriesAndANewRunnerIsEmpty) {
    TScriptHost& host = TScriptHost::Get();
    // Both entries are asserted before use, since creating a runner and deleting it go through
    // these pointers.
    ASSERT_NE(host.Create, nullptr);
    ASSERT_NE(host.Delete, nullptr);
    TRunnerPtr runner = NewRunner();
    ASSERT_TRUE(runner);
    EXPECT_FALSE(runner->Support_ReadItems || runner->Support_WriteItems || runner->Support_IOsAll ||
                 runner->Support_IORead || runner->Support_RxBuff);
    EXPECT_STREQ(runner->ModelName, "");
    EXPECT_EQ(runner->SWVer, 0);
    EXPECT_EQ(runner->RxBuff, nullptr);
    EXPECT_EQ(runner->IOParams, nullptr);
    // A closure converts to false while nothing is bound to it, so one expression covers all five.
    EXPECT_FALSE(runner->OnReadItemsNext || runner->OnItemsOk || runner->OnItemsFail ||
                 runner->OnReadItemsProp || runner->OnWriteItemsNext);
}

TEST(LuaRunner, DeletingANullRunnerOnlyTraces) {
    TTraceViewer::Get().Take();
    // Deleting null must be harmless and still write both of its lines, each showing the pointer
    // as 0.
    TScriptHost::Get().Delete(nullptr);
    const auto lines = TTraceViewer::Get().Take();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].Text, "Lua DeleteLuaRunner 1: 0");
    EXPECT_EQ(lines[1].Text, "Lua DeleteLuaRunner 2: 0");
    EXPECT_EQ(lines[0].Method, "DeleteLuaRunner");
}

TEST(LuaRunner, TraceLinesCarryTheLibrarySuffixAndScriptTextsStayUnformatted) {
    TRunnerPtr runner = NewRunner();
    // The percent signs are the point of this text: if it were used as a format string, "%d" and
    // "%s" would be replaced or would read arguments that do not exist.
    const char* script = "function ReadIOs_Start(runner, list, model, flag)\n"
                         "  Trace(0, 2, '50%d done %s')\n"
                         "  return 1\n"
                         "end\n";
    TTraceViewer::Get().Take();
    EXPECT_EQ(runner->SetOpen_ReadIOs(false, false, script, nullptr, false), 1);
    const auto lines = Containing(TTraceViewer::Get().Take(), "done");
    ASSERT_EQ(lines.size(), 1u);
    // The first two arguments of the script's Trace call reappear as 0|2 after the name, and the
    // last field names the library. The next test passes 0 and 0 and gets 0|0 there.
    EXPECT_EQ(lines[0].Raw, "50%d done %s|14|Quorvista|0|2|-1|2|TraceMsg|QV_ScriptHost");
    EXPECT_TRUE(lines[0].EndsWithZero);
}

// The text is shortened before the trailing fields are added, so a viewer can still split the
// line. Those fields take 45 characters, which leaves 4050 of the 4095 for the text, out of 5000
// written by the script.
TEST(LuaRunner, ALineTooLongForItsBufferLosesTheEndOfItsTextNotItsPlace) {
    TRunnerPtr runner = NewRunner();
    const char* script = "function ReadIOs_Start() Trace(0, 0, string.rep('y', 5000)) return 1 end";
    TTraceViewer::Get().Take();
    runner->SetOpen_ReadIOs(false, false, script, nullptr, false);
    const auto lines = Containing(TTraceViewer::Get().Take(), "yyyy");
    ASSERT_EQ(lines.size(), 1u);
    const std::string place = "|14|Quorvista|0|0|-1|1|TraceMsg|QV_ScriptHost";
    EXPECT_EQ(lines[0].Raw.size(), 4095u);
    // Compares the tail only, counted back from the end of the line.
    EXPECT_EQ(lines[0].Raw.substr(lines[0].Raw.size() - place.size()), place);
}

// A flag is set only if the global of that name is a function: a number or a table under the right
// name leaves it false. Paths with a backslash as the last separator must open too.
TEST(LuaRunner, ProbeSetsTheFlagsFromTheScriptsGlobals) {
    const std::string all = "function ReadItems_Start() end function WriteItems_Start() end "
                            "function ReadIODataProcess() end function ReadIOs_Start() end "
                            "function ReadIOs_RxBuff() end";
    const std::vector<TProbeCase> cases = {
        {"empty script", false, "", false, false, false, false, false},
        {"item sequences only", false, "function ReadItems_Start() end function WriteItems_Start() end", true,
         true, false, false, false},
        {"all five", false, all, true, true, true, true, true},
        {"globals that are no functions", false, "ReadItems_Start = 1 ReadIOs_RxBuff = {}", false, false,
         false, false, false},
        {"I/O file", true, Fixture("io.lua"), false, false, true, true, true},
        {"file path with a backslash", true, Backslashed(Fixture("read_items.lua")), true, false, false,
         false, false},
    };
    for (const TProbeCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new runner for each row starts with all flags false, so no row can pass on flags left
        // by the one before.
        TRunnerPtr runner = NewRunner();
        runner->GetSupport_Function(c.FromFile, c.Script.c_str());
        EXPECT_EQ(runner->Support_ReadItems, c.ReadItems);
        EXPECT_EQ(runner->Support_WriteItems, c.WriteItems);
        EXPECT_EQ(runner->Support_IOsAll, c.IOsAll);
        EXPECT_EQ(runner->Support_IORead, c.IORead);
        EXPECT_EQ(runner->Support_RxBuff, c.RxBuff);
    }
}

// The three fixtures fail for different reasons: a syntax error, a top-level call to Trace, and a
// missing file. All must give the same three attempts and the same outcome.
TEST(LuaRunner, AFailingProbeTriesThreeTimesAndKeepsTheFlags) {
    for (const char* fixture : {"syntax_error.lua", "top_trace.lua", "no_such_file.lua"}) {
        SCOPED_TRACE(fixture);
        TRunnerPtr runner = NewRunner();
        // A successful probe first turns flags on. Without it, flags that were kept could not be
        // told from flags that were reset to false.
        runner->GetSupport_Function(true, Fixture("io.lua").c_str());
        TTraceViewer::Get().Take();
        runner->GetSupport_Function(true, Fixture(fixture).c_str());
        const auto errors = Containing(TTraceViewer::Get().Take(), "Lua Script Error : 1, ");
        // One error line is written for each attempt.
        EXPECT_EQ(errors.size(), 3u);
        for (const TTraceLine& line : errors)
            EXPECT_EQ(line.Level, 2);
        EXPECT_TRUE(runner->Support_IOsAll && runner->Support_IORead && runner->Support_RxBuff);
    }
}

// While the top level of a script runs, Trace does not exist as a global yet, though functions
// called later can use it. The script therefore fails to open, and SetOpen_ReadItems returns -1
// instead of the script's number.
TEST(LuaRunner, OpeningAScriptWhoseTopLevelCallsTraceFails) {
    TRunnerPtr runner = NewRunner();
    TRecorder recorder;
    recorder.Attach(*runner);
    TTraceViewer::Get().Take();
    EXPECT_EQ(runner->SetOpen_ReadItems(true, true, Fixture("top_trace.lua").c_str(), "M", 1), -1);
    const auto lines = TTraceViewer::Get().Take();
    EXPECT_TRUE(AnyContains(lines, "Lua compile error : 1"));
    EXPECT_TRUE(AnyContains(lines, "attempt to call global 'Trace'"));
}

TEST(LuaRunner, OpeningTwiceInARowClosesTheFirstState) {
    TRunnerPtr runner = NewRunner();
    TRecorder recorder;
    recorder.Attach(*runner);
    runner->SetOpen_ReadItems(true, true, Fixture("read_items.lua").c_str(), "M", 1);
    runner->ReadItems_Next(0, false);
    TTraceViewer::Get().Take();
    // The first request was never answered, so its state is still open here. It has to be closed
    // before the new one takes its place, and the request itself is repeated unchanged.
    runner->ReadItems_Next(0, false);
    EXPECT_TRUE(AnyContains(TTraceViewer::Get().Take(), "Lua close : "));
    EXPECT_THAT(recorder.Take(), ElementsAre("next 0 3 100 0", "next 0 3 100 0"));
}
