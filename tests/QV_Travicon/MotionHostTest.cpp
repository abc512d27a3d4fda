// The motion edition of the real host: the main window started for it loads the tool from its
// program folder's tools/, the tool's ribbon takes the host's top panel and its function windows
// the host's dock site; a screenshot of the whole window.
#include <QDockWidget>
#include <QTabWidget>
#include <filesystem>
#include <gtest/gtest.h>

#include "FormMain.h"
#include "MainHost.h"

namespace fs = std::filesystem;

namespace {

QTabWidget* ToolRibbon(QWidget& main) {
    for (QTabWidget* t : main.findChildren<QTabWidget*>("pgMainMenu"))
        if (t->findChild<QWidget*>("tabFunction"))
            return t;
    return nullptr;
}

TEST(MotionHost, TheHostStartsWithTheToolOnItsWindow) {
    MainTestApp();
    TMainFolder folder;
    fs::create_symlink(fs::path(QV_BIN_DIR) / "tools" / "QV_Travicon.so",
                       folder.File("tools/QV_Travicon.so"));
    TMainHost host({"-popkinara"});
    ASSERT_TRUE(host.Started());
    TfrmMain& main = host.Main();
    EXPECT_FALSE(main.ToolScreenMissing()) << host.MessageText();
    QTabWidget* ribbon = ToolRibbon(main);
    ASSERT_TRUE(ribbon);
    EXPECT_TRUE(ribbon->isVisibleTo(&main));
    EXPECT_EQ(ribbon->parentWidget()->objectName().toStdString(), "pnlTop");
    for (const char* tab : {"tabHome", "tabFunction", "tabView", "tabTools", "tabHelp"})
        EXPECT_TRUE(ribbon->isTabVisible(ribbon->indexOf(ribbon->findChild<QWidget*>(tab)))) << tab;
    std::vector<std::string> panels;
    for (QDockWidget* d : main.findChildren<QDockWidget*>())
        if (d->objectName().startsWith("dockFor"))
            panels.push_back(d->objectName().toStdString());
    std::sort(panels.begin(), panels.end());
    EXPECT_EQ(panels,
              (std::vector<std::string>{"dockForfrm3DEmu", "dockForfrmControl", "dockForfrmIOControl",
                                        "dockForfrmIOStatus", "dockForfrmIOStatusGraph", "dockForfrmProfile",
                                        "dockForfrmProgram"}));
    main.resize(1280, 800);
    SaveMainShot(main, "motion_host.png");
    EXPECT_TRUE(host.Close());
}

} // namespace
