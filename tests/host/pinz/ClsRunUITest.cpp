// The view manager on real probe view libraries: the folder scan, creating views with their ids,
// run and stop, deleted sources, the property grid binding and unloading through each view's own
// library, read back from the process's memory map.
#include <QDockWidget>
#include <QLineEdit>
#include <QMainWindow>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "../../common/LineSearch.h"
#include "../../common/TraceListener.h"
#include "CallLog.h"
#include "ClsRunUI.h"
#include "ClsValueList.h"
#include "PinzHost.h"

namespace fs = std::filesystem;

namespace {
std::vector<std::string> progress;
void RecordProgress(const char* text) {
    progress.emplace_back(text);
}

// The lines of the call log that hold part, in order.
std::vector<std::string> Only(const std::vector<std::string>& lines, const std::string& part) {
    std::vector<std::string> found;
    for (const std::string& line : lines)
        if (line.find(part) != std::string::npos)
            found.push_back(line);
    return found;
}

std::string Number(const void* pointer) {
    return std::to_string(reinterpret_cast<intptr_t>(pointer));
}

// Counts the paint events a widget receives.
class TPaintCounter : public QObject {
public:
    explicit TPaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override {
        Paints += e->type() == QEvent::Paint;
        return false;
    }
    int Paints = 0;
};

// Each test gets a program folder with copies of probe libraries, a host window and a manager.
// Tests read their results from the log that the probes write and from whether a copy is still
// mapped into the process.
class RunUI : public ::testing::Test {
protected:
    // The call log and the progress list outlive a test, so what an earlier one left is dropped
    // first.
    void SetUp() override {
        HostApp();
        CallLogTake();
        CallLogForget();
        progress.clear();
    }
    void TearDown() override {
        Rui.reset();
        Host.reset();
    }
    // The host and a manager that scans the folder's Plugin/ as the main window makes it.
    void Start(std::initializer_list<const char*> views, bool scan = true) {
        // The copies must be in place first, since the manager already scans in its constructor
        // when scan is true.
        for (const char* view : views)
            Paths[view] = Folder.AddView(view);
        Host = std::make_unique<TPinzHost>(Folder.Path());
        Rui = std::make_unique<TRunUI>(Host->Main.get(), "Loading...", scan);
        Rui->RuiBox = Host->MainBox;
        // Creating and deleting the scan objects is logged too; taking those lines lets the test
        // begin with an empty log.
        CallLogTake();
    }
    // The pointer leads into the list that a scan rebuilds, so it is looked up for each use;
    // nullptr when no library of that type text is listed.
    TRunPluginUI* Entry(const std::string& typeText) {
        for (TRunPluginUI& entry : Rui->PluginUIList)
            if (entry.TypeText == typeText)
                return &entry;
        return nullptr;
    }
    // AddRui is judged by its effect: a longer RunPinList means a view was made, and it is the
    // last one. A refused view, such as a second single one, leaves the length unchanged and gives
    // nullptr.
    TPinzQV* Add(const std::string& typeText) {
        const size_t before = Rui->RunPinList.size();
        Rui->AddRui(Entry(typeText));
        return Rui->RunPinList.size() > before ? Rui->RunPinList.back()->Pinz : nullptr;
    }
    bool AnyMapped() const {
        return std::any_of(Paths.begin(), Paths.end(), [](const auto& p) { return IsMapped(p.second); });
    }

    TProgramFolder Folder;
    std::map<std::string, std::string> Paths; // probe name → its copy
    std::unique_ptr<TPinzHost> Host;
    std::unique_ptr<TRunUI> Rui;
};
} // namespace

