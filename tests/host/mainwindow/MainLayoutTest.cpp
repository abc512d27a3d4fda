// The arrangements of the main window on a program folder of its own: Standard and Runtime, the
// user layouts of daqlayout.xml (read back here with a parser of the test's own), the project's
// stored arrangement, the work-space commands of the header menu, tool and plug-in panels, the
// scroll ranges behind view windows, the dual-monitor toggle, the ribbon and the minimum size.
#include <QAction>
#include <QComboBox>
#include <QDockWidget>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QStyle>
#include <QTabWidget>
#include <QXmlStreamReader>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <unistd.h>

#include "../../common/ModalDriver.h"
#include "../project/ProjectHost.h"
#include "../system/SystemHost.h"
#include "ClsDockState.h"
#include "ClsMainTexts.h"
#include "ClsProjectTreeModel.h"
#include "ClsRunUI.h"
#include "ClsWorkSpaceManager.h"
#include "FormDelLayoutList.h"
#include "FormMain.h"
#include "FormMsg.h"
#include "FormProject.h"
#include "FormSaveLayoutList.h"
#include "FormSetName.h"
#include "MainHost.h"
#include "QVProject.h"

namespace fs = std::filesystem;

namespace {

// One Layout element of daqlayout.xml as this test reads it.
struct TSavedLayout {
    // Taken from the name attribute as it stands. An empty string is a valid name here and differs
    // from a missing attribute, which fails the test in ReadLayoutFile.
    std::string Name;
    std::vector<std::string> Children; // element names in order
    std::string Data;                  // LayoutData text
    // Attributes of the Site element by name, such as WorkSpaceNum giving "2". The values stay
    // text, so a test compares exactly what was written.
    std::map<std::string, std::string> Site;
    std::vector<std::string> WorkSpaces;
};

// Reads the file with Qt's stream reader; fails the test on XML errors.
std::vector<TSavedLayout> ReadLayoutFile(const std::string& path) {
    QFile file(QString::fromStdString(path));
    // A function that returns a value cannot use ASSERT_TRUE, so a failed open is recorded and the
    // reading goes on. The caller then gets whatever was read, usually an empty list.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path;
    QXmlStreamReader xml(&file);
    std::vector<TSavedLayout> layouts;
    // Number of elements open at this point: 1 is the root, 2 a Layout, 3 its direct children, 4
    // the WorkSpace entries. The same element name at another depth is not taken.
    int depth = 0;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::EndElement) {
            --depth;
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        ++depth;
        const QString name = xml.name().toString();
        if (depth == 1) {
            EXPECT_EQ(name, "layoutList");
        } else if (depth == 2 && name == "Layout") {
            TSavedLayout layout;
            EXPECT_TRUE(xml.attributes().hasAttribute("name"));
            layout.Name = xml.attributes().value("name").toString().toStdString();
            layouts.push_back(layout);
        } else if (depth == 3 && !layouts.empty()) {
            TSavedLayout& layout = layouts.back();
            layout.Children.push_back(name.toStdString());
            if (name == "Site") {
                for (const QXmlStreamAttribute& a : xml.attributes())
                    layout.Site[a.name().toString().toStdString()] = a.value().toString().toStdString();
            } else if (name == "LayoutData") {
                layout.Data = xml.readElementText().toStdString();
                // readElementText has already consumed the end tag of LayoutData, so the loop
                // never sees it and the depth is lowered here. Without this, the Site that follows
                // would count as depth 4 and be passed over.
                --depth;
            }
        } else if (depth == 4 && name == "WorkSpace" && !layouts.empty()) {
            layouts.back().WorkSpaces.push_back(xml.readElementText().toStdString());
            // The end tag is consumed here too. Without the correction a second WorkSpace would
            // arrive at depth 5 and be missing from the list.
            --depth;
        }
    }
    // A file that stops before its root is closed also counts as an XML error, so a half-written
    // layout file fails here even if its first layouts were read.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return layouts;
}

// Keeps file order and duplicates, so a comparison with the result checks the order of the layouts
// as well as their presence.
std::vector<std::string> Names(const std::vector<TSavedLayout>& layouts) {
    std::vector<std::string> names;
    for (const TSavedLayout& l : layouts)
        names.push_back(l.Name);
    return names;
}

std::vector<std::string> ComboItems(const QComboBox& combo) {
    std::vector<std::string> items;
    for (int i = 0; i < combo.count(); ++i)
        items.push_back(combo.itemText(i).toStdString());
    return items;
}

// The dock area of each of the nine tool panels.
std::vector<Qt::DockWidgetArea> Areas(TfrmMain& main) {
    // The result is indexed by TPanel value and has PanelCount entries. Two results can be
    // compared as a whole to see whether any panel changed its area.
    std::vector<Qt::DockWidgetArea> areas;
    for (int p = 0; p < TfrmMain::PanelCount; ++p)
        areas.push_back(main.LMDDockSite1->dockWidgetArea(main.Panel(TfrmMain::TPanel(p))));
    return areas;
}

// The captions of the tab group holding the panel, in tab order; empty when it is in none.
std::vector<std::string> TabGroup(QMainWindow& site, QDockWidget* panel) {
    // QMainWindow makes its tab bars itself and keeps ones it no longer needs as hidden children.
    // Those may still carry old captions, so hidden bars are skipped.
    for (QTabBar* bar : site.findChildren<QTabBar*>()) {
        if (bar->isHidden())
            continue;
        std::vector<std::string> tabs;
        bool holds = false;
        for (int i = 0; i < bar->count(); ++i) {
            tabs.push_back(bar->tabText(i).toStdString());
            // A tab is matched by its caption, not by its panel. Two panels with the same title
            // could not be told apart, so the tests give each panel a title of its own.
            holds = holds || bar->tabText(i) == panel->windowTitle();
        }
        if (holds)
            return tabs;
    }
    return {};
}

