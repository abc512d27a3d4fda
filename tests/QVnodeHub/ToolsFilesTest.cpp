// Property files (.prx), mask files (.msk) and user-group files (.pau): written whole, read back
// with pugixml and by a reader that takes children by position, refused whole when broken, and
// applied by the forms only when they fit the model.
#include <QLabel>
#include <QPushButton>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "ClsDeviceBase.h"
#include "ClsDeviceUnit.h"
#include "ClsDeviceXML.h"
#include "ClsMaskExchange.h"
#include "ClsMaskFile.h"
#include "ClsParamValue.h"
#include "ClsPropFile.h"
#include "FormPropCopy.h"
#include "FormUserGroup.h"
#include "QVPaths.h"
#include "ToolRig.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps the text byte for byte and trunc drops earlier content, so a test can reuse
// one path. The stream is a temporary that closes at the end of the statement, so the file is
// complete when the function returns.
void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The process id in the name keeps test processes that run at the same time from sharing a file.
// Removing the file is left to the test.
std::string TempFile(const std::string& name) {
    return (fs::temp_directory_path() / ("qv_tools_" + std::to_string(getpid()) + "_" + name)).string();
}

// The element children of a node by position, whatever their names.
std::vector<pugi::xml_node> Nth(const pugi::xml_node& node) {
    std::vector<pugi::xml_node> out;
    // Text and other nodes are passed over, so a position counts elements alone.
    for (pugi::xml_node c : node.children())
        if (c.type() == pugi::node_element)
            out.push_back(c);
    return out;
}

// Keeps document order, so comparing with a list of names checks the order of the elements as well
// as their presence.
std::vector<std::string> Names(const pugi::xml_node& node) {
    std::vector<std::string> out;
    for (const pugi::xml_node& c : Nth(node))
        out.push_back(c.name());
    return out;
}

// Filled with the values most likely to get lost on the way through a file: a number that needs
// more than 32 bits, a group with a single member, and a Dec of -1.
TPropFileData SampleData() {
    TPropFileData d;
    d.Vendor = "Quorvista Tests";
    d.Name = "Tool Controller";
    d.ModelName = "TC-100";
    d.Interval = 500;
    d.FrameTime = 25;
    d.SWVer = 1;
    d.HWVer = 1;
    TPropFileSet single;
    single.Name = "Set Point";
    // 4294967296 is 2^32, one more than an unsigned 32-bit number can hold, so an Index cut to 32
    // bits would come back as 0. The order of the fields is text value, Index, SimpleDot, Dec.
    single.Single = {"4294967296", 4294967296LL, true, 2};
    TPropFileSet group;
    group.Name = "Channel value";
    group.Grouped = true;
    group.Members = {{"7", 7, false, -1}};
    d.Sets = {single, group};
    d.UserGroups = {7, 12};
    d.HasUserGroup = true;
    return d;
}

