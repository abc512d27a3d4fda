// Opening and saving a large project through the project file object with the real windows (device
// tree, tag list, I/O list, project window) on the landed plug-ins, not connected: 100 devices of
// 50 units with 20 I/Os each behind QVwireLink > QVpollDeck > QVnodeHub, every I/O a tag
// (BM_ProjectOpen: 5,000 unit objects and 100,000 tags made; BM_ProjectSave). In the same run the
// peer, QSettings in INI format, writes and reads an INI file holding the same settings: one group
// per unit, one key per value the project stores for it (BM_IniWrite, BM_IniRead). The runs are
// repeated and interleaved; the last lines give the ratios open / INI read and save / INI write.
#include <QApplication>
#include <QTreeView>
#include <QDockWidget>
#include <QMainWindow>
#include <QScrollArea>
#include <QSettings>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "ClsDeviceLibraryModel.h"
#include "ClsHostWiring.h"
#include "ClsIOListModel.h"
#include "ClsLocals.h"
#include "ClsPinzMgr.h"
#include "ClsProjectFile.h"
#include "ClsRunUI.h"
#include "ClsTagListModel.h"
#include "ClsWorkSpaceManager.h"
#include "FormDAQList.h"
#include "FormIOList.h"
#include "FormMySystem.h"
#include "FormProject.h"
#include "FormRegister.h"
#include "QVDeviceTree.h"
#include "QVGuid.h"
#include "QVIOList.h"

namespace fs = std::filesystem;

namespace {
// The three counts multiply to 100,000 tags, the number BM_ProjectOpen checks after loading. Units
// get the addresses 1 to UnitsPerDevice, which must stay within the MaxAddress of 247 in the
// definition below.
constexpr int Devices = 100;
constexpr int UnitsPerDevice = 50;
constexpr int IOsPerUnit = 20;

// A program folder of its own: the build's plug-ins and languages, a device definition of 20 I/Os.
std::string MakeProgramFolder() {
    // mkdtemp writes the folder's real name over the X's, so this has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/qv-bench-project-XXXXXX";
    const fs::path root = mkdtemp(pattern);
    fs::create_directories(root / "Plugin");
    fs::create_directories(root / "Device" / "User");
    // Plugin is a real folder with one link per entry, so the build's own files are used without
    // being copied.
    for (const fs::directory_entry& e : fs::directory_iterator(QV_BIN_DIR "/Plugin"))
        fs::create_symlink(e.path(), root / "Plugin" / e.path().filename());
    fs::create_directory_symlink(QV_BIN_DIR "/lang", root / "lang");
    fs::copy_file(QV_BIN_DIR "/config.ini", root / "config.ini");
    // Generate finds this device by its ProductName, "Bench Meter"; the two texts must stay the
    // same.
    std::ofstream dev(root / "Device" / "BenchMeter.dev");
    dev << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<QVDevice><Params HWVer=\"1\" SWVer=\"1\">"
           "<File><Descript>Meter of the project benchmark</Descript></File><Device><Vendor>Bench</Vendor>"
           "<ProductName>Bench Meter</ProductName><MaxAddress>247</MaxAddress><PreDef>BM</PreDef>"
           "<StartAddress>0</StartAddress><FrameInterval>4</FrameInterval>"
           "<Supported><Codes>1;2;8</Codes></Supported></Device><Param>"
           "<Item><PropType>0</PropType><Name>Values</Name></Item>";
    // Channels CH_1 to CH_20 at the addresses 1 to 20. The index list below names the same
    // numbers, so its loop must use the same bounds.
    for (int i = 1; i <= IOsPerUnit; ++i)
        dev << "<Item><PropType>2</PropType><Name>CH_" << i << "</Name><Address>" << i
            << "</Address><R>3</R><Size>1</Size><ParamType>4</ParamType><Unit>V</Unit></Item>";
    dev << "</Param><IOList>";
    for (int i = 1; i <= IOsPerUnit; ++i)
        dev << "<Index>" << i << "</Index>";
    dev << "</IOList></Params></QVDevice>\n";
    // The stream closes on return, so the definition is completely written before THost loads the
    // library.
    return root.string();
}

// The windows of a project, wired as the main window wires them.
struct THost {
    // Each window is built before the wiring call that receives it. The library is wired to the
    // tree before its devices are loaded, and the tree is told of the loaded library only
    // afterwards.
    explicit THost(const std::string& folder) {
        Locals = std::make_unique<TClsLocals>(0, folder + "/");
        Main.resize(1200, 800);
        auto* panel = new QDockWidget("Main", &Main);
        auto* fill = new QWidget(panel);
        auto* layout = new QVBoxLayout(fill);
        Box = new QScrollArea(fill);
        Box->setWidget(new QWidget);
        layout->addWidget(Box);
        panel->setWidget(fill);
        Main.addDockWidget(Qt::TopDockWidgetArea, panel);
        Spaces = std::make_unique<TWorkSpaceManager>(&Main, Box);
        Rui = std::make_unique<TRunUI>(&Main, std::string(), false);
        Library = std::make_unique<TfrmRegister>();
        Tree = std::make_unique<TfrmMySystem>();
        TPinzMgr scanner;
        // Files is a member because the wiring below takes its address; a local list would be gone
        // after the constructor.
        scanner.GetDevPinzList(Files);
        THostWiring::TreeAndLibrary(*Tree, *Library, &Files);
        // Views is called once for each window as it comes into being, with null for the ones not
        // passed in that call.
        THostWiring::Views(Rui.get(), Tree.get(), nullptr, nullptr);
        Library->LoadDeviceList({}, true);
        THostWiring::LibraryLoaded(*Tree, *Library);
        IOList = std::make_unique<TfrmIOList>();
        Tags = std::make_unique<TfrmDAQList>();
        THostWiring::Views(Rui.get(), nullptr, Tags.get(), nullptr);
        THostWiring::TreeAndLists(*Tree, *Tags, *IOList);
        Project = std::make_unique<TfrmProject>();
        Project->SetRunModePtr(&RunMode);
        THostWiring::Views(Rui.get(), nullptr, nullptr, Project.get());
        THostWiring::Project(*Project, *Tags, Tree.get(), Spaces.get());
        THostWiring::Sections(File, Tree.get(), Tags.get(), Project.get());
        Project->SetNew(false);
    }
    // Empties the windows while all of them still exist, then undoes the wiring, and only then
    // destroys them one by one. The remaining members go in reverse order of declaration.
    ~THost() {
        Clear();
        THostWiring::Unwire(Tree.get(), Tags.get(), IOList.get(), Library.get(), Project.get(), &File);
        Tags.reset();
        IOList.reset();
        Tree.reset();
        Library.reset();
    }
    // Empties every window, as the main window does before it opens a project.
    void Clear() {
        // Runs against the order of filling: devices enter the tree, their channels stand in the
        // I/O list, and tags are added from those channels. So the tags are emptied before the
        // channels and the tree.
        Project->SetNew(false);
        Tags->SetNew(false);
        IOList->Clear();
        Tree->Clear(false);
    }
    // Returns the first library entry with this product name, still owned by the library, or null
    // if the definition was not loaded.
    TLinkData* Item(const std::string& product) const {
        for (const TLinkDevice* d : Library->LibraryDevices())
            if (d->Header->ProductName == product)
                return d->Link.get();
        return nullptr;
    }