// Opens the header menu of a work-space panel as a right click on its caption does.
void HeaderPopup(TfrmMain& main, QDockWidget* panel) {
    emit panel->customContextMenuRequested(QPoint(4, 1));
    // The menu is closed at once because the tests need only what opening it sets up: the active
    // work space and the enabled state of its entries. The entries are then triggered directly.
    main.pm1->hide();
}

// Searches the direct entries of the menu by object name, which does not depend on the caption
// shown. Returns nullptr when no entry has that name.
QAction* WorkSpaceItem(TfrmMain& main, const char* name) {
    for (QAction* a : main.pm1->actions())
        if (a->objectName() == name)
            return a;
    return nullptr;
}

// Gives each test a started main window in a program folder of its own. Tests that need a second
// start call Stop and assign a new Host, while Folder and its files stay.
class MainLayout : public ::testing::Test {
protected:
    void SetUp() override {
        Host = std::make_unique<TMainHost>(std::vector<std::string>{"-pquorvista"});
        ASSERT_TRUE(Host->Started());
        // A fixed size gives the panels enough room for the pixel checks. The events are handled
        // before a test begins, so it starts from a finished layout.
        Main().resize(1280, 800);
        Settle();
    }
    void TearDown() override { Stop(); }
    // Closes the window without saving the project.
    void Stop() {
        // The answer is arranged before the reset, because the question comes while the window is
        // being closed. It is arranged only when a question is due; otherwise it would wait for a
        // later dialog. Host may already be empty when TearDown follows a Stop in the test.
        if (Host && Host->Window() && Main().projectModified && !Main().closeAccepted)
            AnswerNextChoice(5);
        Host.reset();
    }
    TfrmMain& Main() { return Host->Main(); }
    // Laying out dock widgets can post further events, so one pass may not finish the work. The
    // number of rounds is fixed and nothing is waited for; results that come later are checked
    // with WaitUntil.
    static void Settle() {
        for (int round = 0; round < 5; ++round)
            QCoreApplication::processEvents();
    }
    // Saves through the layout dialog: the text typed, or the list entry picked (pick >= 0).
    void SaveLayout(const std::string& text, int pick = -1) {
        // The handler must be in place before the menu entry is triggered, since the trigger does
        // not return until the modal dialog is closed. Text and pick are captured by value, so the
        // handler does not depend on this call's arguments.
        WhenModalNamed("frmSaveLayoutList", [text, pick](QWidget* modal) {
            auto* dialog = qobject_cast<TfrmSaveLayoutList*>(modal);
            if (pick >= 0)
                dialog->cbbLayoutList->setCurrentIndex(pick);
            else
                dialog->cbbLayoutList->setEditText(QString::fromStdString(text));
            dialog->btnOk->click();
        });
        Main().layoutMenuItems[3]->trigger();
    }
    // Works like SaveLayout: the handler is set first, then the menu entry opens the dialog. A
    // name that is not in the dialog's list is ignored without a failure.
    void DeleteLayouts(const std::vector<std::string>& names) {
        WhenModalNamed("frmDelLayoutList", [names](QWidget* modal) {
            auto* dialog = qobject_cast<TfrmDelLayoutList*>(modal);
            // Each entry is set to selected or not selected, so a selection the dialog may open
            // with does not add to the names asked for.
            for (int i = 0; i < dialog->lstLayout->count(); ++i)
                dialog->lstLayout->item(i)->setSelected(
                    std::find(names.begin(), names.end(), dialog->lstLayout->item(i)->text().toStdString()) !=
                    names.end());
            dialog->btnOk->click();
        });
        Main().layoutMenuItems[4]->trigger();
    }
    void MovePanel(TfrmMain::TPanel panel, Qt::DockWidgetArea area) {
        // Adding a panel that is already docked moves it: it leaves its old place or tab group and
        // gets a place in the given area. The events are handled before the caller saves or
        // compares the state.
        Main().LMDDockSite1->addDockWidget(area, Main().Panel(panel));
        Settle();
    }
    std::string LayoutPath() { return Folder.File("daqlayout.xml"); }

    // Declared before Host so that it is destroyed after it. The program may still write to its
    // folder while it ends.
    TMainFolder Folder;
    std::unique_ptr<TMainHost> Host;
};

