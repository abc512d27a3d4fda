// The plug-in manager: the folder scan, the calling order of a created object, dynamic ids, run and
// stop through the pass-through objects, unloading through each object's own library.
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "ClsPinzMgr.h"
#include "ClsQzTrace.h"
#include "TestSupport.h"
#include "../common/TempFolder.h"

namespace {
// File-wide because RecordProgress is a plain function with no object to write to; SetUp empties
// it so that one test's lines do not reach the next.
std::vector<std::string> progress;
void RecordProgress(const char* text) {
    progress.emplace_back(text);
}

struct TMessages : TqzTraceReceiver {
    std::vector<std::string> Lines;
    // The record comes as a view, which does not keep its characters alive, so each one is copied
    // into a string of its own.
    void ReceiveRecord(std::string_view record) override { Lines.emplace_back(record); }
};

// Plays the owner that the manager passes property results on to. It keeps the last pair it was
// given; Index starts at -1 so that a call that never came cannot pass for the expected 7.
struct TOwner {
    void* Buffer = nullptr;
    int Index = -1;
    TPropChangeResult Result(void* buff, int index) {
        Buffer = buff;
        Index = index;
        return crUpdate;
    }
};

class PinzMgr : public ::testing::Test {
protected:
    void SetUp() override {
        Mgr.PluginDir = DoublesDir();
        // The log is shared by the whole process, so lines left by an earlier test have to be
        // dropped before this one compares its own.
        CallLogTake();
        progress.clear();
    }
    // A config node that steers a recording double.
    pugi::xml_node Config(const char* name, const char* attribute = nullptr, const char* value = nullptr) {
        // Each call appends another sibling to Doc, so one test can configure several objects
        // without their attributes mixing.
        pugi::xml_node node = Doc.append_child("Property");
        node.append_attribute("Name") = name;
        if (attribute)
            node.append_attribute(attribute) = value;
        return node;
    }
    // Places an object with a form, as a device node. The parent is given by its dynamic id, -1
    // meaning none, and the default empty node means that the object gets no ReadConfig call.
    TPinzQV* Load(const char* file, int parent, int id, pugi::xml_node node = {}) {
        return Mgr.LoadPinzDllFile(file, parent, id, ntDevice, node, false, nullptr);
    }
    static bool Has(const std::vector<std::string>& log, const std::string& line) {
        return std::find(log.begin(), log.end(), line) != log.end();
    }

    // Declared before Mgr, and so destroyed after it: the nodes handed to the manager are only
    // handles into this document.
    pugi::xml_document Doc;
    TPinzMgr Mgr;
};
} // namespace

TEST_F(PinzMgr, ScanRecordsEveryLoadableLibraryAndUnloadsIt) {
    Mgr.LoadingWord = "loading";
    Mgr.LoadingMsg = RecordProgress;
    TPinzFileList files;
    files.Add(new TPinzLoadFiles{99, "old.so", "old"}); // freed by the scan
    Mgr.GetDevPinzList(files);
    // The old entry of kind 99 is gone, and of the six libraries checked below only DevA, DevB and
    // QVtapNode are listed.
    ASSERT_EQ(files.count, 3);
    EXPECT_EQ(files[0]->Kind, 8);
    EXPECT_EQ(files[0]->File, "DevA.so");
    EXPECT_EQ(files[0]->Name, "DevA");
    EXPECT_EQ(files[0]->NodeType, ntDevice);
    // The scan object is destroyed before the scan returns, so an entry carries only the identity
    // read from it.
    EXPECT_EQ(files[0]->Object, nullptr);
    EXPECT_EQ(files[1]->Kind, 1002);
    EXPECT_EQ(files[2]->Kind, 200);
    // The listed name need not be the file name: the library QVtapNode appears as "DAQ Pin", in
    // the progress text as well.
    EXPECT_EQ(files[2]->Name, "DAQ Pin");
    EXPECT_EQ(progress, (std::vector<std::string>{"DevA loading", "DevB loading", "DAQ Pin loading"}));
    EXPECT_EQ(Mgr.PinList.count, 0);
    // The libraries that gave no entry are checked too, since a library that is turned down must
    // also be let go.
    for (const char* name : {"DevA", "DevB", "NoCreate", "NoDelete", "Refuse", "QVtapNode"})
        EXPECT_FALSE(IsLoaded(DoublePath(name))) << name;
    // Each scan object is free-standing, without form, numbered by the entries so far.
    const std::vector<std::string> log = CallLogTake();
    EXPECT_TRUE(Has(log, "DevA Create parent=- type=5 noform=1"));
    EXPECT_TRUE(Has(log, "DevB Create parent=- type=5 noform=1"));
    EXPECT_TRUE(Has(log, "DevB#1 Delete"));

    const TTempFolder empty("pct-empty-plugin-");
    Mgr.PluginDir = empty.path.string() + "/";
    progress.clear();
    // The list still holds the three entries of the first scan; a folder without libraries has to
    // empty it, not leave it as it was.
    Mgr.GetDevPinzList(files);
    EXPECT_EQ(files.count, 0);
    EXPECT_TRUE(progress.empty());
}

