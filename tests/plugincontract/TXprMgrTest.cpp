// Run-mode definitions: their pins, start-up records, user-interface options and file commands.
#include <QBuffer>
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "ClsPinzMgr.h"
#include "TestSupport.h"

namespace {
// Takes the place of the message box: it writes down the text and both button labels, and answers
// true as if the first button had been pressed.
struct TBoxes {
    std::vector<std::string> Texts;
    bool Show(const std::string& text, const std::string& ok, const std::string& cancel) {
        Texts.push_back(text + "|" + ok + "|" + cancel);
        return true;
    }
};

class XprMgr : public ::testing::Test {
protected:
    void SetUp() override {
        Mgr.PluginDir = DoublesDir();
        Mgr.MsgBox = MakeClosure<TMsgBoxEvent, &TBoxes::Show>(&Boxes);
        // An address used only as a number. No widget lives there, so nothing may follow it; it
        // comes back in the call log as 16384.
        Xpr.MainForm = reinterpret_cast<QWidget*>(0x4000);
        CallLogTake();
    }
    static std::string Fixture(const char* name) { return std::string(QV_TEST_DATA_DIR "/") + name; }

    TPinzMgr Mgr;
    // Refers to an object reached through Mgr, so Mgr has to stay declared before it.
    TXprMgr& Xpr = *Mgr.XprMgr;
    TPinzFileList Files;
    TBoxes Boxes;
};
} // namespace

TEST_F(XprMgr, LoadsItsPinsAsFreeStandingObjects) {
    ASSERT_TRUE(Xpr.Load(Fixture("RunMode.xpr"), Files));
    EXPECT_TRUE(Xpr.Loaded);
    ASSERT_EQ(Files.count, 3);
    // Without DID a pin takes its index among the children of Load (the comment counts).
    EXPECT_EQ(Files[0]->File, "DevA.dll");
    EXPECT_EQ(Files[0]->Kind, 8);
    EXPECT_EQ(Files[0]->Name, "DevA");
    EXPECT_EQ(Files[0]->NodeType, ntDevice);
    ASSERT_NE(Files[0]->Object, nullptr);
    EXPECT_EQ(Files[0]->Object->DynamicID, 1);
    EXPECT_EQ(Files[0]->Object->Parent, nullptr);
    EXPECT_EQ(Files[1]->Object->DynamicID, 7);
    EXPECT_EQ(Files[1]->Object->Parent, Files[0]->Object);
    EXPECT_EQ(Files[2]->Kind, 1002);
    EXPECT_EQ(Files[2]->Object->DynamicID, 5); // "x" is no number
    EXPECT_EQ(Files[2]->Object->Parent, nullptr);
    EXPECT_EQ(Mgr.PinList.count, 3); // "../Plugin/DevA.so" and the missing library are left out

    const std::vector<std::string> log = CallLogTake();
    const std::string mainForm = std::to_string(0x4000);
    // The pins are created free-standing, type 5, but with a form, so unlike scan objects they get
    // the result closure. No ReadConfig line appears. A pin's start-up records follow once it has
    // its closure and, for the second pin, its parent.
    const std::vector<std::string> expected{
        "DevA Create parent=- type=5 noform=0",
        "DevA#1 SetPropChangeResult",
        "DevA Create parent=1 type=5 noform=0",
        "DevA#7 SetPropChangeResult",
        "DevA#1 SetAddChildPinz 7",
        "DevA#7 SendParam kind=84 flag=0 value=0 data=" + mainForm, // "_2" after a missing "_1" is not read
        "DevB Create parent=- type=5 noform=0",
        "DevB#5 SetPropChangeResult",
        "DevB#5 SendParam kind=7 flag=0 value=0 data=" + mainForm, // kind 54 cannot carry the main form
        "DevB#5 SendParam kind=0 flag=0 value=0 data=" + mainForm,
    };
    EXPECT_EQ(log, expected);
}