TEST_F(RunUI, ScanListsOnlyTheViewLibrariesInDirectoryOrderAndUnloadsEach) {
    // No scan yet, so that the files and the progress callback are in place before the one scan
    // under test. The .so copy, the hidden copy and the folder x.rpu must be passed over, while
    // Notes.rpu and ViewNoDelete.rpu are tried and refused: seven entries, two views listed.
    Start({}, false);
    Paths["ViewAlpha"] = Folder.AddView("ViewAlpha");
    Paths["ViewBeta"] = Folder.AddView("ViewBeta");
    Paths["so"] = Folder.AddView("ViewUser", "Other.so");
    Paths["hidden"] = Folder.AddView("ViewGrid", ".Hidden.rpu");
    Paths["ViewNoDelete"] = Folder.AddView("ViewNoDelete");
    fs::create_directory(Folder.PluginDir() + "x.rpu");
    std::ofstream(Folder.PluginDir() + "Notes.rpu") << "no library at all\n";
    // A directory has no fixed order, so the expected one is read from the folder itself.
    const std::vector<std::string> order = Folder.InPluginOrder({"ViewAlpha.rpu", "ViewBeta.rpu"});

    TTraceListener trace;
    ASSERT_TRUE(trace.Live());
    Rui->LoadingMsg = RecordProgress;
    Rui->GetRunPluginUIList(Rui->PluginPath, "*.rpu");
    const std::vector<std::string> lines = trace.Drain();
    const std::vector<std::string> log = CallLogTake();

    ASSERT_EQ(Rui->PluginUIList.count, 2);
    for (int i = 0; i < 2; ++i) {
        const TRunPluginUI& entry = Rui->PluginUIList[i];
        const std::string label =
            order[static_cast<size_t>(i)].substr(0, order[static_cast<size_t>(i)].size() - 4);
        SCOPED_TRACE(label);
        EXPECT_EQ(entry.FileName, order[static_cast<size_t>(i)]);
        EXPECT_EQ(entry.TypeText, label == "ViewAlpha" ? "Alpha Trend" : "Beta Trend");
        EXPECT_EQ(entry.Version, "2.4.1");
        EXPECT_EQ(entry.Description, entry.TypeText + " probe view");
        EXPECT_EQ(entry.KindID, 1001);
        EXPECT_EQ(entry.ViewTag, 0);
        EXPECT_EQ(entry.Pinz, nullptr); // the scan object is gone
        const QImage icon = entry.Icon.toImage();
        ASSERT_EQ(icon.size(), QSize(32, 32));
        EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0);               // white made transparent
        EXPECT_EQ(icon.pixel(10, 10), qRgba(255, 0, 0, 255)); // the picture itself
        EXPECT_EQ(qAlpha(icon.pixel(31, 31)), 0);             // the blue corner lies outside the copy
        // Created without a form and unloaded before the next file is read.
        const std::vector<std::string> own = Only(log, label);
        // Create is logged before the object has an id, so its line bears the bare name; the
        // Delete line shows the scan's id, 100 for the first library and 101 for the second.
        ASSERT_GE(own.size(), 3u);
        EXPECT_EQ(own[0], label + " Create parent=- type=3 noform=1");
        EXPECT_EQ(own[1], label + "#" + std::to_string(100 + i) + " Delete");
        EXPECT_TRUE(Has(lines, "Load RUIPin : " + order[static_cast<size_t>(i)]));
        EXPECT_EQ(progress[static_cast<size_t>(i)], label + " Loading...");
    }
    const auto created =
        std::find_if(log.begin(), log.end(), [](auto& l) { return l.find("Create") != l.npos; });
    // The stretch from the first Create to the next one must hold a destructor line, marked " ~";
    // find_if returns second when there is none.
    const auto second =
        std::find_if(created + 1, log.end(), [](auto& l) { return l.find("Create") != l.npos; });
    EXPECT_TRUE(std::find_if(created, second, [](auto& l) { return l.find(" ~") != l.npos; }) != second);
    EXPECT_FALSE(AnyMapped());
    EXPECT_EQ(progress.size(), 2u);
    // The bad files: listed, refused by the loader; the rest never read.
    EXPECT_TRUE(Has(lines, "Load RUIPin : Notes.rpu"));
    EXPECT_TRUE(Has(lines, "Loading Fail : " + Folder.PluginDir() + "Notes.rpu"));
    EXPECT_TRUE(Has(lines, "Loading Fail : " + Paths["ViewNoDelete"]));
    EXPECT_FALSE(Has(lines, "Load RUIPin : .Hidden"));
    EXPECT_FALSE(Has(lines, "Load RUIPin : Other.so"));
    EXPECT_FALSE(Has(lines, "Load RUIPin : x.rpu"));
}

