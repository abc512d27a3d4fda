// Program-step writes of the KTR-9A/9B device against qvsim-ktr9: a program clear writes every step
// once and the controller's memory is empty after it; missed replies (none, or an error line) make a
// step go out again up to twice before the transfer ends with a message; a late reply of an earlier text is no step's reply;
// steps whose parameters leave their fields are refused and put nothing on the wire.
#include <QTest>
#include <gtest/gtest.h>

#include "Ktr9Fixture.h"
#include "QVFormat.h"

namespace {

int CountOf(const std::vector<std::string>& commands, const std::string& text) {
    return int(std::count(commands.begin(), commands.end(), text));
}

// Fills the controller's first steps with END steps, loaded through the simulator's control socket.
void FillProgram(Ktr9CoreFixture& f, int steps, bool y) {
    const std::vector<std::string> ends(size_t(steps), "DF000000");
    ASSERT_TRUE(f.road->LoadProgram("X", ends));
    if (y) {
        ASSERT_TRUE(f.road->LoadProgram("Y", ends));
    }
}

TEST(Ktr9CoreProgram, ClearingA9BProgramWritesEveryStepOnceAndEmptiesTheController) {
    Ktr9CoreFixture f("KTR-9B");
    ASSERT_TRUE(f.road->Ready());
    ASSERT_TRUE(f.road->Run(100));
    FillProgram(f, 4, true);
    ASSERT_EQ(f.road->Program("Y")[3], "DF000000");
    f.road->Heard.clear();
    f.Device().m_PgmOnline = 1;
    f.Device().ClearProgram(true, -1);
    EXPECT_TRUE(IsMsgShowing()) << "the wait message";
    ASSERT_TRUE(WaitUntil([&] { return f.Device().m_PgmCmd == 0; }, 60000));
    f.road->Log();
    std::vector<std::string> writes;
    for (const std::string& c : f.road->Commands())
        if (c.rfind("IXS", 0) == 0)
            writes.push_back(c);
    ASSERT_EQ(writes.size(), 128u) << ::testing::PrintToString(writes);
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(writes[size_t(2 * i)], QVFormat("IXS X%X,FFFFFFFF", unsigned(i))) << i;
        EXPECT_EQ(writes[size_t(2 * i + 1)], QVFormat("IXS Y%X,FFFFFFFF", unsigned(i))) << i;
    }
    EXPECT_EQ(f.road->Program("X"), std::vector<std::string>(64, "FFFFFFFF"));
    EXPECT_EQ(f.road->Program("Y"), std::vector<std::string>(64, "FFFFFFFF"));
    EXPECT_EQ(f.Device().m_PgmOnline, 1) << "the program stays in step";
    EXPECT_FALSE(IsMsgShowing()) << "the wait message closed";
}

