/*
 * Runs a weekly timetable from a timer: each tick takes one moment, asks getCheck about every
 * entry in list order and forwards the decision to the OnSchedule handler. getCheck holds the
 * rules and changes only the run-time fields of its entry, so it can be run without a timer.
 * FLogging mirrors the owner's state, while each entry has its own Logging flag. Once logging is
 * switched off, all entries are suspended and none starts again until Restart. The timer needs
 * both an active schedule and running acquisition.
 */
#include "ClsLogSchedule.h"

#include <QTimer>
#include <algorithm>
#include <pugixml.hpp>

#include "ClsQzTrace.h"
#include "ClsTrace.h"
#include "QVNumText.h"

namespace {

constexpr const char* Source = "Schedule";

// The element's text as an integer; fallback when it is no number.
int32_t ReadInt(pugi::xml_node parent, const char* name, int32_t fallback) {
    // A missing child yields empty text in pugixml, which is no number, so it takes the fallback
    // as well.
    return TextToIntDef(parent.child(name).text().get(), fallback);
}

void WriteInt(pugi::xml_node parent, const char* name, int32_t value) {
    parent.append_child(name).text().set(value);
}

const char* WeekName(int day) {
    static const char* const names[7] = {"Week0", "Week1", "Week2", "Week3", "Week4", "Week5", "Week6"};
    // day must be 0 to 6; there is no range check here.
    return names[day];
}

// In 64 bits: the hours and minutes come from the project file as they stand.
int64_t Seconds(int64_t h, int64_t m, int64_t s) {
    // An hour of 600000 gives 2160000000 seconds, more than 32 bits can hold.
    return h * 3600 + m * 60 + s;
}

// Seconds from the split base to now, across midnight.
int64_t Elapsed(const TQVLogScheduleInfo& entry, int64_t now) {
    const int64_t day = TQVLogSchedule::SecondsPerDay;
    const int64_t elapsed = now - Seconds(entry.SplitH, entry.SplitM, entry.SplitS);
    // The remainder of a negative number is negative in C++, hence the added day. From 23:30
    // (84600) to 00:15 (900) the difference is -83700, which becomes 2700, or 45 minutes.
    return ((elapsed % day) + day) % day;
}

void BeginPeriod(TQVLogScheduleInfo& entry, const TScheduleTime& now, bool split) {
    // Only a split part needs a time base; Elapsed measures the part's length from it.
    if (split) {
        entry.SplitH = now.H;
        entry.SplitM = now.M;
        entry.SplitS = now.S;
    }
    entry.Logging = true;
    entry.LogDay = now.Day;
}

void EndPeriod(TQVLogScheduleInfo& entry) {
    entry.Logging = false;
    // Clearing this too keeps a finished period from resuming as another split part.
    entry.SplitPending = false;
}

} // namespace

void TQVLogScheduleInfo::ResetRunState() {
    Logging = false;
    SplitPending = false;
    SplitH = SplitM = SplitS = 0;
    LogDay = 0;
}

bool TQVLogScheduleInfo::SameSettings(const TQVLogScheduleInfo& o) const {
    // StartS and StopS are left out because they are not stored either.
    return Active == o.Active && StartH == o.StartH && StartM == o.StartM && StopCheck == o.StopCheck &&
           StopH == o.StopH && StopM == o.StopM && std::equal(Week, Week + 7, o.Week) &&
           DivideCheck == o.DivideCheck && DivideH == o.DivideH && DivideM == o.DivideM &&
           TagName == o.TagName;
}

TScheduleTime TScheduleTime::From(const QDateTime& moment) {
    TScheduleTime t;
    const QDate date = moment.date();
    const QTime time = moment.time();
    t.Day = date.toJulianDay();
    t.Weekday = date.dayOfWeek() % 7; // Qt: 1 Monday ... 7 Sunday
    t.H = time.hour();
    t.M = time.minute();
    t.S = time.second();
    return t;
}

TQVLogSchedule::TQVLogSchedule() : FTimer(std::make_unique<QTimer>()) {
    FTimer->setInterval(TickMs);
    // The timer is also the context object, so the connection ends with it.
    QObject::connect(FTimer.get(), &QTimer::timeout, FTimer.get(), [this] { OnTimer(); });
}

TQVLogSchedule::~TQVLogSchedule() {
    FTimer->stop();
}

void TQVLogSchedule::UpdateTimer() {
    if (FActive && FRunning)
        FTimer->start();
    else
        FTimer->stop();
}

void TQVLogSchedule::SetActive(bool active) {
    FActive = active;
    UpdateTimer();
}

void TQVLogSchedule::SetDAQRun(bool running) {
    FRunning = running;
    // Only the flag is reset. Going through SetLogging(false) would suspend every entry and keep
    // the schedule from starting in the new run.
    FLogging = false;
    if (FActive)
        UpdateTimer();
}