TEST_F(RunUI, AScanWithAKeeperLeavesTheViewLibrariesLoadedUntilReleased) {
    Start({}, false);
    Paths["ViewAlpha"] = Folder.AddView("ViewAlpha");
    TPinzKeptLibraries kept;
    // Set before the scan, the keeper takes over the library that the scan would otherwise unload.
    // Only the library stays: its scan object is deleted as usual, and the mapping lasts until
    // Release.
    Rui->KeepScanned = &kept;
    Rui->GetRunPluginUIList(Rui->PluginPath, "*.rpu");
    ASSERT_EQ(Rui->PluginUIList.count, 1);
    EXPECT_TRUE(Rui->RunPinList.empty()); // the scan object is gone
    EXPECT_EQ(kept.Count(), 1u);
    EXPECT_TRUE(AnyMapped());
    kept.Release();
    EXPECT_FALSE(AnyMapped());
}

TEST_F(RunUI, EmptyOrMissingFolderGivesAnEmptyList) {
    Start({"ViewAlpha"});
    ASSERT_EQ(Rui->PluginUIList.count, 1);
    fs::remove(Paths["ViewAlpha"]);
    // A scan replaces the list and does not add to it: the entry of the removed file disappears. A
    // folder that does not exist gives the same empty list without an exception.
    Rui->GetRunPluginUIList(Rui->PluginPath, "*.rpu"); // empty now
    EXPECT_EQ(Rui->PluginUIList.count, 0);
    Rui->GetRunPluginUIList(Folder.Path() + "/NoSuchFolder/", "*.rpu");
    EXPECT_EQ(Rui->PluginUIList.count, 0);
    EXPECT_TRUE(CallLogTake().empty());
}

TEST_F(RunUI, ViewsTakeIdsFrom101OnAcrossFreeAllAndAreSetUpInOrder) {
    Start({"ViewAlpha", "ViewBeta"});
    std::vector<int> added;
    struct TAdded {
        std::vector<int>* Ids;
        // Id and flag are packed into one number: view 101 with flag 0 is recorded as 1010.
        void Added(TPinzQV* view, int flag) { Ids->push_back(view->DynamicID * 10 + flag); }
    } watcher{&added};
    Rui->OnRuiAdded = MakeClosure<TRuiAddedEvent, &TAdded::Added>(&watcher);
    // The handler does nothing; it is there so that the views are handed a set callback, which the
    // log shows as "SetActive set".
    Rui->OnActive = {[](void*, void*) {}, &watcher};

    TPinzQV* first = Add("Alpha Trend");
    TPinzQV* second = Add("Alpha Trend"); // any other kind any number of times
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->DynamicID, 101);
    EXPECT_EQ(second->DynamicID, 102);
    EXPECT_EQ(Entry("Alpha Trend")->Pinz, second);
    // The filter leaves out the Create line, which has no id yet, and the lines of view 102.
    const std::vector<std::string> set = Only(CallLogTake(), "ViewAlpha#101");
    const std::vector<std::string> expected = {
        "ViewAlpha#101 SetPropChangeResult",
        "ViewAlpha#101 SendParam kind=7 flag=0 value=0 data=" + Number(Host->Main.get()),
        "ViewAlpha#101 SetActive set",
        "ViewAlpha#101 SetPropChangeResult",
    };
    EXPECT_EQ(set, expected);

    // FreeAll empties the list but does not reset the counter, so the next view gets 103 and the
    // ids of the closed views do not return.
    Rui->FreeAll(); // the project is closed
    EXPECT_TRUE(Rui->RunPinList.empty());
    EXPECT_EQ(Entry("Alpha Trend")->Pinz, nullptr);
    // Both views are of kind 1001: the first entry of the kind is the one the folder lists first.
    const bool alphaFirst =
        Folder.InPluginOrder({"ViewAlpha.rpu", "ViewBeta.rpu"}).front() == "ViewAlpha.rpu";
    TPinzQV* reopened = Rui->NewRuiPin(1001);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->DynamicID, 103);
    EXPECT_EQ(std::string(reopened->TypeText), alphaFirst ? "Alpha Trend" : "Beta Trend");
    // Still two records after the third view: NewRuiPin does not raise OnRuiAdded, AddRui does.
    EXPECT_EQ(added, (std::vector<int>{1010, 1020})); // the project loader attaches its own views
    EXPECT_FALSE(IsMapped(Paths[alphaFirst ? "ViewBeta" : "ViewAlpha"]));
}

