// Grouped I/O reads and one-shot I/O decoding as the unit plug-in's acquisition thread runs them.
#include <cstring>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ScriptHostSupport.h"

using ::testing::ElementsAre;

namespace {

// Copying into a vector gives gmock's container matchers a standard container, and their failure
// messages then print the elements.
std::vector<int> Values(const TTList<int>& list) {
    return {list.begin(), list.end()};
}

// Clears first, so a second call in a test replaces what SetUp put in the list instead of
// appending to it.
void Fill(TTList<int>& list, std::initializer_list<int> values) {
    list.Clear();
    for (int v : values)
        list.Add(v);
}

// Each test gets a fresh runner, a list of two entries and a one-entry parameter list. A grouped
// read runs in a fixed order: ReadIOs_Next fills Info and advances the index, ReadIOs_RxBuff
// decodes the answer, and ReadIOs_Ok ends the step.
class LuaIOs : public ::testing::Test {
protected:
    void SetUp() override {
        Runner = NewRunner();
        // Written straight into the runner because ReadIOs_Next takes no model argument. The
        // name's six characters come back later as the 6 in the parameter list.
        std::strcpy(Runner->ModelName, "UNIT-7");
        Fill(List, {1, 2});
        Fill(Params, {0});
    }
    // The caller's index is advanced through the reference. The flag reaches the script as part of
    // the request, while flag2 decides whether ReadIOs_Start may rewrite Params.
    bool Next(int& index, bool flag, bool flag2) {
        return Runner->ReadIOs_Next(true, Script.c_str(), index, flag, &Info, &List, flag2, &Params);
    }
    TRunnerPtr Runner;
    const std::string Script = Fixture("io.lua");
    TIODataInfoLua Info;
    TTList<int> List;
    TTList<int> Params;
};

} // namespace

TEST_F(LuaIOs, SetOpenReadIOsReturnsTheScriptsNumberAndTouchesNoList) {
    Fill(List, {5, 6, 7});
    EXPECT_EQ(Runner->SetOpen_ReadIOs(true, true, Script.c_str(), &List, true), 43);
    EXPECT_THAT(Values(List), ElementsAre(5, 6, 7));
    // This entry is given no parameter list, so the runner must not be left pointing at one.
    EXPECT_EQ(Runner->IOParams, nullptr);
}

// Fields of the packed records are compared by value: a reference to one would be misaligned.
TEST_F(LuaIOs, AGroupedReadStepFillsTheRequestDecodesTheAnswerAndCarriesParameters) {
    // The script builds the address as 1000 plus the index it was given, so index 4 yields 1004
    // and comes back as 5.
    int index = 4;
    ASSERT_TRUE(Next(index, true, true));
    EXPECT_EQ(index, 5);
    EXPECT_EQ(Info.Addr, 1004);
    EXPECT_EQ(Info.Size, 2);
    EXPECT_EQ(Info.Mode, 10); // flag 1, no parameters yet
    EXPECT_TRUE(Info.IOData);
    ASSERT_EQ(Info.IOIdx.count, 2);
    EXPECT_EQ(Info.IOIdx[1].Index, 1);
    EXPECT_EQ(Info.IOIdx[1].Size, 2);
    // The second item starts right behind the two bytes of the first.
    EXPECT_EQ(Info.IOIdx[1].Offset, 2);
    // ReadIOs_Start rewrote the parameter list: count 2, the model name's length, the list size.
    EXPECT_THAT(Values(Params), ElementsAre(2, 6, 2));
    EXPECT_EQ(Runner->IOParams, &Params);

    unsigned char answer[] = {0x12, 0x34, 0x56, 0x78};
    TTList<TDAQDataLua> out;
    // Decoding swaps the bytes of each pair in the caller's own buffer, so 12 34 becomes 34 12.
    // The second value is then read from the swapped pair 78 56.
    ASSERT_TRUE(Runner->ReadIOs_RxBuff(4, answer, &out));
    EXPECT_EQ(Hex(answer, 4), "34127856");
    ASSERT_EQ(out.count, 2);
    EXPECT_EQ(int(out[1].io_idx), 1);
    EXPECT_EQ(int(out[1].comm_ok), 1);
    EXPECT_DOUBLE_EQ(out[1].value, 0x7856);
    EXPECT_EQ(int(out[1].decimal), 1);
    EXPECT_STREQ(out[1].msg, "reg2");
    EXPECT_STREQ(out[1].unit, "V");
    // The runner still holds the address of Params from the request, so parameters set while
    // decoding appear in the caller's list without being passed again.
    EXPECT_THAT(Values(Params), ElementsAre(1, 99));

    Runner->ReadIOs_Ok(4, answer, 0); // new parameters {4, 0x34}
    EXPECT_EQ(Runner->RxBuff, nullptr);
    ASSERT_TRUE(Next(index, false, false));
    // With flag 0 and two parameters the mode is 2, against 10 for flag 1 with none. This shows
    // that the parameters left by ReadIOs_Ok reached the next request.
    EXPECT_EQ(Info.Mode, 2);
    EXPECT_EQ(Info.Addr, 1005);
}

// With flag2 false the list {1, 77} must survive the opening of the script, although ReadIOs_Start
// runs here as well.
TEST_F(LuaIOs, StartWithoutTheFlagLeavesTheParameterList) {
    Fill(Params, {1, 77});
    int index = 0;
    ASSERT_TRUE(Next(index, false, false));
    EXPECT_THAT(Values(Params), ElementsAre(1, 77));
}

