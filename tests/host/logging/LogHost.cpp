/*
 * Drives a real logger against two probe plug-ins and reads back what it writes. The rig wires
 * logger, window, probes and scripted dialogs together; Run starts one work and turns the event
 * loop until the state callback has come and the logger is idle. The probes are reached through
 * functions looked up in the plug-ins the manager has already loaded, so a probe call acts on the
 * same instance the logger uses. Data files are decoded from fixed byte offsets, independently of
 * the logger's own code.
 */
#include "LogHost.h"

#include "../../common/EventWait.h"
#include "../system/SystemHost.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <pugixml.hpp>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

// ---- the rig

TLogRig::TLogRig(const fs::path& home) : Home(home), Now(At(2024, 3, 15, 10, 20, 30)) {
    // The application object must exist before the log-data window, which is a widget.
    SystemTestApp();
    Probes = std::make_unique<TLogProbes>(2);
    LogData = std::make_unique<TfrmLogData>();
    LogData->CSVRule = &Rule;
    // This clock and the logger's read Now at each call, so a test moves both by changing Now.
    LogData->Clock = [this] { return Now; };
    Log = std::make_unique<TDAQLogger>(LogData.get());
    Log->Dialogs = &Dialogs;
    Log->Clock = [this] { return Now; };
    Log->OnSaving = [this](int32_t state) { Saving.push_back(state); };
    Log->GroupRows = [this](int group) { return group == 0 ? Standard : Advanced; };
    Log->SetTempDir(10);
    Project.Name = "Plant North";
    Project.Company = "Acme, \"North\" plant";
    Project.Worker = "K. Lee";
    Project.Description = "line 3 compressors";
    Project.DataFolder = DataFolder().string();
    Project.NameRule.Add(3);
    fs::create_directories(DataFolder());
    Log->ProjectInfo = &Project;
    // Probe A stands here twice with the same node, so the group always holds a repeated target.
    Standard = {{Probes->A, &Probes->NodeA}, {Probes->A, &Probes->NodeA}, {Probes->B, &Probes->NodeB}};
}

TLogRig::~TLogRig() {
    // Members are destroyed in reverse order of declaration; without this reset Dialogs, States
    // and Project would go before the logger that uses them.
    Log.reset(); // its thread ends before the probes go
}

bool TLogRig::Run(int32_t mode, const std::string& text) {
    // Calls adds up over the rig's life, so only a call beyond this count belongs to the new work.
    const std::size_t before = States.Calls.size();
    Log->StartLogThread(mode, text, States.Event());
    // True means that the work reported back, not that it succeeded; the result is in
    // States.Calls.
    return WaitForEvents([&] { return States.Calls.size() > before && !Log->Busy(); }, 15000);
}

// ---- dialogs

bool TScriptedLogDialogs::ChooseSaveFile(const std::string& initialPath, int32_t& filter, std::string& path) {
    // Recorded before the answer, so a cancelled dialog is counted too. A cancel leaves path and
    // filter untouched.
    InitialPaths.push_back(initialPath);
    OfferedFilters.push_back(filter);
    if (SavePath.empty())
        return false;
    path = SavePath;
    if (SaveFilter != 0)
        filter = SaveFilter;
    return true;
}

bool TScriptedLogDialogs::AskOverwrite(const std::string&, const std::string&, const std::string&) {
    ++Questions;
    if (DuringQuestion) {
        // Taken out and cleared before it runs, so a second question opened meanwhile does not run
        // it again.
        auto during = std::move(DuringQuestion);
        DuringQuestion = nullptr;
        during();
    }
    if (Overwrite.empty())
        return true;
    const bool answer = Overwrite.front();
    Overwrite.pop_front();
    return answer;
}

void TScriptedLogDialogs::ShowMessage(const std::string& text, const std::string&) {
    Messages.push_back(text);
}

// ---- probes

TLogProbes::TLogProbes(int channels) {
    Mgr.PluginDir = std::string(QV_LOG_PROBE_DIR) + "/";
    A = Mgr.LoadPinzDllFile("LogProbeA.so", -1, 0, ntFree, {}, false, nullptr);
    B = Mgr.LoadPinzDllFile("LogProbeB.so", -1, 1, ntFree, {}, false, nullptr);
    for (const char* probe : {"A", "B"})
        if (auto setup = reinterpret_cast<void (*)(int)>(Symbol(probe, "LogProbeSetup")))
            setup(channels);
    // Throws away what loading and setup recorded, so a test's first Lines call starts with its
    // own commands.
    Lines("A");
    Lines("B");
}

TLogProbes::~TLogProbes() {
    Mgr.ClearPinzDll();
}

void* TLogProbes::Symbol(const std::string& probe, const char* name) {
    const std::string path = std::string(QV_LOG_PROBE_DIR) + "/LogProbe" + probe + ".so";
    // RTLD_NOLOAD gives a handle only if the plug-in is already loaded, otherwise null. It never
    // brings in a second copy with its own state.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!module)
        return nullptr;
    void* symbol = dlsym(module, name);
    dlclose(module); // the manager keeps it loaded
    return symbol;
}