void TQVLogSchedule::Restart() {
    for (TQVLogScheduleInfo& entry : FEntries)
        entry.Suspended = false;
    // One millisecond makes the next check come almost at once; OnTimer recognises this value and
    // puts TickMs back.
    FTimer->setInterval(1);
    if (FRunning && FActive)
        FTimer->start();
}

void TQVLogSchedule::SetLogging(bool logging) {
    FLogging = logging;
    if (logging)
        return;
    // Suspension is what makes a stop last: otherwise an entry whose time window is still open
    // would start again on the next tick.
    for (TQVLogScheduleInfo& entry : FEntries) {
        entry.Suspended = true;
        entry.Logging = false;
    }
}

void TQVLogSchedule::Clear() {
    FActive = false;
    // FRunning is kept, so a schedule loaded during acquisition can start its timer right away.
    FTimer->stop();
    FEntries.Clear();
}

void TQVLogSchedule::SetEntries(const TTList<TQVLogScheduleInfo>& entries) {
    // The argument must not be this schedule's own list, which is emptied here before the copying.
    // Run-time fields come along with each copied entry.
    FEntries.Clear();
    for (const TQVLogScheduleInfo& entry : entries)
        FEntries.Add(entry);
}

bool TQVLogSchedule::TimerEnabled() const {
    return FTimer->isActive();
}

int TQVLogSchedule::TimerInterval() const {
    return FTimer->interval();
}

int32_t TQVLogSchedule::getCheck(TQVLogScheduleInfo& entry, const TScheduleTime& t) {
    if (!entry.Active)
        return sdNone;
    const int64_t now = Seconds(t.H, t.M, t.S);
    const int64_t start = Seconds(entry.StartH, entry.StartM, entry.StartS);
    // A stop past 24:00 (hour 24 with minutes) is the end of the day.
    const int64_t stop = std::min<int64_t>(Seconds(entry.StopH, entry.StopM, entry.StopS), SecondsPerDay);
    const int64_t part = Seconds(entry.DivideH, entry.DivideM, 0);
    const bool divide = entry.DivideCheck && part > 0; // a zero part means no split

    // A running entry can only stop or split in this branch; it returns before the start rules
    // below.
    if (entry.Logging) {
        if (entry.StopCheck) {
            // Here start and stop lie on the same day, such as 09:00 to 17:00. A stop of 86400 is
            // beyond the last second, 86399, so it needs the day comparison further down.
            if (start < stop) {
                QV_TRACE(4, "TQVLogSchedule::getCheck", "log stop ? : %lld >= %lld",
                         static_cast<long long>(now), static_cast<long long>(stop));
                if (now >= stop) {
                    QV_TRACE(4, "TQVLogSchedule::getCheck", "log stop 1");
                    EndPeriod(entry);
                    return sdStop;
                }
                // 24:00 ends the day: the first check of a later day stops, whenever it comes.
                if (stop == SecondsPerDay && (now == 0 || t.Day > entry.LogDay)) {
                    QV_TRACE(4, "TQVLogSchedule::getCheck", "log stop 2");
                    EndPeriod(entry);
                    return sdStop;
                }
            } else if (now < start && now >= stop) {
                EndPeriod(entry);
                return sdStop;
            }
        }
        // Tested after the stop rules, so a stop wins when both are due.
        if (divide && Elapsed(entry, now) >= part) {
            entry.Logging = false;
            entry.SplitH = entry.SplitM = entry.SplitS = 0;
            // Logging is now off and this flag is on, which lets the next check open the following
            // part, even before the start time.
            entry.SplitPending = true;
            return sdSplitStop;
        }
        return sdNone;
    }

    // The weekday range is tested before it indexes Week. A running period has returned above, so
    // the day and the suspension matter only for a start or a new part.
    if (t.Weekday < 0 || t.Weekday > 6 || !entry.Week[t.Weekday] || entry.Suspended)
        return sdNone;
    // Without this, any time after the stop would still satisfy start <= now and begin a late
    // period.
    if (start < stop && entry.StopCheck && now >= stop) {
        entry.Logging = false; // the day's period is over
        return sdNone;
    }
    if (start <= now) {
        if (divide) {
            entry.SplitPending = true;
            BeginPeriod(entry, t, true);
            return sdSplitStart;
        }
        BeginPeriod(entry, t, false);
        return sdStart;
    }
    // Reached only before the start time. A 22:00 to 06:00 entry split at 01:00 continues here,
    // since 22:00 is still ahead on the new day.
    if (entry.SplitPending) {
        BeginPeriod(entry, t, true);
        return sdSplitStart;
    }
    return sdNone;
}

