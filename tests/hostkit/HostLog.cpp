/*
 * Produces a log file by running the real main window against a simulated meter and pressing its
 * buttons. The sample project is rewritten for the simulator's port and the wanted folder, then
 * the host is started on it and followed through its state, its message texts and one tag's data
 * map. Each stage waits for the one before it, and the first that fails ends the run with an error
 * text. The path is filled in only when all the stages that produce the file have succeeded.
 */
#include "HostLog.h"

#include <QAction>
#include <QToolButton>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "ClsDaqMM.h"
#include "ClsTagListModel.h"
#include "DAQData.h"
#include "FormDAQList.h"
#include "FormMain.h"
#include "MainHost.h"
#include "ProgramPeer.h"
#include "QVIOList.h"

namespace fs = std::filesystem;

namespace {

// Bounds each wait by itself, not the whole run.
constexpr int BoundMs = 30000;

// Changes the first occurrence only; when from is not found, text stays as it was and the result
// is false.
bool Replace(std::string& text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    if (at == std::string::npos)
        return false;
    text.replace(at, from.size(), to);
    return true;
}

// The records one tag's data map takes from now on: with and without a sample.
class TMapCount {
public:
    explicit TMapCount(const GUID& guid) { FOpen = FMap.SetOpenMemory(false, guid); }
    bool Open() const { return FOpen; }
    // Adds what the map hands over to the running totals, so the counts grow from call to call.
    // Only whole records are read: with two and a half records in the buffer, two are counted.
    void Read() {
        int bytes = 0;
        const unsigned char* data = FMap.GetData(bytes);
        for (int at = 0; data && at + DAQRecordBytes <= bytes; at += DAQRecordBytes) {
            TDAQData record;
            // Copied out because the byte buffer need not be aligned for the record type.
            std::memcpy(&record, data + at, sizeof record);
            ++(record.State == dsNoSample ? Missing : Sampled);
        }
    }
    int Sampled = 0;
    int Missing = 0;

private:
    TClsDaqMM FMap;
    bool FOpen = false;
};

} // namespace

THostLog LogSampleMeter(const THostLogPlan& plan) {
    THostLog log;
    // Declared before the host, as the simulator is, so both outlive it: locals go in reverse
    // order, and the window closes while its folder and device still exist.
    TMainFolder folder;
    auto sim = std::make_unique<TModbusSimPeer>();
    if (sim->Port <= 0) {
        log.Error = "the simulator did not start: " + sim->Errors();
        return log;
    }
    const std::string port = std::to_string(sim->Port);
    // The sample project on the simulator's port, its files named by the rule into the folder.
    std::ifstream in(QV_BIN_DIR "/Sample/Sample.qvp", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string project = text.str();
    // A setting that is not found stops the run here, before a host could start with the wrong
    // port or folder.
    if (!Replace(project, "<Port>15020</Port>", "<Port>" + port + "</Port>") ||
        !Replace(project, "<DataFolder></DataFolder>", "<DataFolder>" + plan.Folder + "</DataFolder>") ||
        !Replace(project, "<NameRule></NameRule>", "<NameRule>3,4,1,</NameRule>")) {
        log.Error = "the sample project has not the settings looked for";
        return log;
    }
    folder.Write("Sample/Sample.qvp", project);
    fs::create_directories(plan.Folder);

    TMainHost host({"-pquorvista", folder.File("Sample/Sample.qvp")});
    if (!host.Started()) {
        log.Error = "the host did not start";
        return log;
    }
    TfrmMain& main = host.Main();
    // Collects the messages while the window still exists. If the project is modified, the host's
    // destructor would meet the save question with nobody to answer it, so the answer is armed
    // before returning.
    const auto fail = [&](const std::string& what) {
        log.Error = what + "\n" + host.MessageText();
        if (main.projectModified && !main.closeAccepted)
            AnswerNextChoice(5);
        return log;
    };
    // The sample's run mode connects and runs by itself.
    if (!WaitUntil([&] { return main.connectState == 2 && main.actDAQRun->isChecked(); }, BoundMs))
        return fail("the sample does not run");
    // One tag stands for the whole log: only the first row of the standard group is counted.
    const auto& rows = main.frmDAQList->Model().Rows(TTagListModel::StandardGroup);
    if (rows.empty() || !rows.front()->IO)
        return fail("the sample has no tags");
    // Log: the records count from the log's start on.
    main.btnDAQLog->click();
    if (!WaitUntil([&] { return host.SawMessage("Log Start"); }, BoundMs))
        return fail("the log did not start");
    TMapCount count(rows.front()->IO->Guid);
    if (!count.Open())
        return fail("the tag's data map does not open");
    // The target is relative to what was already counted. If 9 samples are in when 6 more are
    // asked for, the wait ends at 15 or above, and records without a sample do not help to reach
    // it.
    const auto gather = [&](int sampled) {
        const int until = count.Sampled + sampled;
        return WaitUntil(
            [&] {
                count.Read();
                return count.Sampled >= until;
            },
            BoundMs);
    };
    if (!gather(plan.Records))
        return fail("the tag gathers no samples");
    if (plan.Outage) {
        // The device goes: the host marks the samples it misses; then it is back on its port.
        sim.reset();
        if (!WaitUntil(
                [&] {
                    count.Read();
                    return count.Missing > 0;
                },
                BoundMs))
            return fail("the host marks no missing sample");
        // The project still names the old port, so the new simulator must get exactly that one for
        // the host to find it again.
        sim = std::make_unique<TModbusSimPeer>(QStringList{"--port", QString::fromStdString(port)});
        if (sim->Port != std::stoi(port))
            return fail("the simulator does not come back on its port: " + sim->Errors());
        if (!gather(plan.RecordsAfter))
            return fail("the host gathers nothing after the outage");
    }
    // Log again: the file is saved once the log thread closed it.
    main.btnDAQLog->click();
    if (!WaitUntil([&] { return host.SawMessage("Save Log : "); }, BoundMs))
        return fail("the log was not saved");
    const std::string path = main.frmDAQList->Logger().CurrentFileName;
    if (!fs::is_regular_file(path))
        return fail("no file at " + path);
    main.btnDAQRun->click();
    main.btnConnect->click();
    // The result is not checked: the file is already saved and found, so a slow disconnect does
    // not spoil the log.
    WaitUntil([&] { return main.connectState == 0; }, BoundMs);
    if (main.projectModified && !main.closeAccepted)
        AnswerNextChoice(5);
    log.Path = path;
    return log;
}
