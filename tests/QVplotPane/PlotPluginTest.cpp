// The graph view plug-in as the host sees it: QVplotPane.rpu loaded through the real loader and
// driven through its plug-in object alone.
#include <QApplication>
#include <QHeaderView>
#include <QTimer>
#include <QTreeView>
#include <QWidget>
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "../common/LoadedPlugin.h"
#include "GraphFixture.h"
#include "QVViewContract.h"

namespace {

// Loads the plug-in library, makes one object from it for each test and drives that object through
// connects, commands, property edits and config nodes. Outcomes are read back from the property
// rows, from the window found by object name, from the reply word of a command and from closures
// that record the plug-in's calls. FormParent is set before a test connects, since the window is
// expected inside that control. Disconnect takes the window away, so a test that wants another
// placement disconnects first.
std::string PlotPanePath() {
    return QV_BIN_DIR "/Plugin/QVplotPane.rpu";
}

struct TResults {
    struct TCall {
        TPropValue* Item;
        int Index;
        int Type;
    };
    std::vector<TCall> Calls;
    TPropChangeResult On(TPropValue* item, int index, TPropChangeType type, void*) {
        Calls.push_back({item, index, int(type)});
        return crSuccess;
    }
};

struct TCloses {
    std::vector<std::pair<void*, int>> Calls;
    void On(void* pinz, int reason) { Calls.emplace_back(pinz, reason); }
};

// A language document whose section _1002 holds texts "t0" to "t97" (text 0 the window caption).
pugi::xml_node LanguageRoot(pugi::xml_document& doc, int texts = 98) {
    // The returned node is only a handle into doc, so doc must outlive every use of it.
    pugi::xml_node section = doc.append_child("RUI").append_child("_1002");
    // With texts = 53 the elements run from T0 to T52, so a reader that asks for T53 finds
    // nothing.
    for (int i = 0; i < texts; ++i)
        section.append_child(("T" + std::to_string(i)).c_str()).text().set(("t" + std::to_string(i)).c_str());
    return doc.child("RUI");
}

class PlotPlugin : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(Lib.Module, nullptr) << PlotPanePath();
        Pin = MakePin(Lib, nullptr, ntView, false);
        ASSERT_NE(Pin, nullptr);
        Box.resize(805, 605);
        Box.show();
        Pin->FormParent = &Box; // the host's view box
        // The closure holds the address of Results, which is therefore a fixture member and not a
        // local of SetUp.
        Pin->SetPropChangeResult(MakeClosure<TPropChangeEvent, &TResults::On>(&Results));
    }
    // Searches Box at each call and gives null when it holds no such window, which is how a test
    // sees that Disconnect removed it.
    QWidget* Window() const { return Box.findChild<QWidget*>("frmViewer"); }
    // Param3 carries both the argument and the reply: the plug-in answers into command, so the
    // changed record is returned.
    TPinDevice Send(int code, void* p1 = nullptr, void* p2 = nullptr, void* p3 = nullptr) {
        TPinDevice command(code, p1, p2, {}, 0, p3);
        PinzSendCommand(Pin.get(), command);
        return command;
    }
    TPropValue* Row(int i) { return (*Pin->PropList)[i]; }
    // Writes the settings into a throwaway document and gives the text of one element, empty when
    // the element is missing. The text is copied into the string before the document goes.
    std::string Written(const char* element) {
        pugi::xml_document doc;
        pugi::xml_node node = doc.append_child("View");
        Pin->WriteConfig(node);
        return node.child_value(element);
    }

    // Members are destroyed in reverse order, so with Lib declared first Pin goes while the
    // library object still exists.
    TLoadedLib Lib{PlotPanePath()};
    TPinPtr Pin{nullptr, {nullptr}};
    QWidget Box;
    TResults Results;
};

