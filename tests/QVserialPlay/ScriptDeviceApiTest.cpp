// The routines a script calls and the entry points' failure paths, on a probe script whose reads and
// writes make the calls the test asks for, below the tests' CAN probe port.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include "../common/TraceListener.h"
#include "SerialPlayRig.h"

namespace {

class ScriptDeviceApi : public testing::Test {
protected:
    // The order matters: the script must be running before a unit is added below its device, and
    // the port connects last. A failed ASSERT here keeps the test body from running, so the tests
    // use Device and Unit without checking them.
    void SetUp() override {
        ASSERT_TRUE(Rig.Ready());
        Device = Rig.AddDevice(TestScript("ApiProbe.pas"));
        ASSERT_TRUE(Device && Device->Running());
        Unit = Rig.AddUnit(0, "1", {0, 1, 2});
        ASSERT_TRUE(Rig.Connect());
    }
    // A read of the probe script asking for one call.
    bool Read(int index, const std::string& what) {
        TScriptDevice& device = *Device;
        return Device->Call_DAQIO(Unit->Handle(), index, 1, what, [&device](int u, int i) {
            return TScriptCommExecute::getUnitIO(device, u, i);
        });
    }
    // The last frame the probe port was sent.
    std::string LastFrame() {
        TPinDevice command(pcmProgress);
        PinzSendCommand(Rig.PortObject(), command);
        return command.Text;
    }
    std::vector<std::string> Notes() { return Device->DevInfo().Items(); }

    TSerialPlayRig Rig{TSerialPlayRig::pkCanProbe};
    TScriptDevice* Device = nullptr;
    TScriptUnit* Unit = nullptr;
};

} // namespace

TEST_F(ScriptDeviceApi, SetIODAQDataStoresByTheWizardTypesRulesAndOnlyWhereAMapIsOpen) {
    EXPECT_TRUE(Read(0, "decimals-4")) << "no map yet: nothing happens, the read still answers";
    Rig.Run();
    // The "calc" read stores 4, and sqrt(4-10) has no real result, so that case must end in the
    // error record.
    Unit->Tag(2)->ReadExpression = "sqrt(x-10)"; // fails for every value the test stores
    TMapReader maps(Rig.Guids(0, 0, {0, 1, 2}));
    const struct {
        int Tag;
        const char* What;
        double Value;
        int Decimals;
        unsigned State;
        // The text as the map reader gives it, with a space written as \x20.
        const char* Text;
    } cases[] = {
        {0, "decimals-4", 12.345, 2, 1, "tag\\x20decimals"},
        {0, "decimals-1", 5, -1, 1, "HHHH"},
        {0, "failed", 5, 0, 0, ""},
        {1, "long", 1, 0, 1, "0123456789012345678901234567890"}, // 31 characters kept
        {2, "calc", 4, -1, 0, "Cal\\x20Error"},                  // stored marked, not as a sample
    };
    // The records expected so far in each tag's map. Tag 0 has three cases and so ends the loop at
    // 3, which the wait for a fourth record further down builds on.
    std::size_t stored[3] = {0, 0, 0};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        EXPECT_TRUE(Read(c.Tag, c.What));
        // The count is raised before the wait, so the record read next is the one this case stored
        // and not its predecessor.
        ASSERT_TRUE(maps.WaitRecords(c.Tag, ++stored[c.Tag]));
        const TMapRecord& r = maps.Read(c.Tag).back();
        EXPECT_DOUBLE_EQ(r.Value, c.Value);
        EXPECT_EQ(r.Decimals, c.Decimals);
        EXPECT_EQ(r.State, c.State);
        EXPECT_EQ(r.Text, c.Text);
    }
    // With an expression that works, the same read gives 4 * 10 = 40, and the tag's ReadDecimals
    // of 1 takes the place of the -1 seen in the failed case.
    Unit->Tag(2)->ReadExpression = "x*10";
    Unit->Tag(2)->ReadDecimals = 1;
    EXPECT_TRUE(Read(2, "calc"));
    ASSERT_TRUE(maps.WaitRecords(2, 2));
    EXPECT_DOUBLE_EQ(maps.Read(2).back().Value, 40);
    EXPECT_EQ(maps.Read(2).back().Decimals, 1);

    // A handle of no unit of this device, and the handle 0, store nothing.
    EXPECT_TRUE(Read(0, "foreign"));
    EXPECT_TRUE(Read(0, "zero"));
    // A read known to store acts as the end mark. Had the two reads before it stored anything, the
    // map would hold 5 or 6 records once this one is in, instead of 3 + 1 = 4.
    EXPECT_TRUE(Read(0, "decimals-1"));
    ASSERT_TRUE(maps.WaitRecords(0, 4));
    EXPECT_EQ(maps.Read(0).size(), 4u) << "only the last read stored";
    Rig.Stop();
}

