/*
 * Runs log requests one at a time, each as a chain of steps that alternate between the main thread
 * and a log thread. Launch fills the shared record FWork, the log thread sends commands to the
 * devices and writes the temporary file, and Post hands the record back to the main thread for
 * messages, the overwrite question and the callback. FWork has no lock: a step stops using it once
 * it has posted the next one, or waits in CallOnMain while the main thread works on it. Each chain
 * ends in Report, which starts the next queued request.
 */
#include "ClsDAQLogger.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QObject>
#include <exception>

#include "ClsDataFileName.h"
#include "ClsLogFileMove.h"
#include "ClsLogFileStream.h"
#include "ClsLogFolders.h"
#include "ClsLogTime.h"
#include "ClsTrace.h"
#include "FormLogData.h"
#include "FormMsg.h"
#include "LogRecords.h"
#include "QVPaths.h"
#include "QVProject.h"
#include "_HPinDevice.h"
#include "QVQString.h"

namespace {

// Built-in wording, used by Text when the loaded texts have no entry.
const char* LoggerDesignText(int entry) {
    switch (entry) {
    case TDAQLogger::txNoStream:
        return "The data file could not be created.";
    case TDAQLogger::txOverwrite:
        return "The file already exists. Do you want to overwrite it?";
    case TDAQLogger::txOk:
        return "OK";
    case TDAQLogger::txCancel:
        return "Cancel";
    default:
        return "";
    }
}

// The path with its file name's extension replaced (or added).
std::string ChangeExt(const std::string& path, const char* ext) {
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    // A dot counts only after the last slash: /data.v2/log becomes /data.v2/log.csv, while
    // /data/log.txt becomes /data/log.csv.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        return path.substr(0, dot) + ext;
    return path + ext;
}

// A file name that stays in its folder: no separator, not "." or "..".
bool PlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
}

// Makes two spellings of a folder comparable as strings: /data/run/.. and /data/ both give /data.
std::string CleanFolder(const std::string& folder) {
    return QDir::cleanPath(QFileInfo(Q(folder)).absoluteFilePath()).toStdString();
}

bool Exists(const std::string& path) {
    return !path.empty() && QFileInfo::exists(Q(path));
}

class TQtLogDialogs : public TLogDialogs {
public:
    bool ChooseSaveFile(const std::string& initialPath, int32_t& filter, std::string& path) override {
        // The order matters: index 0 stands for filter 1 (CSV) and index 1 for filter 2 (data
        // file), here and in the lookups below.
        const QStringList filters{QStringLiteral("CSV File(*.csv)"), QStringLiteral("DAQ Data File(*.qdf)")};
        QFileDialog dialog(QApplication::activeWindow());
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilters(filters);
        dialog.selectNameFilter(filters[filter == 1 ? 0 : 1]);
        // The ending the dialog adds follows the chosen type, as the saved file does.
        dialog.setDefaultSuffix(filter == 1 ? QStringLiteral("csv") : QStringLiteral("qdf"));
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, filters](const QString& chosen) {
            dialog.setDefaultSuffix(filters.indexOf(chosen) == 0 ? QStringLiteral("csv") : QStringLiteral("qdf"));
        });
        dialog.setOption(QFileDialog::DontConfirmOverwrite); // the log asks itself
        dialog.selectFile(Q(initialPath));
        // On cancel, filter and path keep the caller's values.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return false;
        filter = filters.indexOf(dialog.selectedNameFilter()) == 0 ? 1 : 2;
        path = dialog.selectedFiles().first().toStdString();
        return true;
    }
    bool AskOverwrite(const std::string& text, const std::string& ok, const std::string& cancel) override {
        return MsgBoxOkCancel(text, ok, cancel, 0, 0);
    }
    void ShowMessage(const std::string& text, const std::string& ok) override { ShowMsgBox(text, ok); }
};

} // namespace

// Queued steps run in the thread FContext belongs to, so the logger must be constructed on the
// main thread.
TDAQLogger::TDAQLogger(TfrmLogData* logData) : FLogData(logData), FContext(std::make_unique<QObject>()) {}