std::vector<std::string> TLogProbes::Lines(const std::string& probe) {
    std::vector<std::string> lines;
    auto take = reinterpret_cast<int (*)(char*, int)>(Symbol(probe, "LogProbeTake"));
    if (!take)
        return lines;
    // The buffer starts as zeros and is read up to the first zero, so if nothing is written there
    // are no lines.
    std::string buffer(1 << 16, '\0');
    take(buffer.data(), static_cast<int>(buffer.size()));
    std::stringstream in(buffer.c_str());
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::vector<int> TLogProbes::Commands(const std::string& probe) {
    std::vector<int> commands;
    // This uses up the recorded lines: a Lines call right after it no longer sees them.
    for (const std::string& line : Lines(probe)) {
        std::istringstream in(line);
        // The command is the second number of a line; a line that ends after the first gives -1.
        int code = 0, command = -1;
        in >> code >> command;
        commands.push_back(command);
    }
    return commands;
}

int TLogProbes::Collect(const std::string& probe, int samples) {
    auto collect = reinterpret_cast<int (*)(int)>(Symbol(probe, "LogProbeCollect"));
    // -1 means that the function was not found, which keeps it apart from a count of 0.
    return collect ? collect(samples) : -1;
}

int TLogProbes::Buffered(const std::string& probe, int channel) {
    auto count = reinterpret_cast<int (*)(int)>(Symbol(probe, "LogProbeBuffered"));
    return count ? count(channel) : -1;
}

void TLogProbes::BlockNextWrite(const std::string& probe, int fd) {
    if (auto block = reinterpret_cast<void (*)(int)>(Symbol(probe, "LogProbeBlockNextWrite")))
        block(fd);
}

// ---- data file reader, from the byte layout

namespace {
template <typename T> T ReadAt(const std::string& bytes, std::size_t offset) {
    T value{};
    // Copied rather than cast, since the offsets need not be aligned for T. The caller must have
    // checked that the bytes are there.
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}
std::string TextAt(const std::string& bytes, std::size_t offset, std::size_t width) {
    const std::string field = bytes.substr(offset, width);
    // Without a zero in the field, find gives npos and the whole width is returned.
    return field.substr(0, field.find('\0'));
}
} // namespace

TQdfFile TQdfFile::Read(const fs::path& path) {
    TQdfFile file;
    const std::string bytes = FileBytes(path);
    // The header is two doubles (16 bytes), four texts of 256 up to 1040, then 260 reserved bytes
    // up to 1300. A header with nothing after it is a valid file without channels.
    if (bytes.size() < 1300) {
        file.Problem = "shorter than the header: " + std::to_string(bytes.size());
        return file;
    }
    file.Version = ReadAt<double>(bytes, 0);
    file.Created = ReadAt<double>(bytes, 8);
    for (int i = 0; i < 4; ++i) {
        file.RawTexts[i] = bytes.substr(16 + 256 * static_cast<std::size_t>(i), 256);
        file.Texts[i] = TextAt(bytes, 16 + 256 * static_cast<std::size_t>(i), 256);
    }
    file.ReservedZero =
        std::all_of(bytes.begin() + 1040, bytes.begin() + 1300, [](char c) { return c == 0; });
    std::size_t at = 1300;
    while (at < bytes.size()) {
        // at never passes the end, so the subtraction cannot wrap. The block header is 2605 bytes,
        // its last four being the record count.
        if (bytes.size() - at < 2605) {
            file.Problem = "a channel header is cut at " + std::to_string(at);
            return file;
        }
        TQdfChannel channel;
        channel.Kind = ReadAt<int32_t>(bytes, at);
        channel.Address = ReadAt<int32_t>(bytes, at + 4);
        channel.Device = TextAt(bytes, at + 8, 256);
        channel.TagName = TextAt(bytes, at + 520, 256);
        channel.Unit = TextAt(bytes, at + 776, 256);
        const int32_t count = ReadAt<int32_t>(bytes, at + 2601);
        at += 2605;
        // The sign is tested before the cast, which would turn a negative count into a huge one.
        // 50 records need 50 * 57 = 2850 bytes.
        if (count < 0 || bytes.size() - at < static_cast<std::size_t>(count) * 57) {
            file.Problem = "the records of " + channel.TagName + " are cut";
            return file;
        }
        // at moves on with the records and so ends on the next block header.
        for (int32_t r = 0; r < count; ++r, at += 57) {
            channel.Times.push_back(ReadAt<double>(bytes, at));
            channel.Values.push_back(ReadAt<double>(bytes, at + 8));
            channel.States.push_back(static_cast<uint8_t>(bytes[at + 52]));
        }
        file.Channels.push_back(std::move(channel));
    }
    // Reached only when the blocks end exactly at the end of the file. After a cut, Ok stays false
    // but the channels read before it are kept.
    file.Ok = true;
    return file;
}

// The name must match exactly and the first match wins. The pointer leads into Channels, so it is
// good only while this object lives.
const TQdfChannel* TQdfFile::Channel(const std::string& tagName) const {
    for (const TQdfChannel& c : Channels)
        if (c.TagName == tagName)
            return &c;
    return nullptr;
}

std::string FileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    // A file that cannot be opened gives an empty string, which Read reports as shorter than the
    // header.
    out << in.rdbuf();
    return out.str();
}

std::vector<std::string> FilesIn(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ignored;
    // With the error code, a folder that cannot be opened gives an empty list instead of an
    // exception. Subfolders are listed as well.
    for (const fs::directory_entry& e : fs::directory_iterator(folder, ignored))
        names.push_back(e.path().filename().string());
    // Directory order is unspecified; sorting lets tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

QDateTime At(int year, int month, int day, int h, int m, int s, int ms) {
    return QDateTime(QDate(year, month, day), QTime(h, m, s, ms));
}