TEST_F(MainLayout, RuntimeKeepsTaggedPanelsAndStandardBringsTheRestBack) {
    TfrmMain& main = Main();
    // Created before Runtime is chosen, so the test has a tagged panel besides the DAQ work space.
    // Its Tag of 1 is what should keep it visible.
    QDockWidget* tool = main.CreateToolPanel("ModBus Editor", 0, 1, 36);
    tool->show();
    main.layoutMenuItems[1]->trigger(); // Runtime
    Settle();
    EXPECT_TRUE(main.Action14->isChecked());
    EXPECT_NE(main.actLayout->text().toStdString().find(main.MainText(mtLayoutRuntime)), std::string::npos);
    // Counted because the loop alone would also pass if no panel were tagged and all were hidden.
    int shown = 0;
    for (QDockWidget* panel :
         main.LMDDockSite1->findChildren<QDockWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        const bool tagged = panel->property("Tag").toInt() == 1;
        EXPECT_EQ(panel->isHidden(), !tagged) << panel->objectName().toStdString();
        shown += tagged ? 1 : 0;
    }
    EXPECT_EQ(shown, 2) << "the DAQ work space and the tool panel";
    EXPECT_FALSE(main.Panel(TfrmMain::pDAQSpace)->isHidden());
    SaveMainShot(main, "main-runtime.png");

    main.layoutMenuItems[0]->trigger(); // Standard
    Settle();
    EXPECT_TRUE(main.Action12->isChecked());
    EXPECT_EQ(main.actLayout->text().toStdString(),
              "   " + main.MainText(mtLayout) + " - " + main.MainText(mtLayoutStandard));
    for (int p = 0; p < TfrmMain::PanelCount; ++p)
        EXPECT_FALSE(main.Panel(TfrmMain::TPanel(p))->isHidden()) << p;
    // One area for each panel in the order of TPanel. The comparison includes the length, so a
    // panel added to the enumeration needs its area here too.
    const std::vector<Qt::DockWidgetArea> expected = {
        Qt::LeftDockWidgetArea,   Qt::LeftDockWidgetArea,  Qt::LeftDockWidgetArea,  Qt::LeftDockWidgetArea,
        Qt::BottomDockWidgetArea, Qt::RightDockWidgetArea, Qt::RightDockWidgetArea, Qt::BottomDockWidgetArea,
        Qt::TopDockWidgetArea,    Qt::LeftDockWidgetArea};
    EXPECT_EQ(Areas(main), expected);
    QMainWindow& site = *main.LMDDockSite1;
    // The side lists stand behind the Project panel, the view list behind the property panel.
    EXPECT_EQ(TabGroup(site, main.Panel(TfrmMain::pProject)),
              (std::vector<std::string>{"Project", "IO List", "Support Device List", "Project List"}));
    EXPECT_EQ(TabGroup(site, main.Panel(TfrmMain::pProp)),
              (std::vector<std::string>{"Property", "Run Time Screen"}));
    EXPECT_EQ(TabGroup(site, main.Panel(TfrmMain::pMessage)),
              (std::vector<std::string>{"Message", "DAQ List"}));
    EXPECT_EQ(main.Panel(TfrmMain::pProject)->width(), 340);
    EXPECT_EQ(main.Panel(TfrmMain::pProp)->width(), 340);
    // Zone heights: a zone of tabs holds its tab bar below the panel in front.
    QDockWidget* message = main.Panel(TfrmMain::pMessage);
    // Measured from the top of the panel to the bottom edge of the dock site, so it includes the
    // tab bar below the panel. The panel's own height would be smaller than the zone.
    EXPECT_EQ(site.height() - message->y(), 209);
    // My System below the Project zone, half its height.
    QDockWidget* project = main.Panel(TfrmMain::pProject);
    QDockWidget* system = main.Panel(TfrmMain::pMySystem);
    // The separator lies between the two zones and belongs to neither. Its width depends on the
    // style, so it is asked for and taken off before the heights are compared.
    const int separator = site.style()->pixelMetric(QStyle::PM_DockWidgetSeparatorExtent, nullptr, &site);
    EXPECT_GT(system->y(), project->y());
    // The upper zone runs from the top of Project to the separator. If it is 401 pixels high and
    // My System 200, the sides are 400 and 401; the tolerance of 2 covers such rounding.
    EXPECT_NEAR(system->height() * 2, system->y() - separator - project->y(), 2);
    EXPECT_FALSE(tool->isHidden()) << "a tool panel is no business of Standard";
    EXPECT_EQ(TabGroup(site, tool), (std::vector<std::string>{"DAQ WorkSpace", "ModBus Editor"}));
    SaveMainShot(main, "main-standard.png");
}

TEST_F(MainLayout, SavedLayoutsGoIntoTheFileByNameWithTheirWorkSpaces) {
    TfrmMain& main = Main();
    // A second work space that is also the active one gives Site values that differ from a fresh
    // start: number 2, index 1 and the name Second.
    main.workSpaces->AddWorkSpace("Second", true);
    main.workSpaces->SetActiveIndex(1);
    MovePanel(TfrmMain::pProp, Qt::LeftDockWidgetArea);
    // Taken just before the save with nothing moved in between, so the decoded LayoutData of the
    // first layout can be compared with it byte for byte.
    const QByteArray day = main.LMDDockSite1->saveState();
    SaveLayout("Day");
    MovePanel(TfrmMain::pProp, Qt::BottomDockWidgetArea);
    SaveLayout("Night");
    SaveLayout(""); // an empty name is a name too
    EXPECT_EQ(ComboItems(*main.cbbLayout), (std::vector<std::string>{"Day", "Night", ""}));
    // Saving also selects the saved entry. Here that is the one with the empty name, at index 2,
    // which differs from -1 for no choice.
    EXPECT_EQ(main.cbbLayout->currentIndex(), 2);

    std::vector<TSavedLayout> file = ReadLayoutFile(LayoutPath());
    ASSERT_EQ(Names(file), (std::vector<std::string>{"Day", "Night", ""}));
    // Whole groups of four characters, the last of which may be padded: "AAAA" and "AA==" match,
    // "AAA" does not. A line break between groups fails too, since no white space is allowed.
    const QRegularExpression base64("^(?:[A-Za-z0-9+/]{4})*(?:[A-Za-z0-9+/]{2}==|[A-Za-z0-9+/]{3}=)?$");
    for (const TSavedLayout& l : file) {
        EXPECT_EQ(l.Children, (std::vector<std::string>{"LayoutData", "Site"})) << l.Name;
        EXPECT_TRUE(base64.match(QString::fromStdString(l.Data)).hasMatch()) << l.Data;
        EXPECT_EQ(l.Site,
                  (std::map<std::string, std::string>{
                      {"WorkSpaceNum", "2"}, {"ActiveTabIndex", "1"}, {"ActiveWorkSpace", "Second"}}));
        EXPECT_EQ(l.WorkSpaces, (std::vector<std::string>{"DAQ WorkSpace", "Second"}));
    }
    EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(file[0].Data)), day);

    // Picked from the list: that layout gets the new content in its place, the list stays.
    const std::string nightData = file[1].Data;
    // A hard link gives the same file a second name. Writing in place would change the content
    // under both names, while putting a new file at the path leaves the old content under the
    // second one.
    const int links = link(LayoutPath().c_str(), Folder.File("old-daqlayout.xml").c_str());
    ASSERT_EQ(links, 0);
    const std::string before = Folder.Read("daqlayout.xml");
    MovePanel(TfrmMain::pProp, Qt::RightDockWidgetArea);
    // Index 0 is picked, so the empty text is not used and the save goes to Day. The property
    // panel was moved first, so the new data differs from the old.
    SaveLayout("", 0);
    file = ReadLayoutFile(LayoutPath());
    ASSERT_EQ(Names(file), (std::vector<std::string>{"Day", "Night", ""}));
    EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(file[0].Data)),
              main.LMDDockSite1->saveState());
    EXPECT_EQ(file[1].Data, nightData);
    EXPECT_EQ(ComboItems(*main.cbbLayout), (std::vector<std::string>{"Day", "Night", ""}));
    EXPECT_EQ(main.cbbLayout->currentIndex(), 0);
    EXPECT_EQ(Folder.Read("old-daqlayout.xml"), before) << "the file was replaced, not written in place";

    // The empty name survives the next start.
    Stop();
    // The new host starts on the files the first one left, so the list can come only from
    // daqlayout.xml and not from the memory of the earlier window.
    Host = std::make_unique<TMainHost>(std::vector<std::string>{"-pquorvista"});
    ASSERT_TRUE(Host->Started());
    EXPECT_EQ(ComboItems(*Main().cbbLayout), (std::vector<std::string>{"Day", "Night", ""}));
}