TEST(PropFile, WritesEveryFieldInItsPlaceAndReadsItBack) {
    const std::string path = KeptPath("copy.prx");
    std::string error;
    ASSERT_TRUE(TPropFile::Write(path, SampleData(), error)) << error;

    // The file is first examined with pugixml alone. A round trip through TPropFile by itself
    // would not notice a mistake that Write and Read have in common.
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(path.c_str()));
    const pugi::xml_node root = doc.document_element();
    EXPECT_STREQ(root.name(), "Quorvista");
    EXPECT_STREQ(root.attribute("xmlns").value(), "http://www.w3.org/2001/XMLSchema-instance");
    EXPECT_EQ(Names(root), (std::vector<std::string>{"Device", "Property", "UserGroup"}));
    // The order counts as much as the names, because some readers take the children by position.
    EXPECT_EQ(Names(root.child("Device")),
              (std::vector<std::string>{"Vendor", "Name", "ModelName", "DAQRepeatInterval", "FrameInterval",
                                        "SW_VER", "HW_VER"}));
    const std::vector<pugi::xml_node> props = Nth(root.child("Property"));
    ASSERT_EQ(props.size(), 2u);
    EXPECT_EQ(Names(props[0]),
              (std::vector<std::string>{"Name", "grouped", "Value", "Index", "SimpleDot", "Dec"}));
    EXPECT_STREQ(props[0].child_value("Index"), "4294967296");
    EXPECT_STREQ(props[0].child_value("SimpleDot"), "1");
    // A grouped set has no value of its own: Value, Index, SimpleDot and Dec move into the members
    // below Group.
    EXPECT_EQ(Names(props[1]), (std::vector<std::string>{"Name", "grouped", "Group"}));
    ASSERT_EQ(Nth(props[1].child("Group")).size(), 1u) << "a group of one member keeps its Group";
    EXPECT_EQ(Names(Nth(props[1].child("Group"))[0]),
              (std::vector<std::string>{"Value", "Index", "SimpleDot", "Dec"}));
    // The entries are numbered from 1 in their names, so User_2 is the second code, 12.
    EXPECT_EQ(Names(root.child("UserGroup")), (std::vector<std::string>{"User_1", "User_2"}));
    EXPECT_STREQ(root.child("UserGroup").child("User_2").child_value("Address"), "12");

    TPropFileData back;
    ASSERT_TRUE(TPropFile::Read(path, back, error)) << error;
    ASSERT_EQ(back.Sets.size(), 2u);
    EXPECT_EQ(back.Sets[0].Single.Index, 4294967296LL);
    EXPECT_TRUE(back.Sets[0].Single.SimpleDot);
    EXPECT_EQ(back.Sets[0].Single.Dec, 2);
    ASSERT_EQ(back.Sets[1].Members.size(), 1u);
    EXPECT_EQ(back.Sets[1].Members[0].Dec, -1);
    EXPECT_EQ(back.UserGroups, (std::vector<int32_t>{7, 12}));
    EXPECT_EQ(back.ModelName, "TC-100");
    EXPECT_EQ(back.Interval, 500);
    EXPECT_EQ(back.HWVer, 1);
}

TEST(PropFile, ASecondSaveReplacesTheFileWholeAndLeavesNoTemporaryFile) {
    // A folder of its own makes the count of files below meaningful: anything other than one entry
    // means that something was left beside the target. It is emptied first in case an earlier
    // process had the same id.
    const fs::path folder = fs::temp_directory_path() / ("qv_prx_" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::string path = (folder / "twice.prx").string();
    std::string error;
    TPropFileData d = SampleData();
    ASSERT_TRUE(TPropFile::Write(path, d, error));
    // The second save is shorter than the first, so remains of the longer text would show when the
    // file is read back.
    d.Sets.resize(1);
    ASSERT_TRUE(TPropFile::Write(path, d, error));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    TPropFileData back;
    ASSERT_TRUE(TPropFile::Read(path, back, error));
    EXPECT_EQ(back.Sets.size(), 1u);
    // The folder "no" does not exist. Write has to report that with an error text and does not
    // create the folder.
    EXPECT_FALSE(TPropFile::Write((folder / "no" / "such.prx").string(), d, error));
    EXPECT_FALSE(error.empty());
    fs::remove_all(folder);
}

TEST(PropFile, AnEmptyUserGroupIsLeftOut) {
    TPropFileData d = SampleData();
    // HasUserGroup stays true from the sample; the empty list alone is enough to leave the element
    // out.
    d.UserGroups.clear();
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(TPropFile::Text(d).c_str()));
    EXPECT_FALSE(doc.document_element().child("UserGroup"));
}

