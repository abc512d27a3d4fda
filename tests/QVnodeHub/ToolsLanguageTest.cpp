// The Modbus device plug-in's menus and tool windows in each shipped language: opened on a device
// with two units over Modbus TCP, walked for texts left in the other language.
#include <QMenu>
#include <QTabBar>
#include <functional>
#include <gtest/gtest.h>

#include "LanguageWalk.h"
#include "NodeHubConst.h"
#include "ToolRig.h"

namespace {

using namespace NodeHub;

// Each test runs once per language file name: SetUp starts a slave and loads the hub with that
// file, the tests open menus and windows, and Expect judges the texts a walk collected.
class ToolsLanguage : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        // 65531 is the 16-bit pattern of -5 (65536 - 5).
        Slave = std::make_unique<TToolSlave>(
            std::vector<std::string>{"--hr", "1:100=250", "--hr", "1:101=65531", "--coil", "1:0=1"});
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs on a hub that
        // did not start.
        ASSERT_TRUE(Slave->Ready());
        ASSERT_TRUE(Hub.Start(Slave->Port(), {1, 2}, ToolDeviceFile,
                              std::string(QV_SOURCE_DIR "/data/lang/") + GetParam()));
    }
    // Compared as std::string, since == on two char pointers would compare addresses.
    bool English() const { return std::string(GetParam()) == "English.lang"; }
    // The names the walk leaves as they are: the device file's model name and parameter group.
    QStringList Names() const { return {"Tool Controller", "Setup"}; }
    // Looks for the opposite script: Hangul in the English run, English outside Names() in any
    // other. An empty walk would pass the first two checks, hence the last one.
    void Expect(const TLanguageWalk& walk, const std::string& what) {
        const std::vector<TShownText> left = English() ? walk.Hangul() : walk.English(Names());
        EXPECT_TRUE(left.empty()) << what << ":\n" << ShownList(left).toStdString();
        EXPECT_TRUE(walk.SharedCaptions().empty()) << what << ", items under one caption:\n"
                                                   << ShownList(walk.SharedCaptions()).toStdString();
        EXPECT_FALSE(walk.Texts().empty()) << what;
    }
    // Selects the node before asking for its menu, which comes back in Param3; callers check it
    // for null.
    QMenu* Menu(void* node) {
        Hub.Host.Send(cdSelectNode, node);
        return static_cast<QMenu*>(Hub.Host.Send(cdPopupMenu, node).Param3);
    }
    // Walks the modal window open() shows, every page of its tabs.
    void ExpectWindow(const std::string& what, const std::function<void()>& open) {
        TLanguageWalk walk;
        const bool opened = WithModal(open, [&](QWidget* window) {
            walk.Widget(window);
            walk.Add("window title", window->windowTitle());
            for (QTabBar* tabs : window->findChildren<QTabBar*>())
                for (int i = 0; i < tabs->count(); ++i) {
                    // Each page is made current before the window is walked again.
                    tabs->setCurrentIndex(i);
                    walk.Widget(window);
                }
        });
        // Returns from this function only, so the caller still tries its remaining windows.
        ASSERT_TRUE(opened) << what << " opened nothing";
        Expect(walk, what);
    }

    // Declared before Hub and so destroyed after it: the slave outlives the hub connected to it.
    std::unique_ptr<TToolSlave> Slave;
    TToolHub Hub;
};

TEST_P(ToolsLanguage, MenusOfTheDeviceAndTheUnit) {
    const std::pair<const char*, void*> nodes[] = {{"the device's menu", Hub.Dev},
                                                   {"the unit's menu", Hub.UnitNodes.at(0)}};
    for (const auto& [what, node] : nodes) {
        QMenu* menu = Menu(node);
        ASSERT_NE(menu, nullptr) << what;
        TLanguageWalk walk;
        walk.Menu(menu, what);
        Expect(walk, what);
    }
}

TEST_P(ToolsLanguage, ToolWindowsOfTheDeviceAndTheUnit) {
    // Index 0 is unit 1, the one SetUp gave register values.
    ASSERT_TRUE(Hub.ReadAll(0));
    ExpectWindow("the address scan", [&] { Hub.DeviceMenu(dtUnitScan); });
    ExpectWindow("the parameter copy", [&] { Hub.DeviceMenu(dtParamCopy); });
    ExpectWindow("the parameter mask", [&] { Hub.UnitMenu(0, utMask); });
    ExpectWindow("the user group", [&] { Hub.UnitMenu(0, utUserGroup); });
    ExpectWindow("the parameter values", [&] { Hub.UnitMenu(0, utSaveValues); });
    ExpectWindow("the mapping table report", [&] { Hub.DeviceMenu(dtReport); });
}

INSTANTIATE_TEST_SUITE_P(Languages, ToolsLanguage, ::testing::Values("English.lang", "Korean.lang"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             // Test names allow no dot: "Korean.lang" becomes "Korean".
                             const std::string file = info.param;
                             return file.substr(0, file.find('.'));
                         });

} // namespace
