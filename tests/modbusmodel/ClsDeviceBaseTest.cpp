/*
 * Loads device files and compares the resulting models with what the files are known to hold. The
 * first group shares one sample device through a fixture and looks at identification, settings,
 * masks, model codes, parameter lists and scripts. The later tests use small fixture files for odd
 * values, empty models and list groups. The last one loads twice into the same model object to
 * show that a failed load leaves the earlier content in place.
 */
#include <gtest/gtest.h>

#include "ClsPropValue.h"
#include "ClsQzTrace.h"
#include "TestSupport.h"

namespace {

// Loads the sample device anew for every test and offers its first model as m. The pointer is
// borrowed from dev and is valid only as long as dev lives. A failed ASSERT in SetUp keeps the
// test body from running, so the bodies may use m without a null check.
class SampleController : public ::testing::Test {
protected:
    void SetUp() override {
        dev = LoadDevice(ShippedDevice("SampleController.dev"));
        ASSERT_TRUE(dev);
        ASSERT_EQ(dev->Models.count, 3);
        m = dev->Models[0];
        ASSERT_EQ(m->GetLoadError(), "");
    }
    std::unique_ptr<TDeviceXML> dev;
    TDeviceBase* m = nullptr;
};

// Copies the list into a std::vector, which GoogleTest can compare and print as a whole.
std::vector<int> Ints(const TTList<int>& l) {
    return {l.begin(), l.end()};
}

} // namespace

TEST_F(SampleController, IdentificationAndVersionList) {
    EXPECT_EQ(m->HWVer, 1);
    EXPECT_EQ(m->SWVer, 10);
    EXPECT_EQ(m->Check, "STC");
    ASSERT_EQ(m->Versions.count, 3);
    const int expect[3][2] = {{10, 1}, {20, 2}, {30, 3}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(m->Versions[i].SWVer, expect[i][0]);
        EXPECT_EQ(m->Versions[i].HWVer, expect[i][1]);
    }
    const TDeviceBase& v2 = *dev->Models[1];
    EXPECT_EQ(v2.HWVer, 2);
    EXPECT_EQ(v2.SWVer, 30);
    EXPECT_EQ(v2.Versions.count, 0) << "without Num the version list stays empty";
}

TEST_F(SampleController, HeaderAndDeviceSettings) {
    const TDevInfo& h = *m->DevInfo;
    EXPECT_EQ(h.FilePath, ShippedDevice("SampleController.dev"));
    EXPECT_EQ(h.Descript, "Sample temperature controller, first firmware line");
    EXPECT_EQ(h.CreateDate, "2024-01-15");
    EXPECT_EQ(h.FileCreation, "Quorvista");
    EXPECT_EQ(h.Revision, "3");
    EXPECT_EQ(h.Vendor, "Quorvista Samples");
    EXPECT_EQ(h.ProductName, "Sample Temperature Controller");
    EXPECT_EQ(h.MaxAddress, 32);
    EXPECT_EQ(h.ParameterCopy, 1);
    EXPECT_EQ(h.FrameInterval, 40);
    EXPECT_EQ(h.DefaultPrx, "SampleController.prx");
    EXPECT_EQ(m->PreDef, "STC");
    EXPECT_EQ(m->Icon, "stc-controller");
    EXPECT_EQ(m->ModbusTCPPriority, 2);
    // The codes of several elements lie in one flat list, with -1 closing each element. Here that
    // gives two groups, 0 2 8 and 1 2 8.
    const std::vector<int32_t> supported(m->Supported.begin(), m->Supported.end());
    EXPECT_EQ(supported, (std::vector<int32_t>{0, 2, 8, -1, 1, 2, 8, -1}));
    EXPECT_EQ(Ints(m->SyncProp), std::vector<int>{3});
    EXPECT_EQ(Ints(m->ActProp), std::vector<int>{5});

    const TDevInfo& h2 = *dev->Models[1]->DevInfo;
    EXPECT_EQ(h2.MaxAddress, 1) << "an empty MaxAddress takes its default";
    EXPECT_EQ(h2.FrameInterval, 30);
}