TEST(PropFile, TakesChildrenByPositionAndSimpleDotAsAFlag) {
    // The element names Root, Item, Other, Member, U and V differ from those Write uses, so the
    // sets, members and user entries can be found by position only. The fields inside them are
    // still looked up by name.
    const std::string xml = R"(<Root><Device><SW_VER>x</SW_VER></Device>
      <Property>
        <Item><grouped>0</grouped><Index>-12</Index><SimpleDot>5</SimpleDot><Dec>1</Dec></Item>
        <Other><grouped>1</grouped><Group><Member><Index>3</Index><SimpleDot>0</SimpleDot><Dec>0</Dec></Member></Group></Other>
      </Property>
      <UserGroup><U><Address>9</Address></U><V><Address>no</Address></V></UserGroup></Root>)";
    TPropFileData d;
    std::string error;
    ASSERT_TRUE(TPropFile::Parse(xml, d, error)) << error;
    EXPECT_EQ(d.SWVer, -1) << "a header number that is none falls back";
    // The header has no interval elements at all, so 3 and 20 are the defaults. Missing and
    // unreadable header numbers are both tolerated, unlike the numbers of a property.
    EXPECT_EQ(d.Interval, 3);
    EXPECT_EQ(d.FrameTime, 20);
    ASSERT_EQ(d.Sets.size(), 2u);
    EXPECT_EQ(d.Sets[0].Single.Index, -12);
    EXPECT_TRUE(d.Sets[0].Single.SimpleDot);
    ASSERT_EQ(d.Sets[1].Members.size(), 1u);
    EXPECT_EQ(d.Sets[1].Members[0].Index, 3);
    // The unreadable address becomes 0 but keeps its place, so the number of entries does not
    // change.
    EXPECT_EQ(d.UserGroups, (std::vector<int32_t>{9, 0}));
    pugi::xml_document again;
    ASSERT_TRUE(again.load_string(TPropFile::Text(d).c_str()));
    // Any SimpleDot other than 0 is read as true and written back as 1, so the 5 of the input is
    // not preserved.
    EXPECT_STREQ(Nth(again.document_element().child("Property"))[0].child_value("SimpleDot"), "1");
}

TEST(PropFile, ABrokenFileIsRefusedWhole) {
    // A file cut off in the middle, a missing Dec, an Index with a letter after the digit, and a
    // set without grouped. Says is a piece of the error text, which for the last three names the
    // element at fault.
    const struct {
        const char* Xml;
        const char* Says;
    } cases[] = {
        {"<Quorvista><Property><Prop><grouped>0</grouped>", "well-formed"},
        {"<Q><Property><Prop><grouped>0</grouped><Index>1</Index><SimpleDot>0</SimpleDot></Prop></Property></"
         "Q>",
         "<Dec>"},
        {"<Q><Property><Prop><grouped>0</grouped><Index>1a</Index><SimpleDot>0</SimpleDot><Dec>0</Dec></"
         "Prop></Property></Q>",
         "<Index>"},
        {"<Q><Property><Prop><Index>1</Index></Prop></Property></Q>", "<grouped>"},
    };
    for (const auto& c : cases) {
        // Starts from filled data, so a parser that cleared or partly filled its target before
        // failing would be noticed by the count of sets.
        TPropFileData d = SampleData();
        std::string error;
        EXPECT_FALSE(TPropFile::Parse(c.Xml, d, error)) << c.Xml;
        EXPECT_NE(error.find(c.Says), std::string::npos) << error;
        EXPECT_EQ(d.Sets.size(), 2u) << "the data stay as they were";
    }
}

// A device of the tools' file with units that are not connected (no bus).
struct TLocalDevice {
    // A failed load is merely recorded; each test has to check Loaded before it adds units or
    // looks at models.
    explicit TLocalDevice(const std::string& file = ToolDeviceFile) { Loaded = Device.Load(file); }
    // The versions choose the model: -1 for both gives the first one in these tests, 2 and 2 the
    // second. The returned reference stays valid when more units are added, because the vector
    // holds pointers and not the units themselves.
    TDeviceUnit& AddUnit(uint32_t address, int hw = -1, int sw = -1) {
        Units.push_back(std::make_unique<TDeviceUnit>(&Device, address, hw, sw, -1, "", nullptr, nullptr));
        Units.back()->SetDevice(false);
        return *Units.back();
    }
    std::vector<TDeviceUnit*> List() const {
        std::vector<TDeviceUnit*> out;
        for (const auto& u : Units)
            out.push_back(u.get());
        return out;
    }
    bool Loaded = false;
    // The units keep a pointer to this device. It is declared before Units, so the units are
    // destroyed first.
    TDeviceXML Device;
    std::vector<std::unique_ptr<TDeviceUnit>> Units;
};