TEST_F(MainLayout, ChoosingALayoutRestoresItAndDeletingGoesByName) {
    TfrmMain& main = Main();
    MovePanel(TfrmMain::pProp, Qt::LeftDockWidgetArea);
    SaveLayout("Left");
    const std::vector<Qt::DockWidgetArea> left = Areas(main);
    MovePanel(TfrmMain::pProp, Qt::BottomDockWidgetArea);
    MovePanel(TfrmMain::pProject, Qt::RightDockWidgetArea);
    SaveLayout("Mixed");
    const std::vector<Qt::DockWidgetArea> mixed = Areas(main);
    // If both arrangements were equal, the restore checks below would pass even if nothing were
    // restored.
    ASSERT_NE(left, mixed);

    const std::string saved = Folder.Read("daqlayout.xml");
    KeepLayoutFile("daqlayout.xml", saved); // a seed of the layout files' fuzz target
    // Saving Mixed left index 1 selected, so index 0 is a real change. A combo box sends no change
    // signal when it is set to the index it already has.
    main.cbbLayout->setCurrentIndex(0);
    Settle();
    EXPECT_EQ(Areas(main), left);
    main.cbbLayout->setCurrentIndex(1);
    Settle();
    EXPECT_EQ(Areas(main), mixed);
    EXPECT_EQ(Folder.Read("daqlayout.xml"), saved) << "applying writes nothing";
    main.Action12->trigger();
    // With no entry selected, choosing the same layout again counts as a change and can restore
    // it.
    EXPECT_EQ(main.cbbLayout->currentIndex(), -1) << "a built-in arrangement clears the choice";

    // Data that is no Base64 and a layout gone from the file change nothing.
    main.Action12->trigger();
    Settle();
    // The reference for both bad choices. It is taken after the events are handled, so a late
    // layout step cannot look like a change made by them.
    const QByteArray standard = main.LMDDockSite1->saveState();
    // Puts Bad in front of the saved layouts and keeps the rest of the file with its closing tag.
    // The blank in the search text makes it match a Layout element and not LayoutData.
    Folder.Write("daqlayout.xml", "<?xml version=\"1.0\"?><layoutList><Layout name=\"Bad\"><LayoutData>"
                                  "@@not base64@@</LayoutData><Site WorkSpaceNum=\"1\"/></Layout>" +
                                      saved.substr(saved.find("<Layout ")));
    // Both names are added to the combo box by hand, because its list was filled before the file
    // changed. Bad is in the file with unusable data, Gone is not in the file.
    main.cbbLayout->addItem("Bad");
    main.cbbLayout->addItem("Gone");
    for (const char* name : {"Bad", "Gone"}) {
        main.cbbLayout->setCurrentText(name);
        Settle();
        EXPECT_EQ(main.LMDDockSite1->saveState(), standard) << name;
    }

    // "Bad" came in front of the file after the list was read (as from another instance): the
    // selected names decide, not their places in the list.
    DeleteLayouts({"Left", "Bad"});
    // The combo box holds Left, Mixed, Bad, Gone, while the file holds Bad, Left, Mixed. Deleting
    // by the places 0 and 2 of the list would remove Bad and Mixed from the file and leave Left;
    // by name, Mixed remains.
    EXPECT_EQ(Names(ReadLayoutFile(LayoutPath())), (std::vector<std::string>{"Mixed"}));
    EXPECT_EQ(ComboItems(*main.cbbLayout), (std::vector<std::string>{"Mixed", "Gone"}));
}

