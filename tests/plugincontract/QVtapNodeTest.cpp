// The pass-through plug-in: placement below devices, forwarding to its parent, records for its
// children, the buffer-size setting.
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "TestSupport.h"

namespace {
class TapNode : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp skips the test body, so no test runs on a library that did not
        // load.
        ASSERT_NE(Tap.Module, nullptr);
        Device = MakePin(DevA, nullptr, ntFree);
        // The doubles write this number into their log entries, so "DevA#4" below means the parent
        // device.
        Device->DynamicID = 4;
        CallLogTake();
    }
    TPinPtr NewTap(TPinzQV* parent) {
        // The last argument, false, creates the form and property page, which BufferSize and
        // several tests need.
        TPinPtr tap = MakePin(Tap, parent, ntDevice, false);
        // The plug-in may refuse the parent, and then the holder is empty and has no object to
        // number.
        if (tap)
            tap->DynamicID = 5;
        return tap;
    }
    // The row's position is fixed at 5, the same number that PropertyChange gets as its row in the
    // tests below.
    TPropValue* BufferSize(TPinzQV* tap) { return (*tap->PropList)[5]; }

    // Members are destroyed in reverse order: Device, declared last, goes first, while the library
    // holding its code is still loaded.
    TLoadedLib Tap{TapPath()};
    TLoadedLib DevA{DoublePath("DevA")}; // kind 8, category 0
    TLoadedLib DevB{DoublePath("DevB")}; // kind 1002, category 2
    TPinPtr Device{nullptr, {nullptr}};
};
} // namespace

TEST_F(TapNode, AcceptsOnlyParentsOfCategoryZeroOrNodeTypeFive) {
    TPinPtr view = MakePin(DevB, nullptr, ntFree);
    TPinPtr below = NewTap(Device.get());
    ASSERT_NE(below, nullptr);
    EXPECT_EQ(below->Parent, Device.get());
    EXPECT_EQ(below->KindID, 200);
    EXPECT_EQ(below->Category, 1);
    EXPECT_EQ(below->TreeRole, 1);
    EXPECT_STREQ(below->GetName(), "DAQ Pin");
    EXPECT_STREQ(below->Description, "DAQ Interface Plugin Library");
    EXPECT_STREQ(below->Date, "2008.03.31");
    EXPECT_NE(below->GetIcon(), nullptr); // the information form's icon
    // The view is of category 2, so it is refused for ntDevice; the same parent is accepted below
    // with ntFree.
    EXPECT_EQ(Tap.Create(view.get(), ntDevice), nullptr);
    // So pass-through nodes cannot be stacked on each other as devices.
    EXPECT_EQ(Tap.Create(below.get(), ntDevice), nullptr); // a pass-through is category 1
    EXPECT_EQ(Tap.Create(nullptr, ntDevice), nullptr);
    TPinPtr free = MakePin(Tap, nullptr, ntFree);
    ASSERT_NE(free, nullptr);
    EXPECT_EQ(free->Parent, nullptr);
    TPinPtr freeBelowView = MakePin(Tap, view.get(), ntFree);
    EXPECT_NE(freeBelowView, nullptr);
}

TEST_F(TapNode, ForwardsConnectRunStopAndSendsToItsParent) {
    TPinPtr tap = NewTap(Device.get());
    EXPECT_EQ(tap->Connect(nullptr), 1);
    // The size cannot be edited while connected; Disconnect enables the row again.
    EXPECT_FALSE(BufferSize(tap.get())->Enabled);
    // The tap registers its read handler, logged with its own number 5, before it starts the
    // parent, so the handler is in place when the first block arrives.
    EXPECT_TRUE(tap->DAQRun(drFirst));
    const unsigned char frame[] = {0x01, 0x03, 0x00};
    // The three bytes reach the parent unchanged, logged as 010300, and the parent's count comes
    // back as the result.
    EXPECT_EQ(tap->SendData(frame, 3), 3);
    // The run type is passed through: drFirst is logged as 0 and drSecond as 1. The parent is
    // stopped first and the handler removed afterwards.
    tap->DAQStop(drSecond);
    // Disconnect stops once more although DAQStop already ran. The handler is gone by then, hence
    // "missing" in the log, and this must not keep the parent from being disconnected.
    tap->Disconnect();
    EXPECT_TRUE(BufferSize(tap.get())->Enabled);
    EXPECT_EQ(tap->Connected, 0);
    EXPECT_EQ(tap->ReadData(nullptr, 0), 0);
    const std::vector<std::string> expected{
        "DevA#4 Connect 0",
        "DevA#4 SetAddReadEvent 5",
        "DevA#4 DAQRun 0",
        "DevA#4 SendData 3 010300",
        "DevA#4 DAQStop 1",
        "DevA#4 SetDelReadEvent 5 found",
        // Disconnect stops first (run type 0 below a device), then disconnects the parent.
        "DevA#4 DAQStop 0",
        "DevA#4 SetDelReadEvent 5 missing",
        "DevA#4 Disconnect",
    };
    EXPECT_EQ(CallLogTake(), expected);
}

