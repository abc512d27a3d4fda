// A node's menu asked for while the property page shows a node's rows (a unit the host adds below the
// device whose page is shown, a menu asked for after a unit's selection): an edit typed on the page
// afterwards is written to the node whose rows the page shows.
#include <QDockWidget>
#include <QItemSelectionModel>
#include <QTest>
#include <QToolButton>

#include "ClsDeviceUnit.h"
#include "ClsHubUnit.h"
#include "ClsSystemTreeModel.h"
#include "ClsSystemTreeView.h"
#include "FormDevNodeList.h"
#include "FormMain.h"
#include "FormProp.h"
#include "MotionMainHost.h"
#include "MotionRoad.h"
#include "PropertyPageDriver.h"
#include "_HPinDevice.h"

namespace {

class MotionUnitMenu : public TMotionMainHost {
protected:
    TClsValueList& Page() { return *Host->Main().frmProp->Grid(); }
    // The units' frame times, as the device plug-in holds them.
    std::vector<uint32_t> FrameTimes(TSystemNode* device) {
        TTList<TPinUnitInfo> infos;
        TPinDevice command(pcmUnitInfo, device, nullptr, {}, 0, &infos);
        TPinzSendParam send{0, 0, 54, &command};
        device->Data->Pinz->SendParam(&send);
        std::vector<uint32_t> times;
        for (const TPinUnitInfo& info : infos)
            times.push_back(static_cast<THubUnit*>(info.Unit)->Unit().FFrameTime);
        return times;
    }
};

TEST_F(MotionUnitMenu, AFrameTimeTypedOnTheDevicesPageAfterAUnitWasAddedReachesEveryUnit) {
    ASSERT_NO_FATAL_FAILURE(AddDrive());
    Host->Main().resize(1280, 800);
    Host->Main().show();
    Vx->btnToo[0]->click(); // the property page
    TSystemNode* device = DeviceNode();
    ASSERT_TRUE(device);
    Click(device);
    const int row = PageRowNamed(Page(), "Frame Time");
    ASSERT_GE(row, 0) << "the device's rows";
    // A second unit added with the tree's Add button, the device's page still shown.
    OnNextModal([](QWidget* modal) {
        auto* dialog = qobject_cast<TfrmDevNodeList*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->vst1->topLevelItem(1)->setSelected(true); // address 2
        dialog->btnRight->click();
        dialog->btnOk->click();
    });
    Host->Main().frmMySystem->btnAddClick();
    ASSERT_EQ(device->Children.size(), 2u);
    EXPECT_EQ(PageRowNamed(Page(), "Frame Time"), row) << "the page shows the device's rows";
    ASSERT_TRUE(TypeInPageRow(Page(), row, "55"));
    EXPECT_EQ(FrameTimes(device), (std::vector<uint32_t>{55, 55}));
}

// On the device plug-in with its host page: a unit selected, its rows shown, its menu asked for,
// then its frame time typed into the page's editor.
TEST(MotionUnitMenuRequest, AFrameTimeTypedOnTheUnitsPageAfterItsMenuWasAskedForIsWritten) {
    TestApp();
    TMotionRoad road(TMotionRoad::TLine::Tcp, {"--unit", "1:base"});
    ASSERT_EQ(road.Error(), "");
    TPinzQV* hub = road.Road.Host.Hub;
    QWidget host;
    TClsValueList* page = NewPluginPage(host, hub);
    road.Road.Host.Send(NodeHub::cdGrid, page);
    void* unit = road.Links[0]->Node;
    road.Road.Host.Send(NodeHub::cdSelectNode, unit);
    page->SetItem(hub->PropList, true);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    const int row = PageRowNamed(*page, "Frame Time");
    ASSERT_GE(row, 0) << "the unit's rows";
    EXPECT_TRUE(road.Road.Host.Send(NodeHub::cdPopupMenu, unit).Param3) << "the unit's menu";
    ASSERT_TRUE(TypeInPageRow(*page, row, "44"));
    EXPECT_EQ(road.Road.Hubs[0]->Unit().FFrameTime, 44u);
    EXPECT_EQ(PageRowNamed(*page, "Frame Time"), row) << "the page still shows the unit's rows";
    // The page taken from the plug-in before it goes, as the host's is when it closes.
    road.Road.Host.Send(NodeHub::cdGrid, nullptr);
    page->SetItem(nullptr, false);
}

} // namespace
