// Stands for the main window in the logging tests until it is built: hosts the message window and
// the message-log sender on it, owns the project's log schedule and turns its decisions into log
// works of the tag list, starts and stops logging for the log button and the log view, and takes
// the log-state callback (logging on or off, the schedule's Restart after a finished run).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ClsDAQLogger.h"
#include "ClsLogSchedule.h"
#include "ClsQzTrace.h"
#include "FormMessages.h"

class TfrmDAQList;

class TLogMainHost {
public:
    TLogMainHost(TfrmDAQList& tags, int32_t runMode);
    ~TLogMainHost();

    // The log button.
    void SetDAQLog(bool on, const std::string& text = {});
    // The log view action: a snapshot data file of what was collected so far.
    void LogView();
    // Saves what was collected so far and goes on (the schedule's split stop does this).
    void Split(const std::string& text);
    // Acquisition switched on or off (the project window's SetDAQRun).
    void SetDAQRun(bool on);
    // Runs the main thread's events until every log work asked for has reported back.
    bool WaitForLog(int ms = 20000);

    int32_t RunMode;
    TfrmMessages Messages;
    TqzTrace Sender{&Messages};
    TQVLogSchedule Schedule;
    bool Logging = false; // the log button's state
    std::vector<std::pair<int32_t, int32_t>> States; // every (mode, result) reported back
    std::vector<std::pair<int32_t, std::string>> Decisions;

private:
    void Start(int32_t mode, const std::string& text);
    void OnLogState(int32_t mode, int32_t result);
    void OnSchedule(int32_t code, const std::string& text);

    TfrmDAQList& FTags;
    int FAsked = 0;
};
