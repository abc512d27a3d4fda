// The motion edition of the real host: the main window started for it loads the tool from its
// program folder's tools/, the tool's ribbon takes the host's top panel and its function windows
// the host's dock site; a screenshot of the whole window. A drive added below a Modbus device in
// the host's tree, selected and deleted reaches the tool's manager.
#include <QAbstractButton>
#include <QDockWidget>
#include <QItemSelectionModel>
#include <QTabWidget>
#include <QToolButton>
#include <filesystem>
#include <gtest/gtest.h>

#include "ClsDeviceLibraryModel.h"
#include "ClsMotionBase.h"
#include "ClsMotionManager.h"
#include "ClsSystemTreeModel.h"
#include "ClsSystemTreeView.h"
#include "FormMain.h"
#include "FormMainTravicon.h"
#include "FormMySystem.h"
#include "FormRegister.h"
#include "MainHost.h"

namespace fs = std::filesystem;

namespace {

// The object name alone does not settle which tab widget is meant, so the one with a tabFunction
// page somewhere below it is taken. Both searches go through the whole widget tree, so the ribbon
// is found wherever the host has put it. The result is null when none fits, and the caller must
// check that before use.
QTabWidget* ToolRibbon(QWidget& main) {
    for (QTabWidget* t : main.findChildren<QTabWidget*>("pgMainMenu"))
        if (t->findChild<QWidget*>("tabFunction"))
            return t;
    return nullptr;
}

TEST(MotionHost, TheHostStartsWithTheToolOnItsWindow) {
    MainTestApp();
    TMainFolder folder;
    // The link has to stand before TMainHost is made, since the tool is loaded while the host
    // starts. This overload throws when the link can't be made, which ends the test here.
    fs::create_symlink(fs::path(QV_BIN_DIR) / "tools" / "QV_Travicon.so",
                       folder.File("tools/QV_Travicon.so"));
    TMainHost host({"-popkinara"});
    ASSERT_TRUE(host.Started());
    TfrmMain& main = host.Main();
    EXPECT_FALSE(main.ToolScreenMissing()) << host.MessageText();
    QTabWidget* ribbon = ToolRibbon(main);
    ASSERT_TRUE(ribbon);
    // isVisibleTo asks whether the ribbon would show if main were shown, so the result does not
    // depend on main being on the screen.
    EXPECT_TRUE(ribbon->isVisibleTo(&main));
    EXPECT_EQ(ribbon->parentWidget()->objectName().toStdString(), "pnlTop");
    for (const char* tab : {"tabHome", "tabFunction", "tabView", "tabTools", "tabHelp"})
        EXPECT_TRUE(ribbon->isTabVisible(ribbon->indexOf(ribbon->findChild<QWidget*>(tab)))) << tab;
    std::vector<std::string> panels;
    for (QDockWidget* d : main.findChildren<QDockWidget*>())
        if (d->objectName().startsWith("dockFor"))
            panels.push_back(d->objectName().toStdString());
    // findChildren returns the docks in object tree order, which is not the order of names.
    // Sorting makes the comparison depend on the set alone, and an extra dock fails it as much as
    // a missing one.
    std::sort(panels.begin(), panels.end());
    EXPECT_EQ(panels, (std::vector<std::string>{"dockForfrm3DEmu", "dockForfrmControl", "dockForfrmDownload",
                                                "dockForfrmIOControl",
                                                "dockForfrmIOStatus", "dockForfrmIOStatusGraph",
                                                "dockForfrmProfile", "dockForfrmProgram"}));
    main.resize(1280, 800);
    SaveMainShot(main, "motion_host.png");
    // The Tools tab brings the host's panels a user builds the devices in.
    struct TToolButton {
        const char* Name;
        TfrmMain::TPanel Panel;
    };
    for (const TToolButton& b :
         {TToolButton{"btnToo3", TfrmMain::pMySystem}, TToolButton{"btnToo2", TfrmMain::pSupportDev},
          TToolButton{"btnToo1", TfrmMain::pProp}}) {
        auto* button = ribbon->findChild<QToolButton*>(b.Name);
        ASSERT_TRUE(button) << b.Name;
        ASSERT_TRUE(main.Panel(b.Panel)) << b.Name;
        button->click();
        EXPECT_TRUE(main.Panel(b.Panel)->isVisibleTo(&main)) << b.Name;
    }
    SaveMainShot(main, "motion_host_panels.png");
    EXPECT_TRUE(host.Close());
}

// The host's tree events on their way to the tool.
struct TTreeEvents {
    // The closure the tool had put into the tree, kept so that On can pass events through.
    TToolDeviceLinkHook Tool;
    std::vector<std::pair<TLinkData*, int>> Seen;
    // The event is noted before the tool sees it, so Seen keeps the order of arrival even if the
    // tool's handler sets off another event.
    void On(TLinkData* node, int kind) {
        Seen.emplace_back(node, kind);
        Tool(node, kind);
    }
    // Only the pointer is compared and node is never read, so this may also be asked about a
    // record that has already been deleted.
    std::vector<int> KindsOf(const TLinkData* node) const {
        std::vector<int> kinds;
        for (const auto& [n, k] : Seen)
            if (n == node)
                kinds.push_back(k);
        return kinds;
    }
};

// Depth first, each child before its own children; the start node itself is not tested. A node
// without Data is passed over but its children are still searched, so match never gets null. The
// tree keeps ownership of the result.
TSystemNode* FindNode(TSystemNode* node, const std::function<bool(const TLinkData*)>& match) {
    for (const auto& child : node->Children) {
        if (child->Data && match(child->Data))
            return child.get();
        if (TSystemNode* below = FindNode(child.get(), match))
            return below;
    }
    return nullptr;
}

TEST(MotionHost, ADriveAddedSelectedAndDeletedInTheTreeReachesTheToolsManager) {
    MainTestApp();
    TMainFolder folder;
    fs::create_symlink(fs::path(QV_BIN_DIR) / "tools" / "QV_Travicon.so",
                       folder.File("tools/QV_Travicon.so"));
    TMainHost host({"-popkinara"});
    ASSERT_TRUE(host.Started());
    TfrmMain& main = host.Main();
    TfrmMySystem& system = *main.frmMySystem;
    ASSERT_TRUE(system.HMILink) << "the tool's tree closure";
    // The tool's closure is copied here, before the next line replaces it; the other way round, On
    // would call itself.
    TTreeEvents events{system.HMILink, {}};
    system.HMILink = MakeClosure<TToolDeviceLinkHook, &TTreeEvents::On>(&events);
    // The cast is unchecked and rests on the closure's object being the tool's main window.
    const TMotionManager& manager = *static_cast<TfrmMainVX*>(events.Tool.Object)->FManager;
    for (const char* product : {"Nuv Series", "NuvA Series", "Nuv-CL Series", "Nuv-MT Series",
                                "Nuv-EC Series", "NuvA-EC Series", "KTR-7R/7T"}) {
        SCOPED_TRACE(product);
        // Each product starts with an empty list, because a new record may get the address of one
        // freed in an earlier pass and KindsOf tells records apart by address alone.
        events.Seen.clear();
        TLinkData* item = nullptr;
        for (const TLinkDevice* d : main.frmRegister->LibraryDevices())
            if (d->Header->ProductName == product)
                item = d->Link.get();
        ASSERT_TRUE(item) << "in the device library";
        ASSERT_GT(item->DeviceData->Supported.count, 0) << "its paths below a Modbus device";
        // Below a new TCP/IP port and Modbus master, one unit at address 1.
        TTList<TDAQUseUnit> units;
        units.Add({"1", -1});
        ASSERT_TRUE(system.AddDevice(item, 1, &units)) << host.MessageText();
        // Pinz can be null, so it is tested before its KindID is read.
        TSystemNode* hub = FindNode(system.Model().Root(),
                                    [](const TLinkData* d) { return d->Pinz && d->Pinz->KindID == 8; });
        ASSERT_TRUE(hub && hub->Children.size() == 1) << "the Modbus device with its unit";
        TSystemNode* unit = hub->Children.front().get();
        // Both unit and record point into the tree. After the deletion below, record serves only
        // as an address to compare.
        TLinkData* record = unit->Data;
        // The expected lists give the kinds: 0 for added, 2 for selected and 1 for deleted.
        EXPECT_EQ(events.KindsOf(record), std::vector<int>{0});
        ASSERT_EQ(manager.Count(), 1);
        TMotionBase* device = manager.FindDevice(record);
        ASSERT_TRUE(device) << "the manager made the drive";
        EXPECT_EQ(device->m_Node, record);
        // Selected as a click does.
        system.Tree().selectionModel()->setCurrentIndex(
            system.Model().IndexOf(unit, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        EXPECT_EQ(events.KindsOf(record), (std::vector<int>{0, 2}));
        EXPECT_EQ(static_cast<TfrmMainVX*>(events.Tool.Object)->FSelectedNode, record);
        // Deleted: the delete question answered with OK.
        const std::shared_ptr<std::string> asked = AnswerNextChoice(1);
        // The answer is set up before this call because the question comes up inside it. The text
        // behind asked shows afterwards that the question was really put.
        system.btnDelClick();
        EXPECT_FALSE(asked->empty()) << "the delete question";
        EXPECT_EQ(events.KindsOf(record), (std::vector<int>{0, 2, 1}));
        EXPECT_EQ(manager.Count(), 0) << "the drive was freed";
        // Whatever is left of this pass goes, so that FindNode can't meet an old Modbus device
        // before the next product's one.
        system.Clear(false);
    }
    // The tool's own closure goes back before the close, as events is a local that is destroyed
    // before host.
    system.HMILink = events.Tool;
    // The tool asks whether to save its project (its own message box): not saved.
    OnNextModal([](QWidget* box) {
        if (auto* skip = box->findChild<QAbstractButton*>("btnIgnore"))
            skip->click();
    });
    EXPECT_TRUE(host.Close());
}

} // namespace
