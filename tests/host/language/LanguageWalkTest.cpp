// The language walk: the host on the sample project with a graph and a grid, in English and in Korean;
// every window, panel, menu, property row and dialog of the host and of the plug-ins it shows is walked
// for texts left in the other language, and for menu items that do different things under one caption.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTabBar>
#include <QTreeView>
#include <functional>
#include <gtest/gtest.h>

#include "../../common/SampleProjectCopy.h"
#include "MainHost.h"
#include "ClsRunUI.h"
#include "ClsSystemTreeModel.h"
#include "ClsSystemTreeView.h"
#include "ClsValueList.h"
#include "FormMain.h"
#include "FormMySystem.h"
#include "FormProject.h"
#include "FormProp.h"
#include "LanguageWalk.h"
#include "QVDeviceTree.h"
#include "_HPinDevice.h"

namespace {

class LanguageWalk : public ::testing::TestWithParam<const char*> {
protected:
    // The sample project, which connects by itself: to a port that refuses, with maps of its own.
    void SetUp() override {
        Folder = std::make_unique<TMainFolder>();
        Folder->Write("config.ini", std::string("[Config]\nLanguage=") + GetParam() + "\n");
        Folder->Write("Projects.xml", "<?xml version=\"1.0\"?>\n<Projects>\n  <List />\n</Projects>\n");
        ASSERT_NE(Refusing.Port(), 0);
        const std::string project =
            SampleProjectText(std::string(QV_SOURCE_DIR) + "/data/Sample/Sample.qvp", Refusing.Port());
        ASSERT_FALSE(project.empty());
        Folder->Write("Sample/Sample.qvp", project);
        SampleProject = Folder->File("Sample/Sample.qvp");
        Host = std::make_unique<TMainHost>(std::vector<std::string>{"-pquorvista", SampleProject});
        ASSERT_TRUE(Host->Started());
        for (TRunPluginUI& entry : Main().runUI->PluginUIList)
            if (entry.TypeText == "Line Graph" ||
                entry.TypeText == QString::fromUtf8("라인 그래프").toStdString())
                Main().runUI->AddRui(&entry);
        ASSERT_NE(Viewer(), nullptr) << "a graph in the work space";
        ASSERT_NE(Grid(), nullptr) << "the sample's grid";
    }
    void TearDown() override {
        // Disconnect as a user does before the close, which otherwise waits a quiet second for
        // the log to be saved; a walk that ended before the project's own connect waits for it.
        if (Host && Host->Window()) {
            WaitUntil([&] { return Main().actConnect->isChecked() || Main().autoStep == TfrmMain::NoAutoStep; },
                      5000);
            if (Main().actConnect->isChecked())
                Main().btnConnect->click();
        }
        if (Host && Host->Window() && Main().projectModified && !Main().closeAccepted)
            AnswerNextChoice(5);
        Host.reset();
        Folder.reset();
    }
    bool English() const { return std::string(GetParam()) == "English"; }
    TfrmMain& Main() { return Host->Main(); }
    QWidget* Viewer() { return Main().findChild<QWidget*>("frmViewer"); }
    QWidget* Grid() { return Main().findChild<QWidget*>("frmGridView"); }