TEST_F(SampleController, MasksUserGroupsAndModelNames) {
    EXPECT_EQ(m->MaskAddr, 900);
    EXPECT_EQ(m->MaskOpen, 1234);
    EXPECT_EQ(m->MaskClose, 0);
    ASSERT_EQ(m->Masks.count, 2);
    EXPECT_EQ(m->Masks[0].FullName, "Input group");
    EXPECT_EQ(m->Masks[1].Addr, 910);
    EXPECT_EQ(m->Masks[1].Bit, 3);
    EXPECT_EQ(m->UserGroupStart, 950);
    EXPECT_EQ(m->UserGroupNum, 8);
    ASSERT_EQ(m->UserGroups.count, 2);
    EXPECT_EQ(m->UserGroups[1].Value, 2);
    EXPECT_EQ(m->UserGroups[1].Priority, 1);
    EXPECT_EQ(m->ModelAdapt, 1);
    ASSERT_EQ(m->ModelNames.count, 2);
    EXPECT_EQ(m->ModelNames[1], "STC-B200");
    // The missing address costs only MaskAddr, which becomes -1. The open value 77 and the one
    // mask entry are still read.
    const TDeviceBase& v3 = *dev->Models[2];
    EXPECT_EQ(v3.MaskAddr, -1) << "a Mask without MbAddr";
    EXPECT_EQ(v3.MaskOpen, 77);
    EXPECT_EQ(v3.Masks.count, 1);
    EXPECT_EQ(v3.ModelAdapt, 0);
}

TEST_F(SampleController, ModelCodeRules) {
    ASSERT_EQ(m->ModelInfos.count, 3);
    EXPECT_EQ(m->ModelInfos[0]->Name, "STC-");
    EXPECT_EQ(m->ModelInfos[0]->Type, 0);
    const TMBModelInfo& seg = *m->ModelInfos[1];
    ASSERT_EQ(seg.Details->count, 2);
    // Details and Actions are both reached through pointers, hence the double dereference. Actions
    // is null for a detail without ActMode, so code that walks the details has to test it first.
    const TAct& positions = (*(*seg.Details)[0].Actions)[0];
    EXPECT_EQ(positions.Index, 3);
    EXPECT_EQ(positions.Count, 2);
    EXPECT_EQ(positions.Values[1], 2);
    const TMBModelInfo& seg3 = *m->ModelInfos[2];
    const TAct& names = (*(*seg3.Details)[0].Actions)[0];
    EXPECT_EQ(names.Count, 2);
    // Names and ValueTexts run in parallel: index 1 pairs "Operate" with the text "1", and Count
    // gives the number of pairs.
    EXPECT_EQ(names.Names[1], "Operate");
    EXPECT_EQ(names.ValueTexts[1], "1");
    const TAct& dec = (*(*seg3.Details)[0].Actions)[1];
    EXPECT_EQ(dec.Values[0], 0);
    EXPECT_EQ(dec.Values[1], 2);
    EXPECT_FALSE((*seg3.Details)[1].Actions) << "a detail without ActMode has no actions";
    // The catch-all entry is a member of its own and is not counted among the three ModelInfos.
    EXPECT_EQ(m->ModelAll.Name, "All");
    EXPECT_EQ(m->ModelAll.Type, 2);
    EXPECT_EQ((*m->ModelAll.Details)[0].Name, "STC-B___");
}

TEST_F(SampleController, ParametersIOListAndPairs) {
    // Bit group "Status" (last parameter) became its three used bits.
    EXPECT_EQ(m->Params.count, 20);
    // IOList names a parameter once, however many channels repeat it. Compare IOUIList below,
    // where Process Value stands twice.
    EXPECT_EQ(Names(m->IOList), "Process Value,Alarm 1,Bit 3,Sensor Break");
    // Channel blocks CH1 (offset 0) and CH2 (offset 100) repeat Process Value and Input Type.
    ASSERT_GE(m->ShownList.Params.count, 4);
    // The first 51 characters cover the four repeated names with their commas (13+1+13+1+10+1+10+1
    // = 50) and the first letter of the next name. The check thus shows where the channel block
    // ends without fixing the rest of the list.
    EXPECT_EQ(Names(m->ShownList.Params).substr(0, 51),
              "Process Value,Process Value,Input Type,Input Type,S");
    // The shown address is the parameter's own address plus the channel's offset: 10 + 100 for
    // Process Value in CH2, and 20 + 100 for Input Type below.
    EXPECT_EQ(m->ShownList.UI[1].Address, 110);
    EXPECT_EQ(m->ShownList.UI[1].BlockName, "CH2");
    EXPECT_EQ(m->ShownList.UI[3].Address, 120);
    EXPECT_EQ(Names(m->IOUIList.Params), "Process Value,Process Value,Alarm 1,Bit 3,Sensor Break");
    EXPECT_EQ(Names(m->IdentList.Params), "Model Code");
    EXPECT_EQ(Names(m->ConnectList.Params), "Firmware") << "the check parameter is not a shown parameter";
    EXPECT_EQ(m->ParamChk[1]->Name, "Firmware Check");
    // RowIndex is the parameter index plus the eight unit rows, 2 + 8. ListPos counts from one, so
    // 1 stands for the shown entry at index 0.
    EXPECT_EQ(m->Params[2]->RowIndex, 10);
    EXPECT_EQ(m->Params[2]->ListPos, 1);
}