TEST(Ktr9CoreProgram, AMissedStepIsResentTwiceThenTheTransferEndsWithAMessage) {
    Ktr9CoreFixture f("KTR-9A");
    ASSERT_TRUE(f.road->Ready());
    // The cycle stopped: the faults meet the step writes only, and each text goes out and waits for
    // its reply inside the call that sends it.
    ASSERT_TRUE(f.road->Connect());
    FillProgram(f, 2, false);
    ASSERT_TRUE(WaitUntil([&] { return f.road->Program("X")[1] == "DF000000"; }));
    // Two error lines: the third try of step 0 is answered and the transfer goes on to its end.
    ASSERT_EQ(f.road->Sim->Control().Command("fault exception 2"), "ok");
    f.road->Heard.clear();
    f.Device().m_PgmOnline = 1;
    TProgramWindow window(f);
    window.Delete({0, 1});
    ASSERT_TRUE(WaitUntil([&] { return f.Device().m_PgmCmd == 0; }, 60000));
    f.road->Log();
    EXPECT_EQ(CountOf(f.road->Commands(), "IXS X0,FFFFFFFF"), 3);
    EXPECT_EQ(CountOf(f.road->Commands(), "IXS X1,FFFFFFFF"), 1) << "the transfer's last step";
    EXPECT_EQ(f.Device().m_PgmOnline, 1);
    EXPECT_EQ(f.road->Program("X")[0], "FFFFFFFF");

    // Three misses, a reply that never comes and two error lines: the step fails for good; nothing
    // after it is written and the user is told. The first try waits out its time-out in the call;
    // the tries after it go out from the reply's handling on this thread, after the error lines
    // are set.
    FillProgram(f, 2, false);
    ASSERT_EQ(f.road->Sim->Control().Command("fault drop 1"), "ok");
    f.road->Heard.clear();
    auto message = std::make_shared<std::string>();
    Ktr9CoreFixture::AnswerNextMessage(message);
    window.Delete({0, 1});
    ASSERT_TRUE(f.road->WaitHeard("IXS X0,FFFFFFFF"));
    ASSERT_EQ(f.road->Sim->Control().Command("fault exception 2"), "ok");
    const bool told = WaitUntil([&] { return !message->empty(); }, 30000);
    f.road->Log();
    ASSERT_TRUE(told) << ::testing::PrintToString(f.road->Commands()) << " cmd " << f.Device().m_PgmCmd;
    EXPECT_NE(message->find("Step 0 of X"), std::string::npos) << *message;
    f.road->Log();
    EXPECT_EQ(CountOf(f.road->Commands(), "IXS X0,FFFFFFFF"), 3);
    EXPECT_EQ(CountOf(f.road->Commands(), "IXS X1,FFFFFFFF"), 0);
    EXPECT_EQ(f.Device().m_PgmCmd, 0);
    EXPECT_EQ(f.Device().m_PgmOnline, 0) << "out of step";
    EXPECT_EQ(f.Device().m_PgmModified, 1) << "to be downloaded again";
    EXPECT_EQ(f.road->Program("X")[1], "DF000000") << "the controller keeps what it had";
    EXPECT_FALSE(IsMsgShowing());
}

TEST(Ktr9CoreProgram, ALateReplyOfAnEarlierTextIsNoStepsReply) {
    Ktr9CoreFixture f("KTR-9A");
    ASSERT_TRUE(f.road->Ready());
    ASSERT_TRUE(f.road->Connect());
    TProgramWindow window(f); // made first: nothing slow comes between the IHS and the step write
    // The IHS, its SET and the first step write are answered 3 s late: the IHS's reply comes
    // while the step write waits for its own.
    ASSERT_EQ(f.road->Sim->Control().Command("fault delay 3000 3"), "ok");
    f.form.cbbAxis->setCurrentIndex(0);
    f.Device().SetAccelTimeKeyDown(300); // waits out its time-out on this thread
    f.Device().m_PgmOnline = 1;
    window.Delete({0, 1});
    ASSERT_TRUE(WaitUntil([&] { return f.Device().m_PgmCmd == 0; }, 60000));
    f.road->Log();
    EXPECT_EQ(CountOf(f.road->Commands(), "IXS X0,FFFFFFFF"), 2) << "resent after the IHS's reply";
    EXPECT_EQ(f.Device().m_PgmOnline, 1);
    EXPECT_EQ(f.road->Program("X"), std::vector<std::string>(64, "FFFFFFFF"));
}