// A property file of the tools' model: 16 plain sets (Set Point 250, the rest their position).
TPropFileData ToolData(size_t sets = 16) {
    TPropFileData d;
    d.ModelName = "TC-100";
    d.SWVer = d.HWVer = 1;
    for (size_t i = 0; i < sets; ++i) {
        TPropFileSet s;
        s.Single.Index = i == 0 ? 250 : int64_t(i);
        d.Sets.push_back(s);
    }
    d.UserGroups = {12, 7};
    d.HasUserGroup = true;
    return d;
}

TEST(PropCopyForm, TakesAFileWholeOrNotAtAll) {
    TLocalDevice local;
    ASSERT_TRUE(local.Loaded);
    local.AddUnit(1);
    // Declared after the local device, so the form is destroyed before the device and the units it
    // was given.
    TfrmPropCopy form;
    // The two flags say whether acquisition is running and whether the plug-in is connected. Here
    // it is connected and idle, the state in which copying can be allowed.
    form.SetDevice(&local.Device, local.List(), false, true);
    EXPECT_FALSE(form.Source().Valid) << "an unread unit and no default file";
    EXPECT_FALSE(form.btnSave->isEnabled());

    const std::string good = TempFile("good.prx");
    std::string error;
    ASSERT_TRUE(TPropFile::Write(good, ToolData(), error));
    ASSERT_TRUE(form.LoadPropFile(good, &error)) << error;
    EXPECT_TRUE(form.Source().Valid);
    EXPECT_EQ(form.Source().UserGroups, (std::vector<int32_t>{12, 7}));
    EXPECT_EQ(form.Values()[0]->Value, 250);
    // Values from a file count as done, just like values read from a unit, and so can be saved and
    // copied.
    EXPECT_EQ(form.Values()[0]->ActState, TDeviceUnit::asDone);
    EXPECT_TRUE(form.btnSave->isEnabled());
    EXPECT_TRUE(form.btnCopy->isEnabled()) << "connected, not running, the model copies and writes items";

    // More parameters than the model has, or a group where it has a single value: refused.
    TPropFileData tooMany = ToolData(17);
    TPropFileData grouped = ToolData();
    grouped.Sets[3].Grouped = true;
    for (const TPropFileData& bad : {tooMany, grouped}) {
        const std::string path = TempFile("bad.prx");
        // Writing succeeds because both files are sound in themselves. What refuses them is the
        // form's comparison with the model: 17 sets against 16, and a group at the fourth place
        // where the model has a single value.
        ASSERT_TRUE(TPropFile::Write(path, bad, error));
        EXPECT_FALSE(form.LoadPropFile(path, &error));
        EXPECT_FALSE(error.empty());
        // Origin, validity and values belong together, so a refused file must not replace one of
        // them. The first file is still named and its 250 is still shown.
        EXPECT_EQ(form.Source().Origin, good) << "the source stays";
        EXPECT_EQ(form.Values()[0]->Value, 250);
        fs::remove(path);
    }

    // Saved and opened again: the same values.
    const std::string saved = KeptPath("values.prx");
    ASSERT_TRUE(form.SavePropFile(saved, &error)) << error;
    TPropFileData back;
    ASSERT_TRUE(TPropFile::Read(saved, back, error)) << error;
    ASSERT_EQ(back.Sets.size(), 16u);
    EXPECT_EQ(back.Sets[0].Single.Index, 250);
    // ToolData gives its sets no names, so this name was added by the form from the model's
    // parameter when it saved.
    EXPECT_EQ(back.Sets[0].Name, "Set Point");
    EXPECT_EQ(back.Sets[15].Single.Index, 15);
    EXPECT_EQ(back.UserGroups, (std::vector<int32_t>{12, 7}));
    fs::remove(good);
}

TEST(PropCopyForm, LoadsTheModelsDefaultFileWhenTheFirstUnitIsUnread) {
    // Uses the device file from the program's own folder, since that is the one with a default
    // property file below Device/default.
    TLocalDevice local(ProgramFile("Device/SampleController.dev"));
    ASSERT_TRUE(local.Loaded);
    local.AddUnit(1);
    TfrmPropCopy form;
    // The unit has not been read and no file was opened, so the default file is the remaining
    // source. Not being connected does not keep it from loading.
    form.SetDevice(&local.Device, local.List(), false, false);
    ASSERT_TRUE(form.Source().Valid) << form.lbStatus->text().toStdString();
    EXPECT_NE(form.Source().Origin.find("Device/default/SampleController.prx"), std::string::npos);
    EXPECT_EQ(form.lbModel->text(), "STC-A100");
    EXPECT_EQ(form.lbVersion->text(), "SW:10, HW:1");
    EXPECT_EQ(form.Values()[4]->Value, 250) << "Set Value";
    EXPECT_FALSE(form.btnCopy->isEnabled()) << "not connected";
}