TEST_F(RunUI, KindRulesOfTheSingleViewAndTheFormerKind) {
    Start({"ViewSingle", "ViewGrid"});
    TPinzQV* single = Add("Single Panel");
    ASSERT_TRUE(single);
    EXPECT_EQ(Add("Single Panel"), nullptr); // one at a time
    EXPECT_EQ(Rui->RuiCount, 1);
    ASSERT_TRUE(Rui->UnloadRuiPin(single));
    EXPECT_TRUE(Add("Single Panel"));

    // A request for the former kind 1014 is served by the library of kind 1045, and the view
    // reports the new number.
    TPinzQV* grid = Rui->NewRuiPin(1014);
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->KindID, 1045);
    EXPECT_EQ(Rui->NewRuiPin(1999), nullptr);

    // The view made above stays loaded; the lookup goes by the scanned list, so after the rescan
    // the former kind finds nothing.
    fs::remove(Paths["ViewGrid"]);
    Rui->GetRunPluginUIList(Rui->PluginPath, "*.rpu");
    EXPECT_EQ(Rui->NewRuiPin(1014), nullptr); // no library of kind 1045 any more
}

TEST_F(RunUI, LoadRuiPinRecordsNothingForARefusedOrMissingLibrary) {
    Start({"ViewRefuse", "ViewAlpha"});
    EXPECT_EQ(Rui->PluginUIList.count, 1); // the refusing library is not listed
    CallLogTake();
    // The fourth argument becomes the probe's noform: false here logs 0, true further down logs 1.
    // The refused library was asked to create and gave no object, so there is no Delete line, yet
    // it is unmapped again.
    EXPECT_EQ(Rui->LoadRuiPin("ViewRefuse.rpu", -1, Rui->RuiBox, false, {}, ntView, 150), nullptr);
    EXPECT_EQ(CallLogTake(), (std::vector<std::string>{"ViewRefuse Create parent=- type=3 noform=0"}));
    EXPECT_TRUE(Rui->RunPinList.empty());
    EXPECT_FALSE(IsMapped(Paths["ViewRefuse"]));
    EXPECT_EQ(Rui->LoadRuiPin("Missing.rpu", -1, nullptr, true, {}, ntView, 151), nullptr);

    // A configuration node is read as a view's (type 1); a found file name ignores its case.
    pugi::xml_document doc;
    // The name in the node replaces the view's own, which is why the ReadConfig line below begins
    // with "Renamed" and not "ViewAlpha".
    pugi::xml_node config = doc.append_child("UI");
    config.append_attribute("Name") = "Renamed";
    TPinzQV* view = Rui->LoadRuiPin("viewalpha.RPU", -1, Rui->RuiBox, true, config, ntView, 152);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->DynamicID, 152);
    EXPECT_EQ(Rui->GetPinzByID(152), view);
    EXPECT_EQ(Rui->GetPinzByID(-1), nullptr);
    EXPECT_EQ(Rui->RunPinList.back()->FileName, "ViewAlpha.rpu");
    EXPECT_EQ(CallLogTake(), (std::vector<std::string>{"ViewAlpha Create parent=- type=3 noform=1",
                                                       "Renamed#152 ReadConfig 1"}));
}

