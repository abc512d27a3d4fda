/*
 * Produces data files from a real logging run by driving two child processes, the Modbus simulator
 * and the host, inside one temporary folder. The constructor lays out the folder and starts the
 * simulator; StartLogging writes the simulator's port into a project file and starts the host on
 * it. While the host logs, WaitForRecord looks through the tags' data maps, and EndLogging stops
 * the host and finds the file it left. The steps share FPort, the map ids read from the project,
 * and FStarted, which keeps records from before the log's start out of the results.
 */
#include "LensHostLog.h"

#include <QProcessEnvironment>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <sys/stat.h>

#include "ClsDaqMM.h"
#include "LensFixture.h"
#include "QVDateTime.h"
#include "QVGuid.h"
#include "SimPeers.h"
#include "common/ProgramFolderCopy.h"
#include "common/SampleProjectCopy.h"

namespace fs = std::filesystem;

namespace {

// Changes the first occurrence alone and returns the text as it was when from is missing, so a
// caller that depends on the change has to look for the new text.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

void Stop(QProcess& process) {
    // Needed before the kill: a process that is not running has id 0, and signalling 0 would reach
    // the test's own process group.
    if (process.state() == QProcess::NotRunning)
        return;
    ::kill(pid_t(process.processId()), SIGTERM);
    // SIGTERM lets the process finish its work; SIGKILL follows after BoundMs, so a stop can take
    // up to twice that time.
    if (!process.waitForFinished(THostLogRig::BoundMs)) {
        ::kill(pid_t(process.processId()), SIGKILL);
        process.waitForFinished(THostLogRig::BoundMs);
    }
}

} // namespace

THostLogRig::THostLogRig(int frameMs) : FFrameMs(frameMs) {
    MakeProgramFolderCopy(QV_BIN_DIR, FFolder.path, true);
    fs::copy_file(QV_BIN_DIR "/Projects.xml", FFolder.path / "Projects.xml");
    // The run folder serves as XDG_RUNTIME_DIR, which has to be open to its owner alone.
    for (const char* folder : {"home/Documents", "data", "run"})
        fs::create_directories(FFolder.path / folder);
    ::chmod((FFolder.path / "run").c_str(), 0700);
    FControl = (FFolder.path / "sim-control").string();
    FSimulator.setProcessChannelMode(QProcess::MergedChannels);
    FHost.setProcessChannelMode(QProcess::MergedChannels);
    // The result is not passed on here; Port() is still 0 if the simulator did not come up.
    StartSimulator();
}

THostLogRig::~THostLogRig() {
    // The maps are let go first, then the host ends before the simulator, so it does not lose its
    // connection while it still logs.
    FMaps.clear();
    Stop(FHost);
    Stop(FSimulator);
}

std::string THostLogRig::DataFolder() const {
    return (FFolder.path / "data").string();
}

bool THostLogRig::StartSimulator() {
    // FPort is 0 at the first start, which leaves the choice of port to the simulator; later
    // starts ask for the port it reported then.
    FSimulator.start(QStringLiteral(QV_BIN_DIR "/qvmodbussim"),
                     {QStringLiteral("--port"), QString::number(FPort), QStringLiteral("--control"),
                      QString::fromStdString(FControl), QStringLiteral("--clock"), QStringLiteral("manual")});
    if (!FSimulator.waitForStarted(BoundMs))
        return false;
    QByteArray out;
    // Output can arrive in pieces, so the line end is awaited too: "ready 50" may be the first
    // half of "ready 50212". From the whole line the text after "ready " is trimmed and read as
    // 50212.
    const bool ready = WaitUntil(
        [&] {
            out += FSimulator.readAll();
            return out.contains("ready ") && out.endsWith('\n');
        },
        BoundMs);
    if (!ready)
        return false;
    const int port = std::stoi(out.mid(out.indexOf("ready ") + 6).trimmed().toStdString());
    // The project file already names the old port, so a simulator on another one would be of no
    // use to the host.
    if (FPort != 0 && port != FPort)
        return false;
    FPort = port;
    return true;
}