TEST(PropCopyForm, CopyStaysOffWhileAcquisitionRunsOrTheModelDoesNotCopy) {
    TLocalDevice local;
    ASSERT_TRUE(local.Loaded);
    local.AddUnit(1);
    const std::string path = TempFile("running.prx");
    std::string error;
    ASSERT_TRUE(TPropFile::Write(path, ToolData(), error));
    TfrmPropCopy running;
    running.SetLocals(nullptr);
    // Acquisition is running although the connection is there. That blocks the copy alone: a file
    // can still be opened, and its values saved.
    running.SetDevice(&local.Device, local.List(), true, true);
    EXPECT_FALSE(running.lbStatus->text().isEmpty()) << "acquisition runs";
    ASSERT_TRUE(running.LoadPropFile(path, &error)) << error;
    EXPECT_FALSE(running.btnCopy->isEnabled());
    EXPECT_TRUE(running.btnSave->isEnabled());

    // Changes the model in memory, not the device file. A second form is opened on the same
    // device, idle and connected, so ParameterCopy is the one thing left that can turn the button
    // off.
    local.Device.Models[0]->DevInfo->ParameterCopy = 0;
    TfrmPropCopy noCopy;
    noCopy.SetDevice(&local.Device, local.List(), false, true);
    ASSERT_TRUE(noCopy.LoadPropFile(path, &error)) << error;
    EXPECT_FALSE(noCopy.btnCopy->isEnabled()) << "the model's ParameterCopy is 0";
    EXPECT_TRUE(noCopy.btnSave->isEnabled());
    fs::remove(path);
}

TEST(PropCopyForm, AUnitThatIsNotConnectedFailsAndTheRunEnds) {
    TLocalDevice local;
    ASSERT_TRUE(local.Loaded);
    local.AddUnit(1);
    local.AddUnit(2);
    TfrmPropCopy form;
    form.SetDevice(&local.Device, local.List(), false, true); // the plug-in is connected, the units not
    const std::string path = TempFile("unconnected.prx");
    std::string error;
    ASSERT_TRUE(TPropFile::Write(path, ToolData(), error));
    ASSERT_TRUE(form.LoadPropFile(path, &error)) << error;
    // The message box appears inside the run, so its answer must be in place before btnCopyClick
    // starts it.
    TMsgBoxAnswer final;
    form.btnCopyClick();
    ASSERT_TRUE(final.Wait());
    EXPECT_EQ(final.Seen.Buttons, std::vector<QString>{QStringLiteral("OK")});
    // Row result 2 means failed. Both rows have it, so the first failure did not end the run
    // before the second unit had its turn.
    EXPECT_EQ(form.RowResult(0), 2);
    EXPECT_EQ(form.RowResult(1), 2);
    EXPECT_TRUE(form.btnClose->isEnabled()) << "the form can be closed again";
    fs::remove(path);
}

TEST(PropCopyForm, NamesTheCheckedUnitsOfAnotherModel) {
    TLocalDevice local;
    ASSERT_TRUE(local.Loaded);
    TDeviceUnit& first = local.AddUnit(1);
    TDeviceUnit& second = local.AddUnit(2, 2, 2); // the device's second model
    // Without two different models the check below would prove nothing, so the test stops here if
    // both units got the same one.
    ASSERT_NE(first.FDeviceBase, second.FDeviceBase);
    TfrmPropCopy form;
    form.SetDevice(&local.Device, local.List(), false, true);
    const std::string path = TempFile("v1.prx");
    std::string error;
    ASSERT_TRUE(TPropFile::Write(path, ToolData(), error));
    ASSERT_TRUE(form.LoadPropFile(path, &error)) << error;
    // The file is for hardware 1 and software 1 and fits the first unit's model, although that
    // unit itself has -1 for both. The second unit alone is named.
    EXPECT_EQ(form.MismatchedUnits(), std::vector<TDeviceUnit*>{&second});
    // Row 1 is the second unit. Once unchecked it is no target any more, so it no longer counts as
    // a mismatch.
    form.SetChecked(1, false);
    EXPECT_TRUE(form.MismatchedUnits().empty());
    fs::remove(path);
}