TEST_F(TapNode, AFailedParentLeavesItStopped) {
    pugi::xml_document doc;
    // The double takes its answers from these attributes, so the parent can be made to fail both
    // calls.
    pugi::xml_node config = doc.append_child("Property");
    config.append_attribute("ConnectResult") = 0;
    config.append_attribute("DAQRunResult") = false;
    Device->ReadConfig(config, prDevice);
    TPinPtr tap = NewTap(Device.get());
    CallLogTake();
    EXPECT_EQ(tap->Connect(nullptr), 0);
    EXPECT_TRUE(BufferSize(tap.get())->Enabled);
    // The handler is registered before the parent refuses to run, so it has to be taken back.
    // "found" in the log shows that it really was there.
    EXPECT_FALSE(tap->DAQRun(drFirst));
    EXPECT_EQ(CallLogTake(), (std::vector<std::string>{"DevA#4 Connect 0", "DevA#4 SetAddReadEvent 5",
                                                       "DevA#4 DAQRun 0", "DevA#4 SetDelReadEvent 5 found"}));

    TPinPtr view = MakePin(DevB, nullptr, ntFree);
    view->DynamicID = 9;
    TPinPtr belowView = MakePin(Tap, view.get(), ntFree, false);
    CallLogTake();
    belowView->Disconnect(); // below a view it stops with run type 1
    // Only the first entry matters: the run type follows the parent, 1 below this view and 0 below
    // a device.
    EXPECT_EQ(CallLogTake().front(), "DevB#9 DAQStop 1");
}

TEST_F(TapNode, PassesRecordsToItsChildren) {
    TPinPtr tap = NewTap(Device.get());
    TPinPtr first = MakePin(DevA, tap.get(), ntDevice), second = MakePin(DevA, tap.get(), ntDevice);
    first->DynamicID = 6;
    second->DynamicID = 7;
    tap->SetAddChildPinz(first.get());
    tap->SetAddChildPinz(second.get());
    ASSERT_EQ(tap->Connect(nullptr), 1);
    CallLogTake();

    // A link record carries the address of one byte: nonzero leaves the tap connected, zero makes
    // it disconnect.
    uint8_t linkUp = 1, linkGone = 0;
    TPinzSendParam record;
    record.Kind = pkToChildren;
    tap->SendParam(&record);
    record.Kind = pkLinkState;
    record.Data = &linkUp;
    tap->SendParam(&record);
    EXPECT_EQ(tap->Connected, 1);
    // The children get the record first; only then does the tap stop and disconnect its parent, as
    // the order of the log shows.
    record.Data = &linkGone;
    tap->SendParam(&record);
    EXPECT_EQ(tap->Connected, 0);
    record.Kind = 83; // other kinds are ignored
    tap->SendParam(&record);
    const std::vector<std::string> log = CallLogTake();
    const std::vector<std::string> expected{
        "DevA#6 SendParam kind=21 flag=0 value=0 data=0",
        "DevA#7 SendParam kind=21 flag=0 value=0 data=0",
        "DevA#6 SendParam kind=40 flag=0 value=0 data=" + std::to_string(PinInt(&linkUp)),
        "DevA#7 SendParam kind=40 flag=0 value=0 data=" + std::to_string(PinInt(&linkUp)),
        "DevA#6 SendParam kind=40 flag=0 value=0 data=" + std::to_string(PinInt(&linkGone)),
        "DevA#7 SendParam kind=40 flag=0 value=0 data=" + std::to_string(PinInt(&linkGone)),
        "DevA#4 DAQStop 0",
        "DevA#4 SetDelReadEvent 5 missing",
        "DevA#4 Disconnect",
    };
    EXPECT_EQ(log, expected);
    tap->SendParam(&record); // not connected: passed on, nothing else
    record.Kind = pkLinkState;
    tap->SendParam(&record);
    // Two entries, one for each child, come from the link record; the record of kind 83 adds none.
    // As the tap is already disconnected, the parent is not stopped or disconnected a second time.
    EXPECT_EQ(CallLogTake().size(), 2u);
}

TEST_F(TapNode, ChecksTheBufferSize) {
    TPinPtr tap = NewTap(Device.get());
    TPropValue* size = BufferSize(tap.get());
    EXPECT_STREQ(size->Name, "Buffer Size");
    EXPECT_STREQ(size->Value, "8192000");
    // Both ends of 1 to 20000000 are allowed. Text that is no number gives crInputError, while
    // empty text and a number too long for an integer count as out of range. "1.5" passes here,
    // although the same text is refused when read from a project.
    const struct {
        const char* text;
        TPropChangeResult result;
    } cases[] = {{"0", crRangeError},        {"1", crSuccess},     {"20000000", crSuccess},
                 {"20000001", crRangeError}, {"1.5", crSuccess},   {"", crRangeError},
                 {"12a", crInputError},      {"-3", crRangeError}, {"99999999999999999999", crRangeError}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        size->SetValue(c.text);
        EXPECT_EQ(tap->PropertyChange(size, 5, pcTextCommitted, nullptr), c.result);
    }
    // With a choice picked, even "x" passes; typed text like "12a" was an input error above.
    size->ItemIndex = 0; // a picked choice is not checked
    size->SetValue("x");
    EXPECT_EQ(tap->PropertyChange(size, 5, pcTextCommitted, nullptr), crSuccess);
    // The row number alone decides: row 4 has no check, so the null property is not touched.
    EXPECT_EQ(tap->PropertyChange(nullptr, 4, pcTextCommitted, nullptr), crSuccess);
}