TEST_F(ScriptDeviceApi, AFailedReadIsFalseAndTracedAndAFailedNextIndexMovesOn) {
    TTraceListener listener;
    ASSERT_TRUE(listener.Live());
    listener.Drain();
    EXPECT_FALSE(Read(0, "raise"));
    EXPECT_FALSE(Read(0, "false"));
    // Both reads answer false, but just the one that raised leaves a trace line; a script that
    // simply returns false is not reported as an error.
    int traced = 0;
    for (const std::string& line : listener.Drain())
        if (line.find("Error CommDAQIORead : 0, ") != std::string::npos) {
            ++traced;
            EXPECT_NE(line.find("read failed on purpose"), std::string::npos) << line;
        }
    EXPECT_EQ(traced, 1);
    EXPECT_EQ(Device->NextDAQIOIndex(Unit->Handle(), 3), 4);
    EXPECT_EQ(Device->NextDAQIOIndex(Unit->Handle(), 7), 8) << "raising: the index passed plus 1";
}

TEST_F(ScriptDeviceApi, GetUseDAQIOAnswersTheTagsFlagOnlyInsideACall) {
    // Tag 0 keeps its flag and tag 1 loses it, so the two reads note "use:1" and then "use:0". The
    // "page:3" before them is a note the script had already made.
    Unit->Tag(1)->InUse = 0;
    EXPECT_TRUE(Read(0, "use"));
    EXPECT_TRUE(Read(1, "use"));
    EXPECT_EQ(Notes(), (std::vector<std::string>{"page:3", "use:1", "use:0"}));
}

TEST_F(ScriptDeviceApi, FramesAreBoundedByTheirArrayAndWriteHandlesLiveOnlyForTheirCall) {
    int heard = 0;
    QVariant value;
    // Counts just the completions with status 1, while the value is taken from whichever
    // completion came last.
    const TTxCompletion done = [&](int status, int, const QVariant& v) {
        heard += status == 1 ? 1 : 0;
        value = v;
    };
    const TScriptTagLookup lookup = [this](int u, int i) { return Unit->GetWriteIO(u, i); };
    EXPECT_TRUE(Device->Call_DAQIOWrite(Unit->Handle(), 0, lookup, "short", {}));
    EXPECT_EQ(LastFrame(), "00FFFF41") << "the first 4 elements, their low 8 bits each";
    EXPECT_TRUE(Device->Call_DAQIOWrite(Unit->Handle(), 0, lookup, "long", {}));
    EXPECT_EQ(LastFrame(), "000102") << "size 40 of a 3-element array sends the array";
    // The frame is compared with that of the write before, since an unchanged last frame is the
    // sign that nothing went out. This write also passes the completion: had it reported status 1
    // too, the count after "keep" would be 2.
    EXPECT_TRUE(Device->Call_DAQIOWrite(Unit->Handle(), 0, lookup, "none", done));
    EXPECT_EQ(LastFrame(), "000102") << "size 0 sends nothing and answers true";

    EXPECT_TRUE(Device->Call_DAQIOWrite(Unit->Handle(), 0, lookup, "keep", done));
    EXPECT_EQ(heard, 1) << "the write's own handle reaches its completion";
    EXPECT_TRUE(value.isValid());
    // The write itself still succeeds and sends its frame. Just the completion is lost, because
    // the handle the script uses belongs to the "keep" call, which has returned.
    EXPECT_TRUE(Device->Call_DAQIOWrite(Unit->Handle(), 0, lookup, "stale", done));
    EXPECT_EQ(LastFrame(), "0102");
    EXPECT_EQ(heard, 1) << "a handle kept from an earlier call finds no callback";
}