TEST(Ktr9CoreProgram, StepsOutsideTheirFieldsAreRefusedAndNotSent) {
    Ktr9CoreFixture f("KTR-9B");
    ASSERT_TRUE(f.road->Ready());
    ASSERT_TRUE(f.road->Connect());
    struct TCase {
        int Code;
        std::vector<int> Params;
        const char* Says;
    };
    const TCase cases[] = {
        {1, {1000, 4, 0, 0, 0}, "Speed Level = 4"},       // would run into the timer level
        {1, {1000, 3, 1, 0, 0}, "cannot be stored"},      // type byte 0F reads back as empty
        {2, {8388608, 1, 0, 0, 0}, "Position = 8388608"}, // beyond 24 bits
        {4, {2, 0}, "End Pulse = 2"},
        {6, {11, 1}, "Output Port = 11"},
        {9, {0}, "Repeat Count = 0"},
        {11, {65536}, "On Time = 65536"},
    };
    for (const TCase& c : cases) {
        TVX_DeviceKTR_9::TProgData row;
        row.YCmd = c.Code;
        for (size_t i = 0; i < c.Params.size(); ++i)
            row.YParams[int(i)] = c.Params[i];
        EXPECT_FALSE(f.Device().WriteProgData_Y(9, &row)) << c.Says;
        EXPECT_NE(f.Device().LastRefusal().find(c.Says), std::string::npos) << f.Device().LastRefusal();
    }
    // INC has no 0F: the same levels are a step.
    TVX_DeviceKTR_9::TProgData inc;
    inc.YCmd = 2;
    inc.YParams[0] = 5, inc.YParams[1] = 3, inc.YParams[2] = 1;
    ASSERT_TRUE(f.Device().WriteProgData_Y(9, &inc));
    ASSERT_TRUE(f.road->WaitHeard("IXS Y9,0E000005"));
    EXPECT_EQ(f.road->Commands(), std::vector<std::string>{"IXS Y9,0E000005"})
        << "nothing of the refused steps";

    // A refused step inside a transfer ends it with the message; nothing after it goes out.
    f.Device().m_PgmOnline = 1;
    f.Device().m_PgmCmd = 5; // a download
    f.Device().m_EditList = {0, 1};
    f.Device().m_ProgDataList[0]->XCmd = 1;
    f.Device().m_ProgDataList[0]->XParams[1] = 4;
    auto message = std::make_shared<std::string>();
    Ktr9CoreFixture::AnswerNextMessage(message);
    f.Device().PgmWriteNext();
    ASSERT_TRUE(WaitUntil([&] { return !message->empty(); }));
    EXPECT_NE(message->find("Speed Level = 4"), std::string::npos) << *message;
    EXPECT_EQ(f.Device().m_PgmCmd, 0);
    EXPECT_EQ(f.Device().m_PgmOnline, 0);
}

} // namespace

namespace {

TEST(Ktr9CoreProgram, AStepWriteWhoseCompletionNeverComesEndsTheTransfer) {
    Ktr9CoreFixture f("KTR-9A");
    ASSERT_TRUE(f.road->Ready());
    ASSERT_TRUE(f.road->Run(100));
    // A text on the wire whose reply never comes (the controller silent) keeps the first step write
    // in the plug-in's queue; the port's disconnection drops it there, so no completion ever comes
    // for it.
    ASSERT_EQ(f.road->Sim->Control().Command("fault silent"), "ok");
    TReply version;
    ASSERT_TRUE(f.Device().SendCommand("VER\r", version.Closure(), TVX_DeviceKTR_9::ReplyTimeoutMs));
    ASSERT_TRUE(f.road->WaitHeard("VER"));
    f.Device().m_PgmOnline = 1;
    auto message = std::make_shared<std::string>();
    Ktr9CoreFixture::AnswerNextMessage(message);
    f.Device().ClearProgram(true, -1);
    f.road->Host.Plugin->Disconnect();
    ASSERT_TRUE(WaitUntil([&] { return !message->empty(); }, 30000));
    EXPECT_NE(message->find("Step 0 of X"), std::string::npos) << *message;
    EXPECT_NE(message->find("no completion came"), std::string::npos) << *message;
    EXPECT_EQ(f.Device().m_PgmCmd, 0);
    EXPECT_EQ(f.Device().m_PgmOnline, 0);
    EXPECT_EQ(f.Device().m_PgmModified, 1);
    EXPECT_FALSE(IsMsgShowing()) << "the wait message closed";
    f.road->Log();
    for (const std::string& line : f.road->Heard)
        EXPECT_NE(CommandOf(line).rfind("IXS", 0), 0u) << "the step write never reached the line";
}

} // namespace