// The dock site trusts the counts and indexes of a stream it restores: a stream that is not laid out
// as it writes them is refused before it gets there, and the window stays as it was.
TEST_F(MainLayout, AnArrangementNotLaidOutAsTheDockSiteWritesItIsNotRestored) {
    TfrmMain& main = Main();
    const QByteArray state = main.LMDDockSite1->saveState();
    std::string why;
    // The unchanged state must be accepted first. Otherwise the refusals below could come from a
    // check that refuses everything.
    ASSERT_TRUE(TDockState::Readable(state, &why)) << why;
    // The length is passed because the patterns contain zero bytes, at which a plain C string
    // would end. The result is -1 when the pattern does not occur.
    const auto at = [&state](const char* bytes, int length) {
        return int(state.indexOf(QByteArray(bytes, length)));
    };
    // The area count starts at byte 9, which one case below overwrites, and takes four bytes. The
    // number of the first area therefore starts at 13.
    const int firstArea = 13; // after the version mark, the section mark and the count
    // The three zero bytes are the high bytes of a big-endian count, so the pattern fits a name of
    // fewer than 256 bytes. Adding 1 steps over the mark to the count itself.
    const int firstName = at("\xfb\x00\x00\x00", 4) + 1;        // the byte count of the first panel's name
    // The pattern expects four zero bytes for the current tab, so it finds a group whose first tab
    // is in front, followed by 2 for vertical.
    const int firstTab = at("\xfa\x00\x00\x00\x00\x02", 6) + 1; // a vertical tab group's current tab
    // A pattern that is not found gives -1 + 1 = 0. Without these two checks the cases would
    // overwrite the start of the stream and be refused for another reason.
    ASSERT_GT(firstName, 0);
    ASSERT_GT(firstTab, 0);
    // Returns a copy with four bytes replaced, highest byte first as the stream has them:
    // 0x80000003 becomes 80 00 00 03. The offset must leave room for four bytes.
    const auto with = [&state](int offset, uint32_t value) {
        QByteArray changed = state;
        for (int i = 0; i < 4; ++i)
            changed[offset + i] = char(value >> (24 - 8 * i));
        return changed;
    };
    // Each case breaks one thing and names part of the reason expected. 0x80000003 is negative as
    // a signed number though its low bits look like area 3; 4 is one past the last area; 3 bytes
    // cannot hold whole UTF-16 characters; 99 is beyond the tabs of the group.
    const struct {
        QByteArray State;
        const char* What;
    } cases[] = {
        {with(firstArea, 0x80000003), "a dock area"},
        {with(firstArea, 4), "a dock area"},
        {with(9, 5), "an area count"},
        {with(0, 0xfe), "no version mark"},
        {with(firstName, 0x7ffffffe), "a name of"},
        {with(firstName, 3), "a name of"},
        {with(firstTab, 99), "a current tab"},
        {state + QByteArray(1, '\x01'), "no section mark"},
        {state.left(state.size() - 3), "ends early"},
    };
    for (const auto& c : cases) {
        // Cleared so that the reason left by the case before cannot satisfy this one.
        why.clear();
        EXPECT_FALSE(TDockState::Readable(c.State, &why)) << c.What;
        EXPECT_NE(why.find(c.What), std::string::npos) << why;
    }

    // Chosen from the layout list: not restored, nothing else changes.
    const QByteArray hostile = with(firstArea, 0x80000003);
    Folder.Write("daqlayout.xml", "<?xml version=\"1.0\"?><layoutList><Layout name=\"Hostile\"><LayoutData>" +
                                      hostile.toBase64().toStdString() +
                                      "</LayoutData></Layout></layoutList>");
    main.cbbLayout->addItem("Hostile");
    main.cbbLayout->setCurrentText("Hostile");
    Settle();
    EXPECT_EQ(main.LMDDockSite1->saveState(), state);
    EXPECT_TRUE(Host->SawMessage("layout not applied : Hostile : a dock area")) << Host->MessageText();
}

TEST_F(MainLayout, UnreadableLayoutFileIsLeftAloneAndNothingIsSavedIntoIt) {
    TfrmMain& main = Main();
    // Ends inside LayoutData, so the name Day can be read but the document is incomplete. A
    // program that kept what it had read and wrote it back would change the file, and the
    // comparison below would show it.
    const std::string broken = "<?xml version=\"1.0\"?><layoutList><Layout name=\"Day\"><LayoutData>AAAA";
    main.cbbLayout->addItem("Day");
    struct TCase {
        const char* Command;
        std::function<void()> Run;
    };
    for (const TCase& c :
         {TCase{"save", [&] { SaveLayout("Night"); }}, TCase{"delete", [&] { DeleteLayouts({"Day"}); }}}) {
        // Written anew for each command, so the delete case does not depend on what the save case
        // left.
        Folder.Write("daqlayout.xml", broken);
        // Shared with the handler, so the text has a place to go for as long as the handler
        // exists. It stays empty if no message box appears, and the searches below then fail.
        const auto told = std::make_shared<std::string>();
        // Set before the command because the box opens while the command runs. Handlers go by
        // dialog name, so this one can wait beside that of the layout dialog, which is set inside
        // c.Run.
        WhenModalNamed("frmMsg", [told](QWidget* modal) {
            auto* box = qobject_cast<TfrmMsg*>(modal);
            *told = box->lbMsg->text().toStdString();
            box->btnOk->click();
        });
        c.Run();
        EXPECT_NE(told->find("layout file not read"), std::string::npos) << c.Command << ": " << *told;
        EXPECT_NE(told->find("daqlayout.xml"), std::string::npos) << *told;
        EXPECT_EQ(Folder.Read("daqlayout.xml"), broken) << c.Command;
        // A failed save must not add Night to the list, and a failed delete must not take Day out
        // of it.
        EXPECT_EQ(ComboItems(*main.cbbLayout), (std::vector<std::string>{"Day"})) << c.Command;
    }
    EXPECT_TRUE(Host->SawMessage("layout file not read")) << Host->MessageText();
}