TEST_F(PlotPlugin, IdentityPlacementAndPropertyPage) {
    EXPECT_EQ(Pin->KindID, 1002);
    EXPECT_STREQ(Pin->Name, "Line Graph");
    EXPECT_STREQ(Pin->Version, "1.5.2.35");
    EXPECT_STREQ(Pin->Description, "Line Graph Plugin Library");
    EXPECT_STREQ(Pin->TypeText, "Line Graph");
    EXPECT_STREQ(Pin->Date, "2010.03.04");
    EXPECT_EQ(Pin->Category, 2);
    EXPECT_EQ(Pin->GetMaxChild(nullptr), -1);
    EXPECT_NE(Pin->GetIcon(), nullptr);
    EXPECT_STREQ(Pin->GetName(), "Line Graph");

    EXPECT_EQ(Lib.Create(Pin.get(), ntNoParent), nullptr) << "node type 4 with a parent";
    for (auto [parent, type] : {std::pair{(TPinzQV*)nullptr, ntNoParent}, std::pair{Pin.get(), ntView},
                                std::pair{Pin.get(), ntFree}, std::pair{(TPinzQV*)nullptr, ntView}}) {
        TPinPtr other = MakePin(Lib, parent, type);
        EXPECT_NE(other, nullptr) << type;
    }
    EXPECT_EQ(Lib.Create(Pin.get(), ntDevice), nullptr);

    const char* names[6] = {"General", "Name", "About", "ID", "Config", "Update Interval"};
    const char* values[6] = {"", "Line Graph", "...", "", "", "1000"};
    ASSERT_EQ(Pin->PropList->count, 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_STREQ(Row(i)->Name, names[i]);
        EXPECT_STREQ(Row(i)->Value, values[i]);
        EXPECT_EQ(Row(i)->ItemIndex, -1);
    }
    EXPECT_STREQ(Row(5)->Unit, "msec");
    EXPECT_FALSE(Row(3)->Visible);
    EXPECT_FALSE(Row(3)->Enabled);
    // About: the shell shows its information form modally.
    QWidget* shown = nullptr;
    // The form's modal loop holds PropertyChange until the form closes. This timer fires inside
    // that loop and closes it; without it the test would hang.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if ((shown = QApplication::activeModalWidget()))
            shown->close();
    });
    closer.start(10);
    EXPECT_EQ(Pin->PropertyChange(Row(2), 2, pcValueButton, nullptr), crSuccess);
    // Only compared with null: the form may already be deleted, so the pointer is not followed.
    EXPECT_NE(shown, nullptr);
}

TEST_F(PlotPlugin, ConnectWithoutRecordCreatesTheWindowInTheHostControl) {
    EXPECT_EQ(Pin->Connect(nullptr), 1);
    EXPECT_EQ(Pin->Connected, 1);
    QWidget* window = Window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->parentWidget(), &Box);
    EXPECT_EQ(Pin->Connect(nullptr), 1) << "a second connect only links the window again";
    EXPECT_EQ(Box.findChildren<QWidget*>("frmViewer").size(), 1);
    Pin->Disconnect();
    // The test runs no event loop in between, so Disconnect has to have removed the window by the
    // time it returns.
    EXPECT_EQ(Window(), nullptr);
    EXPECT_EQ(Pin->Connected, 0);
}

TEST_F(PlotPlugin, ConnectModesPlaceTheWindow) {
    TViewConnectRecord graphOnly;
    // The mode travels as a number in a pointer slot, and the plug-in overwrites that slot with
    // the window. A record used for another connect would need its mode set again.
    graphOnly.Word[TViewConnectRecord::wMode] = reinterpret_cast<void*>(TViewConnectRecord::cmGraphOnly);
    graphOnly.Word[TViewConnectRecord::wOwner] = &Box;
    EXPECT_EQ(Pin->Connect(&graphOnly), 1);
    QWidget* window = Window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->geometry(), QRect(0, 0, 800, 600));
    EXPECT_EQ(graphOnly.Word[TViewConnectRecord::wMode], window);
    EXPECT_EQ(graphOnly.Word[TViewConnectRecord::wWindow], window);
    // A connect while the window exists would only link it again, so it is removed before the
    // docked mode is tried.
    Pin->Disconnect();

    QWidget designHost;
    designHost.resize(400, 300);
    designHost.show();
    Pin->FormParent = &designHost;
    TViewConnectRecord docked;
    docked.Word[TViewConnectRecord::wMode] = reinterpret_cast<void*>(TViewConnectRecord::cmDocked);
    docked.Word[TViewConnectRecord::wOwner] = &designHost;
    EXPECT_EQ(Pin->Connect(&docked), 1);
    window = designHost.findChild<QWidget*>("frmViewer");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(docked.Word[TViewConnectRecord::wWindow], window);
    EXPECT_EQ(window->geometry(), designHost.rect()) << "filling its parent";
    // A second size shows that the window follows its parent: from 400 by 300 it has to go to 500
    // by 320.
    designHost.resize(500, 320);
    EXPECT_EQ(window->geometry(), QRect(0, 0, 500, 320));
    EXPECT_FALSE(window->findChild<QWidget*>("pnlCaption")->isVisible()) << "without border";
    EXPECT_FALSE(window->findChild<QWidget*>("pnlMenu")->isVisible());
    EXPECT_FALSE(window->findChild<QWidget*>("pnlList")->isVisible()) << "the tag list is hidden";
    Pin->Disconnect();
    // designHost is destroyed at the end of this test, before the fixture's Pin, so Pin must not
    // keep its address.
    Pin->FormParent = &Box;
}