// ---- masks and user groups ----

TEST(MaskFile, WritesOneItemPerEntryHeadersIncluded) {
    TLocalDevice local;
    ASSERT_TRUE(local.Loaded);
    std::vector<bool> hide;
    // Type 0 marks a group's header. Hiding exactly these gives a pattern in which a header that
    // was skipped or moved would show at once.
    for (const TMBParaMaskList& e : local.Device.Models[0]->Masks)
        hide.push_back(e.Type == 0);
    pugi::xml_document doc;
    // The head is model name, hardware version, software version. The two versions differ, so an
    // exchange of them would be seen in SWVer.
    ASSERT_TRUE(doc.load_string(TMaskFile::MaskText({"TC-100", 1, 2}, hide).c_str()));
    const pugi::xml_node items = doc.document_element().child("MaskItem");
    EXPECT_STREQ(doc.document_element().name(), "Mask");
    EXPECT_STREQ(items.attribute("ModelName").value(), "TC-100");
    EXPECT_STREQ(items.attribute("SWVer").value(), "2");
    // Each group contributes its header and three items: 2 * (1 + 3) = 8.
    ASSERT_EQ(Nth(items).size(), 8u) << "two groups of three items";
    EXPECT_STREQ(Nth(items)[0].attribute("Hide").value(), "True");
    EXPECT_STREQ(Nth(items)[1].attribute("Hide").value(), "False");
}

TEST(MaskFile, ReadsHideAsABooleanAndRefusesAnItemWithoutIt) {
    // Words are taken in any case, and numbers as 0 for false and anything else for true. Other
    // text is refused instead of being read as false.
    const struct {
        const char* Text;
        bool Ok;
        bool Value;
    } cases[] = {{"True", true, true}, {"false", true, false}, {"TRUE", true, true},
                 {"0", true, false},   {"7", true, true},      {"maybe", false, false}};
    for (const auto& c : cases) {
        // Starts as the opposite of the expected result, so the comparison passes only if BoolOf
        // has set the value.
        bool value = !c.Value;
        EXPECT_EQ(TMaskFile::BoolOf(c.Text, value), c.Ok) << c.Text;
        if (c.Ok) {
            EXPECT_EQ(value, c.Value) << c.Text;
        }
    }
    TMaskFileData d;
    d.Hide = {true};
    std::string error;
    EXPECT_FALSE(
        TMaskFile::ParseMask("<Mask><MaskItem><Item Hide='True'/><Item/></MaskItem></Mask>", d, error));
    // Items are counted from 1 in the message, so the second element, the one without Hide, is
    // Item 2.
    EXPECT_NE(error.find("Item 2"), std::string::npos) << error;
    EXPECT_EQ(d.Hide, std::vector<bool>{true}) << "left as it was";
    EXPECT_FALSE(TMaskFile::ParseMask("<Mask><MaskItem>", d, error));
}

class MaskForm : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Local.Loaded);
        TDeviceUnit& unit = Local.AddUnit(2, 1, 1); // not connected: nothing is read
        // The unit is set first; each test then chooses between masks and user groups with
        // SetParaMask or SetUserGroup.
        Form.SetUnit(&unit);
        Model = unit.FDeviceBase;
    }
    TLocalDevice Local;
    // Declared after Local and so destroyed before it, since the form works on a unit and a model
    // that Local owns.
    TfrmUserGroup Form;
    TDeviceBase* Model = nullptr;
};