// The order matters. FClosing first wakes a log thread that waits in CallOnMain; otherwise the
// join would wait for a thread that itself waits for this one. FContext goes last because the log
// thread may still post to it until it has been joined.
TDAQLogger::~TDAQLogger() {
    {
        std::lock_guard lock(FCallLock);
        FClosing = true;
    }
    FCallDone.notify_all();
    FQueue.clear();
    if (FThread.joinable())
        FThread.join();
    FContext.reset(); // the steps still queued for the main thread go with it
}

QDateTime TDAQLogger::Now() const {
    return Clock ? Clock() : QDateTime::currentDateTime();
}

// Falls back to the built-in wording when no texts are set, the entry is out of range or its text
// is empty.
std::string TDAQLogger::Text(int entry) const {
    if (Texts && entry >= 0 && entry < Texts->count && !(*Texts)[entry].empty())
        return (*Texts)[entry];
    return LoggerDesignText(entry);
}

TLogDialogs& TDAQLogger::UseDialogs() {
    if (Dialogs)
        return *Dialogs;
    if (!FOwnDialogs)
        FOwnDialogs = std::make_unique<TQtLogDialogs>();
    return *FOwnDialogs;
}

void TDAQLogger::SetTempDir(int32_t runMode) {
    // Cleared first, so that a failure leaves both empty; FreeTempName and PrepareTempFile take an
    // empty TempLogDir as having no folder.
    TempDir.clear();
    TempLogDir.clear();
    const std::string product = TLogFolders::ProductFolder(runMode);
    if (product.empty()) {
        QV_TRACE(2, "TfrmDAQList::SetTempDir", "no folder for the log files below %s",
                 TLogFolders::DocumentsFolder().c_str());
        return;
    }
    TempDir = product;
    QV_TRACE(0, "TfrmDAQList::SetTempDir", "Temp Dir : %s", TempDir.c_str());
    TLogFolders::SubFolder(runMode, "Device/User");
    TempLogDir = TLogFolders::SubFolder(runMode, "TempLog");
}

// Tries the time stamp alone, then adds _1, _2 and so on until no such file exists. The name is
// not reserved: the file appears only when the caller creates it. Empty without a TempLog folder.
std::string TDAQLogger::FreeTempName(const QDateTime& moment) const {
    if (TempLogDir.empty())
        return {};
    const std::string stem =
        TempLogDir + "temp_" + moment.toString(QStringLiteral("yyyyMMdd_HHmmss")).toStdString();
    std::string name = stem + ".qdf";
    for (int n = 1; Exists(name); ++n)
        name = stem + "_" + std::to_string(n) + ".qdf";
    return name;
}

// Returns the stream placed just behind the header, ready for the channel blocks. If the header
// cannot be written, the stream is dropped, and error, when given, receives the file name and the
// reason.
std::unique_ptr<TLogFileStream> TDAQLogger::CreateLogFile(const std::string& fileName,
                                                          const TDataFileTexts& texts, double created,
                                                          std::string* error) const {
    std::unique_ptr<TLogFileStream> stream = TLogFileStream::Create(fileName, error);
    if (!stream)
        return nullptr;
    const auto header = TDataFileHeader::Make(created, texts);
    stream->write(header.data(), static_cast<std::streamsize>(header.size()));
    if (!stream->Check()) {
        if (error)
            *error = fileName + ": " + stream->ErrorText();
        return nullptr;
    }
    return stream;
}

std::unique_ptr<TLogFileStream> TDAQLogger::CreateLogFile(const std::string& fileName,
                                                          std::string* error) const {
    return CreateLogFile(fileName, ProjectTexts(), DateTimeFromQt(Now()), error);
}

TDataFileTexts TDAQLogger::ProjectTexts() const {
    if (!ProjectInfo)
        return {};
    return {ProjectInfo->Name, ProjectInfo->Company, ProjectInfo->Worker, ProjectInfo->Description};
}

// ---------------------------------------------------------------------------------------------
// Main thread: starting, queueing and handing over

int TDAQLogger::StartLogThread(int32_t mode, const std::string& text, TLogStateEvent callback) {
    // FRunning and FQueue are used without a lock, so requests must come from the main thread.
    // Waiting requests run in the order they were made.
    TRequest request{mode, text, callback};
    if (FRunning)
        FQueue.push_back(std::move(request)); // runs once the work before it has reported back
    else
        Launch(std::move(request));
    return 1;
}

