// The tag list on real units: channels of Tag Meter units (QVwireLink → QVpollDeck → QVnodeHub)
// reach the I/O list through the device tree and come to the tag list by double-click. Names,
// script variables and counts as tags come; what is announced as they go; the new project; renames
// that follow the tree; and the DAQList element written, read back and read short.
#include <QTreeWidget>
#include <filesystem>
#include <pugixml.hpp>

#include "../../common/TraceListener.h"
#include "CallLog.h"
#include "ClsRunUI.h"
#include "ClsSystemTreeModel.h"
#include <QPushButton>

#include "ClsSystemTreeView.h"
#include "FormDevNodeList.h"
#include "ClsTagNames.h"
#include "FormMySystem.h"
#include "QVGuid.h"
#include "TagsHost.h"

namespace {
// The bodies start with two units of one model and no tags. Host->Tag adds a tag, so the order of
// those calls is the order of the list, and the expected name lists below depend on it.
class TagList : public TagsTest {
protected:
    std::vector<std::string> Views() const override { return {"ViewAlpha"}; }
    void SetUp() override {
        TagsTest::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so the bodies use TM1 and TM2
        // without checking them.
        ASSERT_TRUE(AddMeter({"TM1", "TM2"}));
    }
    // Finds the I/O without making a tag of it, which Host->Tag would do. Tests can so set names
    // before the tag exists and read them after it has gone. Null when the unit has no such
    // channel.
    TIOList* IO(const TLinkData* unit, const std::string& source) {
        TIOChannelRow* c = Host->Channel(unit, source);
        return c ? c->IO : nullptr;
    }
    // Joins tag name and script name of each row in list order, so one comparison checks both
    // names and the order.
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (TTagRow* r : Host->TagRows())
            names.push_back(r->IO->TagName + " " + r->IO->ScriptName);
        return names;
    }
    // Row 0 counts all tags, row 1 the analog and row 2 the digital ones.
    int Count(int filterRow) { return Host->Tags().FilterCount(filterRow); }
};
} // namespace

TEST_F(TagList, AddingNamesTheTagAndGivesUniqueScriptVariables) {
    ASSERT_NE(IO(TM1, "Level"), nullptr);
    IO(TM1, "Level")->ScriptName = "Tag2"; // as a plug-in brings it from a project
    IO(TM2, "CH_1")->ScriptName = "Tag1";  // two units of one model bring the same names
    IO(TM2, "Alarm")->TagName = "Boiler alarm";

    TTagRow* reads = Host->Tag(TM1, "Reads");
    ASSERT_NE(reads, nullptr);
    // CH_1 of TM2 carries Tag1 already but is no tag yet. Names are compared among listed tags, so
    // Tag1 is still free here.
    EXPECT_EQ(reads->IO->ScriptName, "Tag1");
    EXPECT_EQ(reads->IO->TagName, "TCP/IP_TM1_Reads") << "the default name gets the port in front";
    EXPECT_TRUE(reads->IO->HasGuid);
    EXPECT_EQ(reads->IO->TagRow, reads);
    EXPECT_EQ(reads->Device, TM1);
    EXPECT_EQ(reads->IO->InUse, 1);
    ASSERT_NE(Host->Tag(TM1, "Level"), nullptr);
    ASSERT_NE(Host->Tag(TM2, "Reads"), nullptr);
    ASSERT_NE(Host->Tag(TM2, "CH_1"), nullptr);
    ASSERT_NE(Host->Tag(TM2, "Alarm"), nullptr);
    // In order of adding: Reads takes the free Tag1, Level keeps its Tag2, Reads of TM2 gets Tag3,
    // CH_1 brings the taken Tag1 and gets Tag4, Alarm ends with Tag5.
    EXPECT_EQ(Names(), (std::vector<std::string>{"TCP/IP_TM1_Reads Tag1", "TCP/IP_TM1_Level Tag2",
                                                 "TCP/IP_TM2_Reads Tag3", "TCP/IP_TM2_CH_1 Tag4",
                                                 "Boiler alarm Tag5"}))
        << "Tag2 came with its I/O; Tag1 was taken and is replaced; a name the user gave stays";
    EXPECT_EQ(Host->TagChanged, 5);
    EXPECT_EQ(Count(0), 5);
    EXPECT_EQ(Count(1), 4) << "Analog";
    EXPECT_EQ(Count(2), 1) << "Digital";

    // The same I/O again: nothing at all.
    const int changed = Host->TagChanged;
    // An I/O has one tag at most through AddTag; the answer 0 says that nothing was added, and the
    // change counter must not move.
    EXPECT_EQ(Host->Tags().AddTag(Host->Channel(TM1, "Reads")), 0);
    EXPECT_EQ(Host->TagChanged, changed);
    EXPECT_EQ(Host->Tags().Model().TagCount(), 5);
    EXPECT_TRUE(Host->Tags().IsTagInList(Host->Channel(TM1, "Reads")));
    EXPECT_FALSE(Host->Tags().IsTagInList(Host->Channel(TM1, "Mode")));
}