TEST_F(MainLayout, ProjectArrangementIsWrittenBySaveAndSaveAsAndAppliedOnOpen) {
    TfrmMain& main = Main();
    std::string next;
    // Stands in for the file dialog and hands out the prepared path once. The exchange empties
    // next, so a second request in the same round gets an empty path instead of the same file.
    main.FileDialog = [&](const std::string&, const std::string&, const std::string&, const std::string&,
                          bool) { return std::exchange(next, std::string()); };
    struct TCase {
        const char* File;
        QAction* Command;
        Qt::DockWidgetArea PropArea;
    };
    // Both areas differ from the right side, where Standard puts the property panel, and from each
    // other. A stream left over from the first round would therefore show in the second.
    for (const TCase& c : {TCase{"Stored.qvp", main.actProjectSave, Qt::LeftDockWidgetArea},
                           TCase{"Stored Copy.qvp", main.actSaveasPrj, Qt::BottomDockWidgetArea}}) {
        // With 2, saving takes the present arrangement of the window into the project. With 0, as
        // at the end of this test, the stream already in the project is left alone.
        main.frmProject->GetProjectInfo()->Layout = 2;
        MovePanel(TfrmMain::pProp, c.PropArea);
        main.OnProjectChanged(nullptr);
        next = Folder.File(c.File);
        c.Command->trigger();
        ASSERT_TRUE(fs::is_regular_file(Folder.File(c.File))) << c.File;
        // Compared before Standard is chosen, while the window still has the arrangement that was
        // saved.
        EXPECT_EQ(main.frmProject->LayoutStream().data(), main.LMDDockSite1->saveState());
        const std::string text = Folder.Read(c.File);
        EXPECT_NE(text.find("<LayoutData>"), std::string::npos) << text;

        main.Action12->trigger(); // Standard again: the property panel on the right
        // Shows that the panel really left its stored place, so the check after opening can pass
        // only if the project's arrangement was applied.
        ASSERT_EQ(main.LMDDockSite1->dockWidgetArea(main.Panel(TfrmMain::pProp)), Qt::RightDockWidgetArea);
        ASSERT_TRUE(main.OpenProject(Folder.File(c.File)));
        Settle();
        EXPECT_EQ(main.LMDDockSite1->dockWidgetArea(main.Panel(TfrmMain::pProp)), c.PropArea) << c.File;
    }
    // Another choice keeps the project's stream as it is.
    main.frmProject->GetProjectInfo()->Layout = 0;
    // The property panel stands at the bottom after the last round and is then moved to the right,
    // so a stream written by mistake would differ from this copy.
    const QByteArray kept = main.frmProject->LayoutStream().data();
    MovePanel(TfrmMain::pProp, Qt::RightDockWidgetArea);
    main.StoreProjectLayout();
    EXPECT_EQ(main.frmProject->LayoutStream().data(), kept);
}

TEST_F(MainLayout, WorkSpacesAreAddedRenamedAndDeletedThroughTheHeaderMenu) {
    TfrmMain& main = Main();
    QDockWidget* first = main.Panel(TfrmMain::pDAQSpace);
    QAction* del = WorkSpaceItem(main, "DelWorkSpace1");
    ASSERT_NE(del, nullptr);
    // Sets the handler that answers the next name dialog, so it must be called before the command
    // that opens it. It stores the name the dialog proposed before typing the new one.
    const auto nameDialog = [](const std::string& name, std::string* proposed) {
        WhenModalNamed("frmSetName", [name, proposed](QWidget* modal) {
            auto* dialog = qobject_cast<TfrmSetName*>(modal);
            *proposed = dialog->edtName->text().toStdString();
            dialog->edtName->setText(QString::fromStdString(name));
            dialog->btnOk->click();
        });
    };
    // Pairs the caption in the project tree with the name the work-space manager has for the same
    // panel. If a rename reached only one of them, the entry would read like "Upper=Lower".
    const auto spaceNames = [&] {
        std::vector<std::string> names;
        for (TProjectNode* node : main.frmProject->WorkSpaceNodes())
            names.push_back(node->Data->Caption + "=" +
                            main.workSpaces->GetName(main.workSpaces->IndexOfPanel(node->Data->Control)));
        return names;
    };

    HeaderPopup(main, first);
    EXPECT_FALSE(del->isEnabled()) << "the first work space stays";
    std::string proposed;
    nameDialog("Upper", &proposed);
    WorkSpaceItem(main, "AddWorkSpace1")->trigger();
    ASSERT_EQ(main.workSpaces->GetCount(), 2);
    QScrollArea* box = main.workSpaces->GetBox(1);
    // The new work space becomes the current one at once. The view list and the project window
    // each keep a pointer to the current box, and both must follow.
    EXPECT_EQ(main.runUI->RuiBox, box);
    EXPECT_EQ(main.frmProject->CurrentBox(), box);
    EXPECT_EQ(spaceNames(), (std::vector<std::string>{"DAQ WorkSpace=DAQ WorkSpace", "Upper=Upper"}));
    EXPECT_TRUE(main.projectModified);

    EXPECT_EQ(proposed, "DAQ WorkSpace") << "Main text 75, which names the first work space too";
    // The scroll area lies in a content widget inside the dock panel, so the panel is two parents
    // up. The cast gives nullptr if that nesting changes, and the test stops there.
    auto* upper = qobject_cast<QDockWidget*>(box->parentWidget()->parentWidget());
    ASSERT_NE(upper, nullptr);

    // Showing a work space makes it the current one of the project window and the view list.
    first->raise();
    // The change of the active work space follows from the panel becoming visible, so the events
    // are handled before it is checked.
    Settle();
    EXPECT_EQ(main.workSpaces->GetActiveIndex(), 0);
    EXPECT_EQ(main.runUI->RuiBox, main.LMDScrollBox1);
    EXPECT_EQ(main.frmProject->CurrentBox(), main.LMDScrollBox1);

    HeaderPopup(main, upper);
    // Opening the menu on a panel makes its work space the active one. Index 0 was active before,
    // and the rename below goes to the space whose header was used.
    EXPECT_EQ(main.workSpaces->GetActiveIndex(), 1);
    EXPECT_TRUE(del->isEnabled());
    nameDialog("Lower", &proposed);
    WorkSpaceItem(main, "ReName1")->trigger();
    EXPECT_EQ(proposed, "Upper");
    EXPECT_EQ(spaceNames(), (std::vector<std::string>{"DAQ WorkSpace=DAQ WorkSpace", "Lower=Lower"}));

    // The project window asks first; Cancel keeps the work space.
    AnswerNextChoice(2);
    // The answer is set before the trigger, since the question is asked while the command runs.
    // Answer 2 leaves both work spaces; answer 1 below goes through with the deletion.
    del->trigger();
    EXPECT_EQ(main.workSpaces->GetCount(), 2);
    AnswerNextChoice(1);
    del->trigger();
    EXPECT_EQ(main.workSpaces->GetCount(), 1);
    EXPECT_EQ(spaceNames(), (std::vector<std::string>{"DAQ WorkSpace=DAQ WorkSpace"}));
    HeaderPopup(main, first);
    EXPECT_FALSE(del->isEnabled());
}