    // Names the walk leaves as they are: the project's file, its work space and views as the sample
    // names them, the meter's product name and the rows its device file names (its parameter group,
    // parameter and measurements), the device model's DAQ Config heading (kept as it is built), the
    // languages' own names, the version the program shows, the signal types of the tag list's filter
    // (which keep their captions) and the outside log manager.
    QStringList Names() const {
        return {QString::fromStdString(SampleProject),
                "Sample.qvp",
                "DAQ WorkSpace",
                "Sample Meter",
                "Sample Power Meter",
                "Phases",
                "Phase",
                "Voltage",
                "Current",
                "DAQ Config",
                "English",
                "Korean",
                TfrmMain::VersionText,
                "Analog",
                "Digital",
                "String",
                "Vidieo",
                "Logsteward"};
    }
    // The texts of the walk left in the other language, and the menus' shared captions.
    void Expect(const TLanguageWalk& walk, const std::string& what, bool mayBeEmpty = false) {
        const std::vector<TShownText> left = English() ? walk.Hangul() : walk.English(Names());
        EXPECT_TRUE(left.empty()) << what << " in " << GetParam() << ":\n" << ShownList(left).toStdString();
        EXPECT_TRUE(walk.SharedCaptions().empty()) << what << ", items under one caption:\n"
                                                   << ShownList(walk.SharedCaptions()).toStdString();
        EXPECT_TRUE(mayBeEmpty || !walk.Texts().empty()) << what;
    }
    // Walks the modal window the call opens.
    void ExpectModal(const std::string& what, const std::function<void()>& open) {
        TLanguageWalk walk;
        const bool opened = WithModal(open, [&](QWidget* window) {
            window->resize(window->sizeHint().expandedTo(window->size()));
            walk.Widget(window);
            // Every page of the window's tabs.
            for (QTabBar* tabs : window->findChildren<QTabBar*>())
                for (int i = 0; i < tabs->count(); ++i) {
                    tabs->setCurrentIndex(i);
                    QCoreApplication::processEvents();
                    walk.Widget(window);
                }
        });
        ASSERT_TRUE(opened) << what << " opened nothing";
        Expect(walk, what);
    }
    // The plug-in nodes of the device tree, parents first.
    std::vector<TSystemNode*> Nodes() {
        std::vector<TSystemNode*> nodes;
        const std::function<void(TSystemNode*)> add = [&](TSystemNode* node) {
            for (const auto& child : node->Children) {
                if (child->Data && child->Data->Pinz)
                    nodes.push_back(child.get());
                add(child.get());
            }
        };
        add(Main().frmMySystem->Model().Root());
        return nodes;
    }
    std::string NodeName(TSystemNode* node) {
        return node->Data->Pinz->GetName() + std::string(" ") + node->Data->Name;
    }

