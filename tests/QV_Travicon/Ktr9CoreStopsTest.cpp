// The stops of the KTR-9A/9B device go ahead of every queued text: with QVserialPlay's read cycle
// polling, a transfer writing its steps and an IHS on the wire whose reply the simulator holds
// back, the stop is the next command the simulator hears once that exchange ends; with the cycle
// stopped it goes out at once; the motion texts a stop overtakes are dropped, the parameter writes
// keep their order; the emergency stop brings both moving axes of a KTR-9B to rest.
#include <QTest>
#include <gtest/gtest.h>
#include <mutex>

#include "Ktr9Fixture.h"

namespace {

// The position of the first command equal to text at or after from, or -1.
int IndexOf(const std::vector<std::string>& commands, const std::string& text, size_t from = 0) {
    for (size_t i = from; i < commands.size(); ++i)
        if (commands[i] == text)
            return int(i);
    return -1;
}

TEST(Ktr9CoreStops, AStopOvertakesEveryQueuedTextWhileTheCycleRuns) {
    Ktr9CoreFixture f("KTR-9A"); // one axis: the delete writes one step a row
    ASSERT_TRUE(f.road->Ready());
    ASSERT_TRUE(f.road->Run(100));
    TProgramWindow window(f);
    // Every reply comes late (within the texts' time-outs), the first step write's too: the texts
    // below are queued while it is on the wire, and the step writes after it come behind them.
    ASSERT_EQ(f.road->Sim->Control().Command("fault delay 1500 100000"), "ok");
    // A delete of four rows runs: its step writes follow one another through the queue.
    f.Device().m_PgmOnline = 1;
    window.Delete({0, 1, 2, 3});
    ASSERT_EQ(f.Device().m_PgmCmd, 3);
    ASSERT_TRUE(f.road->WaitHeard("IXS X0,FFFFFFFF"));
    f.form.cbbAxis->setCurrentIndex(0);
    f.form.edtAccelTime->setText("300");
    QTest::keyClick(f.form.edtAccelTime, Qt::Key_Return); // IHS XE8,012C and SET X
    f.Device().RPosClear();                               // CLR X
    f.Device().LPosClear();                               // CLL X
    // The IHS is on the wire, its reply held back: the stop comes now.
    ASSERT_TRUE(f.road->WaitHeard("IHS XE8,012C"));
    f.Device().StopSlow();
    ASSERT_TRUE(f.road->WaitHeard("STO X"));
    ASSERT_TRUE(f.road->WaitHeard("CLL X"));
    f.road->Sim->Control().Command("fault off");

    std::vector<std::string> commands;
    for (const std::string& c : f.road->Commands())
        if (c != "STA")
            commands.push_back(c);
    const int ihs = IndexOf(commands, "IHS XE8,012C");
    ASSERT_GE(ihs, 0);
    const int stop = IndexOf(commands, "STO X", ihs);
    EXPECT_EQ(stop, ihs + 1) << "the stop is the next frame after the exchange on the wire";
    for (const char* queued : {"SET X", "CLR X", "CLL X"})
        EXPECT_GT(IndexOf(commands, queued, ihs), stop) << queued;
    // The delete's next step write had waited behind the IHS as well.
    for (size_t i = size_t(ihs) + 1; i < size_t(stop); ++i)
        EXPECT_NE(commands[i].rfind("IXS", 0), 0u) << commands[i];
    // The transfer goes on to its end.
    EXPECT_TRUE(WaitUntil([&] { return f.Device().m_PgmCmd == 0; }, 60000));
    EXPECT_EQ(f.Device().m_PgmOnline, 1);
}

// A queued motion text's outcome: status and detail of its completion.
struct TOutcome {
    TIOWriteResult Closure() { return MakeClosure<TIOWriteResult, &TOutcome::Heard>(this); }
    void Heard(int s, int d, const QVariant&) {
        std::lock_guard lock(Guard);
        Status = s;
        Detail = d;
        Done = true;
    }
    std::mutex Guard;
    bool Done = false;
    int Status = -1, Detail = -1;
};

TEST(Ktr9CoreStops, AStopDropsTheMotionTextsItOvertakesAndKeepsTheParameterWrites) {
    Ktr9CoreFixture f("KTR-9B");
    ASSERT_TRUE(f.road->Ready());
    ASSERT_TRUE(f.road->Run(100));
    TKtr9Sim& sim = *f.road->Sim;
    ASSERT_EQ(sim.Control().Command("fault delay 1500 100000"), "ok");
    f.form.cbbAxis->setCurrentIndex(0);
    f.form.edtAccelTime->setText("300");
    QTest::keyClick(f.form.edtAccelTime, Qt::Key_Return); // IHS XE8,012C and SET X
    f.form.edtMaxSpeed->setText("300");
    f.form.btnContCW->click();  // SPD 300, then the motion text SPD 300, JOG X
    f.Device().StartHomeMode(); // HOM X
    TOutcome told;
    f.Device().SendText("JOG -X\r", told.Closure(), 0, TVX_DeviceKTR_9::TTextKind::Motion);
    f.Device().LPosClear(); // CLL X, queued last
    ASSERT_TRUE(f.road->WaitHeard("IHS XE8,012C"));
    f.Device().StopSlow();
    ASSERT_TRUE(f.road->WaitHeard("STO X"));
    ASSERT_TRUE(f.road->WaitHeard("CLL X"));
    sim.Control().Command("fault off");
    EXPECT_TRUE(WaitUntil([&] {
        std::lock_guard lock(told.Guard);
        return told.Done;
    }));
    EXPECT_EQ(told.Status, 0);
    EXPECT_EQ(told.Detail, 1) << "told it was dropped, not timed out";

    std::vector<std::string> commands;
    for (const std::string& c : f.road->Commands())
        if (c != "STA")
            commands.push_back(c);
    const int stop = IndexOf(commands, "STO X");
    ASSERT_GE(stop, 0);
    for (size_t i = size_t(stop); i < commands.size(); ++i)
        for (const char* motion : {"JOG", "HOM"})
            EXPECT_NE(commands[i].rfind(motion, 0), 0u) << commands[i] << " after the stop";
    // The parameter writes keep their order behind the stop.
    const int set = IndexOf(commands, "SET X", size_t(stop));
    const int speed = IndexOf(commands, "SPD 300", size_t(stop));
    const int clear = IndexOf(commands, "CLL X", size_t(stop));
    EXPECT_GT(set, stop);
    EXPECT_GT(speed, set);
    EXPECT_GT(clear, speed);
    sim.Control().Clock(5000);
    EXPECT_FALSE(sim.Axis("X")["moving"].toBool());
    EXPECT_EQ(sim.Axis("X")["pos"].toInt(), 0) << "the axis never started";
}

TEST(Ktr9CoreStops, WithTheCycleStoppedAStopGoesOutAtOnce) {
    Ktr9CoreFixture f("KTR-9A");
    ASSERT_TRUE(f.road->Ready());
    ASSERT_TRUE(f.road->Connect());
    f.Device().StopSlow(); // sent inside the call, like every raw text while the cycle is stopped
    ASSERT_TRUE(f.road->WaitHeard("STO X"));
    EXPECT_EQ(f.road->Commands(), std::vector<std::string>{"STO X"});
}

TEST(Ktr9CoreStops, TheEmergencyStopBringsBothMovingAxesToRest) {
    Ktr9CoreFixture f("KTR-9B");
    ASSERT_TRUE(f.road->Ready());
    ASSERT_TRUE(f.road->Run(100));
    TKtr9Sim& sim = *f.road->Sim;
    f.form.cbbAxis->setCurrentIndex(2);
    f.form.edtMaxSpeed->setText("2000");
    f.form.btnContCW->click();
    ASSERT_TRUE(f.road->WaitHeard("JOG XY"));
    sim.Control().Clock(500);
    ASSERT_TRUE(sim.Axis("X")["moving"].toBool() && sim.Axis("Y")["moving"].toBool());
    EXPECT_FALSE(f.form.btnEMGStop->isEnabled()) << "the window's own button stays off";
    f.Device().SetEmgStop();
    ASSERT_TRUE(f.road->WaitHeard("STO XY"));
    sim.Control().Clock(5000);
    EXPECT_FALSE(sim.Axis("X")["moving"].toBool());
    EXPECT_FALSE(sim.Axis("Y")["moving"].toBool());
    EXPECT_GT(sim.Axis("X")["pos"].toInt(), 0);
    EXPECT_GT(sim.Axis("Y")["pos"].toInt(), 0);
}

} // namespace
