// The main window on a program folder made from the build's: creation and settings, the start-up
// sequence, the docked tool windows, the run modes' bars, the layout files and the close query.
#include <QAction>
#include <QComboBox>
#include <QDockWidget>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QMenuBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <gtest/gtest.h>

#include "../../common/LineSearch.h"
#include "../system/SystemHost.h"
#include "ClsLayoutFiles.h"
#include "ClsPinzMgr.h"
#include "ClsRunUI.h"
#include "ClsSystemTreeModel.h"
#include "FormMain.h"
#include "FormMessages.h"
#include "FormMySystem.h"
#include "MainHost.h"

namespace {

// Collects the File of each entry in the window's plug-in list, in list order, so a test can
// search plain strings. An empty list gives an empty vector.
std::vector<std::string> PluginFiles(const TfrmMain& main) {
    std::vector<std::string> files;
    for (int i = 0; i < main.pinzFiles->count; ++i)
        files.push_back((*main.pinzFiles)[i]->File);
    return files;
}

// The panels docked behind a panel as tabs, by name.
std::vector<std::string> TabsOf(TfrmMain& main, TfrmMain::TPanel panel) {
    // Qt leaves the asked panel out of tabifiedDockWidgets, so a caller lists just the other tabs:
    // asking for pProp gives pnlToolRui alone.
    std::vector<std::string> names;
    for (QDockWidget* d : main.LMDDockSite1->tabifiedDockWidgets(main.Panel(panel)))
        names.push_back(d->objectName().toStdString());
    // Sorted by name, so the expected lists are written alphabetically and don't depend on the
    // order of the tabs.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(MainWindowStart, PlainHostStartsWithTheDesignedArrangement) {
    // The folder is declared before the host, so it is destroyed after it and the files stay in
    // place while the host goes down. The other tests keep the same order.
    TMainFolder folder;
    // Without a recorded layout the start has to fall back on the designed one. The absence here
    // also gives the later check for default.xml its meaning: the start itself wrote it.
    ASSERT_FALSE(folder.Exists("default.xml"));
    TMainHost host({"-pquorvista"});
    ASSERT_TRUE(host.Started());
    TfrmMain& main = host.Main();
    EXPECT_TRUE(main.isEnabled());
    EXPECT_EQ(main.windowTitle().toStdString(), "Quorvista");
    EXPECT_GE(main.width(), TfrmMain::MinWidth);
    EXPECT_GE(main.height(), TfrmMain::MinHeight);

    // The splash of a start without a project, its loading lines, and the first message line.
    const std::vector<std::string> splash = TakeSplashCalls();
    // The splash shows the version with four parts, the message line below with three, so the two
    // texts are checked separately.
    EXPECT_TRUE(Has(splash, "show 2|Version 3.4.1.8254|Build by 2022.10.05|none"));
    EXPECT_EQ(splash.back(), "hide");
    EXPECT_TRUE(Has(splash, "loading Modbus Master"));
    EXPECT_TRUE(host.SawMessage("Quorvista started. Ver=Version 3.4.1, Build=Build by 2022.10.05"))
        << host.MessageText();

    // The landed device plug-ins were scanned; the view library is no device plug-in.
    const std::vector<std::string> files = PluginFiles(main);
    for (const char* plugin :
         {"QVwireLink", "QVportLink", "QVpollDeck", "QVnodeHub", "QVnodeCell", "QVtapNode"})
        EXPECT_TRUE(Has(files, plugin)) << plugin;
    EXPECT_FALSE(Has(files, "QVplotPane"));

    // The designed arrangement, and the plain host's record of it.
    struct TPlace {
        TfrmMain::TPanel Panel;
        Qt::DockWidgetArea Area;
    };
    // The first element names TPlace because the list's type is deduced from it; the bare braces
    // after it are then converted to that type.
    for (const TPlace& p : {TPlace{TfrmMain::pProject, Qt::LeftDockWidgetArea},
                            {TfrmMain::pMySystem, Qt::LeftDockWidgetArea},
                            {TfrmMain::pIOList, Qt::LeftDockWidgetArea},
                            {TfrmMain::pSupportDev, Qt::LeftDockWidgetArea},
                            {TfrmMain::pProjectList, Qt::LeftDockWidgetArea},
                            {TfrmMain::pProp, Qt::RightDockWidgetArea},
                            {TfrmMain::pRui, Qt::RightDockWidgetArea},
                            {TfrmMain::pMessage, Qt::BottomDockWidgetArea},
                            {TfrmMain::pDAQList, Qt::BottomDockWidgetArea}})
        EXPECT_EQ(main.LMDDockSite1->dockWidgetArea(main.Panel(p.Panel)), p.Area)
            << main.Panel(p.Panel)->objectName().toStdString();
    // pnlToolMySystem is missing from this list on purpose: it shares the left zone with the
    // Project panel but is not a tab behind it, so both can be in front at once.
    EXPECT_EQ(TabsOf(main, TfrmMain::pProject),
              (std::vector<std::string>{"pnlToolIOList", "pnlToolProjectList", "pnlToolSupportDev"}));
    EXPECT_EQ(TabsOf(main, TfrmMain::pProp), (std::vector<std::string>{"pnlToolRui"}));
    EXPECT_EQ(TabsOf(main, TfrmMain::pMessage), (std::vector<std::string>{"pnlToolDAQList"}));
    EXPECT_TRUE(folder.Exists("default.xml"));
    KeepLayoutFile("default.xml", folder.Read("default.xml")); // a seed of the layout files' fuzz target

    main.resize(1280, 800);
    host.MessageText(); // the message window's list takes its waiting lines
    SaveMainShot(main, "main-window.png");
    // In front: the device tree, the project window, the property panel and the messages.
    for (TfrmMain::TPanel front :
         {TfrmMain::pProject, TfrmMain::pMySystem, TfrmMain::pProp, TfrmMain::pMessage}) {
        // visibleRegion is empty for a widget that is hidden or fully covered, so it tells a front
        // tab from one behind it, which the dock area alone cannot do.
        QDockWidget* panel = main.Panel(front);
        EXPECT_FALSE(panel->visibleRegion().isEmpty()) << panel->objectName().toStdString();
        // A panel squeezed to a narrow strip would still have a visible region, so its width is
        // checked too.
        EXPECT_GT(panel->width(), 150) << panel->objectName().toStdString();
    }
    EXPECT_TRUE(main.Panel(TfrmMain::pIOList)->visibleRegion().isEmpty()) << "a tab behind the Project panel";
}

TEST(MainWindowStart, NextStartRestoresTheRecordedArrangement) {
    TMainFolder folder;
    {
        // The inner block ends the first host before the second one starts on the same folder.
        TMainHost first({"-pquorvista"});
        ASSERT_TRUE(first.Started());
        // The user moves the property panel to the left; the record is what the next start reads.
        QMainWindow& site = *first.Main().LMDDockSite1;
        // addDockWidget moves a panel that is already docked. The designed place of the property
        // panel is the right zone, so finding it on the left later can only come from the record.
        site.addDockWidget(Qt::LeftDockWidgetArea, first.Main().Panel(TfrmMain::pProp));
        std::string error;
        // The test writes the record itself, in the form saveState gives, so it does not depend on
        // when the host would save a layout.
        ASSERT_TRUE(TDockLayoutFile::Save(folder.File("default.xml"), site.saveState(), &error)) << error;
    }
    TMainHost second({"-pquorvista"});
    ASSERT_TRUE(second.Started());
    EXPECT_EQ(second.Main().LMDDockSite1->dockWidgetArea(second.Main().Panel(TfrmMain::pProp)),
              Qt::LeftDockWidgetArea);
    // The message panel was not moved; it must keep its zone when the whole state is restored.
    EXPECT_EQ(second.Main().LMDDockSite1->dockWidgetArea(second.Main().Panel(TfrmMain::pMessage)),
              Qt::BottomDockWidgetArea);
}

TEST(MainWindowStart, ProjectPanelCommandDocksAClosedPropertyPanelAgain) {
    TMainFolder folder;
    TMainHost host({"-pquorvista"});
    ASSERT_TRUE(host.Started());
    TfrmMain& main = host.Main();
    QDockWidget* prop = main.Panel(TfrmMain::pProp);
    prop->close(); // the header's close button
    // The close button's effect is awaited, not read at once. The wait is for the panel to leave
    // the site's layout, because a merely hidden panel keeps its area, as the second half of this
    // test shows.
    ASSERT_TRUE(
        WaitUntil([&] { return main.LMDDockSite1->dockWidgetArea(prop) == Qt::NoDockWidgetArea; }, 5000));
    main.actProp->trigger();
    // A closed panel has no zone left to return to, so the command docks it in its designed one,
    // on the right.
    EXPECT_EQ(main.LMDDockSite1->dockWidgetArea(prop), Qt::RightDockWidgetArea);
    EXPECT_FALSE(prop->isHidden());
    // Hidden by the program it stays in its zone and only shows again.
    main.LMDDockSite1->addDockWidget(Qt::LeftDockWidgetArea, prop);
    prop->hide();
    main.actProp->trigger();
    // The panel was put on the left before it was hidden. Had the command docked it anew as above,
    // it would now be on the right.
    EXPECT_EQ(main.LMDDockSite1->dockWidgetArea(prop), Qt::LeftDockWidgetArea);
    EXPECT_FALSE(prop->isHidden());
}

TEST(MainWindowSettings, ConfigDefaultsTrayOptionAndWrittenKeys) {
    // One config.ini and the settings expected from it. ShowMode and LastPath are looked for again
    // in the file written back.
    struct TCase {
        const char* Config; // null: no config.ini
        bool Tray;
        int32_t ShowMode;
        std::string LastPath;
    };
    // The cases are no file, a full section and a section with one key. TrayIcon=5 shows that a
    // value other than 1 also turns the option on; the third case shows that missing keys give
    // ShowMode 1 and an empty path.
    for (const TCase& c :
         {TCase{nullptr, false, 1, ""},
          {"[Config]\nTrayIcon=5\nShowMode=2\nLastPath=/srv/plants\n", true, 2, "/srv/plants"},
          {"[Config]\nTrayIcon=0\n", false, 1, ""}}) {
        TMainFolder folder;
        // Removed first so that the null case starts without the file, whatever the folder was
        // made with. The result is ignored, since a file that is not there is just as good.
        std::remove(folder.File("config.ini").c_str());
        if (c.Config)
            folder.Write("config.ini", std::string("; kept\n") + c.Config + "Unknown=7\n[Other]\nA=b\n");
        {
            // The host lives in its own block, so the file is read after it has gone and holds
            // what it wrote while starting or closing.
            TMainHost host({"-pquorvista"});
            ASSERT_TRUE(host.Started());
            EXPECT_EQ(host.Main().config.TrayOnMinimize, c.Tray) << (c.Config ? c.Config : "none");
            EXPECT_EQ(host.Main().config.ShowMode, c.ShowMode);
            EXPECT_EQ(host.Main().config.LastPath, c.LastPath);
            EXPECT_NE(host.Main().trayIcon, nullptr) << "the plain host has a tray icon";
        }
        const std::string written = folder.Read("config.ini");
        // The keys are written even when the file did not have them: with no config.ini the text
        // must contain ShowMode=1.
        EXPECT_NE(written.find("ShowMode=" + std::to_string(c.ShowMode)), std::string::npos) << written;
        // None of the cases sets WorkMonitor, so this line comes from the program's default.
        EXPECT_NE(written.find("WorkMonitor=0"), std::string::npos) << written;
        EXPECT_NE(written.find("LastPath=" + c.LastPath), std::string::npos) << written;
        if (c.Config) {
            // Rewriting the settings must keep what the program does not own: a comment line, an
            // unknown key in its own section and a foreign section with its key.
            for (const char* kept : {"; kept", "Unknown=7", "[Other]", "A=b"})
                EXPECT_NE(written.find(kept), std::string::npos) << kept << " in " << written;
        }
    }
}

TEST(MainWindowSettings, LayoutListFileIsCreatedCleanedOrLeftAlone) {
    // Names is what the layout box must list after the start. Rewritten tells whether the file is
    // expected in cleaned form or exactly as it was.
    struct TCase {
        const char* Text; // null: no file
        std::vector<std::string> Names;
        bool Rewritten;
    };
    // Nameless entries stand before and between the named ones, so dropping them must neither skip
    // a neighbour nor change the order: Day, then Night.
    const std::string unnamedFirst = "<?xml version=\"1.0\"?><layoutList><Layout/><Layout name=\"Day\"/>"
                                     "<Layout/><Layout name=\"Night\"/></layoutList>";
    // The inner element is never closed and the last tag is cut off, so this is not well-formed
    // XML. The <other/> case is well-formed with a foreign root, and that one is replaced.
    const std::string broken = "<layoutList><Layout name=\"Day\"></layoutList";
    for (const TCase& c : {TCase{nullptr, {}, true},
                           {unnamedFirst.c_str(), {"Day", "Night"}, true},
                           {"<other/>", {}, true},
                           {broken.c_str(), {}, false}}) {
        TMainFolder folder;
        if (c.Text)
            folder.Write("daqlayout.xml", c.Text);
        TMainHost host({"-pquorvista"});
        ASSERT_TRUE(host.Started());
        std::vector<std::string> names;
        for (int i = 0; i < host.Main().cbbLayout->count(); ++i)
            names.push_back(host.Main().cbbLayout->itemText(i).toStdString());
        EXPECT_EQ(names, c.Names) << (c.Text ? c.Text : "no file");
        const std::string file = folder.Read("daqlayout.xml");
        if (!c.Rewritten) {
            EXPECT_EQ(file, c.Text) << "an unreadable file is not written over";
            EXPECT_TRUE(host.SawMessage("layout file not read")) << host.MessageText();
            continue;
        }
        // Searched without the closing bracket, so an empty list written as a single tag matches
        // as well as one with entries.
        EXPECT_NE(file.find("<layoutList"), std::string::npos) << file;
        EXPECT_EQ(file.find("<Layout />"), std::string::npos) << "unnamed layouts dropped: " << file;
        for (const std::string& name : c.Names)
            EXPECT_NE(file.find("name=\"" + name + "\""), std::string::npos) << file;
    }
}

TEST(MainWindowSettings, DropDownMenusHoldTheirItemsAndActions) {
    TMainFolder folder;
    TMainHost host({"-pquorvista"});
    ASSERT_TRUE(host.Started());
    TfrmMain& main = host.Main();
    // A hard stop, since item 6 is indexed below.
    ASSERT_EQ(main.viewMenuItems.size(), 8u);
    // Each item of the view menu runs its showing action.
    int shown = 0;
    // A second listener on the action itself: the count rises only if triggering the menu item
    // reaches actDAQList, and exactly 1 rules out a double run.
    QObject::connect(main.actDAQList, &QAction::triggered, [&] { ++shown; });
    main.viewMenuItems[6]->trigger();
    EXPECT_EQ(shown, 1);
    for (QAction* item : main.viewMenuItems)
        EXPECT_FALSE(item->icon().isNull()) << item->text().toStdString();
    ASSERT_EQ(main.layoutMenuItems.size(), 5u);
    // The separator is the middle entry, with two entries on each side.
    EXPECT_TRUE(main.layoutMenuItems[2]->isSeparator());
    EXPECT_EQ(main.btnLayout->menu(), main.menuLayout);
    EXPECT_EQ(main.btnTools->menu(), main.menuView);
    EXPECT_EQ(main.btnLangs->menu(), main.menuLanguage);
    EXPECT_EQ(main.languageItems.size(), 2u) << "English and Korean";
}

TEST(MainWindowModes, ToolScreenModeWithoutItsLibraryStartsAsThePlainHost) {
    TMainFolder folder;
    TMainHost host({"-popkinara"});
    ASSERT_TRUE(host.Started());
    TfrmMain& main = host.Main();
    // The window knows that the library is missing, yet the start goes on; the checks below look
    // for the plain host's ribbon, plug-in scan and device tree.
    EXPECT_TRUE(main.ToolScreenMissing());
    EXPECT_TRUE(main.isEnabled());
    EXPECT_TRUE(main.pgMainMenu->isVisibleTo(&main)) << "the ribbon, so the host can be worked";
    EXPECT_TRUE(host.SawMessage("QV_Travicon")) << host.MessageText();
    EXPECT_FALSE(PluginFiles(main).empty()) << "the scan ran";
    EXPECT_NE(main.frmMySystem, nullptr);
    // It is closed as the plain host is: a changed project is asked about.
    main.OnProjectChanged(nullptr);
    std::shared_ptr<std::string> question = AnswerNextChoice(5);
    // The answer was readied before this call, because the question comes up while the window is
    // closing. Its text can be read from the shared string afterwards.
    EXPECT_TRUE(host.Close());
    EXPECT_EQ(*question, main.MainText(97));
}

TEST(MainWindowModes, DefinitionThatCannotBeLoadedClosesTheWindow) {
    TMainFolder folder;
    folder.Write("broken.XPR", "not a definition");
    // The file exists and has a definition's extension, so it is the content that makes the start
    // fail.
    TMainHost host({"-pquorvista", folder.File("broken.XPR")});
    EXPECT_FALSE(host.Started());
    // The window object outlives the failed start, so its state can still be read here.
    EXPECT_TRUE(host.Main().closeAccepted);
}

// A run-mode definition with more tool-bar flags than items and a menu of more than 30 entries.
std::string SmallDefinition() {
    // Makes 41 flags, of which the first is 0: the first tool must be hidden and the second shown.
    std::string toolbar = "<I>0</I>";
    for (int i = 0; i < 40; ++i)
        toolbar += "<I>1</I>";
    // The File menu gets 40 flags. Number 1, counted from 0, is 0, which the test reads back as a
    // hidden second entry; numbers 30 and 31 are 0 as well.
    std::string file = "<I>1</I><I>0</I>";
    for (int i = 2; i < 40; ++i)
        file += i == 30 || i == 31 ? "<I>0</I>" : "<I>1</I>";
    return "<?xml version=\"1.0\" "
           "encoding=\"utf-8\"?><RunMode><Load><Pin><FILE>QVwireLink.so</FILE></Pin></Load>"
           "<SetUI Caption=\"Line Monitor\"><Toolbar>" +
           toolbar + "</Toolbar><Menu><File show=\"1\">" + file +
           "</File><View show=\"0\"><I>1</I></View></Menu>"
           "<Version><Ver>2.1</Ver><Buildby>Line team</Buildby></Version>"
           "<Extention><Project Description=\"Line file\" Ext=\"lmx\" Filter=\"Line files "
           "(*.lmx)\"/></Extention>"
           "</SetUI></RunMode>";
}

TEST(MainWindowModes, DefinitionOfTheCommandLineSetsTitleTextsAndBars) {
    TMainFolder folder;
    // The extension is in mixed case here and in capitals in the broken definition's test, so
    // recognising a definition must not depend on one spelling.
    folder.Write("Line.Xpr", SmallDefinition());
    TMainHost host({"-pquorvista", folder.File("Line.Xpr")});
    ASSERT_TRUE(host.Started());
    TfrmMain& main = host.Main();
    EXPECT_EQ(main.windowTitle().toStdString(), "Line Monitor");
    // The definition holds just the bare values 2.1 and Line team; the words in front of them are
    // added by the program.
    EXPECT_EQ(main.versionText, "Version 2.1");
    EXPECT_EQ(main.buildText, "Build by Line team");
    // The number after show is 1 here and 2 in the start without a definition.
    EXPECT_TRUE(Has(TakeSplashCalls(), "show 1|Version 2.1|Build by Line team"));
    const QList<QAction*> tools = main.atbDAQMain->actions();
    ASSERT_GE(tools.size(), 2);
    EXPECT_FALSE(tools[0]->isVisible());
    EXPECT_TRUE(tools[1]->isVisible());
    const QList<QAction*> bar = main.amDAQMainBar->actions();
    ASSERT_GE(bar.size(), 2);
    EXPECT_TRUE(bar[0]->isVisible());
    // The View entry is hidden by its own show="0", although the one flag inside it is 1.
    EXPECT_FALSE(bar[1]->isVisible()) << "the View entry";
    const QList<QAction*> file = bar[0]->menu()->actions();
    ASSERT_GE(file.size(), 2);
    EXPECT_FALSE(file[1]->isVisible());
    // The Load section names one plug-in file, and the device tree's root has one child for it.
    EXPECT_EQ(main.frmMySystem->Model().Root()->Children.size(), 1u) << "the definition's object";
}

TEST(MainWindowModes, ViewsAreScannedOnlyInTheModesThatShowThem) {
    // The list's type is spelled out because bare braced pairs give the loop nothing to deduce an
    // element type from.
    for (const auto& [argument, scanned] :
         std::initializer_list<std::pair<const char*, bool>>{{"-pquorvista", true},
                                                             {"-popkinara", true},
                                                             {"-popvestraleditor", false},
                                                             {"-pktrcfg", false}}) {
        TMainFolder folder;
        TMainHost host({argument});
        ASSERT_TRUE(host.Started()) << argument;
        EXPECT_EQ(host.Main().runUI->PluginUIList.count > 0, scanned) << argument;
        // A mode may leave the project marked as changed. The answer is then readied before the
        // host goes out of scope, so that a save question does not hold up the loop.
        if (host.Main().projectModified)
            AnswerNextChoice(5);
    }
}

TEST(MainWindowModes, EachRunModeSetsItsBars) {
    // A run-mode switch and the window parts expected with it: ribbon, docking site and a frame or
    // none.
    struct TCase {
        const char* Switch;
        bool Ribbon;
        bool Site;
        bool Frameless;
    };
    for (const TCase& c : {TCase{"-pquorvista", true, true, false},
                           {"-popkinara", true, true, false}, // its tool library is missing
                           {"-popvestralrunner", true, false, true}}) {
        TMainFolder folder;
        TMainHost host({c.Switch});
        ASSERT_TRUE(host.Started()) << c.Switch;
        TfrmMain& main = host.Main();
        // isVisibleTo asks whether the widget would show if the main window did, so the result
        // does not depend on the window being on screen.
        EXPECT_EQ(main.pgMainMenu->isVisibleTo(&main), c.Ribbon) << c.Switch;
        EXPECT_EQ(main.LMDDockSite1->isVisibleTo(&main), c.Site) << c.Switch;
        EXPECT_EQ(main.windowFlags().testFlag(Qt::FramelessWindowHint), c.Frameless) << c.Switch;
        // The classic menu bar stays hidden in these three modes, which show the ribbon instead.
        EXPECT_FALSE(main.amDAQMainBar->isVisibleTo(&main)) << c.Switch;
    }
}

TEST(MainWindowClose, SaveQuestionOfAChangedProjectKeepsEverythingUntilAnswered) {
    TMainFolder folder;
    TMainHost host({"-pquorvista"});
    ASSERT_TRUE(host.Started());
    TfrmMain& main = host.Main();
    EXPECT_FALSE(main.windowTitle().contains('*'));
    // Marks the project as changed, which the title shows by its added star.
    main.OnProjectChanged(nullptr);
    EXPECT_EQ(main.windowTitle().toStdString(), "Quorvista - *");
    // Cancel and closing the box keep the window and its state.
    for (int answer : {2, 0}) {
        // Readied anew in each pass, since it answers just the next question.
        std::shared_ptr<std::string> question = AnswerNextChoice(answer);
        EXPECT_FALSE(host.Close()) << answer;
        EXPECT_EQ(*question, "The project has not been saved yet. Do you want to save it?");
        // A refused close must not have begun to take the window apart: the start-up state, the
        // change mark and the docked tree are still there, so the next pass can ask again.
        EXPECT_TRUE(main.initDone);
        EXPECT_TRUE(main.projectModified);
        EXPECT_NE(main.frmMySystem, nullptr);
        EXPECT_EQ(main.windowTitle().toStdString(), "Quorvista - *");
    }
    // The third button closes without saving; a second request passes at once.
    AnswerNextChoice(5);
    EXPECT_TRUE(host.Close());
    EXPECT_EQ(main.frmMySystem, nullptr) << "the docked windows are freed";
    // Called directly and with no answer readied: once a close was accepted, the query returns
    // true without asking about the project again.
    EXPECT_TRUE(main.FormCloseQuery());
}

TEST(MainWindowClose, CloseRequestDuringTheStartUpWaitsForItsEnd) {
    TMainFolder folder;
    // With false the host is handed over before its start-up has run, which leaves room for the
    // early close request.
    TMainHost host({"-pquorvista"}, false);
    ASSERT_NE(host.Window(), nullptr);
    host.Main().close(); // before the start-up timer ran
    // The request is remembered, not acted on: closing now would take the window down under a
    // start-up still to come.
    EXPECT_FALSE(host.Main().closeAccepted);
    // The limit is generous because the complete start-up has to run before the close is accepted.
    ASSERT_TRUE(WaitUntil([&] { return host.Main().closeAccepted; }, 30000));
    // A window that closed at the end of its start-up does not count as started, as with the
    // broken definition.
    EXPECT_FALSE(host.Started());
}

// What the language texts set: the panels' captions, a menu, a ribbon tab, the tree's button.
struct TShownTexts {
    // Indexed by TPanel, because ShownTexts fills it in the order of that enumeration.
    std::vector<std::string> Panels;
    std::string FileMenu, FirstTab, AddButton, ViewItem;
    // The defaulted comparison covers all the fields, so a single EXPECT_EQ can show that a
    // language switch was fully undone.
    bool operator==(const TShownTexts&) const = default;
};

// Takes a snapshot as plain strings, so a later language change does not alter texts already
// taken.
TShownTexts ShownTexts(TfrmMain& main) {
    TShownTexts t;
    for (int i = 0; i < TfrmMain::PanelCount; ++i)
        t.Panels.push_back(main.Panel(TfrmMain::TPanel(i))->windowTitle().toStdString());
    t.FileMenu = main.miFile->title().toStdString();
    t.FirstTab = main.pgMainMenu->tabText(0).toStdString();
    t.AddButton = main.frmMySystem->AddButton()->text().toStdString();
    t.ViewItem = main.viewMenuItems[0]->text().toStdString();
    return t;
}

// Finds a language by the exact text of its menu item, or returns null. This works in both
// languages, since the items keep their English names after the switch to Korean.
QAction* LanguageItem(TfrmMain& main, const char* name) {
    for (QAction* a : main.languageItems)
        if (a->text() == name)
            return a;
    return nullptr;
}

TEST(MainWindowLanguages, KoreanAndBackChangesEveryCaptionWithoutNewMenuItems) {
    TMainFolder folder;
    TMainHost host({"-pquorvista"});
    ASSERT_TRUE(host.Started());
    TfrmMain& main = host.Main();
    const TShownTexts english = ShownTexts(main);
    EXPECT_EQ(english.Panels[TfrmMain::pProp], "Property");
    EXPECT_EQ(english.Panels[TfrmMain::pMySystem], "My System");
    // Checked before the item is used, because a missing one would be a null pointer in the
    // trigger call below.
    ASSERT_NE(LanguageItem(main, "Korean"), nullptr);
    EXPECT_TRUE(LanguageItem(main, "English")->isChecked());

    LanguageItem(main, "Korean")->trigger();
    const TShownTexts korean = ShownTexts(main);
    EXPECT_TRUE(LanguageItem(main, "Korean")->isChecked());
    EXPECT_FALSE(LanguageItem(main, "English")->isChecked());
    // Walks the enumeration from pSupportDev to pMessage, so it depends on the order of TPanel.
    // pDAQSpace is exempt from having to change its caption.
    for (int panel = TfrmMain::pSupportDev; panel <= TfrmMain::pMessage; ++panel) {
        if (panel != TfrmMain::pDAQSpace) {
            EXPECT_NE(korean.Panels[size_t(panel)], english.Panels[size_t(panel)]) << panel;
        }
    }
    EXPECT_EQ(korean.Panels[TfrmMain::pProp], "속성");
    EXPECT_EQ(korean.FileMenu, "파일");
    EXPECT_NE(korean.FirstTab, english.FirstTab);
    EXPECT_EQ(korean.AddButton, "추가");
    // The first item of the view menu carries the same Korean word as the property panel's caption
    // above.
    EXPECT_EQ(korean.ViewItem, "속성");
    main.resize(1280, 800);
    SaveMainShot(main, "main-window-korean.png");

    main.languageActions[0]->trigger(); // English from the Tools menu
    // Compares the whole snapshot, so a text left in Korean anywhere in it fails here.
    EXPECT_EQ(ShownTexts(main), english);
    // Two switches have run by now. Had a switch added its items again, the list and the two menus
    // would hold more than two entries.
    EXPECT_EQ(main.languageItems.size(), 2u);
    EXPECT_EQ(main.menuLanguage->actions().size(), 2);
    EXPECT_EQ(main.miLanguages->actions().size(), 2);
}

TEST(MainWindowLanguages, UnknownLanguageOfTheSettingsChecksEnglish) {
    TMainFolder folder;
    // A language name that the program does not offer must fall back to English both in the check
    // mark and in the texts shown.
    folder.Write("config.ini", "[Config]\nLanguage=Klingon\n");
    TMainHost host({"-pquorvista"});
    ASSERT_TRUE(host.Started());
    ASSERT_NE(LanguageItem(host.Main(), "English"), nullptr);
    EXPECT_TRUE(LanguageItem(host.Main(), "English")->isChecked());
    EXPECT_FALSE(LanguageItem(host.Main(), "Korean")->isChecked());
    EXPECT_EQ(host.Main().Panel(TfrmMain::pProp)->windowTitle().toStdString(), "Property");
}

TEST(MainWindowLanguages, CsvExportWritesTheLoadedTexts) {
    TMainFolder folder;
    TMainHost host({"-pquorvista"});
    ASSERT_TRUE(host.Started());
    // Switched first, since the export writes the texts loaded at that moment and the Korean ones
    // are looked for below.
    LanguageItem(host.Main(), "Korean")->trigger();
    ASSERT_TRUE(host.Main().ExportLanguageCsv(folder.File("texts.csv")));
    const std::string csv = folder.Read("texts.csv");
    EXPECT_NE(csv.find("저장되지 않은 프로젝트입니다"), std::string::npos);
    EXPECT_NE(csv.find("지원 장치 목록"), std::string::npos);
    // The parent folders do not exist, so the file cannot be created, and the export reports that
    // by returning false.
    EXPECT_FALSE(host.Main().ExportLanguageCsv(folder.File("no/such/folder/texts.csv")));
}

} // namespace