TEST_F(PlotPlugin, CommandsAnswerAsTheHostExpects) {
    // A non-null pointer goes in, so the null that comes back must have been written by the
    // plug-in.
    EXPECT_EQ(Send(pcmPopupMenu, nullptr, nullptr, this).Param3, nullptr) << "code 11: a null reply";
    Send(pcmOwnerControl);
    QWidget* ownerless = nullptr;
    // A window without owner is not a child of Box, so Window() cannot find it and the top-level
    // widgets are searched.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "frmViewer")
            ownerless = w;
    ASSERT_NE(ownerless, nullptr) << "code 49: a window without owner";
    Pin->Disconnect();

    ASSERT_EQ(Pin->Connect(nullptr), 1);
    TCloses closes;
    const TViewCloseRequest close = MakeClosure<TViewCloseRequest, &TCloses::On>(&closes);
    int node = 0;
    EXPECT_EQ(Send(pcmProjectTreeClosure, &node, nullptr, const_cast<TViewCloseRequest*>(&close)).Param3,
              Window())
        << "code 29 answers with the window";
    // The null closure does not clear the one given before: the close below still reaches closes.
    EXPECT_EQ(Send(pcmProjectTreeClosure, &node, nullptr, nullptr).Param3, Window()) << "also later";
    Window()->close();
    ASSERT_EQ(closes.Calls.size(), 1u);
    EXPECT_EQ(closes.Calls[0], std::make_pair(static_cast<void*>(Pin.get()), 0));
    EXPECT_NE(Window(), nullptr) << "the window stays until the host deletes it";
}

TEST_F(PlotPlugin, NameAndIntervalEditsReachTheWindow) {
    ASSERT_EQ(Pin->Connect(nullptr), 1);
    // The row is filled first, since PropertyChange gets no text of its own and has to read it
    // there.
    Row(1)->SetValue("Boiler");
    EXPECT_EQ(Pin->PropertyChange(Row(1), 1, pcTextCommitted, nullptr), crSuccess);
    EXPECT_EQ(Window()->windowTitle(), "Boiler");
    ASSERT_FALSE(Results.Calls.empty());
    EXPECT_EQ(Results.Calls.back().Index, 1);
    EXPECT_EQ(Results.Calls.back().Type, 4);
    EXPECT_STREQ(Pin->GetName(), "Boiler");
    Results.Calls.clear();
    Row(5)->SetValue("250");
    Pin->PropertyChange(Row(5), 5, pcTextCommitted, nullptr);
    EXPECT_EQ(Written("Interval"), "250");
    ASSERT_EQ(Results.Calls.size(), 1u);
    EXPECT_EQ(Results.Calls[0].Type, 4);
    // The interval is 250 at this point, so 1000 shows a return to the starting value and not a
    // kept one.
    Row(5)->SetValue("fast");
    Pin->PropertyChange(Row(5), 5, pcTextCommitted, nullptr);
    EXPECT_EQ(Written("Interval"), "1000") << "a text that is no number sets 1000";
}

TEST_F(PlotPlugin, LanguageSectionRenamesThePropertiesAndTheWindow) {
    ASSERT_EQ(Pin->Connect(nullptr), 1);
    pugi::xml_document doc;
    pugi::xml_node root = LanguageRoot(doc);
    Send(pcmSecondXmlNode, nullptr, nullptr, root.internal_object());
    // Row j takes text 50 + j, so General becomes t50 and Update Interval becomes t55.
    for (int j = 0; j < 6; ++j)
        EXPECT_STREQ(Row(j)->Name, ("t" + std::to_string(50 + j)).c_str());
    EXPECT_STREQ(Row(1)->Value, "Line Graph") << "code 16 leaves the title";
    EXPECT_EQ(Window()->windowTitle(), "t0");
    auto* list = Window()->findChild<QTreeView*>("vst");
    EXPECT_EQ(list->model()->headerData(4, Qt::Horizontal).toString(), "t4 hh:mm:ss:msec");
    EXPECT_EQ(list->model()->headerData(2, Qt::Horizontal).toString(), "t49");
    Send(pcmFirstXmlNode, nullptr, nullptr, root.internal_object());
    EXPECT_STREQ(Row(1)->Value, "t0") << "code 15 gives the title";

    pugi::xml_document shortDoc;
    TPinPtr other = MakePin(Lib, nullptr, ntView, false);
    other->FormParent = &Box;
    other->Connect(nullptr);
    // Send goes to Pin, so the command for the second object is built by hand. Texts T0 to T52
    // rename rows 0 to 2 (50 to 52); row 3 would need T53 and keeps its name.
    TPinDevice command(pcmFirstXmlNode, nullptr, nullptr, {}, 0,
                       LanguageRoot(shortDoc, 53).internal_object());
    PinzSendCommand(other.get(), command);
    EXPECT_STREQ((*other->PropList)[2]->Name, "t52");
    EXPECT_STREQ((*other->PropList)[3]->Name, "ID") << "a short section renames what it holds";
}