TEST_F(XprMgr, ReadsTheUserInterfaceOptions) {
    ASSERT_TRUE(Xpr.Load(Fixture("RunMode.xpr"), Files));
    EXPECT_EQ(Xpr.Caption, "Line Monitor");
    EXPECT_TRUE(Xpr.HideSelection);
    ASSERT_EQ(Xpr.Layouts.count, 2);
    EXPECT_EQ(Xpr.Layouts[0].Name, "Tags");
    EXPECT_EQ(Xpr.Layouts[0].Mode, 1);
    EXPECT_EQ(Xpr.Layouts[0].Pos, 2);
    EXPECT_EQ(Xpr.Layouts[0].Height, 300);
    EXPECT_EQ(Xpr.Layouts[1].Name, "Graph");
    EXPECT_EQ(Xpr.Layouts[1].Height, 0);
    ASSERT_EQ(Xpr.Toolbar.count, 3);
    EXPECT_TRUE(Xpr.Toolbar[0]);
    EXPECT_FALSE(Xpr.Toolbar[1]);
    EXPECT_TRUE(Xpr.Toolbar[2]);
    ASSERT_EQ(Xpr.Menus.count, 2);
    EXPECT_EQ(Xpr.Menus[0].Show, 1);
    EXPECT_EQ(Xpr.Menus[0].Items[1], 0);
    EXPECT_EQ(Xpr.Menus[0].Items[28], 1);
    EXPECT_EQ(Xpr.Menus[0].Items[29], 0); // the thirtieth item; the two beyond it are not stored
    EXPECT_EQ(Xpr.Menus[1].Show, 0);
    EXPECT_EQ(Xpr.Menus[1].Items[1], 1);
    EXPECT_EQ(Xpr.Menus[1].Items[2], 0);
    ASSERT_NE(Xpr.Logo, nullptr);
    // These are the eight signature bytes of a PNG file. None of them is zero, so the literal
    // reaches the byte array at full length.
    EXPECT_EQ(Xpr.Logo->data(), QByteArray("\x89PNG\r\n\x1a\n"));
    // The buffer stands at its start, so a reader gets the picture from the first byte.
    EXPECT_EQ(Xpr.Logo->pos(), 0);
    EXPECT_EQ(Xpr.VersionText, "Version 2.1");
    EXPECT_EQ(Xpr.BuildText, "Build by Line team");
    EXPECT_EQ(Xpr.Description, "Line file");
    EXPECT_EQ(Xpr.Extension, "lmx");
    EXPECT_EQ(Xpr.Filter, "Line files (*.lmx)|*.lmx");

    // A later definition replaces the options; a LOGO that does not decode keeps the picture.
    ASSERT_TRUE(Xpr.Load(Fixture("NoLogo.xpr"), Files));
    EXPECT_EQ(Xpr.Caption, "Second");
    EXPECT_EQ(Xpr.Layouts.count, 0);
    EXPECT_EQ(Xpr.Menus.count, 0);
    EXPECT_EQ(Xpr.Logo->data(), QByteArray("\x89PNG\r\n\x1a\n"));
    // The fixed word remains with nothing after it: the 2.1 of the first definition must not show
    // through.
    EXPECT_EQ(Xpr.VersionText, "Version ");
    EXPECT_FALSE(Xpr.HideSelection);
}

TEST_F(XprMgr, ForwardsTheFileCommandsToEveryLoadedObject) {
    ASSERT_TRUE(Xpr.Load(Fixture("RunMode.xpr"), Files));
    CallLogTake();
    Xpr.OpenFile("/data/a.lmx");
    // The command still goes out to the three pins, with an empty text; only CurrentFile is left
    // alone.
    Xpr.SaveFile("");
    EXPECT_EQ(Xpr.CurrentFile, "/data/a.lmx"); // an empty path keeps the current file
    Xpr.SaveFile("/data/b.lmx");
    EXPECT_EQ(Xpr.CurrentFile, "/data/b.lmx");
    Xpr.SetDAQLog(true);
    Mgr.Reset(); // with a definition loaded: its new-file command, the pins stay
    EXPECT_EQ(Xpr.CurrentFile, "");
    EXPECT_EQ(Mgr.PinList.count, 3);
    const std::vector<std::string> log = CallLogTake();
    ASSERT_EQ(log.size(), 15u);
    const std::string command = " SendParam kind=54 flag=0 value=0 code=";
    // Opening and saving share code 32 and differ in p1, which is 0 to open and 1 to save.
    EXPECT_EQ(log[0], "DevA#1" + command + "32 p1=0 text=/data/a.lmx p3=null");
    EXPECT_EQ(log[3], "DevA#1" + command + "32 p1=1 text= p3=null");
    EXPECT_EQ(log[8], "DevB#5" + command + "32 p1=1 text=/data/b.lmx p3=null");
    EXPECT_EQ(log[9], "DevA#1" + command + "33 p1=1 text= p3=null");
    EXPECT_EQ(log[14], "DevB#5" + command + "40 p1=1 text= p3=null");
}

TEST_F(XprMgr, AFileThatCannotBeReadIsReported) {
    EXPECT_FALSE(Xpr.Load(Fixture("Broken.xpr"), Files));
    EXPECT_FALSE(Xpr.Loaded);
    EXPECT_FALSE(Xpr.Load(Fixture("Missing.xpr"), Files));
    // Both failures give the same box, once for each attempt, and Load returns false even though
    // the box is answered with true.
    EXPECT_EQ(Boxes.Texts,
              (std::vector<std::string>{"XPR Load error : " + Fixture("Broken.xpr") + "|OK|Cancel",
                                        "XPR Load error : " + Fixture("Missing.xpr") + "|OK|Cancel"}));
    EXPECT_EQ(Files.count, 0);
    Mgr.Reset(); // nothing loaded: Reset clears
}
