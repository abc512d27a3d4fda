// The run state of the project window: the automatic stop and restart after the set days on the
// host's clock, the period row while running, and the tools' run calls.
#include <QTimer>

#include "../../common/TraceListener.h"
#include "ClsPropValue.h"
#include "ProjectFixture.h"

namespace {
class ProjectRun : public ProjectTest {
protected:
    // Enters a period as the grid would: the row gets the text first, then OnChangeProp hears of
    // the commit and carries it into RunStopDay.
    void SetPeriod(const std::string& text) {
        TPropValue* row = Project().PropList()[TfrmProject::rowRunStopDay];
        row->SetValue(text);
        Project().OnChangeProp(row, TfrmProject::rowRunStopDay, pcTextCommitted, nullptr);
    }
    // Sets the clock before the handler runs, because the handler judges the period by Host->Now.
    // Days pass this way without waiting for the real timer.
    void TickAt(const QDateTime& now) {
        Host->Now = now;
        Project().RunStopTimer1Timer();
    }
};
} // namespace

TEST_F(ProjectRun, PeriodOfADayStopsAtTheFirstTickAfterTheDayAndStartsOneTickLater) {
    Start({"QV_Report"});
    TTraceListener trace;
    ASSERT_TRUE(trace.Live());
    SetPeriod("1");
    EXPECT_EQ(Project().GetProjectInfo()->RunStopDay, 1);
    const QDateTime start(QDate(2024, 3, 4), QTime(10, 0));
    Host->Now = start;
    Project().SetDAQRun(true);
    EXPECT_TRUE(Project().RestartTimer()->isActive());
    EXPECT_EQ(Project().RestartTimer()->interval(), TfrmProject::RestartTickMs);
    // The start has already logged a run call of the tool. Emptying both logs here leaves just
    // what the ticks cause, which is why one DAQRun is expected at the end.
    CallLogTake();
    Host->TakeCalls();

    TickAt(start.addSecs(60));
    TickAt(start.addDays(1).addSecs(-1));
    EXPECT_TRUE(Host->TakeCalls().empty()) << "not before a whole day";
    TickAt(start.addDays(1).addSecs(3));
    EXPECT_EQ(Host->TakeCalls(), std::vector<std::string>{"run 0"});
    EXPECT_TRUE(trace.WaitFor("Quorvista Auto Stop 1"));
    EXPECT_TRUE(Project().RestartTimer()->isActive()) << "the timer's own stop keeps it going";
    EXPECT_FALSE(Project().Running());
    TickAt(start.addDays(1).addSecs(8));
    EXPECT_EQ(Host->TakeCalls(), std::vector<std::string>{"run 1"});
    EXPECT_TRUE(trace.WaitFor("Quorvista Auto Run 1"));
    EXPECT_TRUE(Project().Running());

    // The new start begins the next period.
    TickAt(start.addDays(2));
    EXPECT_TRUE(Host->TakeCalls().empty());
    // The restart came at one day and 8 seconds, so its period is full at two days and 8 seconds.
    // The tick before was 8 seconds too early, this one is 2 seconds past.
    TickAt(start.addDays(2).addSecs(10));
    EXPECT_EQ(Host->TakeCalls(), std::vector<std::string>{"run 0"});
    const std::vector<std::string> log = CallLogTake();
    EXPECT_EQ(Only(log, "QV_Report#0 DAQStop 0").size(), 2u) << "the tools stop with every stop";
    EXPECT_EQ(Only(log, "QV_Report#0 DAQRun 0").size(), 1u);
}

TEST_F(ProjectRun, NoPeriodArmsNoTimerAndLettersLeaveThePeriodAtZero) {
    Start();
    SetPeriod("abc");
    EXPECT_EQ(Project().GetProjectInfo()->RunStopDay, 0);
    SetPeriod("12 days");
    EXPECT_EQ(Project().GetProjectInfo()->RunStopDay, 12) << "the leading digits";
    SetPeriod("0");
    Project().SetDAQRun(true);
    EXPECT_FALSE(Project().RestartTimer()->isActive());
    // The timer is idle, so the handler is called by hand: with a period of 0 it has to do nothing
    // by itself, even 30 days on.
    TickAt(Host->Now.addDays(30));
    EXPECT_TRUE(Host->TakeCalls().empty());
}

TEST_F(ProjectRun, PeriodRowIsGreyedWhileRunning) {
    Start();
    TPropValue* row = Project().PropList()[TfrmProject::rowRunStopDay];
    Project().SetDAQRun(true);
    EXPECT_TRUE(row->Greyed);
    Project().SetDAQRun(false);
    EXPECT_FALSE(row->Greyed);
}

TEST_F(ProjectRun, AStopByTheUserEndsTheRestartCycle) {
    Start();
    SetPeriod("1");
    const QDateTime start = Host->Now;
    Project().SetDAQRun(true);
    Project().SetDAQRun(false); // the user stops
    EXPECT_FALSE(Project().RestartTimer()->isActive());
    // In a live cycle the first of these ticks would stop the run and the second would start it
    // again. After a stop by the user neither may reach the host.
    TickAt(start.addDays(1));
    TickAt(start.addDays(1).addSecs(5));
    EXPECT_TRUE(Host->TakeCalls().empty()) << "a project the user stopped is not started again";
}