TEST_F(PlotPlugin, TheShippedLanguageFilesHoldTheGraphsTexts) {
    ASSERT_EQ(Pin->Connect(nullptr), 1);
    for (const char* file : {"English.lang", "Korean.lang"}) {
        SCOPED_TRACE(file);
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_file((std::string(QV_BIN_DIR) + "/lang/" + file).c_str()));
        pugi::xml_node root = doc.child("Language").child("RUI");
        // The window's texts (0 to 97), the hints (98, 99), the information form's, the settings pages'
        // and the design editor's (to 132).
        EXPECT_EQ(std::distance(root.child("_1002").begin(), root.child("_1002").end()), 133);
        // Both languages go to the same object, so the second pass also shows that new texts
        // replace the old ones.
        Send(pcmFirstXmlNode, nullptr, nullptr, root.internal_object());
        EXPECT_EQ(Window()->windowTitle().toStdString(), root.child("_1002").first_child().text().get());
        EXPECT_STREQ(Row(5)->Name, root.child("_1002").child("T55").text().get());
        // Every caption of the list's header is shown whole.
        auto* list = Window()->findChild<QTreeView*>("vst");
        for (int column = 1; column <= 8; ++column)
            EXPECT_GE(list->columnWidth(column), list->header()->sectionSizeHint(column))
                << list->model()->headerData(column, Qt::Horizontal).toString().toStdString();
    }
    // Holds only because Korean.lang is the last file in the loop.
    EXPECT_STREQ(Row(5)->Name, "\uAC31\uC2E0 \uC8FC\uAE30") << "the Korean name of Update Interval";
}

TEST_F(PlotPlugin, WriteConfigThenReadConfigRestoresTitleAndInterval) {
    ASSERT_EQ(Pin->Connect(nullptr), 1);
    Row(1)->SetValue("Kiln");
    Pin->PropertyChange(Row(1), 1, pcTextCommitted, nullptr);
    Row(5)->SetValue("500");
    Pin->PropertyChange(Row(5), 5, pcTextCommitted, nullptr);
    pugi::xml_document doc;
    pugi::xml_node node = doc.append_child("View");
    Pin->WriteConfig(node);
    EXPECT_STREQ(node.first_child().name(), "ID");
    EXPECT_STREQ(node.child_value("ID"), "1002");

    // A fresh object starts with the name Line Graph and the interval 1000, so Kiln and 500 can
    // only come from the node.
    TPinPtr copy = MakePin(Lib, nullptr, ntView, false);
    copy->FormParent = &Box;
    ASSERT_EQ(copy->Connect(nullptr), 1);
    copy->ReadConfig(node, prView);
    EXPECT_STREQ((*copy->PropList)[1]->Value, "Kiln");
    EXPECT_STREQ((*copy->PropList)[5]->Value, "500");
    copy->ReadConfig(pugi::xml_node(), prView);
    EXPECT_STREQ((*copy->PropList)[1]->Value, "Kiln") << "an empty node changes nothing";
}

TEST_F(PlotPlugin, TagsDroppedByTheHostAndRemovedWithTheirSource) {
    ASSERT_EQ(Pin->Connect(nullptr), 1);
    THostTagTree tree;
    TLinkIOData* a = tree.AddTag("A");
    TLinkIOData* b = tree.AddTag("B");
    Send(pcmTagTree, nullptr, nullptr, &tree.View);
    tree.Select({a, b});
    // The command takes the address of a view pointer, so the variable has the base type
    // QAbstractItemView; the address of a pointer to a derived view would be another type.
    QAbstractItemView* source = &tree.View;
    Send(pcmDrop, nullptr, nullptr, &source);
    auto* list = Window()->findChild<QTreeView*>("vst");
    EXPECT_EQ(list->model()->rowCount(), 2);
    EXPECT_TRUE(Pin->DAQRun(drSecond)) << "no maps yet: the run reads them once they are there";
    Pin->DAQStop(drSecond);
    TPinzSendParam deleted{0, 0, pkDeletedSource, a};
    Pin->SendParam(&deleted);
    ASSERT_EQ(list->model()->rowCount(), 1);
    EXPECT_EQ(list->model()->index(0, 3).data().toString(), "B");
    EXPECT_EQ(list->model()->index(0, 0).data().toString(), "1") << "renumbered";
}

} // namespace