TEST_F(TagList, RemovingATagAnnouncesItOnceAndRecounts) {
    TPinzQV* view = Host->RunUI->NewRuiPin(1001);
    ASSERT_NE(view, nullptr) << "the probe view";
    TTagRow* reads = Host->Tag(TM1, "Reads");
    ASSERT_NE(Host->Tag(TM1, "Alarm"), nullptr);
    ASSERT_NE(reads, nullptr);
    // Fetched before the removal because the I/O outlives its row. After it, the state is read
    // through this pointer, and reads serves as an address to compare, not as a row to look into.
    TIOList* io = reads->IO;
    EXPECT_EQ(Count(0), 2);
    // Empties the log, so the comparison below sees just what the removal sends.
    CallLogTake();
    const int changed = Host->TagChanged;
    const int tagsChanged = Host->TagsChanged;

    EXPECT_EQ(Host->Tags().RemoveTagOfIO(Host->Channel(TM1, "Reads")), 1);
    // The record carries the row's address as a number. The cast to TLinkIOData has to come before
    // the conversion, since pointers to two classes of one object need not hold the same address.
    const std::string record = " SendParam kind=83 flag=0 value=0 data=" +
                               std::to_string(reinterpret_cast<intptr_t>(static_cast<TLinkIOData*>(reads)));
    EXPECT_EQ(CallLogTake(), (std::vector<std::string>{"ViewAlpha#101" + record}));
    ASSERT_EQ(Host->DeletedSources.size(), 1u);
    EXPECT_EQ(Host->DeletedSources[0], static_cast<TLinkIOData*>(reads));
    EXPECT_EQ(io->TagName, "TM1_Reads") << "the default name, without the port";
    EXPECT_EQ(io->InUse, 0);
    EXPECT_EQ(io->TagRow, nullptr);
    // Reads was the analog one of the two tags: all tags fall from 2 to 1 and Analog from 1 to 0,
    // while the digital Alarm stays.
    EXPECT_EQ(Count(0), 1);
    EXPECT_EQ(Count(1), 0);
    EXPECT_EQ(Host->TagsChanged, tagsChanged + 1);
    EXPECT_EQ(Host->TagChanged, changed + 1);
    // The I/O list's caption of the unit follows the removal: Alarm is the one tag left of TM1.
    EXPECT_EQ(Host->IOList->Model().CellText(*Host->DeviceRow(TM1), 1).toStdString(), "TM1 (1/5)");

    // Removing what is not listed changes nothing and still answers 1.
    EXPECT_EQ(Host->Tags().RemoveTagOfIO(Host->Channel(TM1, "Reads")), 1);
    EXPECT_TRUE(CallLogTake().empty());
    EXPECT_EQ(Host->DeletedSources.size(), 1u);

    // The Delete command asks first; Cancel keeps the tag.
    Host->Tags().Tree()->selectAll();
    // The answer is prepared before the command, because the box comes up while Delete1Click is
    // still running.
    AnswerNextBox(false);
    Host->Tags().Delete1Click();
    EXPECT_EQ(Host->Tags().Model().TagCount(), 1);
    AnswerNextBox(true);
    Host->Tags().Delete1Click();
    EXPECT_EQ(Host->Tags().Model().TagCount(), 0);
    EXPECT_EQ(Host->DeletedSources.size(), 2u);
    EXPECT_EQ(CallLogTake().size(), 1u);
    // A refused right stops before the question.
    ASSERT_NE(Host->Tag(TM2, "Reads"), nullptr);
    // No answer is prepared from here on, since neither Delete nor Clear may get as far as showing
    // a box.
    Host->Permit = false;
    Host->Tags().Tree()->selectAll();
    Host->Tags().Delete1Click();
    Host->Tags().Clear1Click();
    EXPECT_EQ(Host->Tags().Model().TagCount(), 1);
    Host->RunUI->ClearPinzDll();
}

TEST_F(TagList, RemovingByIOTakesOneRowOfEachGroup) {
    TTagRow* reads = Host->Tag(TM1, "Reads");
    ASSERT_NE(reads, nullptr);
    // Rows the advanced-tag add-on makes on the tree it is given: one more of each group.
    TTagListModel& model = Host->Tags().Model();
    model.Append(TTagListModel::StandardGroup, *reads);
    model.Append(TTagListModel::AdvancedGroup, *reads);
    ASSERT_EQ(model.TagCount(), 3);
    // Standard holds two rows of this I/O and Advanced one. One goes from each group, leaving 1
    // and 0, and both are announced, hence two deleted sources. The second standard row stays
    // although its I/O is the same.
    Host->Tags().RemoveTagOfIO(Host->Channel(TM1, "Reads"));
    EXPECT_EQ(model.Rows(TTagListModel::StandardGroup).size(), 1u);
    EXPECT_TRUE(model.Rows(TTagListModel::AdvancedGroup).empty());
    EXPECT_EQ(Host->DeletedSources.size(), 2u);
}