TEST_F(RunUI, RunAndStopReachEveryLoadedViewInLoadOrder) {
    Start({"ViewAlpha", "ViewBeta"});
    // Beta is added first so that load order differs from alphabetical order. Stop goes through
    // the views in the same order as run, not in reverse.
    Add("Beta Trend");
    Add("Alpha Trend");
    CallLogTake();
    Rui->SetDAQRun(true);
    EXPECT_TRUE(Rui->DAQRunning);
    Rui->SetDAQRun(false);
    EXPECT_FALSE(Rui->DAQRunning);
    EXPECT_EQ(CallLogTake(), (std::vector<std::string>{"ViewBeta#101 DAQRun 1", "ViewAlpha#102 DAQRun 1",
                                                       "ViewBeta#101 DAQStop 1", "ViewAlpha#102 DAQStop 1"}));
}

TEST_F(RunUI, EveryViewReceivesADeletedSourceOnce) {
    Start({"ViewAlpha", "ViewBeta", "ViewThrows"});
    int source = 0;
    Rui->SetDelDAQSource(&source); // no views: nothing
    EXPECT_TRUE(CallLogTake().empty());

    TPinzQV* alpha = Add("Alpha Trend");
    Add("Beta Trend");
    // A second manager loads view 300, so it is in no list of Rui until AddPinz puts it there.
    TRunUI other(Host->Main.get(), "", false); // a project view this manager did not load
    TPinzQV* outside = other.LoadRuiPin("ViewBeta.rpu", -1, nullptr, true, {}, ntView, 300);
    ASSERT_TRUE(outside);
    Rui->AddPinz(alpha);
    Rui->AddPinz(outside);
    // The same view again: alpha is now loaded by Rui and was added twice, and still must get one
    // record. The loaded views 101 and 102 come first, then the added view 300.
    Rui->AddPinz(alpha);
    CallLogTake();
    Rui->SetDelDAQSource(&source);
    const std::string record = " SendParam kind=83 flag=0 value=0 data=" + Number(&source);
    EXPECT_EQ(CallLogTake(), (std::vector<std::string>{"ViewAlpha#101" + record, "ViewBeta#102" + record,
                                                       "ViewBeta#300" + record}));

    // A view that throws stops the walk.
    Rui->ClearPinzDll();
    // The ids run on after clearing, so the throwing view is 103. It is loaded first, and its
    // exception keeps the notice from view 104; SetDelDAQSource catches it and writes a trace
    // line.
    Add("Throwing View");
    Add("Alpha Trend");
    CallLogTake();
    TTraceListener trace;
    ASSERT_TRUE(trace.Live());
    Rui->SetDelDAQSource(&source);
    EXPECT_EQ(CallLogTake(), (std::vector<std::string>{"ViewThrows#103" + record}));
    EXPECT_TRUE(trace.WaitFor("delete RunUI"));
}