// Copies into FWork what the log thread will need, such as the tag rows and the storage mode, so
// that it does not read these from the main thread's objects while they may change.
void TDAQLogger::Launch(TRequest request) {
    FRunning = true;
    // A fresh record, so no failure text, file name or Saving flag of the previous work carries
    // over.
    FWork = TDAQLogFile();
    FWork.LogMode = request.Mode;
    FWork.LogText = std::move(request.Text);
    FWork.Callback = request.Callback;
    FWork.CsvList = &FLogData->List;
    // Spare carries the storage mode; Send puts it into each command record.
    FWork.Spare = StorageMode;
    // The old rows must be gone before the log thread tells the devices to start.
    if (request.Mode == lmStart || request.Mode == lmRestart)
        FLogData->ClearLogData();
    if (GroupRows) {
        FWork.Standard = GroupRows(GroupStandard);
        FWork.Advanced = GroupRows(GroupAdvanced);
    }
    // The other modes need no file yet: stop and split choose theirs later, in ChooseFile, and the
    // starts write none.
    if (request.Mode != lmView) {
        RunThread([this] { BMThreadLogSaveExecute(); });
        return;
    }
    if (ProjectInfo)
        FWork.Header = {ProjectInfo->Name, ProjectInfo->Company, ProjectInfo->Worker,
                        ProjectInfo->Description};
    FWork.FileType = 2;
    FWork.TempFileName = FreeTempName(Now());
    FWork.Created = DateTimeFromQt(Now()); // the log thread never reads the clock
    // The work still runs: the log thread finds no file name, leaves this text in place and
    // reports lrNoStream.
    if (FWork.TempFileName.empty())
        FWork.Failure = "no TempLog folder below the documents folder";
    CurrentFileName = FWork.TempFileName;
    RunThread([this] { BMThreadLogViewExecute(); });
}

// Assigning to a std::thread that is still joinable ends the program, hence the join first. It is
// short, because the previous thread posts its step as its last act.
void TDAQLogger::RunThread(std::function<void()> work) {
    if (FThread.joinable())
        FThread.join(); // the previous step's thread has handed over and is ending
    FThread = std::thread([this, work = std::move(work)] {
        // An exception leaving a thread function would end the program. It becomes a failed result
        // instead, and the main thread still gets its step, so the queue goes on.
        try {
            work();
        } catch (const std::exception& e) {
            FWork.Result = lrFailed;
            FWork.Failure = e.what();
            Post(&TDAQLogger::tmrLogSaveCallTimer);
        }
    });
}

// The queued connection runs the step from the main thread's event loop, never directly in the
// calling thread.
void TDAQLogger::Post(void (TDAQLogger::*step)()) {
    QMetaObject::invokeMethod(
        FContext.get(), [this, step] { (this->*step)(); }, Qt::QueuedConnection);
}

