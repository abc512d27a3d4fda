/*
 * Plays the main window's part in logging: user calls and schedule decisions both end in Start,
 * which hands the work to the tag list. Logging is the switch they share; it is set before the
 * work starts, so it tells what was asked for, not what has finished. Results come back through
 * OnLogState, which also restarts the schedule after a completed or declined stop.
 */
#include "LogMainHost.h"

#include "../../common/EventWait.h"
#include "ClsCheckListCombo.h"
#include "FormDAQList.h"

TLogMainHost::TLogMainHost(TfrmDAQList& tags, int32_t runMode) : RunMode(runMode), FTags(tags) {
    Messages.SetRunModePtr(&RunMode);
    Messages.cbxLevel->SetChecked(0, true);
    Messages.cbxLevelChange(0);
    Schedule.MessageLog = &Sender;
    Schedule.OnSchedule = MakeClosure<TScheduleEvent, &TLogMainHost::OnSchedule>(this);
    FTags.SetMessages(&Sender);
    FTags.SetTempDir();
}

TLogMainHost::~TLogMainHost() {
    // Switched off first, so that no decision arrives while the members are being destroyed.
    Schedule.SetActive(false);
}

void TLogMainHost::Start(int32_t mode, const std::string& text) {
    // Counts works asked for; WaitForLog compares it with the reports received.
    ++FAsked;
    Sender.SendFmt(2, "Main", "log %d %s", mode, text.c_str());
    FTags.StartLogThread(mode, text, MakeClosure<TLogStateEvent, &TLogMainHost::OnLogState>(this));
}

void TLogMainHost::SetDAQLog(bool on, const std::string& text) {
    if (on == Logging)
        return;
    Logging = on;
    Schedule.SetLogging(on);
    Start(on ? lmStart : lmStop, text);
}

void TLogMainHost::LogView() {
    if (Logging)
        Start(lmView, {});
}

void TLogMainHost::Split(const std::string& text) {
    if (Logging)
        Start(lmSplit, text);
}

void TLogMainHost::SetDAQRun(bool on) {
    // The run state is set first, so the restart already works with it.
    Schedule.SetDAQRun(on);
    Schedule.Restart();
}

void TLogMainHost::OnLogState(int32_t mode, int32_t result) {
    States.emplace_back(mode, result);
    Sender.SendFmt(result == lrFailed || result == lrNoStream ? 3 : 2, "Main", "log state %d, %d : %s", mode,
                   result, FTags.Logger().CurrentFileName.c_str());
    // A stop with another result does not restart the schedule.
    if (mode == lmStop && (result == lrDone || result == lrDeclined))
        Schedule.Restart(); // a logging run has ended and its file is saved
}

// 1 starts logging when it is off; 2 stops it when it is on; 3 starts a new file when logging is on,
// else starts logging; 4 saves the part collected so far when logging is on.
void TLogMainHost::OnSchedule(int32_t code, const std::string& text) {
    // Recorded even when the switch below does nothing, such as a stop while logging is off.
    Decisions.emplace_back(code, text);
    switch (code) {
    case sdStart:
        if (!Logging) {
            Logging = true;
            Start(lmStart, {});
        }
        break;
    case sdStop:
        if (Logging) {
            Logging = false;
            Start(lmStop, text);
        }
        break;
    case sdSplitStart:
        if (Logging) {
            Start(lmRestart, {});
        } else {
            Logging = true;
            Start(lmStart, {});
        }
        break;
    case sdSplitStop:
        if (Logging)
            Start(lmSplit, text);
        break;
    default:
        break;
    }
}

bool TLogMainHost::WaitForLog(int ms) {
    // Expects one report for each Start; with none asked for, it needs only an idle logger.
    return WaitForEvents([&] { return static_cast<int>(States.size()) >= FAsked && !FTags.Logger().Busy(); }, ms);
}