    TRefusingPort Refusing;
    std::unique_ptr<TMainFolder> Folder;
    std::string SampleProject;
    std::unique_ptr<TMainHost> Host;
};

TEST_P(LanguageWalk, MainWindowPanelsAndViews) {
    Main().resize(1280, 800);
    TLanguageWalk walk;
    walk.Widget(&Main());
    for (TSystemNode* node : Nodes())
        if (node->Data->PopupMenu)
            walk.Menu(node->Data->PopupMenu, QString::fromStdString(NodeName(node) + " menu"));
    Expect(walk, "the main window");
    for (const char* grid : {"Device", "Tag Name"})
        EXPECT_EQ(walk.Holds(grid), English()) << grid;
    if (!English())
        return;
    // What a new user meets first, in English.
    QWidget* viewer = Viewer();
    viewer->resize(640, 420);
    SaveMainShot(*viewer, "lang_graph_en.png");
    auto* rows = Grid()->findChild<QMenu*>("PopupMenu1");
    ASSERT_NE(rows, nullptr);
    const bool opened =
        WithModal([&] { rows->exec(Grid()->mapToGlobal(QPoint(40, 60))); },
                  [&](QWidget* menu) {
                      QImage picture(Grid()->size().expandedTo(QSize(480, 360)), QImage::Format_ARGB32);
                      picture.fill(Qt::white);
                      QPainter painter(&picture);
                      Grid()->render(&painter);
                      menu->render(&painter, QPoint(40, 60));
                      painter.end();
                      QDir().mkpath(QV_SCREENSHOT_DIR);
                      EXPECT_TRUE(picture.save(QV_SCREENSHOT_DIR "/lang_grid_menu_en.png"));
                  });
    EXPECT_TRUE(opened);
}

TEST_P(LanguageWalk, PropertyRowsOfEveryNodeAndView) {
    TfrmProp& panel = *Main().frmProp;
    ASSERT_FALSE(Nodes().empty());
    TSystemNode* most = nullptr; // the node with the most rows, for the picture
    int mostRows = -1;
    for (TSystemNode* node : Nodes()) {
        Main().frmMySystem->SetNodeSelect(node);
        TLanguageWalk walk;
        walk.Widget(&panel);
        Expect(walk, "the properties of " + NodeName(node)); // every node shows rows of its own
        if (panel.Grid()->Count() > mostRows) {
            most = node;
            mostRows = panel.Grid()->Count();
        }
    }
    // The mask bar (the sample's unit has no model to offer it) with the rows of the fullest node.
    Main().frmMySystem->SetNodeSelect(most);
    QCoreApplication::processEvents();
    panel.pnlUnitMask->setVisible(true);
    TLanguageWalk bar;
    bar.Widget(&panel);
    Expect(bar, "the properties with the mask bar");
    EXPECT_TRUE(bar.Holds(panel.btnMask->text()) && bar.Holds(panel.btnUserGroup->text()));
    if (English()) {
        Main().resize(1280, 800);
        SaveMainShot(*Main().Panel(TfrmMain::pProp), "lang_prop_en.png");
    }
    panel.pnlUnitMask->setVisible(false);
    // The views' and the project's rows.
    for (const auto& view : Main().runUI->RunPinList) {
        TLanguageWalk walk;
        for (TPropValue* row : *view->Pinz->PropList)
            walk.Add(QString::fromStdString(view->Pinz->GetName()) + " row", QString::fromUtf8(row->Name));
        Expect(walk, "the rows of the view " + std::string(view->Pinz->GetName()));
    }
    TLanguageWalk project;
    for (TPropValue* row : Main().frmProject->PropList()) {
        project.Add("project row", QString::fromUtf8(row->Name));
        if (row->List)
            for (const std::string& choice : *row->List)
                project.Add("project row choice", QString::fromStdString(choice));
    }
    Expect(project, "the project's rows");
}

TEST_P(LanguageWalk, HostDialogs) {
    TfrmMain& main = Main();
    ExpectModal("the options", [&] { main.actConfigExecute(); });
    ExpectModal("saving a layout", [&] { main.miSaveClick(); });
    ExpectModal("deleting a layout", [&] { main.miDelClick(); });
    ExpectModal("a new work space", [&] { main.pm1->actions().value(0)->trigger(); });
    ExpectModal("the close question", [&] {
        main.projectModified = true;
        main.close();
    });
    TfrmProject& project = *main.frmProject;
    for (int row : {TfrmProject::rowNameRule, TfrmProject::rowCsvRule, TfrmProject::rowSchedule})
        ExpectModal("the project's row " + std::to_string(row), [&] {
            TPropValue* item = project.PropList()[row];
            project.OnChangeProp(item, row, pcValueButton, nullptr);
        });
}

TEST_P(LanguageWalk, PluginWindowsAndDialogs) {
    for (TSystemNode* node : Nodes())
        ExpectModal("the information of " + NodeName(node), [&] {
            node->Data->Pinz->InitInformForm(nullptr);
            node->Data->Pinz->ShowInformForm(true);
        });
    auto* settings = Viewer()->findChild<QAbstractButton*>("btnSetCfg");
    ASSERT_NE(settings, nullptr);
    ExpectModal("the graph's settings", [&] { settings->click(); });
    auto* columns = Grid()->findChild<QAction*>("miColumnSelect");
    ASSERT_NE(columns, nullptr);
    ExpectModal("the grid's column choice", [&] { columns->trigger(); });
    // The mask and user-group dialogs of a unit.
    TfrmProp& panel = *Main().frmProp;
    for (TSystemNode* node : Nodes()) {
        Main().frmMySystem->SetNodeSelect(node);
        if (!panel.pnlUnitMask->isVisibleTo(&panel))
            continue;
        ExpectModal("the mask of " + NodeName(node), [&] { panel.btnMask->click(); });
        ExpectModal("the user groups of " + NodeName(node), [&] { panel.btnUserGroup->click(); });
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, LanguageWalk, ::testing::Values("English", "Korean"),
                         [](const auto& info) { return std::string(info.param); });

} // namespace