TEST_F(LuaIOs, RxBuffWithoutAnOpenStateReopensIt) {
    int index = 0;
    ASSERT_TRUE(Next(index, false, false));
    unsigned char answer[] = {0x00, 0x01};
    // Ends the grouped read, so the decoding below finds no open state.
    Runner->ReadIOs_Ok(2, answer, 0);
    // Emptying the trace makes the first line taken afterwards the first one that ReadIOs_RxBuff
    // wrote.
    TTraceViewer::Get().Take();
    TTList<TDAQDataLua> out;
    EXPECT_TRUE(Runner->ReadIOs_RxBuff(2, answer, &out));
    const auto lines = TTraceViewer::Get().Take();
    ASSERT_FALSE(lines.empty());
    // Searching backwards from position 0 can match only there, which makes this a prefix test.
    // The rest of the line is left open.
    EXPECT_EQ(lines[0].Text.rfind("read_ios_rxbuff 1 : 2, ", 0), 0u) << lines[0].Text;
    ASSERT_EQ(out.count, 1);
    // The pair 00 01 is swapped to 01 00 before it is read, hence 256 and not 1.
    EXPECT_DOUBLE_EQ(out[0].value, 0x0100);
}

// Each byte becomes one record: 0x12 is 18 and gives 18.5, 0x34 is 52 and gives 52.5. The message
// is the text passed in followed by the byte's number, starting at "ch0".
TEST_F(LuaIOs, GetIODataNumbersTheBytesFromZero) {
    const unsigned char answer[] = {0x12, 0x34};
    TTList<TDAQDataLua> out;
    Runner->GetIOData(true, Script.c_str(), "ch", 2, answer, &out);
    ASSERT_EQ(out.count, 2);
    EXPECT_DOUBLE_EQ(out[0].value, 18.5);
    EXPECT_DOUBLE_EQ(out[1].value, 52.5);
    EXPECT_EQ(int(out[1].decimal), 1);
    EXPECT_EQ(int(out[1].io_idx), 0);
    EXPECT_STREQ(out[0].msg, "ch0");
    EXPECT_STREQ(out[1].unit, "mA");
    Runner->GetIOData(true, Script.c_str(), "ch", 2, answer, nullptr); // no list: nothing to append
}

// The script's table starts with the number of records, here 3, followed by the records. Missing
// fields must read as zero, and numbers and numeric strings convert both ways: decimal '2' becomes
// 2, msg 12 becomes "12".
TEST(LuaIOValues, ValueRecordsBecomeZeroFilledRecordsWithTextsCut) {
    const char* script = "function ReadIODataProcess(text, bytes)\n"
                         "  return { 3, { value = 1.25, msg = text },\n"
                         "              { comm_ok = 1, decimal = '2', unit = 'kilopascal', msg = 12 },\n"
                         "              { comm_ok = 1, msg = string.rep('x', 40) } }\n"
                         "end\n";
    TRunnerPtr runner = NewRunner();
    TTList<TDAQDataLua> out;
    runner->GetIOData(false, script, "plain", 0, nullptr, &out);
    ASSERT_EQ(out.count, 3);
    EXPECT_EQ(int(out[0].comm_ok), 0); // no "comm_ok": 0
    EXPECT_STREQ(out[0].msg, "plain");
    // All ten bytes are compared, since a string comparison would stop at the first zero and miss
    // leftovers behind it.
    EXPECT_EQ(std::memcmp(out[0].unit, "\0\0\0\0\0\0\0\0\0\0", 10), 0); // no "unit": empty
    EXPECT_EQ(int(out[1].decimal), 2);
    EXPECT_STREQ(out[1].unit, "kilopasca"); // cut to 9 characters and its zero
    EXPECT_STREQ(out[1].msg, "12");
    // Of the 40 characters 31 remain, so a long message is cut and still ends with a zero.
    EXPECT_EQ(std::strlen(out[2].msg), 31u);
}

// The count in "_num" runs one ahead of the bytes replaced: 1 leaves the answer as it was, and 3
// replaces two bytes, so the third keeps its 03.
TEST(LuaIOValues, RxBuffRewritesTheBytesThatNumAnnounces) {
    struct TCase {
        int Num;
        const char* Expected;
    };
    for (const TCase c : {TCase{1, "010203"}, TCase{3, "AABB03"}}) {
        SCOPED_TRACE(c.Num);
        const std::string script = "function ReadIOs_Start() return 0 end\n"
                                   "function ReadIOs_Next() return {} end\n"
                                   "function ReadIOs_RxBuff(runner, bytes)\n"
                                   "  return { { _num = " +
                                   std::to_string(c.Num) +
                                   ", _RxBuff = { 0xAA, 0xBB, 0xCC } } }\n"
                                   "end\n";
        TRunnerPtr runner = NewRunner();
        TIODataInfoLua info;
        int index = 0;
        // Opens the state that ReadIOs_RxBuff uses below. The empty table from ReadIOs_Next still
        // counts as a successful step.
        ASSERT_TRUE(
            runner->ReadIOs_Next(false, script.c_str(), index, false, &info, nullptr, false, nullptr));
        unsigned char answer[] = {1, 2, 3};
        EXPECT_TRUE(runner->ReadIOs_RxBuff(3, answer, nullptr));
        EXPECT_EQ(Hex(answer, 3), c.Expected);
    }
}