// A scan with a keeper leaves the libraries it scanned loaded (their scan objects gone) until the
// keeper lets them go; a load in between takes the kept library.
TEST_F(PinzMgr, AScanWithAKeeperLeavesItsLibrariesLoadedUntilReleased) {
    TPinzKeptLibraries kept;
    Mgr.KeepScanned = &kept;
    TPinzFileList files;
    Mgr.GetDevPinzList(files);
    ASSERT_EQ(files.count, 3);
    EXPECT_EQ(kept.Count(), 3u);
    EXPECT_EQ(Mgr.PinList.count, 0);
    for (const char* name : {"DevA", "DevB", "QVtapNode"})
        EXPECT_TRUE(IsLoaded(DoublePath(name))) << name;
    for (const char* name : {"NoCreate", "NoDelete", "Refuse"})
        EXPECT_FALSE(IsLoaded(DoublePath(name))) << name;
    CallLogTake();
    TPinzQV* object = Load("DevA.so", -1, 0);
    ASSERT_NE(object, nullptr);
    // Gives up the keeper's holds only. DevB has no object and goes at once, while DevA stays
    // until its one object is unloaded below.
    kept.Release();
    EXPECT_TRUE(IsLoaded(DoublePath("DevA"))) << "held by its object";
    EXPECT_FALSE(IsLoaded(DoublePath("DevB")));
    Mgr.UnLoadPin(object);
    EXPECT_FALSE(IsLoaded(DoublePath("DevA")));
    files.FreeAll();
}

TEST_F(PinzMgr, CreatesAnObjectInTheContractsCallingOrder) {
    TOwner owner;
    Mgr.OwnerResult = MakeClosure<TOwnerResultEvent, &TOwner::Result>(&owner);
    TPinzQV* port = Load("DevA.so", -1, 0, Config("Port"));
    ASSERT_NE(port, nullptr);
    TPinzQV* device = Load("DevA.so", 0, 1, Config("Dev"));
    ASSERT_NE(device, nullptr);
    // The prefix changes from DevA to Port within one load because the double takes its shown name
    // from the node in ReadConfig. The parent hears of the child last, when the child already has
    // its closure and its configuration. No SetDynamicID line appears although the prefixes carry
    // the ids 0 and 1: the manager places the id without that call.
    const std::vector<std::string> expected{
        "DevA Create parent=- type=2 noform=0",
        "DevA#0 SetPropChangeResult",
        "Port#0 ReadConfig 0",
        "DevA Create parent=0 type=2 noform=0",
        "DevA#1 SetPropChangeResult",
        "Dev#1 ReadConfig 0",
        "Port#0 SetAddChildPinz 1",
    };
    EXPECT_EQ(CallLogTake(), expected);
    EXPECT_EQ(device->Parent, port);
    EXPECT_EQ(Mgr.LastDynamicID, 1);
    ASSERT_EQ(Mgr.PinList.count, 2);
    EXPECT_EQ(Mgr.PinList[1]->File, "DevA.so");
    EXPECT_EQ(Mgr.PinList[1]->Object, device);

    // The result closure the manager installed reaches the owner with (buffer, index).
    int buffer = 0;
    // Code 999 makes the double call the closure it was given. Value 0 lets it use index 7, Param3
    // is passed on as the buffer, and the closure's answer comes back in Value.
    TPinDevice report(999, nullptr, nullptr, {}, 0, &buffer);
    PinzSendCommand(device, report);
    EXPECT_EQ(report.Value, crUpdate);
    EXPECT_EQ(owner.Buffer, &buffer);
    EXPECT_EQ(owner.Index, 7);
    // Only the owner's closure is emptied. The double still holds the one the manager installed,
    // which now answers crSuccess by itself.
    Mgr.OwnerResult = {};
    PinzSendCommand(device, report);
    EXPECT_EQ(report.Value, crSuccess);

    // Without a form no result closure, without a node no ReadConfig.
    CallLogTake();
    EXPECT_NE(Mgr.LoadPinzDllFile("DevB.so", -1, 2, ntFree, {}, true, nullptr), nullptr);
    EXPECT_EQ(CallLogTake(), (std::vector<std::string>{"DevB Create parent=- type=5 noform=1"}));
}

