// The outage that once ended the host, on the real host of the motion edition with its Property
// panel shown: a base drive (unit 1) and an A drive (unit 2) on qvsim-drive over TCP, connected and
// monitored; while unit 1 jogs the simulator is killed and started again with another program; Run
// Program, EMG and Alarm Reset are pressed; the simulator is made silent until the units give up,
// then answers again; Disconnect, Connect. The property grid must hold only rows that live, at every
// step of the way (a freed row painted was the crash): it is looked at and painted every few
// milliseconds while the sequence runs, twenty times over (in ten tests of two rounds, each test
// well within its time).
#include <QItemSelectionModel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <fstream>

#include "../common/TempFolder.h"
#include "ClsMotionBase.h"
#include "ClsStepImage.h"
#include "ClsSystemTreeView.h"
#include "ClsValueList.h"
#include "DriveRoad.h"
#include "FormControl.h"
#include "FormProgram.h"
#include "FormProp.h"
#include "MotionMainHost.h"

namespace {

constexpr int Rounds = 2;
constexpr int StepMs = 60000; // a bound of one step: a reconnect, a give-up, a connect sequence

class MotionOutageHost : public TMotionMainHost, public ::testing::WithParamInterface<int> {};

// The grid shows exactly the rows of the list it was handed, or no list.
bool GridHoldsLiveRows(const TClsValueList& grid) {
    const TPropList* shown = grid.ShownList();
    if (!shown)
        return grid.Count() == 0;
    if (grid.Count() != shown->count)
        return false;
    for (int i = 0; i < grid.Count(); ++i)
        if (grid.GetItem(i) != (*shown)[i])
            return false;
    return true;
}

TSystemNode* UnitOf(TSystemNode* node, const std::string& product) {
    for (const auto& child : node->Children) {
        if (child->Data && child->Data->DeviceData && child->Data->DeviceData->ProductName == product &&
            !child->Children.empty())
            return child->Children.front().get();
        if (TSystemNode* below = UnitOf(child.get(), product))
            return below;
    }
    return nullptr;
}

// A drive program of an absolute move to position, END, the rest empty, in the folder.
std::string OutageProgramFile(const TTempFolder& folder, int position) {
    const std::string path = (folder.path / "program.hex").string();
    std::ofstream out(path);
    TStepImage image;
    EncodeStepImage(scABS, {position, 1, 100, 2, 200000, 3, 300, 4, 400, 1, 500, 0}, image, false);
    out << TestHex(std::vector<uint8_t>(image.begin(), image.end())) << "\n";
    EncodeStepImage(scEND, {}, image, false);
    out << TestHex(std::vector<uint8_t>(image.begin(), image.end())) << "\n";
    return path;
}

TEST_P(MotionOutageHost, TheIssuesOutageSequenceLeavesThePropertyGridOnLiveRows) {
    TDriveSim sim(TDriveSim::TLine::Tcp, {"--unit", "1:base", "--unit", "2:A"});
    ASSERT_TRUE(sim.Ready());
    TfrmMain& main = Host->Main();
    // The two drives, each below a TCP/IP port of its own on the simulator's port.
    for (const auto& [product, unit] : {std::pair{"Nuv Series", "1"}, std::pair{"NuvA Series", "2"}}) {
        TLinkData* item = nullptr;
        for (const TLinkDevice* d : main.frmRegister->LibraryDevices())
            if (d->Header->ProductName == product)
                item = d->Link.get();
        ASSERT_TRUE(item) << product;
        TTList<TDAQUseUnit> units;
        units.Add({unit, -1});
        ASSERT_TRUE(main.frmMySystem->AddDevice(item, 1, &units)) << Host->MessageText();
    }
    ASSERT_EQ(Devices(), 2);
    // Each port on the simulator, reconnecting soon; each master's time-out short and without its own
    // retries, so that a silent drive is given up soon; each unit's frame time the shortest its page
    // takes, so that the connect sequence's reads come soon (the user's settings of port, master and
    // unit). Rows by their place (their names come from the language file).
    enum { PortRow = 7, ReconnectIntervalRow = 12, MasterTimeoutRow = 6, MasterRetryRow = 7, FrameTimeRow = 5 };
    const auto commit = [](TPinzQV* pinz, int row, const std::string& value) {
        ASSERT_GT(pinz->PropList->count, row);
        (*pinz->PropList)[row]->SetValue(value);
        EXPECT_EQ(pinz->PropertyChange((*pinz->PropList)[row], row, pcTextCommitted, nullptr), crSuccess);
    };
    for (const auto& root : main.frmMySystem->Model().Root()->Children) {
        commit(root->Data->Pinz, PortRow, std::to_string(sim.TcpPort()));
        commit(root->Data->Pinz, ReconnectIntervalRow, "200");
        ASSERT_FALSE(root->Children.empty());
        commit(root->Children.front()->Data->Pinz, MasterTimeoutRow, "200");
    }
    TSystemNode* unit1 = UnitOf(main.frmMySystem->Model().Root(), "Nuv Series");
    TSystemNode* unit2 = UnitOf(main.frmMySystem->Model().Root(), "NuvA Series");
    ASSERT_TRUE(unit1 && unit2);
    const auto select = [&](TSystemNode* unit) {
        main.frmMySystem->Tree().selectionModel()->setCurrentIndex(main.frmMySystem->Model().IndexOf(unit, 0),
                                                                   QItemSelectionModel::ClearAndSelect |
                                                                       QItemSelectionModel::Rows);
    };
    for (TSystemNode* unit : {unit1, unit2}) {
        select(unit); // the page shows the unit's rows
        commit(unit->Data->Pinz, FrameTimeRow, "4");
    }
    TClsValueList& grid = *main.frmProp->Grid();
    main.show();
    main.frmProp->show();
    // Looked at and painted as the screen would, all along; every message box answered.
    int dead = 0, looks = 0;
    QTimer watch;
    watch.setInterval(3);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        ++looks;
        if (!GridHoldsLiveRows(grid))
            ++dead;
        else
            grid.repaint();
        // The tool's boxes are of its own library: known by their class name.
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible() && std::string_view(modal->metaObject()->className()) == "TfrmMsg")
            static_cast<TfrmMsg*>(modal)->btnOk->click();
    });
    watch.start();
    const auto ready = [&] {
        return Vx->FUIState == 5 && !Vx->TimerRun->isActive() && !Vx->TimerReadParam->isActive() &&
               !IsMsgShowing();
    };
    Vx->btnConnect->click();
    ASSERT_TRUE(WaitUntil(ready, StepMs)) << "state " << Vx->FUIState;
    // The connect set the masters' retries for the drives; they try once here.
    for (const auto& root : main.frmMySystem->Model().Root()->Children)
        commit(root->Children.front()->Data->Pinz, MasterRetryRow, "0");
    TMotionBase* drive1 = Vx->FManager->FindDevice(unit1->Data);
    TMotionBase* drive2 = Vx->FManager->FindDevice(unit2->Data);
    ASSERT_TRUE(drive1 && drive2);
    const TTempFolder files("qv-outage-host-");
    const std::string program = OutageProgramFile(files, 3000);
    for (int round = 0; round < Rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        select(unit1);
        ASSERT_TRUE(WaitUntil([&] { return Vx->frmControl->btnJogCW->isEnabled(); }, StepMs));
        QTest::mousePress(Vx->frmControl->btnJogCW, Qt::LeftButton);
        QTest::qWait(200);
        sim.Restart({"--unit", "1:base", "--unit", "2:A", "--program", program});
        ASSERT_TRUE(sim.Ready());
        QTest::mouseRelease(Vx->frmControl->btnJogCW, Qt::LeftButton);
        ASSERT_TRUE(WaitUntil([&] { return drive1->LinkMark() != 0; }, StepMs)) << "the drop seen";
        ASSERT_TRUE(WaitUntil([&] { return drive1->LinkMark() == 0 && !drive1->m_Transferring; }, StepMs));
        Vx->frmProgram->btnRun->click();
        Vx->frmControl->btnEMGStop->click();
        if (QMenu* reset = Vx->frmControl->btnReset->menu(); reset && !reset->actions().isEmpty())
            reset->actions().front()->trigger(); // Alarm Reset
        ASSERT_EQ(sim.Control().Command("fault silent"), "ok");
        ASSERT_TRUE(WaitUntil([&] { return drive1->LinkState() == -1 && drive2->LinkState() == -1; }, StepMs))
            << drive1->LinkState() << " " << drive2->LinkState();
        ASSERT_EQ(sim.Control().Command("fault off"), "ok");
        ASSERT_TRUE(WaitUntil([&] { return drive1->LinkState() == 1 && drive2->LinkState() == 1; }, StepMs));
        Vx->btnConnect->click();
        ASSERT_EQ(Vx->FUIState, 1);
        Vx->btnConnect->click();
        ASSERT_TRUE(WaitUntil(ready, StepMs)) << "state " << Vx->FUIState;
        ASSERT_EQ(dead, 0) << "the grid held rows that were freed";
    }
    watch.stop();
    EXPECT_GT(looks, Rounds) << "the grid was looked at";
    Vx->btnConnect->click();
}

INSTANTIATE_TEST_SUITE_P(Rounds, MotionOutageHost, ::testing::Range(0, 20 / Rounds),
                         [](const auto& info) { return "Batch" + std::to_string(info.param); });

} // namespace