void THostLogRig::StopSimulator() {
    Stop(FSimulator);
}

bool THostLogRig::PassSimulatorTime(int ms) {
    return TControlClient(FControl).Clock(ms);
}

bool THostLogRig::PassSimulatorTimeUntil(int coil, bool on) {
    const std::unique_ptr<TRawModbus> client = TRawModbus::Tcp(FPort);
    if (!client->Ok())
        return false;
    // The first look passes no time, so a coil that already reads as wanted costs none; at most 60
    // seconds are passed over 61 looks.
    for (int second = 0; second <= 60; ++second) {
        if (second > 0 && !PassSimulatorTime(1000))
            return false;
        // a read-coils reply: function 1, one byte, the bit
        const std::optional<TRawModbus::TBytes> reply = client->Ask(1, ReadPdu(1, uint16_t(coil), 1));
        if (!reply || reply->size() != 3 || (*reply)[0] != 1)
            return false;
        // The coil asked for is the lowest bit of the data byte: a reply of 1, 1, 1 means on, and
        // 1, 1, 0 means off.
        if (((*reply)[2] & 1) == (on ? 1 : 0))
            return true;
    }
    return false;
}

bool THostLogRig::StartLogging() {
    // The project is written once per rig; a second start uses the same file and map ids, and
    // therefore the same port.
    if (FProject.empty()) {
        std::string project = SampleProjectText(QV_BIN_DIR "/Sample/Sample.qvp", FPort);
        if (project.empty())
            return false;
        // connect, run and log at the start; the files named by the project in the data folder
        project = Replaced(project, "<RunMode>2</RunMode>", "<RunMode>3</RunMode>");
        project =
            Replaced(project, "<DataFolder></DataFolder>", "<DataFolder>" + DataFolder() + "</DataFolder>");
        project = Replaced(project, "<NameRule></NameRule>", "<NameRule>3,4,1,</NameRule>");
        const std::string reconnect =
            "<ReConnectInterval>" + std::to_string(ReconnectMs) + "</ReConnectInterval>";
        project = Replaced(project, "<ReConnectInterval>5000</ReConnectInterval>", reconnect);
        // Replaced says nothing when the shipped value is not found, so the new text is looked
        // for; the frame time below is checked in the same way.
        if (project.find(reconnect) == std::string::npos)
            return false;
        const std::string frame = "FrameInterval=\"" + std::to_string(FFrameMs) + "\"";
        project = Replaced(project, "FrameInterval=\"20\"", frame);
        if (project.find(frame) == std::string::npos)
            return false;
        FProject = (FFolder.path / "Sample.qvp").string();
        std::ofstream(FProject, std::ios::binary | std::ios::trunc) << project;
        // Takes the pairs where MapID follows TagName with nothing but white space between them.
        static const std::regex io(R"(<TagName>([^<]*)</TagName>\s*<MapID>([^<]*)</MapID>)");
        for (std::sregex_iterator it(project.begin(), project.end(), io), end; it != end; ++it)
            FMapIds[(*it)[1].str()] = (*it)[2].str();
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const std::string home = (FFolder.path / "home").string();
    environment.insert("HOME", QString::fromStdString(home));
    environment.insert("XDG_CONFIG_HOME", QString::fromStdString(home + "/.config"));
    environment.insert("XDG_DATA_HOME", QString::fromStdString(home + "/.local/share"));
    environment.insert("XDG_RUNTIME_DIR", QString::fromStdString((FFolder.path / "run").string()));
    environment.insert("QV_BIN_DIR", QString::fromStdString(FFolder.path.string()));
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    FHost.setProcessEnvironment(environment);
    FHostOutput.clear();
    // Maps of an earlier host are dropped, so that WaitForRecord opens those of the new one.
    FMaps.clear();
    FStarted = DateTimeNow();
    // Message files of earlier runs stay in the folder, so a start line alone proves nothing. With
    // two lines counted here, the wait below needs a third.
    const size_t startsBefore = [&] {
        const std::string text = Messages();
        size_t n = 0;
        for (size_t at = text.find("Main,Log Start"); at != std::string::npos;
             at = text.find("Main,Log Start", at + 1))
            ++n;
        return n;
    }();
    FHost.start(QStringLiteral(QV_BIN_DIR "/Quorvista"),
                {QStringLiteral("-pquorvista"), QString::fromStdString(FProject)});
    if (!FHost.waitForStarted(BoundMs))
        return false;
    // A host that dies ends the wait early, and the state check after it turns that into false.
    const bool logging = WaitUntil(
                             [&] {
                                 FHostOutput += FHost.readAll();
                                 const std::string text = Messages();
                                 size_t n = 0;
                                 for (size_t at = text.find("Main,Log Start"); at != std::string::npos;
                                      at = text.find("Main,Log Start", at + 1))
                                     ++n;
                                 return n > startsBefore || FHost.state() == QProcess::NotRunning;
                             },
                             BoundMs) &&
                         FHost.state() != QProcess::NotRunning;
    // Samples the maps took before the log started are in no file: only later ones count.
    FStarted = DateTimeNow();
    return logging;
}

bool THostLogRig::WaitForRecord(const std::string& tag, const std::function<bool(const TDAQData&)>& test,
                                int ms) {
    std::string guid;
    // Compares the end of each name: for the ten characters of "L1.Voltage" a name of 16 is
    // compared from position 6. If several names end so, the last in the map's order is taken.
    for (const auto& [name, id] : FMapIds)
        if (name.size() >= tag.size() && name.compare(name.size() - tag.size(), tag.size(), tag) == 0)
            guid = id;
    GUID id{};
    // An unknown tag or an unreadable id fails at once instead of using up the wait.
    if (guid.empty() || !GuidFromText(guid, id))
        return false;
    return WaitUntil(
        [&] {
            FHostOutput += FHost.readAll();
            // The entry stays null until the host has made the map, so each round tries again;
            // once open, it is kept for later calls.
            std::unique_ptr<TClsDaqMM>& map = FMaps[tag];
            if (!map) {
                auto opened = std::make_unique<TClsDaqMM>();
                if (!opened->SetOpenMemory(true, id))
                    return false; // not made yet
                map = std::move(opened);
            }
            int length = 0;
            const unsigned char* bytes = map->GetData(length);
            bool found = false;
            // Steps over whole records and leaves a shorter rest alone; null bytes end the loop at
            // once.
            for (int at = 0; bytes && at + DAQRecordBytes <= length; at += DAQRecordBytes) {
                TDAQData record;
                // Copied out because the bytes need not be aligned for a TDAQData.
                std::memcpy(&record, bytes + at, sizeof record);
                // Once one record has matched, test is not called for the others of this look.
                found = found || (record.Time >= FStarted && test(record)); // of this run only
            }
            return found;
        },
        ms);
}

std::string THostLogRig::EndLogging() {
    FMaps.clear();
    // Noted before the host is stopped, since it saves its file while ending; a .qdf file not in
    // this set is the one of this run.
    std::set<std::string> before;
    for (const fs::directory_entry& e : fs::directory_iterator(DataFolder()))
        before.insert(e.path().string());
    Stop(FHost);
    FHostOutput += FHost.readAll();
    // A process that outlived even SIGKILL's wait may not have a finished file, so no path is
    // given.
    if (FHost.state() != QProcess::NotRunning)
        return {};
    for (const fs::directory_entry& e : fs::directory_iterator(DataFolder()))
        if (e.path().extension() == ".qdf" && !before.count(e.path().string()))
            return e.path().string();
    return {};
}

// Joins the files in whatever order the folder lists them, then adds the output read so far. The
// text is therefore not in order of time, which does not matter for counting start lines.
std::string THostLogRig::Messages() const {
    std::string text;
    const fs::path folder = FFolder.path / "home/Documents/Quorvista/Message";
    if (fs::exists(folder))
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(folder))
            if (e.is_regular_file()) {
                std::ifstream in(e.path(), std::ios::binary);
                std::stringstream part;
                part << in.rdbuf();
                text += part.str();
            }
    return text + FHostOutput.toStdString();
}