TEST_F(PinzMgr, LoadsOnlyPlainFileNamesFromThePluginFolder) {
    EXPECT_NE(Load("devb.DLL", -1, 0), nullptr); // a stored "X.dll" means X.so, case is ignored
    EXPECT_EQ(Mgr.PinList[0]->File, "DevB.so");
    // The first two lead to a library that does exist, so their refusal rests on the form of the
    // name and not on a failed load. The others try a backslash, a bare parent folder, an absent
    // file and an empty name.
    for (const std::string& bad :
         {std::string("../Plugin/DevA.so"), DoublePath("DevA"), std::string("sub\\DevA.so"),
          std::string(".."), std::string("Missing.so"), std::string("")}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(Load(bad.c_str(), -1, 1), nullptr);
    }
    EXPECT_EQ(Mgr.PinList.count, 1);
    // Only the first load left lines. Had a refused name got as far as the create export of DevA,
    // its Create line would stand here too.
    EXPECT_EQ(CallLogTake(), (std::vector<std::string>{"DevB Create parent=- type=2 noform=0",
                                                       "DevB#0 SetPropChangeResult"}));

    // A refused placement frees the library at once; a library without an export is refused.
    EXPECT_EQ(Load("Refuse.so", -1, 2), nullptr);
    EXPECT_FALSE(IsLoaded(DoublePath("Refuse")));
    EXPECT_EQ(Load("NoDelete.so", -1, 2), nullptr);
    EXPECT_EQ(Mgr.PinList.count, 1);
}

TEST_F(PinzMgr, DynamicIdsAndLookup) {
    // With nothing loaded there is no highest id to count from, and the answer is -1.
    EXPECT_EQ(Mgr.GetNextDynamicID(), -1);
    TPinzQV* a = Load("DevA.so", -1, 0);
    TPinzQV* b = Load("DevA.so", -1, 5);
    Load("DevA.so", -1, 3);
    // The next id is one above the highest in use, not above the last one given: ids 0, 5 and 3
    // lead to 6, while LastDynamicID holds the 3 of the latest load. The gaps at 1, 2 and 4 are
    // not filled.
    EXPECT_EQ(Mgr.GetNextDynamicID(), 6);
    EXPECT_EQ(Mgr.LastDynamicID, 3);
    EXPECT_EQ(Mgr.GetPinz(0), a);
    EXPECT_EQ(Mgr.GetPinz(5), b);
    EXPECT_EQ(Mgr.GetPinz(-1), nullptr);
    EXPECT_EQ(Mgr.GetPinz(4), nullptr);

    TPinzFileList files;
    Mgr.GetDevPinzList(files); // nothing of the scan stays loaded beside them
    EXPECT_EQ(Mgr.PinList.count, 3);
    // This load finds its library by kind in the scanned list, not by file name: kind 200 is
    // placed under id 5 and takes id 6. Kind 77 below has no entry and gives null.
    TPinzQV* tap = Mgr.LoadPinzDllFile2(files, 200, 5, 6, 0, {}, nullptr);
    ASSERT_NE(tap, nullptr);
    EXPECT_EQ(tap->Parent, b);
    EXPECT_EQ(tap->DynamicID, 6);
    EXPECT_EQ(Mgr.LoadPinzDllFile2(files, 77, -1, 7, 0, {}, nullptr), nullptr);
}