TEST_F(ScriptDeviceApi, PropertyRoutinesMapPagePositionsAndListPropertiesSendTheirValues) {
    TPropList& page = Device->PropPage();
    ASSERT_EQ(page.count, 4);
    EXPECT_EQ(page[3]->Category, 3) << "three categories before it";
    // Page positions count category rows and property IOs do not: position 3 less its 3 categories
    // is property IO 0.
    EXPECT_EQ(Device->PropIndexToIO(3), 0);
    EXPECT_EQ(Device->PropIndexToIO(0), 0) << "a category counts the items up to the page's end";
    EXPECT_EQ(page[3]->Kind, ptCombobox);
    ASSERT_NE(page[3]->List, nullptr);
    EXPECT_EQ(*page[3]->List, (TPropChoices{"x", "y", "z"}));

    const TScriptTagLookup lookup = [this](int u, int i) { return Unit->GetWriteIO(u, i); };
    // For a list property the text is the zero-based position of the choice. "2" picks the third
    // entry, "z", and the script is handed that entry's value, 7, not the position or the caption.
    EXPECT_EQ(Device->SetUnitPropChange(Unit->Handle(), 3, lookup, {}, "2"), crSuccess);
    EXPECT_EQ(Device->SetUnitPropChange(Unit->Handle(), 0, lookup, {}, "rename"), crSuccess);
    EXPECT_EQ(Notes(), (std::vector<std::string>{"page:3", "prop:3:7", "prop:0:rename"}))
        << "the third entry's value, 7";
    WaitFor([] { return true; }, 0);
    EXPECT_STREQ(page[3]->Name, "Renamed") << "position 0 maps to the same property";
    EXPECT_EQ(page[3]->Kind, ptEdit);
    EXPECT_STREQ(page[3]->Unit, "mm");
    EXPECT_EQ(Device->PropIOs()[0]->ParamType, patInt16);

    // The range setter of code 81 counts property IOs and refuses others without an exception.
    const TScriptPropRangeEvent range = *Device->PropRangeClosure();
    // The arguments run index, decimals, unit, maximum, minimum. With 2 decimals the limits 9.5
    // and -1 are shown as "9.50" and "-1.00".
    EXPECT_TRUE(range(0, 2, "bar", 9.5, -1));
    EXPECT_STREQ(page[3]->Min, "-1.00");
    EXPECT_STREQ(page[3]->Max, "9.50");
    // The page has a single property IO, so 0 is the one valid index; the first past the end and a
    // negative one both answer false.
    EXPECT_FALSE(range(1, 2, "bar", 9.5, -1));
    EXPECT_FALSE(range(-1, 2, "bar", 9.5, -1));

    TScriptDevice categories("SampleAsciiPlc.pas", false);
    ASSERT_TRUE(categories.ScriptRun(true, true, true));
    EXPECT_EQ(categories.SetUnitPropChange(1, 0, {}, {}, "1"), crInputError) << "a page of categories only";
}

TEST_F(ScriptDeviceApi, MenuItemsCallTheScriptWithTheirTags) {
    QMenu* menu = Device->DeviceMenu();
    ASSERT_EQ(menu->actions().size(), 3);
    // The action at position 1 reaches the script as tag 1, which the script's newest note shows.
    menu->actions()[1]->trigger();
    EXPECT_EQ(Notes().back(), "device popup:1");
    int refreshed = 0;
    Device->SetUnitRefresh([&] { ++refreshed; });
    // The script's answer is passed back to the caller, and -1 also runs the refresh callback set
    // above, once for the click.
    EXPECT_EQ(Device->OnUnitPopupClick(0), -1);
    EXPECT_EQ(refreshed, 1) << "-1 opens the unit's tag manager again";
}
