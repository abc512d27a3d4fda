// The log schedule: the check of one entry as a table of (entry, moments) -> codes, the tick with
// its message-log records and decisions, suspension until Restart, the timer's state and the
// Schedule element.
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "../../common/MessageLogProbe.h"
#include "../system/SystemHost.h"
#include "ClsLogSchedule.h"
#include "LogHost.h"

namespace {

// Tests timed logging without waiting for real time: each moment is an offset from one fixed
// Monday. The table test hands moments straight to the static getCheck, where the entry itself
// carries the state from one check to the next. The fixture's tests put them behind the schedule's
// Clock, call OnTimer by hand and read the result from the OnSchedule calls, the message-log
// records and the entries' flags. A stop or a switch-off suspends the entries, so Restart has to
// come before the next start. The last test takes the settings through an XML file and leaves
// run-time state behind.
const QDate Monday(2024, 3, 4);

// One check of an entry. Expected is the sd code getCheck must return, or 0 when nothing is due.
struct TStep {
    int Day; // days after Monday 2024-03-04
    int H, M, S;
    int32_t Expected;
};

// Setup changes a default entry; Steps then run in order on that same entry, so a step's result
// depends on those before it.
struct TCheckCase {
    const char* Name;
    std::function<void(TQVLogScheduleInfo&)> Setup;
    std::vector<TStep> Steps;
};

// Day moves the date, so {1, 0, 30, 0} is Tuesday 2024-03-05 at 00:30:00. Going through QDate also
// gives the weekday that Week is checked against.
TScheduleTime Moment(const TStep& step) {
    return TScheduleTime::From(QDateTime(Monday.addDays(step.Day), QTime(step.H, step.M, step.S)));
}

// 08:00 to 17:00 with the stop time, Monday only.
void Office(TQVLogScheduleInfo& e) {
    // The minutes stay at their defaults, which the cases rely on being zero: the start is due at
    // 08:00:00 and the stop at 17:00:00 exactly. Week[1] is Monday.
    e.Active = true;
    e.StartH = 8;
    e.StopCheck = true;
    e.StopH = 17;
    e.Week[1] = true;
}

TEST(LogSchedule, CheckOfOneEntry) {
    const std::vector<TCheckCase> cases = {
        {"starts at its time and stops at its stop time, Monday only",
         Office,
         {{0, 7, 59, 59, 0},
          {0, 8, 0, 0, sdStart},
          {0, 12, 0, 0, 0},
          {0, 16, 59, 59, 0},
          {0, 17, 0, 0, sdStop},
          {1, 8, 0, 0, 0}}},
        {"nothing starts once the day's period is over", Office, {{0, 18, 0, 0, 0}, {0, 18, 0, 1, 0}}},
        {"another weekday does nothing", Office, {{1, 8, 0, 0, 0}, {1, 12, 0, 0, 0}}},
        {"an inactive entry does nothing",
         [](TQVLogScheduleInfo& e) {
             Office(e);
             e.Active = false;
         },
         {{0, 8, 0, 0, 0}}},
        {"a suspended entry does not start",
         [](TQVLogScheduleInfo& e) {
             Office(e);
             // 09:00 on Monday lies inside the period, so only the suspension keeps this entry
             // from starting.
             e.Suspended = true;
         },
         {{0, 9, 0, 0, 0}}},
        {"24:00 stops at 00:00:00 of the next day",
         [](TQVLogScheduleInfo& e) {
             Office(e);
             // Hour 24 is no valid QTime, so the end of the day can only be seen as 00:00:00 on
             // Tuesday. The stop must come although Tuesday is not ticked in Week.
             e.StopH = 24;
         },
         {{0, 8, 0, 0, sdStart}, {0, 23, 59, 59, 0}, {1, 0, 0, 0, sdStop}}},
        {"24:00 stops at the first check of the next day when none fell in 00:00:00",
         [](TQVLogScheduleInfo& e) {
             Office(e);
             // A timer tick may miss the exact second; the stop is still owed at 00:00:01.
             e.StopH = 24;
         },
         {{0, 8, 0, 0, sdStart}, {0, 23, 59, 59, 0}, {1, 0, 0, 1, sdStop}}},
        {"a stop past 24:00 counts as 24:00",
         [](TQVLogScheduleInfo& e) {
             Office(e);
             e.StopH = 24;
             // 24:30 is cut to 24:00: the stop comes at 00:00:02 on Tuesday and does not wait for
             // 00:30.
             e.StopM = 30;
         },
         {{0, 8, 0, 0, sdStart}, {0, 23, 59, 59, 0}, {1, 0, 0, 2, sdStop}}},
        {"without the stop time logging goes on over midnight",
         [](TQVLogScheduleInfo& e) {
             Office(e);
             // StopH is still 17 but no longer counts, so the check at 17:00 gives 0.
             e.StopCheck = false;
         },
         {{0, 8, 0, 0, sdStart}, {0, 17, 0, 0, 0}, {1, 0, 0, 0, 0}, {1, 9, 0, 0, 0}}},
        {"one-hour split parts: 3 at the start, 4 after an hour, 3 again at the next check",
         [](TQVLogScheduleInfo& e) {
             Office(e);
             e.DivideCheck = true;
             // Each part is timed from its own start: 08:00 plus one hour ends at 09:00. Ending
             // and starting take two checks, even within the same second, because one check
             // returns one code. At 17:00 the part begun at 10:00:01 is long over too, yet the
             // result is sdStop: the stop time wins over the split.
             e.DivideH = 1;
         },
         {{0, 8, 0, 0, sdSplitStart},
          {0, 8, 59, 59, 0},
          {0, 9, 0, 0, sdSplitStop},
          {0, 9, 0, 0, sdSplitStart},
          {0, 9, 59, 59, 0},
          {0, 10, 0, 0, sdSplitStop},
          {0, 10, 0, 1, sdSplitStart},
          {0, 17, 0, 0, sdStop}}},
        {"a split of 0:00 is no split",
         [](TQVLogScheduleInfo& e) {
             Office(e);
             e.DivideCheck = true;
             // With no length to split by, the start gives sdStart and not sdSplitStart, and no
             // part ever ends.
             e.DivideH = 0;
         },
         {{0, 8, 0, 0, sdStart}, {0, 8, 0, 1, 0}, {0, 9, 0, 0, 0}}},
        {"a period over midnight starts only at its start and stops at its stop",
         [](TQVLogScheduleInfo& e) {
             e.Active = true;
             e.StartH = 22;
             e.StopCheck = true;
             // A stop hour below the start hour makes the period run into the next day. The first
             // step, Tuesday 01:00, is inside the period with both days ticked, but an idle entry
             // does not start after midnight. It leaves the entry idle, so the steps can go back
             // to Monday evening.
             e.StopH = 6;
             e.Week[1] = e.Week[2] = true;
         },
         {{1, 1, 0, 0, 0},
          {0, 21, 59, 59, 0},
          {0, 22, 0, 0, sdStart},
          {1, 5, 59, 59, 0},
          {1, 6, 0, 0, sdStop}}},
        {"a split part that starts at 23:30 ends at 00:30",
         [](TQVLogScheduleInfo& e) {
             e.Active = true;
             e.StartH = 22;
             e.StopCheck = true;
             e.StopH = 6;
             e.Week[1] = e.Week[2] = true;
             e.DivideCheck = true;
             // 23:30 plus one hour is 24:30, which has to be carried over to 00:30 on Tuesday. A
             // running split may begin its next part after midnight, at 00:30:01, unlike the idle
             // entry of the case before.
             e.DivideH = 1;
         },
         {{0, 22, 30, 0, sdSplitStart},
          {0, 23, 30, 0, sdSplitStop},
          {0, 23, 30, 0, sdSplitStart},
          {1, 0, 29, 59, 0},
          {1, 0, 30, 0, sdSplitStop},
          {1, 0, 30, 1, sdSplitStart},
          {1, 6, 0, 0, sdStop}}},
    };
    for (const TCheckCase& c : cases) {
        // A fresh entry for each case keeps Logging, Suspended and part times from leaking into
        // the next one.
        TQVLogScheduleInfo entry;
        c.Setup(entry);
        for (std::size_t i = 0; i < c.Steps.size(); ++i) {
            const TStep& step = c.Steps[i];
            // A mismatch does not end the case, so later steps of it may fail only as a
            // consequence; look at the first one reported.
            EXPECT_EQ(TQVLogSchedule::getCheck(entry, Moment(step)), step.Expected)
                << c.Name << ", step " << i << " (day " << step.Day << " " << step.H << ":" << step.M << ":"
                << step.S << ")";
        }
    }
}

// Receives OnSchedule and keeps the calls in order, so tests can compare both the codes and their
// number.
struct TDecisions {
    std::vector<std::pair<int32_t, std::string>> Calls;
    void On(int32_t code, const std::string& text) { Calls.emplace_back(code, text); }
};

// Drives a whole schedule holding the office entry, active, with acquisition on and just
// restarted. Time stands still between calls of TickAt.
class ScheduleTick : public ::testing::Test {
protected:
    void SetUp() override {
        SystemTestApp();
        Schedule.MessageLog = &Log.Sender;
        Schedule.OnSchedule = MakeClosure<TScheduleEvent, &TDecisions::On>(&Decisions);
        // Reads Now at each call, so a later TickAt changes what the schedule takes for the
        // current time.
        Schedule.Clock = [this] { return Now; };
        TQVLogScheduleInfo office;
        Office(office);
        office.TagName = "Line1_";
        Schedule.Entries().Add(office);
        Schedule.SetActive(true);
        Schedule.SetDAQRun(true);
        Schedule.Restart();
    }
    // Calls OnTimer directly, whether or not the timer is enabled; the time must be set first
    // because the tick reads it through Clock.
    void TickAt(int day, int h, int m, int s) {
        Now = QDateTime(Monday.addDays(day), QTime(h, m, s));
        Schedule.OnTimer();
    }