TEST_F(PinzMgr, RunsAndStopsThroughThePassThroughObjects) {
    EXPECT_FALSE(Mgr.SetConnect(true)); // no pass-through object
    Load("DevA.so", -1, 0, Config("Port"));
    Load("DevA.so", 0, 1, Config("Dev"));
    // The pass-through object hangs below Dev. It is no recording double, so it writes no lines
    // and shows up only as the sender 2 in the read-event calls.
    Load("QVtapNode.so", 1, 2);
    Load("DevB.so", -1, 3, Config("View"));
    CallLogTake();

    EXPECT_TRUE(Mgr.SetConnect(true));
    EXPECT_TRUE(Mgr.SetDAQRun(true, drFirst));
    // The second start adds the same read event again, but the double keeps a handler once. The
    // first stop therefore finds it, and the two removals after that report it missing.
    EXPECT_TRUE(Mgr.SetDAQRun(true, drSecond));
    EXPECT_TRUE(Mgr.SetDAQRun(false, drSecond));
    EXPECT_TRUE(Mgr.SetDAQRun(false, drFirst));
    // Disconnecting stops the device once more before it disconnects: the third DAQStop in the
    // list comes from here, not from SetDAQRun.
    EXPECT_TRUE(Mgr.SetConnect(false));
    const std::string started = " SendParam kind=54 flag=0 value=0 code=113 p1=0 text= p3=null";
    // Connect, run and stop reach only Dev, the parent of the pass-through object. Port and View
    // see just the start record, code 113, which goes out to the three doubles after each of the
    // two starts and after no stop.
    const std::vector<std::string> expected{
        "Dev#1 Connect 0",
        "Dev#1 SetAddReadEvent 2",
        "Dev#1 DAQRun 0",
        "Port#0" + started,
        "Dev#1" + started,
        "View#3" + started,
        "Dev#1 SetAddReadEvent 2",
        "Dev#1 DAQRun 1",
        "Port#0" + started,
        "Dev#1" + started,
        "View#3" + started,
        "Dev#1 DAQStop 1",
        "Dev#1 SetDelReadEvent 2 found",
        "Dev#1 DAQStop 0",
        "Dev#1 SetDelReadEvent 2 missing",
        "Dev#1 DAQStop 0",
        "Dev#1 SetDelReadEvent 2 missing",
        "Dev#1 Disconnect",
    };
    EXPECT_EQ(CallLogTake(), expected);
}

TEST_F(PinzMgr, RunWithoutPassThroughStillAnnouncesTheStart) {
    Load("DevA.so", -1, 0);
    CallLogTake();
    EXPECT_FALSE(Mgr.SetDAQRun(true, drFirst));
    // One object is loaded, so one start record is the whole log; with no pass-through object
    // below it, DevA gets neither DAQRun nor SetAddReadEvent.
    EXPECT_EQ(CallLogTake().size(), 1u);
}