TEST_F(SampleController, ScriptsLinkedEmbeddedAndProbed) {
    std::string file;
    ASSERT_TRUE(TDeviceFile::ReadWholeFile(ShippedDevice("SampleController.lua"), file));
    // ScriptKind tells where the text came from: 1 for a linked file, 2 for text embedded in the
    // device file, 0 for no script.
    EXPECT_EQ(m->ScriptKind, 1) << "the linked file wins over the embedded text";
    EXPECT_EQ(m->LuaText, file);
    EXPECT_TRUE(m->HasLuaScript());
    const TDeviceBase& v2 = *dev->Models[1];
    EXPECT_EQ(v2.ScriptKind, 1) << "the link is found without regard to case";
    EXPECT_EQ(v2.HasLuaSupport, 1);
    // The support flags differ by script. This one offers ReadItems and IOsAll but no WriteItems,
    // so a caller has to look at the single flag and not just at HasLuaSupport.
    EXPECT_EQ(v2.Support_ReadItems, 1);
    EXPECT_EQ(v2.Support_IOsAll, 1);
    EXPECT_EQ(v2.Support_WriteItems, 0);
    const TDeviceBase& v3 = *dev->Models[2];
    EXPECT_EQ(v3.ScriptKind, 2);
    EXPECT_NE(v3.LuaText.find("function ReadIODataProcess"), std::string::npos);
    EXPECT_EQ(v3.LuaFile, "");
}

TEST(DeviceBase, DefaultsOfOddValues) {
    auto dev = LoadDevice(Fixture("ident.dev"));
    ASSERT_TRUE(dev);
    const TDeviceBase& m = *dev->Models[0];
    ASSERT_EQ(m.GetLoadError(), "");
    EXPECT_EQ(m.HWVer, 4);
    EXPECT_EQ(m.SWVer, 0) << "an unconvertible SWVer";
    EXPECT_EQ(m.DevInfo->MaxAddress, 1);
    EXPECT_EQ(m.DevInfo->FrameInterval, 30);
    const std::vector<int32_t> supported(m.Supported.begin(), m.Supported.end());
    // The two -1 at the end show that an element without codes still leaves its end mark, so the
    // position of a group in the list is kept.
    EXPECT_EQ(supported, (std::vector<int32_t>{1, -1, 3, -1, -1}));
    EXPECT_EQ(m.MaskAddr, -1);
    EXPECT_EQ(m.MaskOpen, 12);
    EXPECT_EQ(m.MaskClose, -1);
    EXPECT_EQ(m.Masks.count, 1);
    EXPECT_EQ(m.ModelAdapt, 1) << "Adapt 2";
    EXPECT_EQ(m.ModbusTCPPriority, 0) << "PRIORITY x";
    EXPECT_EQ(m.LuaText, "") << "7 characters are no Base64 text";
    EXPECT_EQ(m.ScriptKind, 0);
    EXPECT_EQ(Names(m.IOList), "P4,P2") << "a letter and -1 are skipped";
    // The check parameter of action kind 1 stands alone, with a synthetic entry.
    ASSERT_EQ(m.IdentList.Params.count, 1);
    // The list holds a plain pointer to a parameter that ParamChk owns. It must not be freed
    // through the list or used once the model is gone.
    EXPECT_EQ(m.IdentList.Params[0], m.ParamChk[1].get());
    // A ParamIndex of -1 says that the entry has no place in Params, so it must be checked before
    // it is used as an index.
    EXPECT_EQ(m.IdentList.UI[0].ParamIndex, -1);
    EXPECT_EQ(m.IdentList.UI[0].OwnerIndex, 0);
    EXPECT_EQ(m.IdentList.UI[0].Address, 2);
    EXPECT_EQ(m.IdentList.UI[0].DefaultText, "17");
}

TEST(DeviceBase, EmptyModelAndModelCount) {
    auto dev = LoadDevice(Fixture("empty.dev"));
    ASSERT_TRUE(dev);
    ASSERT_EQ(dev->Models.count, 1);
    const TDeviceBase& m = *dev->Models[0];
    EXPECT_EQ(m.Params.count, 0);
    // The unit rows exist even without parameters, and RowBase points just past them.
    EXPECT_EQ(m.PropRows.count, 8);
    EXPECT_EQ(m.RowBase, 8);
    EXPECT_EQ(m.HWVer, 0);
    EXPECT_EQ(m.DevInfo->Descript, "");
    auto none = LoadDevice(Fixture("nomodels.dev"));
    ASSERT_TRUE(none);
    EXPECT_EQ(none->Models.count, 0);
}