TEST_F(RunUI, TheBoundGridEditsTheViewAndRepaintsOnItsUpdate) {
    Start({"ViewAlpha"});
    QDockWidget* panel = Host->Panels[tpProperty];
    // The panel floats so that it is a window of its own that can be exposed; the editor's
    // visibility and the counted paint events depend on a shown grid.
    panel->setFloating(true);
    panel->resize(360, 300);
    panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    std::vector<std::string> titles;
    std::vector<std::pair<void*, int>> modified;
    struct TWatch {
        std::vector<std::string>* Titles;
        std::vector<std::pair<void*, int>>* Modified;
        void Rename(const std::string& title) { Titles->push_back(title); }
        void Changed(void* sender, int index) { Modified->emplace_back(sender, index); }
    } watch{&titles, &modified};
    Rui->OnRuiRename = MakeClosure<TRuiRenameEvent, &TWatch::Rename>(&watch);
    Rui->OnPropModified = MakeClosure<TPropModifiedEvent, &TWatch::Changed>(&watch);
    TPinzQV* view = Add("Alpha Trend");
    ASSERT_TRUE(view);
    TClsValueList* grid = Host->Grid;
    Rui->ShowProperty(grid, nullptr); // nothing
    EXPECT_EQ(grid->Count(), 0);
    Rui->ShowProperty(grid, view);
    ASSERT_EQ(grid->Count(), 3);
    EXPECT_EQ(grid->GetItem(1), (*view->PropList)[1]);
    EXPECT_EQ(Rui->PropPinz, view);
    CallLogTake();

    // The user renames the view in row 1.
    grid->SetItemIndex(1);
    grid->repaint();
    auto* edit = grid->findChild<QLineEdit*>("edtValue");
    ASSERT_TRUE(edit && edit->isVisible());
    edit->selectAll();
    QTest::keyClicks(edit, "Pressure");
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(CallLogTake(),
              (std::vector<std::string>{"ViewAlpha#101 PropertyChange 1 0 buff=null value=Pressure"}));
    EXPECT_EQ(titles, (std::vector<std::string>{"Pressure"}));
    // Another row: the grid's buffer does not reach the view, and no rename.
    TPropChangeBuffer scratch;
    // The handler is called directly with a buffer of its own, and the view's log line still reads
    // buff=null; index 2 and code 3 arrive as passed.
    grid->OnPropChange(grid->GetItem(2), 2, pcDoubleClick, &scratch);
    EXPECT_EQ(CallLogTake(),
              (std::vector<std::string>{"ViewAlpha#101 PropertyChange 2 3 buff=null value=100"}));
    EXPECT_EQ(titles.size(), 1u);

    // The view reports changes: an update repaints the grid, every report reaches the main window.
    TPaintCounter paints(grid);
    // The report runs from the view through the manager: crUpdate makes it repaint the grid and
    // answer crSuccess in Value. crSuccessUpdate below only passes its index on, so the paint
    // count stays as it was.
    TPinDevice update(999, PinParam(crUpdate), nullptr, {}, 2);
    PinzSendCommand(view, update);
    EXPECT_EQ(update.Value, crSuccess);
    EXPECT_GE(paints.Paints, 1);
    const int afterUpdate = paints.Paints;
    TPinDevice other(999, PinParam(crSuccessUpdate), nullptr, {}, 1);
    PinzSendCommand(view, other);
    EXPECT_EQ(paints.Paints, afterUpdate);
    EXPECT_EQ(modified, (std::vector<std::pair<void*, int>>{{Rui.get(), 2}, {Rui.get(), 1}}));
}

TEST_F(RunUI, UnloadingAViewTakesItOutOfEveryListFirst) {
    Start({"ViewAlpha", "ViewBeta"});
    TPinzQV* alpha = Add("Alpha Trend");
    TPinzQV* beta = Add("Beta Trend"); // the loader's shared slots now hold Beta's entry points
    ASSERT_TRUE(alpha && beta);
    QWidget viewForm, otherForm;
    alpha->InfoForm = &viewForm; // a view with a window of its own
    Rui->AddForm(&viewForm);
    Rui->AddForm(&otherForm);
    Rui->AddPinz(alpha);
    Rui->AddPinz(beta);
    Rui->ShowProperty(Host->Grid, alpha);
    CallLogTake();

    ASSERT_TRUE(Rui->UnloadRuiPin(alpha));
    // Delete goes to Alpha's library although Beta was loaded last: the entry points used are the
    // view's own, not the shared ones.
    EXPECT_EQ(CallLogTake(), (std::vector<std::string>{"ViewAlpha#101 Delete", "ViewAlpha#101 ~"}));
    EXPECT_FALSE(IsMapped(Paths["ViewAlpha"]));
    EXPECT_TRUE(IsMapped(Paths["ViewBeta"]));
    EXPECT_EQ(Rui->PinzList.count, 1);
    EXPECT_FALSE(Rui->HasPinz(alpha));
    EXPECT_EQ(Entry("Alpha Trend")->Pinz, nullptr);
    EXPECT_EQ(Rui->FormList.count, 1);
    EXPECT_EQ(Rui->FormList[0], &otherForm);
    EXPECT_EQ(Rui->PropPinz, nullptr);
    EXPECT_EQ(Host->Grid->Count(), 0);
    EXPECT_FALSE(Host->Grid->OnChangeProp);
    // The view is gone, so its old pointer may only be compared with the loaded ones; a second
    // unload returns false.
    EXPECT_FALSE(Rui->UnloadRuiPin(alpha));
    int source = 0;
    Rui->SetDelDAQSource(&source); // only the view that is left
    EXPECT_EQ(Only(CallLogTake(), "kind=83").size(), 1u);

    // Deleting asks the permission first.
    bool allow = false;
    struct TAsk {
        bool* Allow;
        bool CanEdit() { return *Allow; }
    } ask{&allow};
    Rui->OnCanEdit = MakeClosure<TCanEditEvent, &TAsk::CanEdit>(&ask);
    EXPECT_FALSE(Rui->DeleteRuiPin(beta));
    EXPECT_TRUE(IsMapped(Paths["ViewBeta"]));
    allow = true;
    EXPECT_TRUE(Rui->DeleteRuiPin(beta));
    EXPECT_FALSE(IsMapped(Paths["ViewBeta"]));
    EXPECT_EQ(Rui->PinzList.count, 0);
}

