// The utility holder loads one library from beside the program and drives it with fixed commands.
#include <filesystem>
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "ClsPinUtil.h"
#include "TestSupport.h"

namespace {
std::string Relative(const std::string& name) {
    return std::filesystem::relative(DoublePath(name), PINZ_ProgramDir()).string();
}

struct TTagSink {
    int Calls = 0;
    int Add(TLinkIOData*) { return ++Calls; }
};
} // namespace

TEST(PinUtil, LoadCreatesTheObjectAndAsksForItsStatus) {
    CallLogTake();
    TPinUtil util(Relative("DevA"), "Tool");
    EXPECT_TRUE(util.Exists);
    EXPECT_EQ(util.Path, DoublePath("DevA"));
    auto* owner = reinterpret_cast<QWidget*>(0x1234);
    ASSERT_TRUE(util.Load(owner, false));
    EXPECT_TRUE(util.Loaded);
    ASSERT_NE(util.Status, nullptr);
    EXPECT_EQ(*util.Status, 1);
    const std::vector<std::string> expected{
        "DevA Create parent=- type=5 noform=0",
        "DevA#0 SendParam kind=54 flag=0 value=0 code=49 p1=4660 text= p3=null",
        "DevA#0 SendParam kind=54 flag=0 value=0 code=22 p1=0 text= p3=null",
    };
    EXPECT_EQ(CallLogTake(), expected);

    EXPECT_TRUE(util.Load(owner, false)); // already loaded: nothing sent
    EXPECT_TRUE(CallLogTake().empty());

    util.unloadLibrary();
    EXPECT_EQ(CallLogTake(), (std::vector<std::string>{"DevA#0 Disconnect", "DevA#0 Delete", "DevA#0 ~"}));
    EXPECT_FALSE(util.Loaded);
    EXPECT_EQ(util.Object, nullptr);
    EXPECT_FALSE(IsLoaded(DoublePath("DevA")));
}

TEST(PinUtil, LoadWithConnectConnectsInsteadOfSendingCommands) {
    TPinUtil util(Relative("DevA"), "Tool");
    CallLogTake();
    EXPECT_TRUE(util.Load(reinterpret_cast<QWidget*>(0x10), true));
    EXPECT_EQ(CallLogTake(), (std::vector<std::string>{"DevA Create parent=- type=5 noform=0", "DevA#0 Connect 16"}));
    EXPECT_EQ(util.Status, nullptr);
}

TEST(PinUtil, CommandsCarryTheirArguments) {
    TPinUtil util(Relative("DevA"), "Tool");
    ASSERT_TRUE(util.Load(nullptr, false));
    CallLogTake();
    int data = 0;
    util.init(reinterpret_cast<QWidget*>(0x20), 42, &data, 9, true);
    util.SendDelDAQSource(77);
    pugi::xml_document doc;
    util.SetConfigNode(doc.append_child("Texts"));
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
    TPinUtil util(Relative("DevA"), "Tool");
    CallLogTake();
    util.Connect();
    util.Disconnect();
    util.DAQRun();
    util.DAQStop();
    util.SendDelDAQSource(1);
    EXPECT_TRUE(CallLogTake().empty());

    TPinUtil missing("plugincontract/Plugin/Missing.so", "Missing");
    EXPECT_FALSE(missing.Exists);
    EXPECT_FALSE(missing.Load(nullptr, false));
}

TEST(PinUtil, ARefusedObjectLeavesNoLibraryLoaded) {
    TPinUtil util(Relative("Refuse"), "Refuse");
    EXPECT_FALSE(util.Load(nullptr, false));
    EXPECT_FALSE(util.Loaded);
    EXPECT_EQ(util.Module, nullptr);
    EXPECT_FALSE(IsLoaded(DoublePath("Refuse")));
}