    int32_t RunMode = 0;
    // Declared before Spaces and Rui, which are given its address, so that it is destroyed after
    // them.
    QMainWindow Main;
    QScrollArea* Box = nullptr;
    std::unique_ptr<TClsLocals> Locals;
    std::unique_ptr<TWorkSpaceManager> Spaces;
    std::unique_ptr<TRunUI> Rui;
    TPinzFileList Files;
    std::unique_ptr<TfrmRegister> Library;
    std::unique_ptr<TfrmMySystem> Tree;
    std::unique_ptr<TfrmIOList> IOList;
    std::unique_ptr<TfrmDAQList> Tags;
    std::unique_ptr<TfrmProject> Project;
    TProjectFile File;
};

// State shared by the four benchmarks and their repetitions. Prepared fills it once; main releases
// the host and deletes the folder at the end.
struct TBench {
    std::string Folder;
    std::string Project; // the generated project
    std::string Saved;
    std::string Ini;
    std::unique_ptr<THost> Host;
    // The settings the project stores per unit, for the INI peer.
    std::vector<std::pair<QString, std::vector<std::pair<QString, QString>>>> Groups;
    int Units = 0;
};

// The static object lives until the process exits, longer than the QApplication in main. That is
// why main resets Host itself: widgets must not outlive the application object.
TBench& Bench() {
    static TBench bench;
    return bench;
}

// A new GUID text for every map id, the same for both places it stands in.
std::string Renamed(std::map<std::string, std::string>& ids, const std::string& id) {
    // emplace inserts only when the id is new. The second request for an id finds the entry and
    // returns the GUID made at the first.
    auto [it, added] = ids.emplace(id, std::string());
    if (added)
        it->second = GuidToText(NewGuid());
    return it->second;
}

// One device made in the windows, saved, and copied into a project of 100 devices.
void Generate(TBench& bench) {
    THost& host = *bench.Host;
    TTList<TDAQUseUnit> units;
    for (int u = 1; u <= UnitsPerDevice; ++u)
        units.Add({std::to_string(u), -1});
    // Without the device there is nothing to measure, so a failure ends the process instead of
    // skipping one benchmark.
    TLinkData* item = host.Item("Bench Meter");
    if (!item || !host.Tree->AddDevice(item, 0, &units)) {
        std::fprintf(stderr, "the bench device could not be added\n");
        std::exit(1);
    }
    // Makes every channel of the one device a tag, 50 x 20 = 1,000 of them, and marks a channel as
    // in use only if AddTag returned 1.
    for (const auto& device : host.IOList->Model().Devices())
        for (const auto& channel : device->Channels)
            if (host.Tags->AddTag(channel.get()) == 1)
                channel->IO->InUse = 1;
    const std::string one = bench.Folder + "/one.qvp";
    host.File.SaveToFile(one);

    pugi::xml_document doc;
    doc.load_file(one.c_str());
    pugi::xml_node project = doc.document_element().child("Project");
    // Goes down the saved tree to the node that holds the device. The device node under it becomes
    // the template for the 100 copies.
    pugi::xml_node master = project.child("System").child("Node").child("Node");
    pugi::xml_node model = master.child("Node");
    pugi::xml_node tags = project.child("DAQList").child("Standard");
    // A pugixml node is only a handle into its document. The tags and the device are copied into
    // documents of their own, so that they survive the removal of the originals.
    pugi::xml_document templateTags;
    templateTags.append_copy(tags);
    while (tags.first_child())
        tags.remove_child(tags.first_child());
    pugi::xml_document templateDevice;
    templateDevice.append_copy(model);
    master.remove_child(model);
    int script = 0;
    for (int d = 0; d < Devices; ++d) {
        // A fresh map for each device: the same template id gets a different GUID in every copy,
        // but one and the same GUID within a copy.
        std::map<std::string, std::string> ids;
        pugi::xml_node device = master.append_copy(templateDevice.first_child());
        // Gives the copies the distinct even numbers 2, 4, up to 200.
        device.attribute("DID") = 2 + 2 * d;
        for (pugi::xml_node unit : device.child("Property").child("Device").children("Unit")) {
            std::vector<std::pair<QString, QString>> keys;
            for (pugi::xml_attribute a : unit.attributes())
                keys.emplace_back(a.name(), a.value());
            for (pugi::xml_node io : unit.children("IO")) {
                io.child("MapID").text() = Renamed(ids, io.child_value("MapID")).c_str();
                // The counter runs on across devices, so the names go from Tag1 to Tag100000
                // without a repeat.
                io.child("ScriptVar").text() = ("Tag" + std::to_string(++script)).c_str();
                const QString source = io.attribute("Source").value();
                // Collected after the new id and name are set, so the INI peer stores the same
                // values as the generated project. The Source prefix tells the I/Os of one unit
                // apart within their group.
                for (pugi::xml_node value : io.children())
                    keys.emplace_back(source + "_" + value.name(), value.text().get());
                keys.emplace_back(source + "_ListUserUnit", io.child_value("UserUnit"));
                keys.emplace_back(source + "_ListMapID", io.child_value("MapID"));
            }
            bench.Groups.emplace_back(
                QString("Device%1_Unit%2").arg(d).arg(unit.attribute("Address").value()), std::move(keys));
            ++bench.Units;
        }
        // Uses the same ids map as the units above, so each tag's MapID matches the I/O it belongs
        // to. A separate map would break that link.
        for (pugi::xml_node io : templateTags.first_child().children("IO")) {
            pugi::xml_node copy = tags.append_copy(io);
            copy.attribute("MapID") = Renamed(ids, io.attribute("MapID").value()).c_str();
        }
    }
    bench.Project = bench.Folder + "/generated.qvp";
    doc.save_file(bench.Project.c_str(), "  ");
    // The one device made by hand is still in the windows; it must go before the generated project
    // is opened or saved.
    host.Clear();
}

TBench& Prepared() {
    TBench& bench = Bench();
    // Only the first caller does the work, and it does so before its timed loop, so the
    // preparation is in no measurement.
    if (!bench.Host) {
        bench.Folder = MakeProgramFolder();
        // Replaces any earlier value, and does so before the host is built, so that the variable
        // already names the new folder when the windows load.
        setenv("QV_BIN_DIR", bench.Folder.c_str(), 1);
        bench.Host = std::make_unique<THost>(bench.Folder);
        bench.Saved = bench.Folder + "/saved.qvp";
        bench.Ini = bench.Folder + "/peer.ini";
        Generate(bench);
    }
    return bench;
}

void BM_ProjectOpen(benchmark::State& state) {
    TBench& bench = Prepared();
    for (auto _ : state) {
        // Emptying the previous project is kept out of the open time.
        state.PauseTiming();
        bench.Host->Clear();
        state.ResumeTiming();
        bench.Host->File.LoadFromFile(bench.Project);
    }
    const int tags = bench.Host->Tags->Model().TagCount();
    // A project that loads only in part would look fast, so a count other than 100,000 marks the
    // run as an error.
    if (tags != Devices * UnitsPerDevice * IOsPerUnit)
        state.SkipWithError(("tags loaded: " + std::to_string(tags)).c_str());
    state.counters["units"] = bench.Units;
    state.counters["tags"] = tags;
}

void BM_ProjectSave(benchmark::State& state) {
    TBench& bench = Prepared();
    // The runs are interleaved and may be filtered, so a save can come first. The project is then
    // loaded outside the timed loop.
    if (bench.Host->Tags->Model().TagCount() == 0)
        bench.Host->File.LoadFromFile(bench.Project);
    for (auto _ : state)
        bench.Host->File.SaveToFile(bench.Saved);
    state.counters["bytes"] = double(fs::file_size(bench.Saved));
}

void WriteIni(TBench& bench) {
    // QSettings would merge new values into an existing file; removing it makes each write start
    // from nothing.
    fs::remove(bench.Ini);
    QSettings ini(QString::fromStdString(bench.Ini), QSettings::IniFormat);
    for (const auto& [group, keys] : bench.Groups) {
        ini.beginGroup(group);
        for (const auto& [key, value] : keys)
            ini.setValue(key, value);
        ini.endGroup();
    }
    // setValue changes the settings in memory. sync writes them out here, so the file's cost falls
    // within the measured call.
    ini.sync();
}

void BM_IniWrite(benchmark::State& state) {
    TBench& bench = Prepared();
    for (auto _ : state)
        WriteIni(bench);
    state.counters["bytes"] = double(fs::file_size(bench.Ini));
}

void BM_IniRead(benchmark::State& state) {
    TBench& bench = Prepared();
    // BM_IniRead is registered before BM_IniWrite, so the file may not exist yet; it is then
    // written outside the timing.
    if (!fs::exists(bench.Ini))
        WriteIni(bench);
    size_t values = 0;
    for (auto _ : state) {
        QSettings ini(QString::fromStdString(bench.Ini), QSettings::IniFormat);
        // Starts again in each iteration, so the count covers a single pass over the file.
        values = 0;
        for (const QString& group : ini.childGroups()) {
            ini.beginGroup(group);
            for (const QString& key : ini.childKeys())
                values += ini.value(key).toString().size() > 0 ? 1 : 0;
            ini.endGroup();
        }
        // Keeps the compiler from dropping the reads, whose result is not used otherwise.
        benchmark::DoNotOptimize(values);
    }
    state.counters["groups"] = double(bench.Groups.size());
}

// Iterations(1) adds "/iterations:1" to the run's name, and main looks results up by that name.
// One pass is one complete open, save, read or write.
BENCHMARK(BM_ProjectOpen)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ProjectSave)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_IniRead)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_IniWrite)->Unit(benchmark::kMillisecond)->Iterations(1);

// The compared runs are all registered in milliseconds, so the ratio needs no conversion.
double RealTime(const benchmark::BenchmarkReporter::Run& run) {
    return run.GetAdjustedRealTime();
}
} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Has to exist before the first benchmark runs, because Prepared creates widgets.
    QApplication app(argc, argv);
    TRatioReporter reporter;
    if (!RunRatioBenchmarks(argc, argv, 3, reporter))
        return 1;
    reporter.PrintRatio("time of open / INI read", "BM_ProjectOpen/iterations:1", "BM_IniRead/iterations:1",
                        RealTime);
    reporter.PrintRatio("time of save / INI write", "BM_ProjectSave/iterations:1", "BM_IniWrite/iterations:1",
                        RealTime);
    // Destroys the windows while the application object is alive and before their program folder
    // is deleted.
    Bench().Host.reset();
    std::error_code ignored;
    // Removes the links in the folder but not what they point to, so the build's plug-ins and
    // languages stay. With the error code, a failure does not throw and the exit status is
    // unchanged.
    fs::remove_all(Bench().Folder, ignored);
    benchmark::Shutdown();
    return 0;
}
