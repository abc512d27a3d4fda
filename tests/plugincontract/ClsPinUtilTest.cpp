// The utility holder loads one library from beside the program and drives it with fixed commands.
#include <cstdlib>
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "ClsPinUtil.h"
#include "TestSupport.h"

namespace {
// The doubles' folder stands in for the program folder: holders take Plugin/<name>.so from there.
class TProgramFolder {
public:
    // An unset variable gives a null pointer, which std::string must not be built from, so it is
    // saved as empty text.
    TProgramFolder() : Saved(std::getenv("QV_BIN_DIR") ? std::getenv("QV_BIN_DIR") : "") {
        // The doubles' folder itself plays the Plugin folder, so the program folder is its parent,
        // reached by "..". The last argument 1 replaces a value that is already set.
        setenv("QV_BIN_DIR", (DoublesDir() + "..").c_str(), 1);
    }
    // Runs also when a failed ASSERT leaves the test early, so the changed folder does not leak
    // into later tests.
    ~TProgramFolder() { setenv("QV_BIN_DIR", Saved.c_str(), 1); }

private:
    std::string Saved;
};

std::string Relative(const std::string& name) {
    return "Plugin/" + name + ".so";
}

struct TTagSink {
    int Calls = 0;
    int Add(TLinkIOData*) { return ++Calls; }
};
} // namespace

TEST(PinUtil, LoadCreatesTheObjectAndAsksForItsStatus) {
    // Declared before the holder, so it is destroyed after it: the folder setting covers the
    // holder's whole life.
    const TProgramFolder folder;
    CallLogTake();
    TPinUtil util("plugin\\deva.DLL", "Tool"); // as a Part names it: found without regard to case
    EXPECT_TRUE(util.Exists);
    EXPECT_EQ(util.Path, DoublePath("DevA"));
    // An address with no widget behind it; it is only passed along as a number. 0x1234 is 4660,
    // the p1 of the first command in the log below.
    auto* owner = reinterpret_cast<QWidget*>(0x1234);
    ASSERT_TRUE(util.Load(owner, false));
    EXPECT_TRUE(util.Loaded);
    ASSERT_NE(util.Status, nullptr);
    EXPECT_EQ(*util.Status, 1);
    // Loading creates the object first, then sends two commands: code 49 carries the owner, code
    // 22 carries nothing. The null parent is logged as "-".
    const std::vector<std::string> expected{
        "DevA Create parent=- type=5 noform=0",
        "DevA#0 SendParam kind=54 flag=0 value=0 code=49 p1=4660 text= p3=null",
        "DevA#0 SendParam kind=54 flag=0 value=0 code=22 p1=0 text= p3=null",
    };
    // Taking the log also empties it, so the next check sees only what happened since.
    EXPECT_EQ(CallLogTake(), expected);

    EXPECT_TRUE(util.Load(owner, false)); // already loaded: nothing sent
    EXPECT_TRUE(CallLogTake().empty());

    util.unloadLibrary();
    // The object is disconnected and deleted while its library is still loaded, because its
    // destructor is code of that library.
    EXPECT_EQ(CallLogTake(), (std::vector<std::string>{"DevA#0 Disconnect", "DevA#0 Delete", "DevA#0 ~"}));
    EXPECT_FALSE(util.Loaded);
    EXPECT_EQ(util.Object, nullptr);
    EXPECT_FALSE(IsLoaded(DoublePath("DevA")));
}

TEST(PinUtil, LoadWithConnectConnectsInsteadOfSendingCommands) {
    const TProgramFolder folder;
    TPinUtil util(Relative("DevA"), "Tool");
    CallLogTake();
    // With true as second argument the owner goes to Connect, logged as 16 for 0x10, and neither
    // command 49 nor 22 is sent.
    EXPECT_TRUE(util.Load(reinterpret_cast<QWidget*>(0x10), true));
    EXPECT_EQ(CallLogTake(),
              (std::vector<std::string>{"DevA Create parent=- type=5 noform=0", "DevA#0 Connect 16"}));
    // Status stays null on this path, so a caller that loads with connect must not dereference it.
    EXPECT_EQ(util.Status, nullptr);
}

TEST(PinUtil, CommandsCarryTheirArguments) {
    const TProgramFolder folder;
    TPinUtil util(Relative("DevA"), "Tool");
    ASSERT_TRUE(util.Load(nullptr, false));
    // Drops the entries made by Load, so the expected list starts at init.
    CallLogTake();
    int data = 0;
    // All five arguments can be found in one record: 0x20 as p1=32, 42 as the text, &data as
    // p3=set, 9 as value and true as flag=1.
    util.init(reinterpret_cast<QWidget*>(0x20), 42, &data, 9, true);
    util.SendDelDAQSource(77);
    pugi::xml_document doc;
    util.SetConfigNode(doc.append_child("Texts"));
    // The closure refers to this object by address, so it has to outlive the calls made through
    // it.
    TTagSink sink;
    util.SetAddTagEvent(nullptr, MakeClosure<TAddTagEvent, &TTagSink::Add>(&sink));
    util.Connect();
    util.DAQRun();
    util.DAQStop();
    util.Disconnect();
    const std::vector<std::string> expected{
        "DevA#0 SendParam kind=54 flag=1 value=9 code=0 p1=32 text=42 p3=set",
        "DevA#0 SendParam kind=83 flag=0 value=0 data=77",
        "DevA#0 SendParam kind=54 flag=0 value=0 code=15 p1=0 text= p3=set",
        "DevA#0 SendParam kind=54 flag=0 value=0 code=47 p1=0 text= p3=set",
        "DevA#0 Connect 0",
        "DevA#0 DAQRun 0",
        "DevA#0 DAQStop 0",
        "DevA#0 Disconnect",
    };
    EXPECT_EQ(CallLogTake(), expected);
    EXPECT_EQ(sink.Calls, 1); // the plug-in reached the tag list through the closure copy
}

TEST(PinUtil, AnUnloadedHolderDoesNothing) {
    const TProgramFolder folder;
    TPinUtil util(Relative("DevA"), "Tool");
    CallLogTake();
    // Without a Load there is no object to forward to; each of these calls must return without
    // touching one.
    util.Connect();
    util.Disconnect();
    util.DAQRun();
    util.DAQStop();
    util.SendDelDAQSource(1);
    EXPECT_TRUE(CallLogTake().empty());

    // Exists is settled at construction, before Load is tried, and Load then answers false instead
    // of throwing.
    TPinUtil missing(Relative("Missing"), "Missing");
    EXPECT_FALSE(missing.Exists);
    EXPECT_FALSE(missing.Load(nullptr, false));
}

TEST(PinUtil, ARefusedObjectLeavesNoLibraryLoaded) {
    const TProgramFolder folder;
    TPinUtil util(Relative("Refuse"), "Refuse");
    EXPECT_FALSE(util.Load(nullptr, false));
    EXPECT_FALSE(util.Loaded);
    // The library file is there, but its object is refused. Load must then undo its own first
    // step, or the module would stay mapped with nobody to free it.
    EXPECT_EQ(util.Module, nullptr);
    EXPECT_FALSE(IsLoaded(DoublePath("Refuse")));
}