TEST_F(MainLayout, ToolAndPluginPanelsDockAsTheLastTabOfTheDAQWorkSpace) {
    TfrmMain& main = Main();
    QMainWindow& site = *main.LMDDockSite1;
    QDockWidget* first = main.Panel(TfrmMain::pDAQSpace);
    // Cleared so that the next check shows that creating the panel marks the project as changed.
    main.projectModified = false;
    QDockWidget* alpha = main.CreateToolPanel("Alpha", 0, 1, 36);
    EXPECT_TRUE(main.projectModified);
    // Added between the two tool panels to show that a new panel goes behind all tabs present and
    // not directly behind the DAQ work space.
    main.workSpaces->AddWorkSpace("Second", true);
    QDockWidget* beta = main.CreateToolPanel("Beta Tool", 0, 1, 36);
    Settle();
    EXPECT_EQ(TabGroup(site, first),
              (std::vector<std::string>{"DAQ WorkSpace", "Alpha", "Second", "Beta Tool"}));
    for (QDockWidget* panel : {alpha, beta}) {
        EXPECT_EQ(panel->property("Tag").toInt(), 1);
        EXPECT_FALSE(panel->windowIcon().isNull());
        // Counts the menu entries that point to the panel through their Panel property. Both a
        // missing and a doubled entry fail the check for exactly 1.
        int entries = 0;
        for (QAction* a : main.miWindow->actions())
            if (a->property("Panel").value<QObject*>() == panel) {
                EXPECT_EQ(a->text(), "   " + panel->windowTitle());
                ++entries;
            }
        EXPECT_EQ(entries, 1) << panel->windowTitle().toStdString();
    }

    // Not docked: a zone of its own, which a plug-in window keeps.
    QDockWidget* loose = main.CreateToolPanel("Loose", 0, 0, 36);
    // The panel already has a zone, so this call must not move it into the tab group, although the
    // same call does so for a panel without a zone.
    main.DockPluginWindow(loose, 1);
    EXPECT_EQ(site.dockWidgetArea(loose), Qt::TopDockWidgetArea);
    EXPECT_TRUE(TabGroup(site, loose).empty());
    // A plug-in window in no zone goes in as the last tab and shows.
    site.removeDockWidget(alpha);
    // Taking the panel out of the dock site hides it but does not delete it. Alpha was the second
    // tab and comes back as the last, which shows it was placed anew.
    main.DockPluginWindow(alpha, 1);
    Settle();
    EXPECT_EQ(TabGroup(site, first),
              (std::vector<std::string>{"DAQ WorkSpace", "Second", "Beta Tool", "Alpha"}));
    EXPECT_FALSE(alpha->isHidden());
    QWidget plain;
    main.DockPluginWindow(&plain, 1); // no panel: nothing happens

    delete beta;
    EXPECT_TRUE(WaitUntil(
        [&] {
            // Qt does not run deferred deletions in a plain processEvents call made outside a
            // running event loop, so they are sent by hand. Otherwise a menu entry removed through
            // deleteLater could stay until the time ran out.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            const QList<QAction*> all = main.miWindow->actions();
            return std::none_of(all.begin(), all.end(),
                                [](QAction* a) { return a->text() == "   Beta Tool"; });
        },
        10000));
}