TEST_F(TagList, NewProjectEmptiesTheListWithoutAskingAndRestartsTheNames) {
    for (const char* source : {"Reads", "Level", "Mode"})
        ASSERT_NE(Host->Tag(TM1, source), nullptr);
    // True leaves the three tags alone; the call with false is the one that empties the list.
    Host->Tags().SetNew(true);
    EXPECT_EQ(Host->Tags().Model().TagCount(), 3);
    const int tagsChanged = Host->TagsChanged;
    Host->Tags().SetNew(false);
    EXPECT_EQ(Host->Tags().Model().TagCount(), 0);
    EXPECT_EQ(Host->Tags().ScriptCounter(), 0);
    EXPECT_TRUE(Host->DeletedSources.empty()) << "a new project tells the main window nothing";
    // One announcement covers the whole emptying, not one per tag.
    EXPECT_EQ(Host->TagsChanged, tagsChanged + 1);
    EXPECT_EQ(Count(0), 0);
    // The I/Os are released as after a single removal: out of use, with the default name without
    // the port.
    EXPECT_EQ(IO(TM1, "Level")->InUse, 0);
    EXPECT_EQ(IO(TM1, "Level")->TagName, "TM1_Level");
    // Names count from Tag1 again: they are unique among the tags, and none is left.
    IO(TM1, "Reads")->ScriptName.clear();
    ASSERT_NE(Host->Tag(TM1, "Reads"), nullptr);
    EXPECT_EQ(IO(TM1, "Reads")->ScriptName, "Tag1");
}

// A default name is port, unit and source joined by underscores, and a rename replaces its own
// part. CH_1 has an underscore of its own, so cutting at the last one would lose part of the
// source: TCP/IP_TM1_CH_1 becomes Line A_TM1_CH_1 and then Line A_TM7_CH_1.
TEST_F(TagList, PortRenameAndAddressChangeKeepTheRestOfTheName) {
    TTagRow* ch = Host->Tag(TM1, "CH_1");
    TTagRow* reads = Host->Tag(TM2, "Reads");
    TTagRow* named = Host->Tag(TM1, "Level");
    ASSERT_TRUE(ch && reads && named);
    // Set after adding, so the name no longer begins with port and unit; both renames must leave
    // it alone.
    named->IO->TagName = "Tank level";
    EXPECT_EQ(ch->IO->TagName, "TCP/IP_TM1_CH_1");

    // The TCP/IP port's new name through its property grid: the plug-in reports itself.
    TPinzQV* port = TTagNames::RootPlugin(TM1);
    ASSERT_EQ(port->KindID, 1);
    TPropValue* name = (*port->PropList)[1];
    name->SetValue("Line A");
    // The value is set first, then the plug-in is told that the text is committed. Tags of both
    // units follow, as both hang below this port.
    port->PropertyChange(name, 1, pcTextCommitted, nullptr);
    EXPECT_EQ(ch->IO->TagName, "Line A_TM1_CH_1") << "everything after the port part stays";
    EXPECT_EQ(reads->IO->TagName, "Line A_TM2_Reads");
    EXPECT_EQ(named->IO->TagName, "Tank level");
    EXPECT_EQ(Host->Cell(ch, TTagListModel::colDevice), "Line A_Tag Meter");
    // Other pointers the tree reports are not ports of a tag.
    int unrelated = 0;
    Host->Tags().OnPortRenamed(&unrelated);
    Host->Tags().OnPortRenamed(nullptr);
    EXPECT_EQ(ch->IO->TagName, "Line A_TM1_CH_1");

    // The unit's address through the tree's Change.
    TSystemNode* unit = Host->Node(TM1);
    // Change works on the chosen unit, so the old selection is cleared before this node is
    // selected and made the current one.
    Host->Tree().Tree().ClearSelection();
    Host->Tree().Tree().Select(unit);
    Host->Tree().SetNodeSelect(unit);
    // Registered before the click below, which does not return until the modal dialog has closed.
    OnNextModal([](QWidget* modal) {
        auto* dialog = qobject_cast<TfrmDevNodeList*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->vst1->clearSelection();
        dialog->vst1->topLevelItem(6)->setSelected(true); // TM7
        dialog->btnOk->click();
    });
    Host->Tree().btnChangeClick();
    ASSERT_EQ(TM1->Name, "TM7");
    EXPECT_EQ(ch->IO->TagName, "Line A_TM7_CH_1") << "a source with an underscore keeps it";
    EXPECT_EQ(reads->IO->TagName, "Line A_TM2_Reads") << "another unit's tags stay";
    EXPECT_EQ(named->IO->TagName, "Tank level");
    Host->Tags().RemoveTagOfIO(Host->Channel(TM1, "CH_1"));
    EXPECT_EQ(IO(TM1, "CH_1")->TagName, "TM7_CH_1");
}