TEST_F(PinzMgr, AFailingConnectIsReportedWithItsParentChain) {
    TMessages messages;
    TqzTrace messageLog(&messages);
    Mgr.MessageLog = &messageLog;
    Load("DevA.so", -1, 0, Config("COM1"));
    Load("DevA.so", 0, 1, Config("Master"));
    Load("DevA.so", 1, 2, Config("Dev", "ConnectThrows", "1"));
    Load("QVtapNode.so", 2, 3);
    Load("DevA.so", 0, 4, Config("Other"));
    Load("QVtapNode.so", 4, 5);
    // Two branches hang below COM1: Master with Dev, whose Connect throws, and Other. The
    // exception ends only Dev's attempt, and one device that connects is enough for the result
    // true.
    EXPECT_TRUE(Mgr.SetConnect(true)); // the second device still connects
    // The chain runs from the failing device up to the root, with a comma and a space after each
    // name, the last one included.
    EXPECT_EQ(messages.Lines, (std::vector<std::string>{"4|Loading Device|Dev, Master, COM1, |"}));
}

TEST_F(PinzMgr, UnloadDetachesDestroysThroughItsLibraryAndFrees) {
    // The port comes from DevB so that the device is the only object holding DevA; otherwise the
    // check that DevA is unloaded could not succeed.
    TPinzQV* port = Load("DevB.so", -1, 0, Config("Port"));
    TPinzQV* device = Load("DevA.so", 0, 1, Config("Dev"));
    Load("QVtapNode.so", 1, 2);
    Load("QVtapNode.so", 1, 3);
    ASSERT_EQ(device->Children.count, 2);
    CallLogTake();
    // The parent lets go of the child before the child is destroyed. "Delete" is written by the
    // library's own delete export and "~" by the destructor it then runs, so the pair shows which
    // way the object went.
    EXPECT_TRUE(Mgr.UnLoadPin(device));
    EXPECT_EQ(CallLogTake(),
              (std::vector<std::string>{"Port#0 SetDelChildPinz 1", "Dev#1 Delete", "Dev#1 ~"}));
    EXPECT_EQ(port->Children.count, 0); // no dangling child is left behind
    EXPECT_FALSE(IsLoaded(DoublePath("DevA")));
    // Only the first pass-through child went with it.
    ASSERT_EQ(Mgr.PinList.count, 2);
    EXPECT_EQ(Mgr.PinList[1]->Object->DynamicID, 3);

    // The pointer is stale by now, so the manager must compare it with its entries and not follow
    // it.
    EXPECT_FALSE(Mgr.UnLoadPin(device));
    EXPECT_FALSE(Mgr.UnLoadPin(nullptr));
    EXPECT_EQ(Mgr.PinList.count, 2);
}

TEST_F(PinzMgr, ClearDestroysFromTheLastToTheFirst) {
    // A and C share DevA with B between them, so the order of destruction cannot be mistaken for
    // one grouped by library.
    Load("DevA.so", -1, 0, Config("A"));
    Load("DevB.so", -1, 1, Config("B"));
    Load("DevA.so", -1, 2, Config("C"));
    CallLogTake();
    TTraceListener trace;
    ASSERT_TRUE(trace.Live());
    Mgr.ClearPinzDll();
    EXPECT_EQ(CallLogTake(), (std::vector<std::string>{"C#2 Delete", "C#2 ~", "B#1 Delete", "B#1 ~",
                                                       "A#0 Delete", "A#0 ~"}));
    // Entries from the last, each with the count taken before the clear.
    const std::vector<std::string> lines = trace.Collect("clear ", "clear 0/");
    ASSERT_EQ(lines.size(), 3u);
    // The head of a line is index/count, then the kind: entry 2 of 3 is C, of kind 8. What follows
    // the bar is not compared.
    EXPECT_EQ(lines[0].substr(0, 14), "clear 2/3, 8 |");
    EXPECT_EQ(lines[1].substr(0, 17), "clear 1/3, 1002 |");
    EXPECT_EQ(lines[2].substr(0, 14), "clear 0/3, 8 |");
    EXPECT_EQ(Mgr.PinList.count, 0);
    EXPECT_EQ(Mgr.LastDynamicID, 0);
    // DevA was loaded for two objects, so it leaves the process only when both holds have been
    // dropped.
    EXPECT_FALSE(IsLoaded(DoublePath("DevA")));

    Load("DevA.so", -1, 0);
    Mgr.Reset(); // no run-mode definition: Reset clears
    EXPECT_EQ(Mgr.PinList.count, 0);
}