TEST(DeviceBase, ListGroupLayoutsOfTheShownList) {
    auto dev = LoadDevice(Fixture("groups.dev"));
    ASSERT_TRUE(dev);
    ASSERT_EQ(dev->Models.count, 3);
    const TDeviceBase& one = *dev->Models[0];
    ASSERT_EQ(one.ShownList.Params.count, 5);
    // Entries are ordered by parameter first and by block second, so both blocks of A precede B. A
    // Block of -1 marks a parameter outside the group, which appears once and gets no offset.
    const struct {
        const char* Name;
        int Block;
        int Address;
    } expect[] = {{"A", 0, 10}, {"A", 1, 110}, {"B", 0, 20}, {"B", 1, 120}, {"C", -1, 30}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(one.ShownList.Params[i]->Name, expect[i].Name);
        EXPECT_EQ(one.ShownList.UI[i].OwnerIndex, expect[i].Block);
        EXPECT_EQ(one.ShownList.UI[i].Address, expect[i].Address);
        EXPECT_EQ(one.ShownList.UI[i].ShownPos, i);
    }
    // ListPos is one-based and names the first of a parameter's entries: A starts at index 0 and
    // has 1, B starts at index 2 and has 3.
    EXPECT_EQ(one.Params[1]->ListPos, 1);
    EXPECT_EQ(one.Params[2]->ListPos, 3);
    EXPECT_EQ(one.Params[1]->Address, 10) << "inside a group the address is used as written";
    EXPECT_EQ(one.Params[4]->Address, 30) << "outside it the start address is subtracted";
    // The value of the owner's second choice is the address offset of block 1, which turns 10 into
    // 110 and 20 into 120 above.
    EXPECT_EQ(one.Params[0]->ValueList[1].Value, 100);

    const TDeviceBase& two = *dev->Models[1];
    EXPECT_EQ(Names(two.ShownList.Params), "R,R,R,R");
    EXPECT_EQ(two.ShownList.UI[3].Address, 201);

    const TDeviceBase& nested = *dev->Models[2];
    EXPECT_EQ(Names(nested.ShownList.Params), "P,P,O2,O2,Q,Q");
    EXPECT_EQ(nested.ShownList.UI[5].Address, 52);
}

TEST(DeviceBase, BrokenModelKeepsWhatItHeld) {
    UseProgramFolder();
    // The elements handed to Load are handles into these documents, so both have to stay alive
    // through the calls below.
    pugi::xml_document good, bad;
    TDeviceFile::Parse(ShippedDevice("SampleController.dev"), good);
    const std::string badPath = Fixture("broken/iolist_outside.dev");
    TDeviceFile::Parse(badPath, bad);
    // Keeps a copy of each record, because a string_view does not own the text it points to. The
    // receiver is declared before the log and the model, so it is destroyed after both.
    struct Receiver : TqzTraceReceiver {
        void ReceiveRecord(std::string_view r) override { Records.emplace_back(r); }
        std::vector<std::string> Records;
    } receiver;
    TqzTrace log(&receiver);
    TDeviceBase m;
    m.MsgLog = &log;
    ASSERT_EQ(m.Load(ShippedDevice("SampleController.dev"), TDeviceFile::ModelElements(good)[0]), 1);
    const int rows = m.PropRows.count;
    // Load returns 1 on success and 0 on failure. The same object is used again on purpose:
    // parameters, rows and header must still be those of the first file, so a load may replace
    // them only once reading has succeeded.
    EXPECT_EQ(m.Load(badPath, TDeviceFile::ModelElements(bad)[0]), 0);
    // With one parameter, 0 is the only valid index, so 1 is already outside.
    EXPECT_EQ(m.GetLoadError(),
              "element \"Definition/Params/IOList/I\": I/O index 1 is outside the 1 parameters");
    EXPECT_EQ(m.Params.count, 20);
    EXPECT_EQ(m.PropRows.count, rows);
    EXPECT_EQ(m.DevInfo->ProductName, "Sample Temperature Controller");
    ASSERT_EQ(receiver.Records.size(), 1u);
    EXPECT_NE(receiver.Records[0].find("MBM Device XML|XML Load Error 1, element"), std::string::npos);
    // The element is a good one and only the path is wrong, which shows that Load depends on the
    // file as well as on the element. This comes after the record count check, so any message it
    // writes does not disturb that count.
    EXPECT_EQ(m.Load(Fixture("no_such_file.dev"), TDeviceFile::ModelElements(good)[0]), 0);
    EXPECT_EQ(m.Params.count, 20);
}