TEST_F(MaskForm, OpensAMaskFileByPositionOntoTheEntries) {
    Form.SetParaMask(&Model->Masks);
    EXPECT_FALSE(Form.LMDButton1->isEnabled()) << "not connected";
    const std::string path = TempFile("open.msk");
    // Third entry (an item, 910 bit 1) hidden; the first (a header) hidden: only its own flag.
    WriteFile(path, "<Mask><MaskItem ModelName='' HWVer='1' SWVer='1'><Item Hide='True'/><Item Hide='False'/>"
                    "<Item Hide='True'/></MaskItem></Mask>");
    Model->Masks[6].Hide = 1; // beyond the file's items: stays
    // The flag in the model and the bits in the form's mask words are separate, so both are set to
    // give a consistent start. The last argument keeps its effect out of the file's three entries.
    Form.Mask().SetHide(6, true, false);
    std::string error;
    ASSERT_TRUE(Form.OpenMask(path, &error)) << error;
    EXPECT_EQ(Model->Masks[0].Hide, 1);
    // The header above is hidden, yet this item keeps the False of its own line: opening a file
    // does not pass a header's flag on to its group.
    EXPECT_EQ(Model->Masks[1].Hide, 0);
    EXPECT_EQ(Model->Masks[2].Hide, 1);
    // PrevHide is the state that changes are measured against. It moves along with Hide, so a
    // freshly opened file does not look like an edit.
    EXPECT_EQ(Model->Masks[2].PrevHide, 1) << "no change mark after opening";
    EXPECT_EQ(Model->Masks[6].Hide, 1);
    // A set bit means hidden. All 16 bits were set at the start; entry 1 is shown and clears bit
    // 0, entry 2 is hidden and sets bit 1, which gives 0xFFFE.
    EXPECT_EQ(Form.Mask().Words[0].Value, 0xFFFE)
        << "910: bit 0 cleared and bit 1 set by the file, the rest as opened";

    const std::string saved = KeptPath("mask.msk");
    ASSERT_TRUE(Form.SaveMask(saved, &error)) << error;
    TMaskFileData back;
    ASSERT_TRUE(TMaskFile::ReadMask(saved, back, error)) << error;
    // Saving covers all eight entries and not just the three that were opened: entries 0 and 2
    // come from the file, entry 6 from the flag set beforehand.
    EXPECT_EQ(back.Hide, (std::vector<bool>{true, false, true, false, false, false, true, false}));
    EXPECT_EQ(back.Head.HWVer, 1);
    fs::remove(path);
}

TEST_F(MaskForm, OpensAUserGroupFileByCodeWithinTheRegisters) {
    Form.SetUserGroup(&Model->UserGroups);
    const std::string path = TempFile("open.pau");
    WriteFile(path, "<UserGroup><UserGroup ModelName='' HWVer='1' SWVer='1'><Item User='7'/><Item User='99'/>"
                    "<Item User='12'/><Item User='7'/></UserGroup></UserGroup>");
    std::string error;
    ASSERT_TRUE(Form.OpenUserGroup(path, &error)) << error;
    // List() gives positions in the model's UserGroups, not codes: position 2 is code 12 and
    // position 1 is code 7. They are ordered by priority, so 12 comes first although the file
    // names 7 first.
    EXPECT_EQ(Form.Users().List(), (std::vector<int>{2, 1}))
        << "12 (priority 1), 7 (priority 2); 99 unknown, 7 once";
    // Position 1, code 7, is already taken over as the previous state, so the opened selection
    // does not count as a change.
    EXPECT_EQ(Model->UserGroups[1].PrevChecked, 1);

    // More codes than the three registers: the rest is left out with a message.
    WriteFile(path,
              "<UserGroup><UserGroup><Item User='30'/><Item User='31'/><Item User='12'/><Item User='7'/>"
              "</UserGroup></UserGroup>");
    ASSERT_TRUE(Form.OpenUserGroup(path, &error)) << error;
    // The file names four codes for three registers. That is no error: OpenUserGroup still
    // succeeds, keeps three and shows the problem in the form.
    EXPECT_EQ(Form.Users().List().size(), 3u);
    EXPECT_FALSE(Form.lbProblem->text().isEmpty());

    // Opened and saved again: the same codes in the same order.
    WriteFile(
        path,
        "<UserGroup><UserGroup><Item User='12'/><Item User='7'/><Item User='20'/></UserGroup></UserGroup>");
    ASSERT_TRUE(Form.OpenUserGroup(path, &error)) << error;
    const std::string saved = KeptPath("user_group.pau");
    ASSERT_TRUE(Form.SaveUserGroup(saved, &error)) << error;
    TUserGroupFileData back;
    ASSERT_TRUE(TMaskFile::ReadUserGroup(saved, back, error)) << error;
    EXPECT_EQ(back.Codes, (std::vector<int32_t>{12, 7, 20}));
    fs::remove(path);
}