TEST_F(TapNode, SettingsRoundTripAndCopy) {
    TPinPtr tap = NewTap(Device.get());
    pugi::xml_document doc;
    pugi::xml_node fresh = doc.append_child("Property");
    // Reading also writes: the default is put into the node, which then has a BufferSize element
    // it lacked before.
    tap->ReadConfig(fresh, prDevice); // an empty node takes the defaults
    EXPECT_STREQ(fresh.child_value("BufferSize"), "8192000");

    BufferSize(tap.get())->SetValue("4096");
    pugi::xml_node saved = doc.append_child("Property");
    // A sibling element, so the value has to be found by its name and not by its position.
    saved.append_child("Other");
    tap->WriteConfig(saved);
    tap->WriteConfig(saved); // one element, rewritten
    // An existing element is reused; appending on each save would leave two here.
    EXPECT_EQ(std::distance(saved.children("BufferSize").begin(), saved.children("BufferSize").end()), 1);
    TPinPtr other = NewTap(Device.get());
    other->ReadConfig(saved, prDevice);
    EXPECT_STREQ(BufferSize(other.get())->Value, "4096");

    BufferSize(tap.get())->SetValue("777");
    // The copy goes from the object to the argument, so the other node takes 777 over its 4096.
    tap->SetCopyPinz(other.get());
    EXPECT_STREQ(BufferSize(other.get())->Value, "777");

    // Going through the setter also updates row 3 of the property page, which a test setting the
    // DynamicID field directly does not ask for.
    tap->SetDynamicID(31);
    EXPECT_EQ(tap->DynamicID, 31);
    EXPECT_STREQ((*tap->PropList)[3]->Value, "31");
}

TEST_F(TapNode, TheAboutRowOpensTheInformationForm) {
    TPinPtr tap = NewTap(Device.get());
    EXPECT_EQ(tap->InfoForm->windowTitle(), "DAQ Interface");
    QString shownTitle;
    // Queued before the blocking call, so it runs inside the form's own loop. Without the close
    // the call below would never return.
    QTimer::singleShot(0, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            shownTitle = modal->windowTitle();
            modal->close();
        }
    });
    // A double click on the row opens the form too, not only the button used in the shell's test.
    EXPECT_EQ(tap->PropertyChange((*tap->PropList)[2], 2, pcDoubleClick, nullptr), crSuccess);
    EXPECT_EQ(shownTitle, "DAQ Interface");
}

TEST_F(TapNode, AProjectValueOutsideTheRowsRangeIsRefusedAndReportedToTheHost) {
    // Reading is stricter than typing: "1.5" is refused here. Blanks around a number are dropped,
    // and a refused value leaves the default 8192000 in the row.
    const struct {
        const char* text;
        const char* kept; // the row's value after reading
        bool refused;
    } cases[] = {
        {"1", "1", false},        {"20000000", "20000000", false}, {" 4096 ", "4096", false},
        {"0", "8192000", true},   {"20000001", "8192000", true},   {"-5", "8192000", true},
        {"12a", "8192000", true}, {"1.5", "8192000", true},        {"99999999999999999999", "8192000", true},
        {"", "8192000", false}, // no value: the default, nothing to tell
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A new node for each case, so neither the value nor a waiting report is carried over from
        // the case before.
        TPinPtr tap = NewTap(Device.get());
        pugi::xml_document doc;
        pugi::xml_node node = doc.append_child("Property");
        node.append_child("BufferSize").text().set(c.text);
        tap->ReadConfig(node, prDevice);
        EXPECT_STREQ(BufferSize(tap.get())->Value, c.kept);
        std::vector<std::string> refused;
        // The plug-in appends its messages to the vector passed as last argument and puts their
        // number into Value.
        TPinDevice ask(pcmRefusedSettings, nullptr, nullptr, {}, 0, &refused);
        PinzSendCommand(tap.get(), ask);
        // Has to be fatal, because refused[0] is read below and does not exist in an empty vector.
        ASSERT_EQ(refused.size(), c.refused ? 1u : 0u);
        EXPECT_EQ(ask.Value, int(refused.size()));
        if (c.refused) {
            // The message names the row and quotes the project's text unchanged, so the user can
            // find the entry. It also states the allowed range.
            EXPECT_NE(refused[0].find("Buffer Size \"" + std::string(c.text) + "\""), std::string::npos)
                << refused[0];
            EXPECT_NE(refused[0].find("1 to 20000000"), std::string::npos) << refused[0];
        }
        // Asking hands the report over and drops it in the plug-in. The vector still holds the
        // first message, so an unchanged size means that nothing was added.
        PinzSendCommand(tap.get(), ask);
        EXPECT_EQ(refused.size(), c.refused ? 1u : 0u) << "told once";
    }
}