// Runs function on the main thread and blocks the log thread until it has finished. Returns false
// when the logger is being destroyed before that. Calling it from the main thread would block
// forever, since the queued call could not run.
bool TDAQLogger::CallOnMain(const std::function<void()>& function) {
    // Shared, because on closing the queued call can outlast this stack frame.
    auto done = std::make_shared<bool>(false);
    QMetaObject::invokeMethod(
        FContext.get(),
        [this, &function, done] {
            {
                std::lock_guard lock(FCallLock);
                if (FClosing)
                    return;
            }
            // Runs without the lock, as function may keep a dialog open for a long time.
            function();
            {
                std::lock_guard lock(FCallLock);
                *done = true;
            }
            FCallDone.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(FCallLock);
    // Testing the condition under the lock catches a finish or a close that came before the wait
    // began.
    FCallDone.wait(lock, [&] { return *done || FClosing; });
    return *done;
}

// ---------------------------------------------------------------------------------------------
// Sending code 18

void TDAQLogger::SendLogCommand(int32_t command, const std::vector<TLogTarget>& rows) {
    Send(command, rows, false);
}

void TDAQLogger::SendLogCommandStream(int32_t command, const std::vector<TLogTarget>& rows) {
    Send(command, rows, true);
}

// Skips a row whose device equals the last one sent to: rows A, A, B, A give three sends, to A, B
// and A. Rows without a device are passed over and do not break a run.
void TDAQLogger::Send(int32_t command, const std::vector<TLogTarget>& rows, bool output) {
    TPinzQV* last = nullptr;
    for (const TLogTarget& row : rows) {
        if (!row.Device || row.Device == last)
            continue;
        TLogCommandRecord record;
        record.Command = command;
        record.StorageMode = FWork.Spare;
        if (output) {
            record.FileType = FWork.FileType;
            // A CSV log gets no stream; the row lists are passed for both kinds of file.
            record.Stream = FWork.FileType == LogFileData ? FWork.OutStream : nullptr;
            record.RowLists = FWork.CsvList;
        }
        // The payload points to the local record, which ends with this loop pass.
        TPinDevice payload(CodeLog, row.Node, nullptr, {}, 0, &record);
        try {
            PinzSendCommand(row.Device, payload);
        } catch (const std::exception& e) {
            QV_TRACE(2, output ? "TfrmDAQList::SendLogCommandStream" : "TfrmDAQList::SendLogCommand",
                     "log command %d : %s", command, e.what());
        }
        last = row.Device;
    }
}

// ---------------------------------------------------------------------------------------------
// Log thread

void TDAQLogger::BMThreadLogSaveExecute() {
    FWork.TempStream.reset();
    FWork.OutStream = nullptr;
    switch (FWork.LogMode) {
    case lmStop:
        // Both groups stop before anything is saved, so the file is chosen and written after
        // collecting was told to end. A split leaves out the stop.
        SendLogCommand(lcStop, FWork.Standard);
        SendLogCommand(lcStop, FWork.Advanced);
        SaveWith(lcSave);
        break;
    case lmSplit:
        SaveWith(lcSplit);
        break;
    case lmStart:
    case lmRestart:
        // The mode number itself is the command: 1 for start, 4 for restart.
        SendLogCommand(FWork.LogMode, FWork.Standard);
        SendLogCommand(FWork.LogMode, FWork.Advanced);
        FWork.Result = lrDone;
        break;
    default:
        FWork.Result = lrDone;
        break;
    }
    Post(&TDAQLogger::tmrLogSaveCallTimer);
}

// Shared by stop and split: has the main thread choose the file, then lets the devices write into
// the temporary stream or the row lists. The final name is not touched here.
void TDAQLogger::SaveWith(int32_t command) {
    TChoice choice;
    if (!CallOnMain([&] { choice = ChooseFile(); }) || !choice.Chosen) {
        // No choice and no reason means that the user cancelled; a reason in Failure makes it an
        // error.
        FWork.Result = FWork.Failure.empty() ? lrCancelled : lrFailed;
        return;
    }
    const bool dataFile = FWork.FileType == LogFileData;
    // ChooseFile ignores the result of PrepareTempFile; a failure there shows up here as a missing
    // stream.
    if (dataFile && !FWork.OutStream) {
        FWork.Result = lrNoStream;
        return;
    }
    if (dataFile && OnSaving) {
        // Remembered so that Report sends the matching OnSaving(0); CSV saves send neither.
        FWork.Saving = true;
        OnSaving(1);
    }
    SendLogCommandStream(command, FWork.Standard);
    SendLogCommandStream(command, FWork.Advanced);
    FWork.FinalFileName = choice.Path;
    // Set before CloseTemp, which may turn it into lrFailed.
    FWork.Result = lrDone;
    if (dataFile)
        CloseTemp();
}

// Checks what the plug-ins wrote and closes the temporary file, flushed to disk.
void TDAQLogger::CloseTemp() {
    TLogFileStream* stream = FWork.TempStream.get();
    if (!stream)
        return;
    const bool written = stream->Check();
    // Closed even after a write error. Close has its own result because buffered data may fail
    // only when it is flushed.
    const bool closed = stream->Close();
    if (!written || !closed) {
        FWork.Result = lrFailed;
        FWork.Failure = "The temporary data file " + FWork.TempFileName + " could not be written (" +
                        stream->ErrorText() + ").";
    }
    FWork.OutStream = nullptr;
}

// Takes the snapshot without asking the user: the name, header texts and creation time were fixed
// in Launch.
void TDAQLogger::BMThreadLogViewExecute() {
    FWork.TempStream.reset();
    FWork.OutStream = nullptr;
    std::string error;
    if (!FWork.TempFileName.empty()) {
        FWork.TempStream = CreateLogFile(FWork.TempFileName, FWork.Header, FWork.Created, &error);
        FWork.OutStream = FWork.TempStream.get();
    }
    QV_TRACE(0, "TfrmDAQList::BMThreadLogViewExecute", "LOG STOP : 3, %d, %s", FWork.FileType,
             FWork.TempFileName.c_str());
    if (!FWork.OutStream) {
        if (!error.empty())
            FWork.Failure = error;
        FWork.Result = lrNoStream;
        Post(&TDAQLogger::tmrLogSaveCallTimer);
        return;
    }
    if (OnSaving) {
        FWork.Saving = true;
        OnSaving(1);
    }
    SendLogCommandStream(lcSnapshot, FWork.Standard);
    SendLogCommandStream(lcSnapshot, FWork.Advanced);
    // For mode 3 this value means success. It is set before CloseTemp so that a write error can
    // still replace it.
    FWork.Result = lrCancelled; // saved
    CloseTemp();
    // The snapshot keeps its temporary name, so no move follows.
    FWork.FinalFileName = FWork.TempFileName;
    Post(&TDAQLogger::tmrLogSaveCallTimer);
}

// Runs on the log thread after the main thread has cleared the overwrite question. The result is
// still lrDone and changes only on failure.
void TDAQLogger::MoveStep() {
    std::string error;
    const QFileInfo target(Q(FWork.FinalFileName));
    // The name must be plain and its folder must equal the allowed one: with /data/run allowed,
    // /data/run/../x.qdf resolves to /data and is refused.
    if (!PlainName(target.fileName().toStdString()) ||
        CleanFolder(target.absolutePath().toStdString()) != CleanFolder(FWork.AllowedFolder)) {
        FWork.Result = lrFailed;
        FWork.Failure = "The data file name " + FWork.FinalFileName + " leaves the data folder " +
                        FWork.AllowedFolder + ".";
    } else if (!TLogFileMove::Move(FWork.TempFileName, FWork.FinalFileName, &error)) {
        FWork.Result = lrFailed;
        FWork.Failure = "The data file could not be saved as " + FWork.FinalFileName + " (" + error + ").";
    }
    Post(&TDAQLogger::FinishMove);
}

// ---------------------------------------------------------------------------------------------
// Main thread: choosing the file and finishing

// A project without a data folder logs into the product's documents folder, as the save dialog
// offers it; the project keeps its empty data folder (a log or a log view changes no project).
std::string TDAQLogger::DataFolderOfProject() {
    if (!ProjectInfo)
        return {};
    std::string folder = NormalizeStoredPath(ProjectInfo->DataFolder);
    if (folder.empty())
        folder = TempDir.empty() ? TLogFolders::DocumentsFolder() : TempDir;
    if (folder.starts_with('/'))
        folder = FindPathNoCase("/", folder);
    // Callers add their own slash. The size test keeps the root folder / from becoming empty.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

// Opens the temporary data file with its header already written. A failure leaves OutStream null
// and the reason in Failure.
bool TDAQLogger::PrepareTempFile() {
    FWork.TempStream.reset();
    FWork.OutStream = nullptr;
    if (TempLogDir.empty()) {
        FWork.Failure = "no TempLog folder below the documents folder";
        return false;
    }
    FWork.TempFileName = TempLogDir + "temp.qdf";
    // The name is the same for each save, so a leftover of an earlier one is removed; KeepTemp
    // renames data that must survive this.
    QFile::remove(Q(FWork.TempFileName));
    std::string error;
    FWork.TempStream = CreateLogFile(FWork.TempFileName, &error);
    FWork.OutStream = FWork.TempStream.get();
    if (!FWork.OutStream)
        FWork.Failure = error;
    return FWork.OutStream != nullptr;
}

// Picks the final path and the file kind, by dialog or by the project's name rule, and opens the
// temporary file for a data file. Runs on the main thread while the log thread waits in SaveWith.
TDAQLogger::TChoice TDAQLogger::ChooseFile() {
    TChoice choice;
    TTList<int> noRule;
    const TTList<int>& rule = ProjectInfo ? ProjectInfo->NameRule : noRule;
    // The dialog opens when the rule is empty or holds a 0 anywhere: items 2, 0, 3 ask the user,
    // items 2, 3 do not.
    bool dialog = rule.count == 0;
    for (int item : rule)
        dialog = dialog || item == 0;
    const std::string project = ProjectInfo ? ProjectInfo->Name : std::string();
    std::string path;
    if (dialog) {
        // The dialog opens in the project's data folder, else in the product's documents folder, and
        // offers the project's kind of file first.
        std::string folder = ProjectInfo ? NormalizeStoredPath(ProjectInfo->DataFolder) : std::string();
        if (folder.empty())
            folder = TempDir.empty() ? TLogFolders::DocumentsFolder() : TempDir;
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        // The project stores 0 for a data file and another value for CSV, while FileType uses 2
        // and 1. MakeDataFileName takes the project's form, hence the conversion back below.
        if (ProjectInfo)
            FileType = ProjectInfo->FileType != 0 ? 1 : 2;
        std::string name =
            MakeDataFileName(FileType == LogFileData ? 0 : 1, rule, FWork.LogText, folder, project, Now());
        if (name == "noname") {
            // No rule and no text name the file: the project's name and the time do.
            const std::string lead = project.empty() ? std::string("Log") : project;
            name = MakeDataFileName(FileType == LogFileData ? 0 : 1, {}, lead, folder, project, Now()) +
                   Now().toString(QStringLiteral("_yyyyMMdd_HHmmss")).toStdString();
        }
        int32_t filter = FileType == 1 ? 1 : 2;
        // A cancel returns with Chosen false and Failure empty, which SaveWith reports as
        // cancelled.
        if (!UseDialogs().ChooseSaveFile(folder.empty() ? name : folder + "/" + name, filter, path))
            return choice;
        FileType = filter == 1 ? 1 : 2;
        // The chosen type wins over a typed ending: run.csv saved as a data file becomes run.qdf.
        path = ChangeExt(path, FileType == 1 ? ".csv" : ".qdf");
        // The folder the user picked becomes the allowed one, so the later check accepts it.
        FWork.AllowedFolder = QFileInfo(Q(path)).absolutePath().toStdString();
    } else {
        // ProjectInfo cannot be null here: without a project the rule is empty and the dialog
        // branch runs.
        const std::string folder = DataFolderOfProject();
        const std::string name =
            MakeDataFileName(ProjectInfo->FileType, rule, FWork.LogText, folder, project, Now());
        // The name is built from texts such as the project's name, so it is refused if it holds a
        // separator, as in a/b.
        if (!PlainName(name)) {
            FWork.Failure = "The data file name \"" + name + "\" would leave the data folder " + folder + ".";
            return choice;
        }
        FileType = ProjectInfo->FileType != 0 ? 1 : 2;
        path = folder + "/" + name + (FileType == 1 ? ".csv" : ".qdf");
        FWork.AllowedFolder = folder;
    }
    // Send, SaveWith and the finishing steps read the kind from FWork, not from the member, which
    // may change for a later save.
    FWork.FileType = FileType;
    if (FileType == LogFileData)
        PrepareTempFile();
    CurrentFileName = path;
    choice.Chosen = true;
    choice.Path = path;
    return choice;
}

// Keeps the data of a save that did not reach its final name under a name no later save uses.
void TDAQLogger::KeepTemp() {
    // If no free name is found or the rename fails, the file stays where it is and TempFileName
    // still tells where, which the messages rely on.
    if (!Exists(FWork.TempFileName))
        return;
    const std::string kept = FreeTempName(Now());
    if (!kept.empty() && QFile::rename(Q(FWork.TempFileName), Q(kept)))
        FWork.TempFileName = kept;
}

// Main-thread end of the log thread's first step. Failures are shown and reported at once; a stop
// or split goes on to the final file; starts, snapshots and cancelled saves are reported as they
// are.
void TDAQLogger::tmrLogSaveCallTimer() {
    const int32_t mode = FWork.LogMode;
    const bool dataFile = FWork.FileType == LogFileData;
    if (FWork.Result == lrNoStream) {
        std::string text = Text(txNoStream);
        if (!FWork.Failure.empty())
            text += " (" + FWork.Failure + ")";
        UseDialogs().ShowMessage(text, Text(txOk));
        Report(lrNoStream);
        return;
    }
    if (FWork.Result == lrFailed) {
        std::string text = FWork.Failure;
        // A failed snapshot is left out, as its file already has a name of its own.
        if (dataFile && mode != lmView) {
            KeepTemp();
            if (Exists(FWork.TempFileName))
                text += " The data is kept in " + FWork.TempFileName + ".";
        }
        UseDialogs().ShowMessage(text, Text(txOk));
        Report(lrFailed);
        return;
    }
    if ((mode == lmStop || mode == lmSplit) && FWork.Result != lrCancelled) {
        // The question comes after the data has been collected, so a refusal must keep it: a data
        // file under a free temporary name, a CSV log as a table in the log data window.
        if (Exists(FWork.FinalFileName) &&
            !UseDialogs().AskOverwrite(Text(txOverwrite), Text(txOk), Text(txCancel))) {
            if (dataFile) {
                KeepTemp();
            } else {
                FLogData->ProjectInfo = ProjectInfo;
                FLogData->BuildTable(); // kept for the save-as menu
            }
            Report(lrDeclined);
            return;
        }
        if (dataFile) {
            // The move goes back to the log thread to keep the window responsive. There is no
            // Report here, since FinishMove makes it.
            RunThread([this] { MoveStep(); });
            return;
        }
        FLogData->ProjectInfo = ProjectInfo;
        FLogData->BuildTable();
        std::string error;
        const QFileInfo target(Q(FWork.FinalFileName));
        // The same folder rule as in MoveStep, for the CSV log, which is written directly here.
        if (CleanFolder(target.absolutePath().toStdString()) != CleanFolder(FWork.AllowedFolder))
            error = "the file would leave the data folder " + FWork.AllowedFolder;
        if (!error.empty() || !FLogData->WriteCsv(FWork.FinalFileName, &error)) {
            UseDialogs().ShowMessage(
                "The CSV log could not be written (" + error +
                    "). The table is kept in the log data window, whose save-as menu can "
                    "write it.",
                Text(txOk));
            Report(lrFailed);
            return;
        }
    }
    Report(FWork.Result);
}

// Main-thread end of a data file's move. After a failure the temporary file is renamed first, so
// that the message names the place where the data now lies.
void TDAQLogger::FinishMove() {
    if (FWork.Result == lrFailed) {
        KeepTemp();
        std::string text = FWork.Failure;
        if (Exists(FWork.TempFileName))
            text += " The data is kept in " + FWork.TempFileName + ".";
        UseDialogs().ShowMessage(text, Text(txOk));
    }
    Report(FWork.Result);
}

// The common end of each work. It must run exactly once per request, because it also starts the
// next one.
void TDAQLogger::Report(int32_t result) {
    FWork.Result = result;
    // LastSavedFile changes only for a finished stop or split whose file is really there, so a
    // failed or declined save keeps the earlier name.
    if (result == lrDone && (FWork.LogMode == lmStop || FWork.LogMode == lmSplit) && Exists(FWork.FinalFileName))
        LastSavedFile = FWork.FinalFileName;
    if (FWork.Saving && OnSaving)
        OnSaving(0);
    const int32_t mode = FWork.LogMode;
    // FRunning is still true here, so a request made inside the callback is queued and started by
    // Next, and does not overwrite FWork midway.
    if (FWork.Callback)
        FWork.Callback(mode, result);
    Next();
}

void TDAQLogger::Next() {
    FRunning = false;
    if (FQueue.empty())
        return;
    // Taken out of the queue before Launch, which sets FRunning again and fills FWork anew.
    TRequest next = std::move(FQueue.front());
    FQueue.pop_front();
    Launch(std::move(next));
}