TEST_F(MainLayout, AMovedViewWindowWidensTheScrollRangeAndStaysReachable) {
    // The view has to be in the program folder before the program starts, so the window made by
    // SetUp is ended first and a new one started afterwards.
    Stop();
    TProjectProbes::AddView(Folder.Path(), "PrjTrend");
    Host = std::make_unique<TMainHost>(std::vector<std::string>{"-pquorvista"});
    ASSERT_TRUE(Host->Started());
    TfrmMain& main = Main();
    main.resize(1280, 800);
    Settle();
    TRunPluginUI* trend = nullptr;
    for (TRunPluginUI& entry : main.runUI->PluginUIList)
        if (entry.TypeText == "Project Trend")
            trend = &entry;
    ASSERT_NE(trend, nullptr);
    main.runUI->AddRui(trend);
    QWidget* window = nullptr;
    for (TProjectNode* node : main.frmProject->Model().AllNodes())
        if (node->Kind() == pnView && node->Data->ViewWindow)
            window = node->Data->ViewWindow;
    ASSERT_NE(window, nullptr);
    QScrollArea* box = main.LMDScrollBox1;
    // The window is a child of the scrolled content, so its position counts from the corner of the
    // content and does not change when the user scrolls.
    ASSERT_EQ(window->parentWidget(), box->widget());
    QScrollBar& across = *box->horizontalScrollBar();
    QScrollBar& down = *box->verticalScrollBar();
    window->resize(300, 200);
    // Read back after the resize, since a window with a minimum size may be larger than asked. The
    // expected ranges use the real size.
    const int w = window->width();
    const int h = window->height();
    main.projectModified = false;

    // The project window hands on the moves its view windows report.
    const auto move = [&](QPoint to) {
        window->move(to);
        main.OnViewWindowMoved(window);
    };
    move({1500, 1200});
    // The range ends where the right edge of the window meets the right edge of the viewport. With
    // a width of 300 and a viewport of 900, that is 1500 + 300 - 900 = 900.
    ASSERT_TRUE(WaitUntil([&] { return across.maximum() == 1500 + w - box->viewport()->width(); }, 10000))
        << across.maximum();
    EXPECT_TRUE(WaitUntil([&] { return down.maximum() == 1200 + h - box->viewport()->height(); }, 10000))
        << down.maximum();
    EXPECT_TRUE(main.projectModified);
    // Scrolled away from the start so that the next move can show that a wider range keeps the
    // place the user has scrolled to.
    across.setValue(700);
    down.setValue(500);
    move({1700, 1300});
    EXPECT_TRUE(WaitUntil([&] { return across.maximum() == 1700 + w - box->viewport()->width(); }, 10000));
    EXPECT_EQ(across.value(), 700);
    EXPECT_EQ(down.value(), 500);

    // Off the top or wholly off the left edge, the window comes back by one pixel column.
    struct TCase {
        QPoint To;
        QPoint Kept;
    };
    // With a width of 300 the smallest x kept is -299, which leaves one column in view: -5000 and
    // -300 both become -299, while -299 and -120 stay. A negative y becomes 0, since the caption
    // is needed to move the window.
    for (const TCase& c : {TCase{{-5000, -30}, {1 - w, 0}},
                           {{-w, 40}, {1 - w, 40}},
                           {{1 - w, 40}, {1 - w, 40}},
                           {{20, -1}, {20, 0}},
                           {{-120, 0}, {-120, 0}}}) {
        move(c.To);
        EXPECT_EQ(window->pos(), c.Kept) << c.To.x() << "," << c.To.y();
    }
}

TEST_F(MainLayout, DualMonitorRibbonAndMinimumSize) {
    TfrmMain& main = Main();
    main.setGeometry(100, 80, 1000, 700);
    Settle();
    // Read back after the events are handled, because the window may not have taken exactly the
    // geometry asked for. Each round must return to it.
    const QRect normal = main.geometry();
    const TMonitorArea primary{QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040)};
    const TMonitorArea onTheLeft{QRect(-1280, 0, 1280, 1024), QRect(-1280, 0, 1280, 1024)};
    const TMonitorArea onTheRight{QRect(1920, 0, 1600, 900), QRect(1920, 0, 1600, 900)};
    struct TCase {
        const char* Name;
        std::vector<TMonitorArea> Monitors;
        QRect Spanning;
    };
    // The spanning window starts at the leftmost monitor and is as wide as both together: 1280 +
    // 1920 = 3200 from -1280, or 1920 + 1600 = 3520 from 0. The height stays as it was. With one
    // monitor only the mode changes, not the geometry.
    for (const TCase& c :
         {TCase{"one monitor", {primary}, normal},
          TCase{"other on the left", {primary, onTheLeft}, QRect(-1280, 0, 3200, normal.height())},
          TCase{"other on the right", {primary, onTheRight}, QRect(0, 0, 3520, normal.height())}}) {
        // Replaces the query for the screens, so the result does not depend on the machine. The
        // list is copied into the function and outlives the loop's case.
        main.monitorList = [monitors = c.Monitors] { return monitors; };
        main.actDualMonitor->trigger();
        EXPECT_TRUE(main.dualMonitor) << c.Name;
        EXPECT_EQ(main.geometry(), c.Spanning) << c.Name;
        // The second trigger ends the mode and must restore both place and size. The next case
        // then starts from the same geometry.
        main.actDualMonitor->trigger();
        EXPECT_FALSE(main.dualMonitor) << c.Name;
        EXPECT_EQ(main.geometry(), normal) << c.Name;
    }

    EXPECT_EQ(main.pgMainMenu->height(), 120);
    main.LMDButton1->click();
    EXPECT_EQ(main.pgMainMenu->height(), 25);
    main.LMDButton1->click();
    EXPECT_EQ(main.pgMainMenu->height(), 120);

    struct TSize {
        QSize Asked;
        QSize Got;
    };
    // Width and height are raised to 800 and 600 separately: 700x900 becomes 800x900, so the
    // height already large enough is kept.
    for (const TSize& s :
         {TSize{{500, 400}, {800, 600}}, {{700, 900}, {800, 900}}, {{1024, 500}, {1024, 600}}}) {
        main.resize(s.Asked);
        EXPECT_EQ(main.size(), s.Got) << s.Asked.width() << "x" << s.Asked.height();
    }
}

} // namespace