    // Log and Decisions stand before Schedule, so they are destroyed after it; the schedule holds
    // pointers to both.
    TMessageLog Log;
    TDecisions Decisions;
    TQVLogSchedule Schedule;
    QDateTime Now;
};

TEST_F(ScheduleTick, RecordsAndDecisionsOfAStartAndAStop) {
    EXPECT_EQ(Schedule.TimerInterval(), 1) << "the first check after Restart comes at once";
    TickAt(0, 8, 0, 0);
    EXPECT_EQ(Schedule.TimerInterval(), TQVLogSchedule::TickMs);
    EXPECT_TRUE(Schedule.TimerEnabled());
    EXPECT_TRUE(Schedule.Logging());
    TickAt(0, 12, 0, 0);
    TickAt(0, 17, 0, 0);
    // A start carries no text; a stop carries the entry's TagName, here Line1_.
    EXPECT_EQ(Decisions.Calls, (std::vector<std::pair<int32_t, std::string>>{{1, ""}, {2, "Line1_"}}));
    EXPECT_EQ(Log.Records(),
              (std::vector<std::string>{"2|Schedule|Schedule Start!|", "2|Schedule|Schedule Stop!|"}));
    EXPECT_FALSE(Schedule.Logging());
    EXPECT_TRUE(Schedule.Entries()[0].Suspended);
}

TEST_F(ScheduleTick, AStopSuspendsEveryEntryUntilRestart) {
    TQVLogScheduleInfo allDay;
    allDay.Active = true;
    allDay.Week[1] = true; // 00:00 to 24:00
    Schedule.Entries().Add(allDay);
    TickAt(0, 8, 0, 0); // both start
    ASSERT_EQ(Decisions.Calls.size(), 2u);
    TickAt(0, 17, 0, 0); // the office entry stops: every entry is suspended
    // Two entries were logging but only one decision is added: the all-day entry is suspended
    // without a stop of its own.
    ASSERT_EQ(Decisions.Calls.size(), 3u);
    EXPECT_EQ(Decisions.Calls.back().first, sdStop);
    TickAt(0, 17, 0, 1);
    TickAt(0, 18, 0, 0);
    EXPECT_EQ(Decisions.Calls.size(), 3u) << "nothing starts before Restart";
    Schedule.Restart();
    TickAt(0, 18, 0, 1);
    ASSERT_EQ(Decisions.Calls.size(), 4u);
    EXPECT_EQ(Decisions.Calls.back(), (std::pair<int32_t, std::string>{sdStart, ""})) << "the all-day entry";
    // Start decisions have no name in them, so the Logging flag shows which entry did not start.
    EXPECT_FALSE(Schedule.Entries()[0].Logging) << "the office entry stays idle: its stop time has passed";
}

TEST_F(ScheduleTick, SwitchingLoggingOffSuspendsAndSplitsAreRecorded) {
    Schedule.Entries()[0].DivideCheck = true;
    Schedule.Entries()[0].DivideH = 1;
    TickAt(0, 8, 0, 0);
    TickAt(0, 9, 0, 0);
    TickAt(0, 9, 0, 1);
    EXPECT_EQ(Decisions.Calls,
              (std::vector<std::pair<int32_t, std::string>>{{3, ""}, {4, "Line1_"}, {3, ""}}));
    EXPECT_EQ(Log.Records(), (std::vector<std::string>{"2|Schedule|[Splite Save] Schedule Start!|",
                                                       "2|Schedule|[Splite Save] Schedule Stop!|",
                                                       "2|Schedule|[Splite Save] Schedule Start!|"}));
    Schedule.SetLogging(false); // the user switched logging off
    TickAt(0, 10, 0, 0);
    TickAt(0, 11, 0, 0);
    // A part begun at 09:00:01 would be over by 11:00 and give code 4; suspended, it gives
    // nothing.
    EXPECT_EQ(Decisions.Calls.size(), 3u);
    Schedule.Restart();
    TickAt(0, 11, 0, 1);
    EXPECT_EQ(Decisions.Calls.back().first, sdSplitStart);
}

TEST_F(ScheduleTick, TheTimerRunsOnlyWhileActiveAndRunning) {
    EXPECT_TRUE(Schedule.TimerEnabled());
    Schedule.SetDAQRun(false);
    EXPECT_FALSE(Schedule.TimerEnabled());
    Schedule.SetDAQRun(true);
    EXPECT_TRUE(Schedule.TimerEnabled());
    Schedule.SetActive(false);
    EXPECT_FALSE(Schedule.TimerEnabled());
    // Monday 08:00 is the office start, so a decision would show here if an inactive schedule
    // still checked its entries.
    TickAt(0, 8, 0, 0); // a tick that was already due
    EXPECT_FALSE(Schedule.TimerEnabled());
    EXPECT_TRUE(Decisions.Calls.empty());
    Schedule.SetActive(true);
    // Clear also switches the schedule off, which is why it is made active just before.
    Schedule.Clear();
    EXPECT_FALSE(Schedule.Active());
    EXPECT_FALSE(Schedule.TimerEnabled());
    EXPECT_EQ(Schedule.Entries().count, 0);
}

TEST(LogSchedule, ScheduleElementRoundTripAndDefaults) {
    SystemTestApp();
    TQVLogSchedule schedule;
    TQVLogScheduleInfo a;
    Office(a);
    // The comma, quotes and angle brackets must survive the XML escaping and parsing.
    a.TagName = "Acme, \"North\" <line>";
    a.DivideCheck = true;
    a.DivideH = 2;
    a.DivideM = 30;
    a.Logging = true; // run-time state is not stored
    TQVLogScheduleInfo b;
    b.StartH = 22;
    b.StopH = 6;
    b.Week[0] = b.Week[6] = true;
    schedule.Entries().Add(a);
    schedule.Entries().Add(b);
    schedule.SetActive(true);

    pugi::xml_document doc;
    pugi::xml_node general = doc.append_child("Project").append_child("General");
    schedule.SaveToXML(general.append_child("Schedule"));
    const pugi::xml_node first = general.child("Schedule").first_child();
    std::vector<std::string> order;
    for (pugi::xml_node n : first.children())
        order.push_back(n.name());
    // Pins names and order of the stored elements; the run-time flags Logging and Suspended are
    // not among them.
    EXPECT_EQ(order, (std::vector<std::string>{"Active", "StartH", "StartM", "StopH", "StopM", "StopCheck",
                                               "TagName", "DivideH", "DivideM", "DivideCheck", "Week0",
                                               "Week1", "Week2", "Week3", "Week4", "Week5", "Week6"}));
    EXPECT_STREQ(general.child("Schedule").attribute("Active").value(), "1");

    TTempFolder folder("qvschedule");
    const std::string path = (folder.path / "project.qvp").string();
    ASSERT_TRUE(doc.save_file(path.c_str()));
    pugi::xml_document reread;
    ASSERT_TRUE(reread.load_file(path.c_str()));
    TQVLogSchedule loaded;
    loaded.LoadFromXML(reread.child("Project").child("General").child("Schedule"));
    EXPECT_TRUE(loaded.Active());
    ASSERT_EQ(loaded.Entries().count, 2);
    // Holds although a.Logging is true and the loaded flag is false: SameSettings leaves run-time
    // state out.
    EXPECT_TRUE(loaded.Entries()[0].SameSettings(a));
    EXPECT_FALSE(loaded.Entries()[0].Logging);
    EXPECT_TRUE(loaded.Entries()[1].SameSettings(b));

    pugi::xml_document odd;
    ASSERT_TRUE(odd.load_string("<Schedule>text<!-- note --><Schedule/>"
                                "<Entry><Active>x</Active><StartH>7</StartH><StopH> 9 </StopH>"
                                "<Week3>2</Week3><DivideCheck>1</DivideCheck></Entry></Schedule>"));
    // Loads into a schedule that is active and already has two entries. Loading replaces them: the
    // count is 2 afterwards, not 4.
    loaded.LoadFromXML(odd.child("Schedule"));
    EXPECT_FALSE(loaded.Active()) << "no Active attribute: inactive";
    ASSERT_EQ(loaded.Entries().count, 2) << "text and comment nodes are skipped, any element name counts";
    // This is the empty inner Schedule element, so each value below is what the loader uses for a
    // missing element, such as 1 for both hours.
    const TQVLogScheduleInfo& empty = loaded.Entries()[0];
    EXPECT_TRUE(empty.Active);
    EXPECT_EQ(empty.StartH, 1);
    EXPECT_EQ(empty.StartM, 0);
    EXPECT_EQ(empty.StopH, 1);
    EXPECT_EQ(empty.StopM, 0);
    EXPECT_TRUE(empty.StopCheck);
    EXPECT_FALSE(empty.DivideCheck);
    EXPECT_EQ(empty.DivideH, 0);
    EXPECT_TRUE(std::none_of(empty.Week, empty.Week + 7, [](bool d) { return d; }));
    const TQVLogScheduleInfo& partial = loaded.Entries()[1];
    EXPECT_TRUE(partial.Active) << "not a number: the default";
    EXPECT_EQ(partial.StartH, 7);
    // Blanks around the number are accepted.
    EXPECT_EQ(partial.StopH, 9);
    // The file has 2 here: a flag need not be exactly 1 to count as set.
    EXPECT_TRUE(partial.Week[3]);
    EXPECT_TRUE(partial.DivideCheck);
}

} // namespace
