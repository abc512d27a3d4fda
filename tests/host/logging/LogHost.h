// What the logging tests share: a home of their own (the documents folder below it), the log probe
// plug-ins on the real plug-in manager, scripted answers to the log's dialogs, the log-state
// callback's record, a reader of data files written from their byte layout, and Python's csv
// module as the reader of CSV files.
#pragma once
#include <QDateTime>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../../common/CsvPython.h"
#include "../../common/TempFolder.h"
#include "HostKit.h"
#include "ClsDAQLogger.h"
#include "ClsPinzMgr.h"
#include "FormLogData.h"
#include "QVProject.h"

// The answers the test gives to the log's dialogs, and what it was asked.
class TScriptedLogDialogs : public TLogDialogs {
public:
    bool ChooseSaveFile(const std::string& initialPath, int32_t& filter, std::string& path) override;
    bool AskOverwrite(const std::string& text, const std::string& ok, const std::string& cancel) override;
    void ShowMessage(const std::string& text, const std::string& ok) override;

    // Save dialog: the path to answer (empty: cancel) and the filter to pick (0 keeps the offered one).
    std::string SavePath;
    int32_t SaveFilter = 0;
    std::vector<std::string> InitialPaths;
    std::vector<int32_t> OfferedFilters;
    // Overwrite question: answered in order; true when the list is empty.
    std::deque<bool> Overwrite;
    std::function<void()> DuringQuestion; // runs while the question is open
    int Questions = 0;
    std::vector<std::string> Messages;
};

// The log-state callback's calls.
struct TLogStates {
    std::vector<std::pair<int32_t, int32_t>> Calls;
    void On(int32_t mode, int32_t result) { Calls.emplace_back(mode, result); }
    TLogStateEvent Event() { return MakeClosure<TLogStateEvent, &TLogStates::On>(this); }
};

// The two log probe plug-ins (LogProbeA, LogProbeB), loaded by the real plug-in manager.
class TLogProbes {
public:
    explicit TLogProbes(int channels = 2);
    ~TLogProbes();
    TPinzQV* A = nullptr;
    TPinzQV* B = nullptr;
    int NodeA = 0, NodeB = 0; // stand for the tag rows' tree nodes
    // Recorded command lines of a probe ("A" or "B") since the last call.
    std::vector<std::string> Lines(const std::string& probe);
    // The command numbers among them.
    std::vector<int> Commands(const std::string& probe);
    int Collect(const std::string& probe, int samples);
    int Buffered(const std::string& probe, int channel);
    void BlockNextWrite(const std::string& probe, int fd);

private:
    void* Symbol(const std::string& probe, const char* name);
    TPinzMgr Mgr;
};

// The log work on the two probes as a test drives it: a home of its own, the log-data window, the
// logger with scripted dialogs and an injected clock, a project "Plant North" whose files are named
// by the log text and the project name, and the probes' rows in the Standard Tags group.
struct TLogRig {
    explicit TLogRig(const std::filesystem::path& home = {});
    ~TLogRig();
    std::filesystem::path DataFolder() const { return Home.Documents() / "data"; }
    std::filesystem::path TempLog() const { return Home.Documents() / "opKinara" / "TempLog"; }
    std::filesystem::path Final(const std::string& lead, const char* ext = ".qdf") const {
        return DataFolder() / (lead + "Plant North" + ext);
    }
    // Starts a work and waits until it has reported back; false when it did not.
    bool Run(int32_t mode, const std::string& text = {});

    THomeScope Home;
    std::unique_ptr<TLogProbes> Probes;
    std::unique_ptr<TfrmLogData> LogData;
    std::unique_ptr<TDAQLogger> Log;
    TScriptedLogDialogs Dialogs;
    TLogStates States;
    TProjectInfo Project;
    TQVCSVRule Rule;
    std::vector<TLogTarget> Standard;
    std::vector<TLogTarget> Advanced;
    std::vector<int32_t> Saving;
    QDateTime Now;
};

// One channel block of a data file as the test reads it.
struct TQdfChannel {
    int32_t Kind = 0;
    int32_t Address = 0;
    std::string Device;
    std::string TagName;
    std::string Unit;
    std::vector<double> Values;
    std::vector<double> Times;
    std::vector<uint8_t> States;
};

// A data file read from its byte layout: the 1,300-byte header, then channel blocks to the end.
struct TQdfFile {
    bool Ok = false;     // the header and every block read whole, up to the end of the file
    std::string Problem; // why not
    double Version = 0;
    double Created = 0;
    std::string Texts[4];    // name, company, worker, description (up to the first zero)
    std::string RawTexts[4]; // the 256-byte fields
    bool ReservedZero = false;
    std::vector<TQdfChannel> Channels;
    static TQdfFile Read(const std::filesystem::path& path);
    // The channel of a tag name, or null.
    const TQdfChannel* Channel(const std::string& tagName) const;
};

// The bytes of a file.
std::string FileBytes(const std::filesystem::path& path);
// The files of a folder (names only), sorted.
std::vector<std::string> FilesIn(const std::filesystem::path& folder);
// A local date-time.
QDateTime At(int year, int month, int day, int h, int m, int s, int ms = 0);