TEST_F(RunUI, ClearPinzDllUnloadsFromTheLastAndGoesOnPastAThrowingDelete) {
    Start({"ViewAlpha", "ViewBeta", "ViewThrows"});
    TPinzQV* alpha = Add("Alpha Trend");
    TPinzQV* throws = Add("Throwing View");
    Add("Beta Trend");
    Rui->AddPinz(alpha);
    QWidget form;
    Rui->AddForm(&form);
    Rui->ShowProperty(Host->Grid, throws);
    CallLogTake();
    TTraceListener trace;
    ASSERT_TRUE(trace.Live());

    Rui->ClearPinzDll();
    // Two passes from the last view to the first: each view loses its active callback before one
    // is deleted, then each is deleted and its library dropped in turn, 103, 102, 101.
    EXPECT_EQ(CallLogTake(),
              (std::vector<std::string>{"ViewBeta#103 SetActive empty", "ViewThrows#102 SetActive empty",
                                        "ViewAlpha#101 SetActive empty", "ViewBeta#103 Delete",
                                        "ViewBeta#103 ~", "ViewThrows#102 Delete", "ViewThrows#102 ~",
                                        "ViewAlpha#101 Delete", "ViewAlpha#101 ~"}));
    // The trace counts from zero: of the three views at 0, 1 and 2, ViewThrows is the one at 1.
    // Its exception is reported, and the walk goes on to ViewAlpha.
    EXPECT_TRUE(trace.WaitFor("unload rui pin error : 1/3, ViewThrows, delete refused"));
    EXPECT_FALSE(AnyMapped());
    EXPECT_TRUE(Rui->RunPinList.empty());
    EXPECT_EQ(Rui->PinzList.count, 0);
    EXPECT_EQ(Rui->FormList.count, 0);
    EXPECT_EQ(Host->Grid->Count(), 0);
    EXPECT_EQ(Rui->PropPinz, nullptr);
}

TEST_F(RunUI, AThrowingDeleteStillUnloadsTheLibrary) {
    // The listener must be live before Start, because the scan in the manager's constructor writes
    // the line waited for.
    TTraceListener trace;
    ASSERT_TRUE(trace.Live());
    Start({"ViewThrows"}); // scanned: listed, its scan object's delete throws
    EXPECT_TRUE(trace.WaitFor("Load RUIPin : ViewThrows.rpu, delete refused"));
    ASSERT_EQ(Rui->PluginUIList.count, 1);
    EXPECT_EQ(Rui->PluginUIList[0].Pinz, nullptr);
    EXPECT_FALSE(IsMapped(Paths["ViewThrows"]));

    TPinzQV* view = Add("Throwing View");
    ASSERT_TRUE(view);
    Rui->AddPinz(view);
    // Here the exception reaches the caller, unlike in the scan and in ClearPinzDll, but only
    // after the view has left both lists and its library is unmapped. A caller has to expect it.
    EXPECT_THROW(Rui->UnloadRuiPin(view), std::runtime_error);
    EXPECT_TRUE(Rui->RunPinList.empty());
    EXPECT_EQ(Rui->PinzList.count, 0);
    EXPECT_FALSE(IsMapped(Paths["ViewThrows"]));
}