TEST_F(MaskForm, AsksBeforeOpeningAFileOfAnotherModel) {
    Form.SetParaMask(&Model->Masks);
    const std::string path = TempFile("other.msk");
    WriteFile(path,
              "<Mask><MaskItem ModelName='X' HWVer='2' SWVer='1'><Item Hide='True'/></MaskItem></Mask>");
    // The question opens inside OpenMask and blocks it, so the answer is prepared first. The file
    // is for hardware 2 while the unit has 1.
    TMsgBoxAnswer ask(QStringLiteral("Cancel"));
    std::string error;
    EXPECT_FALSE(Form.OpenMask(path, &error));
    // No wait is needed: OpenMask cannot return before the question has been closed.
    EXPECT_TRUE(ask.Answered());
    EXPECT_TRUE(ask.Seen.Text.contains(QStringLiteral("HW 2")));
    EXPECT_EQ(Model->Masks[0].Hide, 0) << "nothing applied";
    fs::remove(path);
}

TEST(MaskFormLimits, AModelWithMoreThanFiftyMaskWordsIsNeitherReadNorWritten) {
    // One header and 51 items at the addresses 0, 2, 4 up to 100, each using bit 0. No two share
    // an address, so every item needs a word of its own, one more than the fifty allowed.
    std::string entries = "<Entry Type='0' FullName='All' DevName='AL'/>";
    for (int i = 0; i < 51; ++i)
        entries += "<Entry Type='1' FullName='P' DevName='P' Addr='" + std::to_string(2 * i) + "' Bit='0'/>";
    std::string dev = FileText(ToolDeviceFile);
    const size_t from = dev.find("<Mask ");
    // Adds the seven characters of the closing tag, so the replaced range covers the whole Mask
    // element and the rest of the device file stays intact.
    const size_t to = dev.find("</Mask>") + 7;
    dev.replace(from, to - from, "<Mask MbAddr='900' Password='1' AccessEnd='0'>" + entries + "</Mask>");
    const std::string path = TempFile("wide_mask.dev");
    WriteFile(path, dev);
    TLocalDevice local(path);
    ASSERT_TRUE(local.Loaded);
    TDeviceUnit& unit = local.AddUnit(2);
    unit.FConnectStatus = TDeviceUnit::csConnectedOk; // would be read, were it not too wide
    TfrmUserGroup form;
    form.SetUnit(&unit);
    form.SetParaMask(&unit.FDeviceBase->Masks);
    // The words are still built and can be looked at; it is the exchange with the unit that is
    // refused.
    EXPECT_EQ(form.Mask().Words.size(), 51u);
    EXPECT_FALSE(form.lbProblem->text().isEmpty());
    EXPECT_FALSE(form.LMDButton1->isEnabled());
    EXPECT_FALSE(form.Exchange()->Busy()) << "nothing is read";
    fs::remove(path);
}

TEST_F(MaskForm, RefusesABrokenFileAndKeepsTheFlags) {
    Form.SetParaMask(&Model->Masks);
    // Hides entry 1 by hand, an edit that differs from the model's initial flags. It has to
    // survive the failed opening.
    Form.Mask().Toggle(1);
    const std::string path = TempFile("broken.msk");
    // The first item is valid and the second is not. If items were applied while being read, the
    // first would already have taken effect when the error is found.
    WriteFile(path, "<Mask><MaskItem><Item Hide='False'/><Item Hide='What'/></MaskItem></Mask>");
    std::string error;
    EXPECT_FALSE(Form.OpenMask(path, &error));
    EXPECT_NE(error.find("Item 2"), std::string::npos) << error;
    EXPECT_EQ(Model->Masks[1].Hide, 1);
    fs::remove(path);
}

} // namespace