void TQVLogSchedule::OnTimer() {
    // Stopped during the check and started again at the end, so the next interval counts from the
    // end of this tick.
    FTimer->stop();
    if (!FActive)
        return;
    // One moment serves all entries, so they are judged alike even if a handler takes long.
    const TScheduleTime now = TScheduleTime::From(Clock ? Clock() : QDateTime::currentDateTime());
    const auto record = [this](const char* text) {
        if (MessageLog)
            MessageLog->Send(2, Source, text);
    };
    // The count is read on each pass because a handler may shorten or replace the list.
    for (int i = 0; i < FEntries.count; ++i) {
        const int32_t code = getCheck(FEntries[i], now);
        const std::string tagName = FEntries[i].TagName; // the closure may change the list
        switch (code) {
        case sdStart:
            record("Schedule Start!");
            SetLogging(true);
            if (OnSchedule)
                OnSchedule(sdStart, std::string());
            break;
        case sdStop:
            record("Schedule Stop!");
            // This suspends every entry before the handler runs. Entries further down the list can
            // then neither start in this tick nor report a stop of their own.
            SetLogging(false);
            if (OnSchedule)
                OnSchedule(sdStop, tagName);
            break;
        case sdSplitStart:
            record("[Splite Save] Schedule Start!");
            // Between two parts FLogging stays on, so this applies to the first part or after the
            // owner's state was reset.
            if (!FLogging)
                SetLogging(true);
            if (OnSchedule)
                OnSchedule(sdSplitStart, std::string());
            break;
        case sdSplitStop:
            // SetLogging(false) is not called here: it would suspend the entry and the next part
            // could not start.
            record("[Splite Save] Schedule Stop!");
            if (OnSchedule)
                OnSchedule(sdSplitStop, tagName);
            break;
        default:
            break;
        }
    }
    if (FTimer->interval() == 1)
        FTimer->setInterval(TickMs);
    // Asked afresh, because a handler may have deactivated the schedule or ended the run.
    if (FRunning && FActive)
        FTimer->start();
}

void TQVLogSchedule::SaveToXML(pugi::xml_node element) const {
    if (!element)
        return;
    // Old content is removed first, so saving twice into one element does not double the entries.
    element.remove_attribute("Active");
    while (element.first_child())
        element.remove_child(element.first_child());
    element.append_attribute("Active").set_value(FActive ? "1" : "0");
    for (const TQVLogScheduleInfo& entry : FEntries) {
        pugi::xml_node node = element.append_child("Schedule");
        WriteInt(node, "Active", entry.Active ? 1 : 0);
        WriteInt(node, "StartH", entry.StartH);
        WriteInt(node, "StartM", entry.StartM);
        WriteInt(node, "StopH", entry.StopH);
        WriteInt(node, "StopM", entry.StopM);
        WriteInt(node, "StopCheck", entry.StopCheck ? 1 : 0);
        node.append_child("TagName").text().set(entry.TagName.c_str());
        WriteInt(node, "DivideH", entry.DivideH);
        WriteInt(node, "DivideM", entry.DivideM);
        WriteInt(node, "DivideCheck", entry.DivideCheck ? 1 : 0);
        for (int day = 0; day < 7; ++day)
            WriteInt(node, WeekName(day), entry.Week[day] ? 1 : 0);
    }
}

void TQVLogSchedule::LoadFromXML(pugi::xml_node element) {
    FEntries.Clear();
    FActive = false;
    // Without the attribute the schedule stays inactive.
    if (pugi::xml_attribute active = element.attribute("Active"))
        FActive = TextToIntDef(active.value(), 0) != 0;
    for (pugi::xml_node node = element.first_child(); node; node = node.next_sibling()) {
        // Comments and text are skipped; any element counts as an entry, whatever its name.
        if (node.type() != pugi::node_element)
            continue;
        TQVLogScheduleInfo entry;
        // The fallbacks differ from the struct's defaults: an entry without children is active and
        // both starts and stops at 01:00.
        entry.Active = ReadInt(node, "Active", 1) != 0;
        entry.StartH = ReadInt(node, "StartH", 1);
        entry.StartM = ReadInt(node, "StartM", 0);
        entry.StopH = ReadInt(node, "StopH", 1);
        entry.StopM = ReadInt(node, "StopM", 0);
        entry.StopCheck = ReadInt(node, "StopCheck", 1) != 0;
        entry.TagName = node.child("TagName").text().get();
        entry.DivideH = ReadInt(node, "DivideH", 0);
        entry.DivideM = ReadInt(node, "DivideM", 0);
        entry.DivideCheck = ReadInt(node, "DivideCheck", 0) != 0;
        for (int day = 0; day < 7; ++day)
            entry.Week[day] = ReadInt(node, WeekName(day), 0) != 0;
        FEntries.Add(entry);
    }
    // If acquisition is not running, the later SetDAQRun(true) starts the timer.
    if (FRunning)
        UpdateTimer();
}
