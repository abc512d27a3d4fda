// The host's property page and the motion tool on the real host, a drive on qvsim-drive behind a
// TCP/IP port set up on that page: a level of a speed written on the page reaches the drive and the
// Control window's edit that shows that level; a device's connect sequence makes its node the one
// the host's tree shows; the tool unloaded leaves the page to the host.
#include <QComboBox>
#include <QDockWidget>
#include <QMainWindow>
#include <QItemSelectionModel>
#include <QToolButton>

#include "ClsDeviceLibraryModel.h"
#include "ClsHostTree.h"
#include "ClsSpinEdit.h"
#include "ClsSystemTreeModel.h"
#include "ClsSystemTreeView.h"
#include "ClsToolBase.h"
#include "DriveRoad.h"
#include "FormControl.h"
#include "FormMain.h"
#include "FormProp.h"
#include "MotionMainHost.h"
#include "PropertyPageDriver.h"

namespace {

class MotionPropertyPage : public TMotionMainHost {
protected:
    void TearDown() override {
        if (Vx && Vx->btnConnect->isChecked())
            Vx->btnConnect->click();
        TMotionMainHost::TearDown();
        Sim.reset();
    }
    // A drive of the product at unit 1 below a new TCP/IP port, Modbus master and device; the port
    // set to the simulator's on the host's property page.
    void AddDriveOn(const char* product, const std::string& series) {
        Sim = std::make_unique<TDriveSim>(TDriveSim::TLine::Tcp,
                                          std::vector<std::string>{"--unit", "1:" + series});
        ASSERT_TRUE(Sim->Ready());
        TLinkData* item = nullptr;
        for (const TLinkDevice* d : Host->Main().frmRegister->LibraryDevices())
            if (d->Header->ProductName == product)
                item = d->Link.get();
        ASSERT_TRUE(item) << product;
        TTList<TDAQUseUnit> units;
        units.Add({"1", -1});
        ASSERT_TRUE(Host->Main().frmMySystem->AddDevice(item, 1, &units)) << Host->MessageText();
        ASSERT_EQ(Devices(), 1);
        // The page as the Tools tab's Property button shows it, floated by the user beside the
        // window, whose arrangement leaves it little room under the Control window.
        Host->Main().resize(1280, 800);
        Host->Main().show();
        Vx->btnToo[0]->click();
        QDockWidget* panel = Host->Main().Panel(TfrmMain::pProp);
        ASSERT_TRUE(panel);
        panel->setFloating(true);
        panel->resize(460, 700);
        ASSERT_TRUE(WaitUntil([&] { return Page().isVisible() && Page().height() > 300; }, 5000))
            << Page().height();
        // The unit's frame time at the least its page takes, so that its reads and writes come soon.
        ASSERT_TRUE(UnitNode());
        Click(UnitNode());
        const int frameTime = PageRowNamed(Page(), "Frame Time");
        ASSERT_GE(frameTime, 0);
        ASSERT_TRUE(TypeInPageRow(Page(), frameTime, "4"));
        ASSERT_EQ(std::string(Page().GetItem(frameTime)->Value), "4");
        Click(Root()->Children.front().get());
        const int port = PageRowNamed(Page(), "Port");
        ASSERT_GE(port, 0);
        ASSERT_TRUE(TypeInPageRow(Page(), port, QString::number(Sim->TcpPort())));
        ASSERT_EQ(std::string(Page().GetItem(port)->Value), std::to_string(Sim->TcpPort()));
    }
    // The unit node below the Modbus device node.
    TSystemNode* UnitNode() {
        TSystemNode* device = DeviceNode();
        return device && !device->Children.empty() ? device->Children.front().get() : nullptr;
    }
    TClsValueList& Page() { return *Host->Main().frmProp->Grid(); }
    // Connect pressed; true once the drive is read and monitored.
    bool ConnectAndMonitor() {
        Vx->btnConnect->click();
        return WaitUntil([&] { return Vx->FUIState == 5 && Vx->FManager->Device(0)->m_CommState == 0; },
                         30000);
    }
    bool SimGot(const std::string& prefix) {
        for (const std::string& line : Sim->Control().Log())
            Logged.push_back(line);
        for (const TDriveLogged& l : ParsedDriveLog(Logged))
            if (l.Unit == 1 && l.Pdu.rfind(prefix, 0) == 0)
                return true;
        return false;
    }