TEST_F(TagList, DAQListElementIsWrittenAndTheUserUnitsComeBackToTheirTags) {
    // Added against the tree's order: the tags of TM2 first.
    for (auto [unit, source, userUnit] :
         {std::tuple{TM2, "Level", "cm"}, std::tuple{TM1, "Level", "in"}, std::tuple{TM1, "Reads", ""}}) {
        TTagRow* row = Host->Tag(unit, source);
        ASSERT_NE(row, nullptr);
        row->IO->UserUnit = userUnit;
    }
    TTagRow* first = Host->TagRows()[0];
    pugi::xml_document project;
    pugi::xml_node root = project.append_child("QVProject");
    // The tree is saved along with the tags because a MapID is the GUID of an I/O: it finds its
    // tag again only if the units come back with the same GUIDs.
    Host->Tree().SaveSystem("Plant.qvp", root.append_child("System"));
    pugi::xml_node userTag = root.append_child("UserTag");
    Host->Tags().SaveTags(root, userTag);
    const pugi::xml_node standard = root.child("DAQList").child("Standard");
    ASSERT_TRUE(root.child("DAQList").child("Advanced"));
    std::vector<std::string> written;
    // Keeps just the opening brace of the MapID, as the GUID is no fixed text; the first one is
    // compared with its I/O below.
    for (pugi::xml_node io : standard.children("IO"))
        written.push_back(std::string(io.attribute("MapID").value()).substr(0, 1) + " " +
                          io.attribute("UserUnit").value());
    EXPECT_EQ(written, (std::vector<std::string>{"{ cm", "{ in", "{ "}));
    EXPECT_EQ(standard.first_child().attribute("MapID").value(), GuidToText(first->IO->Guid));
    EXPECT_TRUE(IsGuidText(standard.first_child().attribute("MapID").value()));
    EXPECT_FALSE(userTag.first_child()) << "no add-on writes into UserTag";
    const std::string kept = KeptTagsFolder() + "/project-daqlist.xml";
    ASSERT_TRUE(project.save_file(kept.c_str()));

    // A fresh host loads the tree: the units bring their tags back in the tree's order.
    Host.reset();
    Host = std::make_unique<TTagsHost>(*Folder, Views());
    Host->Tree().LoadSystem("Plant.qvp", root.child("System"));
    ASSERT_EQ(Host->Tags().Model().TagCount(), 3);
    // A marker in each row, so that a unit LoadTags fails to write shows up, even where the saved
    // one is empty.
    for (TTagRow* row : Host->TagRows())
        row->IO->UserUnit = "?";
    Host->Tags().LoadTags(root, userTag);
    std::vector<std::string> units;
    for (TTagRow* row : Host->TagRows())
        units.push_back(row->Device->Name + "." + row->IO->SourceName + "=" + row->IO->UserUnit);
    // By position alone, cm would land on Reads of TM1 and the empty unit on Level of TM2, because
    // the list order is now reversed.
    EXPECT_EQ(units, (std::vector<std::string>{"TM1.Reads=", "TM1.Level=in", "TM2.Level=cm"}))
        << "each user unit goes to the tag whose map id it was saved with";

    // Fewer IO elements than tags: one trace line per missing row, its unit kept.
    pugi::xml_node list = root.child("DAQList").child("Standard");
    while (list.first_child())
        list.remove_child(list.first_child());
    // This element has no MapID, so it goes by position: the first row gets bar, and rows 2 and 3
    // find no element.
    list.append_child("IO").append_attribute("UserUnit").set_value("bar");
    for (TTagRow* row : Host->TagRows())
        row->IO->UserUnit = "kept";
    // Set up before LoadTags, or the lines traced during loading would be missed.
    TTraceListener trace;
    ASSERT_TRUE(trace.Live());
    Host->Tags().LoadTags(root, userTag);
    units.clear();
    for (TTagRow* row : Host->TagRows())
        units.push_back(row->IO->UserUnit);
    EXPECT_EQ(units, (std::vector<std::string>{"bar", "kept", "kept"}));
    const std::vector<std::string> lines = trace.Collect("", "no IO element for row 3");
    EXPECT_EQ(std::count_if(
                  lines.begin(), lines.end(),
                  [](const std::string& l) { return l.find("read property error") != std::string::npos; }),
              2);
}
