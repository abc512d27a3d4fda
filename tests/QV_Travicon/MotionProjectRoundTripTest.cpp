// The end-to-end round trip of a motion project on the real host: a TCP port, Modbus master and
// drive saved, the tool unloaded and loaded again, the file opened, Connect and a jog against
// qvsim-drive.
#include <QItemSelectionModel>
#include <QTest>
#include <QToolButton>
#include <pugixml.hpp>

#include "ClsMotionBase.h"
#include "ClsSystemTreeView.h"
#include "ClsToolBase.h"
#include "ClsVXProjectFile.h"
#include "DriveRoad.h"
#include "FormControl.h"
#include "MotionMainHost.h"

namespace {

using MotionProjectFileRoundTrip = TMotionMainHost;

TSystemNode* UnitNode(TSystemNode* node) {
    for (const auto& child : node->Children) {
        if (child->Data && child->Data->Pinz && child->Data->Pinz->KindID == 8)
            return child->Children.empty() ? nullptr : child->Children.front().get();
        if (TSystemNode* below = UnitNode(child.get()))
            return below;
    }
    return nullptr;
}

TEST_F(MotionProjectFileRoundTrip, ASavedDriveComesBackAfterTheToolWasReloadedAndJogs) {
    TDriveSim sim(TDriveSim::TLine::Tcp, {"--unit", "1:base"}, false);
    ASSERT_TRUE(sim.Ready());
    AddDrive();
    const std::string path = Path("round.vxp");
    DialogAnswers = {path};
    ASSERT_TRUE(Vx->btnProjectSaveClick());
    // The port of the saved project: the simulator's.
    {
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_file(path.c_str()));
        pugi::xml_node port =
            doc.document_element().child("System").child("Node").child("Property").child("Port");
        ASSERT_STREQ(port.text().get(), "502");
        port.text() = sim.TcpPort();
        // The unit's frame time the least it takes, so that the connect's reads come soon.
        pugi::xml_attribute frame = doc.select_node("//*[@FrameInterval]").node().attribute("FrameInterval");
        ASSERT_TRUE(frame);
        frame.set_value(4);
        ASSERT_TRUE(doc.save_file(path.c_str(), "  ", pugi::format_indent | pugi::format_no_declaration));
    }
    ASSERT_TRUE(Vx->btnProjectNewClick());
    EXPECT_EQ(TreeRows(), 0);
    // The tool unloaded and loaded again, as the host's tool screen does.
    TfrmMain& main = Host->Main();
    main.hmiTool->HideTool();
    ASSERT_TRUE(main.hmiTool->ShowTool(main.LMDDockSite1));
    main.frmMySystem->HMILink = main.hmiTool->DeviceLinkHook;
    Vx = static_cast<TfrmMainVX*>(main.frmMySystem->HMILink.Object);
    ASSERT_TRUE(WaitUntil([&] { return !Vx->FStarting; }));
    ASSERT_TRUE(Vx->LoadProject(path));
    ASSERT_EQ(Devices(), 1) << "the tree came back with the drive";
    EXPECT_EQ(Caption(), "opKinara - [" + path + "]");
    // Connect, select the unit, jog.
    Vx->btnConnect->click();
    TSystemNode* unit = UnitNode(main.frmMySystem->Model().Root());
    ASSERT_TRUE(unit);
    ASSERT_TRUE(WaitUntil([&] { return Vx->FManager->FindDevice(unit->Data) && Vx->FUIState >= 2; }, 20000))
        << "state " << Vx->FUIState;
    main.frmMySystem->Tree().selectionModel()->setCurrentIndex(main.frmMySystem->Model().IndexOf(unit, 0),
                                                               QItemSelectionModel::ClearAndSelect |
                                                                   QItemSelectionModel::Rows);
    ASSERT_TRUE(WaitUntil([&] { return Vx->frmControl->btnJogCW->isEnabled(); }, 20000))
        << "state " << Vx->FUIState;
    sim.Control().Log();
    QTest::mousePress(Vx->frmControl->btnJogCW, Qt::LeftButton);
    bool jogged = false;
    WaitUntil(
        [&] {
            for (const TDriveLogged& l : ParsedDriveLog(sim.Control().Log()))
                jogged = jogged || (l.Unit == 1 && l.Pdu == "05000FFF00");
            return jogged;
        },
        10000);
    QTest::mouseRelease(Vx->frmControl->btnJogCW, Qt::LeftButton);
    EXPECT_TRUE(jogged) << "the jog reached the simulator";
    Vx->btnConnect->click();
}

} // namespace