    std::unique_ptr<TDriveSim> Sim;
    std::vector<std::string> Logged;
};

TEST_F(MotionPropertyPage, ALevelWrittenOnThePageReachesTheDriveAndTheControlWindowsEdit) {
    ASSERT_NO_FATAL_FAILURE(AddDriveOn("Nuv Series", "base"));
    ASSERT_TRUE(ConnectAndMonitor()) << "state " << Vx->FUIState;
    TSystemNode* unit = UnitNode();
    ASSERT_TRUE(unit);
    Click(unit);
    TfrmControl& control = *Vx->frmControl;
    ASSERT_TRUE(WaitUntil([&] { return control.cbbMaxSpeed->isEnabled(); }, 20000));
    ASSERT_EQ(Page().Count() > 75 ? std::string(Page().GetItem(74)->Name) : std::string(), "Max Speed 2");
    // The Control window shows level 2 of the maximum speed (row 74).
    control.cbbMaxSpeed->setCurrentIndex(1);
    emit control.cbbMaxSpeed->activated(1);
    ASSERT_EQ(control.edtMaxSpeed->text().toStdString(), std::string(Page().GetItem(74)->Value));
    // Typed on the page: the drive gets it (register 3148), and the edit follows at once.
    Sim->Control().Log();
    ASSERT_TRUE(TypeInPageRow(Page(), 74, "7777"));
    EXPECT_EQ(control.edtMaxSpeed->text().toStdString(), "7777");
    EXPECT_TRUE(WaitUntil([&] { return SimGot("100C4C") || SimGot("060C4C"); }, 10000)) << "the drive got it";
    // Another level written once the page takes edits again: the drive gets it, the edit keeps
    // the shown level.
    ASSERT_TRUE(WaitUntil([&] { return !Page().Lock(); }, 10000));
    ASSERT_TRUE(TypeInPageRow(Page(), 75, "8888"));
    EXPECT_TRUE(WaitUntil([&] { return SimGot("100C4E") || SimGot("060C4E"); }, 10000));
    EXPECT_EQ(control.edtMaxSpeed->text().toStdString(), "7777");
    SaveMainShot(Host->Main(), "motion_property_page.png");
    SaveMainShot(*Host->Main().Panel(TfrmMain::pProp), "motion_property_page_rows.png");

    // The tool unloaded: the page answers through the host again and writes on.
    Vx->btnConnect->click();
    const void* tool = Vx;
    TfrmMain& main = Host->Main();
    main.frmMySystem->HMILink = {}; // as the host forgets the tool before it unloads it
    main.hmiTool->HideTool();
    Vx = nullptr;
    EXPECT_NE(Page().OnChangeProp.Object, tool);
    Click(Root()->Children.front().get());
    Click(unit);
    EXPECT_EQ(Page().OnChangeProp.Object, unit->Data->Pinz) << "the node's plug-in answers the page";
}

// An MT's connect sequence starts with its node made the one the host's tree shows, as a click
// on it would: the host shows the unit being connected.
TEST_F(MotionPropertyPage, AConnectSequenceMakesItsNodeTheHostTreesCurrentNode) {
    ASSERT_NO_FATAL_FAILURE(AddDriveOn("Nuv-MT Series", "MT"));
    TSystemNode* unit = UnitNode();
    ASSERT_TRUE(unit);
    TfrmMySystem& system = *Host->Main().frmMySystem;
    std::vector<const TLinkData*> current;
    QObject::connect(
        system.Tree().selectionModel(), &QItemSelectionModel::currentChanged, [&](const QModelIndex& index) {
            current.push_back(static_cast<const TLinkData*>(index.data(LinkRecordRole).value<void*>()));
        });
    // The port is the host's current node (its page was set up); the page closed again.
    ASSERT_EQ(LinkRecordOf(system.Tree().currentIndex()), Root()->Children.front()->Data);
    Host->Main().Panel(TfrmMain::pProp)->close();
    ASSERT_TRUE(ConnectAndMonitor()) << "state " << Vx->FUIState;
    ASSERT_FALSE(current.empty());
    EXPECT_EQ(current.front(), unit->Data) << "the connect check's first step";
}

} // namespace
