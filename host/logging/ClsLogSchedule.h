// The project's weekly log schedule: entries that start and stop logging on chosen weekdays and
// times and split long periods into files of a fixed length. Checked twice a second while
// acquisition runs; each decision goes to the owner's closure, which turns it into a log command.
// Main thread only.
#pragma once
#include <QDateTime>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "QVClosure.h"
#include "TTList.h"

class QTimer;
class TqzTrace;
namespace pugi {
class xml_node;
}

// One schedule entry; the list holds copies.
struct TQVLogScheduleInfo {
    // Run-time state, never stored.
    bool Logging = false;                       // this entry started a logging period that still runs
    bool SplitPending = false;                  // between two parts of a split period
    int32_t SplitH = 0, SplitM = 0, SplitS = 0; // time of day the current split part began
    bool Suspended = false;                     // may not start before the next Restart
    int64_t LogDay = 0; // the day (Julian day number) the running period or part began

    bool Active = false;
    int32_t StartH = 0, StartM = 0;
    int32_t StartS = 0; // always 0, not stored
    bool StopCheck = false;
    int32_t StopH = 24, StopM = 0;
    int32_t StopS = 0; // always 0, not stored
    bool Week[7] = {}; // 0 Sunday ... 6 Saturday
    bool DivideCheck = false;
    int32_t DivideH = 1, DivideM = 0;
    std::string TagName; // handed to the owner with stop and split-stop decisions

    // Clears the run-time state, so the entry is evaluated afresh.
    void ResetRunState();
    // Whether the stored fields (not the run-time state) are equal.
    bool SameSettings(const TQVLogScheduleInfo& other) const;
};

// Decision codes handed to the owner.
enum TScheduleDecision : int32_t {
    sdNone = 0,
    sdStart = 1,      // start logging
    sdStop = 2,       // stop logging; text = the entry's TagName
    sdSplitStart = 3, // start a split part (a new file)
    sdSplitStop = 4,  // end a split part, save it and go on; text = the entry's TagName
};

// A moment as the check sees it.
struct TScheduleTime {
    int64_t Day = 0;     // Julian day number
    int32_t Weekday = 0; // 0 Sunday ... 6 Saturday
    int32_t H = 0, M = 0, S = 0;
    static TScheduleTime From(const QDateTime& moment);
};

// The owner's handler: (decision code, text).
using TScheduleEvent = TClosure<void(int32_t code, const std::string& text)>;

class TQVLogSchedule {
public:
    static constexpr int TickMs = 500;
    static constexpr int SecondsPerDay = 86400;

    TQVLogSchedule();
    ~TQVLogSchedule();
    TQVLogSchedule(const TQVLogSchedule&) = delete;
    TQVLogSchedule& operator=(const TQVLogSchedule&) = delete;

    // The timer runs exactly when the schedule is active and acquisition runs.
    void SetActive(bool active);
    bool Active() const { return FActive; }
    void SetDAQRun(bool running);
    bool Running() const { return FRunning; }
    // Lifts every suspension; the next check comes at once.
    void Restart();
    // The owner's logging state; off suspends every entry and ends its period.
    void SetLogging(bool logging);
    bool Logging() const { return FLogging; }
    void Clear();
    // The Schedule element (child of General): attribute Active and one Schedule child per entry.
    void SaveToXML(pugi::xml_node element) const;
    void LoadFromXML(pugi::xml_node element);

    TTList<TQVLogScheduleInfo>& Entries() { return FEntries; }
    const TTList<TQVLogScheduleInfo>& Entries() const { return FEntries; }
    // Replaces the entries (the editor's OK).
    void SetEntries(const TTList<TQVLogScheduleInfo>& entries);

    // The check of one entry at one moment: 0 or a decision code; updates the entry's run state.
    static int32_t getCheck(TQVLogScheduleInfo& entry, const TScheduleTime& now);
    // One tick of the timer (also called by tests with an injected clock).
    void OnTimer();
    bool TimerEnabled() const;
    int TimerInterval() const;

    TScheduleEvent OnSchedule;        // may be unset
    TqzTrace* MessageLog = nullptr;   // not owned
    std::function<QDateTime()> Clock; // the current local time; QDateTime::currentDateTime

private:
    void UpdateTimer();

    bool FActive = false;
    bool FRunning = false;
    bool FLogging = false;
    TTList<TQVLogScheduleInfo> FEntries;
    std::unique_ptr<QTimer> FTimer;
};
