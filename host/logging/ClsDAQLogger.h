// The log machinery of the tag list: starts, stops, splits and snapshots logging by sending code 18
// to the device plug-ins of the tag rows, creates the data file (its header, then the plug-ins'
// channel blocks) under a temporary name and moves it to the final name the project's rule gives,
// or has the log-data window write the CSV log. One log work runs at a time on the log thread; a
// work asked for meanwhile waits its turn. Everything but the plug-in sends and the file work runs
// on the main thread.
#pragma once
#include <QDateTime>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ClsDataFileHeader.h"
#include "QVClosure.h"
#include "TTList.h"

class QObject;
class TLogFileStream;
class TfrmLogData;
struct TPinzQV;
struct TProjectInfo;
struct TLogDataList;

// One tag row as the log sees it: the device plug-in object and the tree node it was reached by.
struct TLogTarget {
    TPinzQV* Device = nullptr;
    void* Node = nullptr;
};

// Log modes (StartLogThread).
enum TLogMode : int32_t {
    lmStop = 0,    // stop logging and save everything collected
    lmStart = 1,   // start collecting
    lmView = 3,    // save a snapshot for the log view; collecting goes on
    lmRestart = 4, // start collecting anew while logging
    lmSplit = 5,   // save what was collected and go on collecting
};

// Results handed to the log-state callback.
enum TLogResult : int32_t {
    lrDeclined = 0,  // the user declined to overwrite; the data is kept in TempLog
    lrCancelled = 1, // modes 0 and 5: the save dialog was cancelled; mode 3: saved
    lrNoStream = 2,  // the data file could not be created; nothing was written
    lrDone = 3,      // saved or started
    lrFailed = 4,    // writing or moving failed; the data is kept in TempLog when it could be
};

// The log-state callback: (mode, result), on the main thread.
using TLogStateEvent = TClosure<void(int32_t mode, int32_t result)>;

// What the log asks the user; the default shows the save dialog and the common message box.
class TLogDialogs {
public:
    virtual ~TLogDialogs() = default;
    // The save dialog; filter 1 CSV, 2 data file, in and out. False when cancelled.
    virtual bool ChooseSaveFile(const std::string& initialPath, int32_t& filter, std::string& path) = 0;
    virtual bool AskOverwrite(const std::string& text, const std::string& ok, const std::string& cancel) = 0;
    virtual void ShowMessage(const std::string& text, const std::string& ok) = 0;
};

// The log work record.
struct TDAQLogFile {
    std::unique_ptr<TLogFileStream> TempStream;
    std::ostream* OutStream = nullptr;
    TTList<TLogDataList*>* CsvList = nullptr;
    int32_t LogMode = 0;
    int32_t Result = 0;
    int32_t Spare = 0;
    std::string FinalFileName;
    std::string TempFileName;
    int32_t FileType = 0; // of the last save
    std::string LogText;
    // Beside the original record.
    TLogStateEvent Callback;
    std::vector<TLogTarget> Standard;
    std::vector<TLogTarget> Advanced;
    TDataFileTexts Header;     // the project's texts when the work began (log view)
    double Created = 0;        // the log view file's creation time
    bool Saving = false;       // OnSaving(1) was reported
    std::string AllowedFolder; // the folder the final file must lie in
    std::string Failure;       // why the work failed
};

class TDAQLogger {
public:
    static constexpr int32_t CodeLog = 18;
    static constexpr int GroupStandard = 0;
    static constexpr int GroupAdvanced = 1;
    // Entries of the tag list's "DAQList" texts used here.
    enum TText : int { txNoStream = 8, txOverwrite = 9, txOk = 12, txCancel = 13 };

    explicit TDAQLogger(TfrmLogData* logData);
    ~TDAQLogger();
    TDAQLogger(const TDAQLogger&) = delete;
    TDAQLogger& operator=(const TDAQLogger&) = delete;

    // Sets up the temporary folders below the user's documents for the run mode.
    void SetTempDir(int32_t runMode);
    // Starts the work of the mode, or queues it behind the running one; always 1.
    int StartLogThread(int32_t mode, const std::string& text, TLogStateEvent callback);
    // Creates (truncates) a data file and writes its header from texts; null when it cannot.
    std::unique_ptr<TLogFileStream> CreateLogFile(const std::string& fileName, const TDataFileTexts& texts,
                                                  double created, std::string* error = nullptr) const;
    // The same with the current project's texts and the current time (main thread).
    std::unique_ptr<TLogFileStream> CreateLogFile(const std::string& fileName,
                                                  std::string* error = nullptr) const;
    // Code 18 without output / with the output to the devices of the rows, once per run of rows
    // of the same device.
    void SendLogCommand(int32_t command, const std::vector<TLogTarget>& rows);
    void SendLogCommandStream(int32_t command, const std::vector<TLogTarget>& rows);
    // Whether a work runs or waits.
    bool Busy() const { return FRunning || !FQueue.empty(); }
    // A name temp_YYYYMMDD_HHNNSS.qdf in TempLog that no file has yet.
    std::string FreeTempName(const QDateTime& moment) const;

    TProjectInfo* ProjectInfo = nullptr; // the current project; the main window sets it
    int32_t StorageMode = 0;             // 0 buffer then file, 1 directly to file
    int32_t FileType = 2;                // 1 CSV, 2 data file
    std::string CurrentFileName;         // the file being written or last written
    std::string LastSavedFile;           // the data file or CSV log the last save wrote; empty before
    std::string TempDir;                 // the product folder, with a trailing '/'
    std::string TempLogDir;              // its TempLog/ folder
    // The tag rows of a group (GroupStandard, GroupAdvanced) in list order; main thread.
    std::function<std::vector<TLogTarget>(int group)> GroupRows;
    const TTList<std::string>* Texts = nullptr; // the tag list's "DAQList" texts
    TLogDialogs* Dialogs = nullptr;             // null: the Qt dialogs
    std::function<QDateTime()> Clock;           // local time; QDateTime::currentDateTime
    // 1 while a data file is being finished on the log thread, 0 after; called on that thread.
    std::function<void(int32_t state)> OnSaving;

private:
    struct TRequest {
        int32_t Mode;
        std::string Text;
        TLogStateEvent Callback;
    };
    struct TChoice {
        bool Chosen = false;
        std::string Path;
    };

    QDateTime Now() const;
    TDataFileTexts ProjectTexts() const;
    std::string Text(int entry) const;
    TLogDialogs& UseDialogs();
    void Launch(TRequest request);
    void Send(int32_t command, const std::vector<TLogTarget>& rows, bool output);
    void RunThread(std::function<void()> work);
    void Post(void (TDAQLogger::*step)());
    bool CallOnMain(const std::function<void()>& function);

    // Log thread.
    void BMThreadLogSaveExecute();
    void BMThreadLogViewExecute();
    void SaveWith(int32_t command);
    void MoveStep();
    void CloseTemp();
    void KeepTemp();
    // Main thread.
    TChoice ChooseFile();
    bool PrepareTempFile();
    void tmrLogSaveCallTimer();
    void FinishMove();
    void Report(int32_t result);
    void Next();
    std::string DataFolderOfProject();

    TfrmLogData* FLogData;
    std::unique_ptr<QObject> FContext; // queued calls to the main thread die with it
    std::unique_ptr<TLogDialogs> FOwnDialogs;
    TDAQLogFile FWork;
    std::deque<TRequest> FQueue;
    bool FRunning = false;
    std::thread FThread;
    std::mutex FCallLock;
    std::condition_variable FCallDone;
    bool FClosing = false;
};
