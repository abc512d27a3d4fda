// The scripted serial devices in the real host: Support Device List lists what the Script Device
// plug-in's scan of Device/Script/ finds, in the motion edition (the default start) and in the host
// edition, and each is added below the port its placements name, as a user adds it. A KTR-9B on
// qvsim-ktr9 behind a socat pty pair, added that way in the default start, is connected, jogged and
// programmed through the motion windows.
#include <QAbstractItemView>
#include <QApplication>
#include <QDockWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "../sim/SimPeers.h"
#include "ClsDeviceLibraryModel.h"
#include "ClsMDeviceKTR_9.h"
#include "ClsMotionManager.h"
#include "ClsProgramTree.h"
#include "ClsSupportedPath.h"
#include "ClsSystemTreeModel.h"
#include "ClsSystemTreeView.h"
#include "FormComInterface.h"
#include "FormControl.h"
#include "FormMain.h"
#include "FormMainTravicon.h"
#include "FormMsg.h"
#include "FormProgram.h"
#include "FormProp.h"
#include "FormMySystem.h"
#include "FormRegister.h"
#include "HostKit.h"
#include "Ktr9Fixture.h"
#include "MainHost.h"
#include "MotionMainHost.h"

namespace fs = std::filesystem;

namespace {

// The library entry of a product, or null.
TLibraryNode* LibraryEntry(TfrmRegister& library, const std::string& product) {
    for (const auto& group : library.Model().Groups())
        for (const auto& device : group->Children)
            if (device->Data && device->Data->DeviceData && device->Data->DeviceData->ProductName == product)
                return device.get();
    return nullptr;
}

// The device node of a product below a root of the device tree, or null.
TSystemNode* DeviceBelow(TSystemNode* node, const std::string& product) {
    for (const auto& child : node->Children) {
        if (child->Data && child->Data->DeviceData && child->Data->DeviceData->ProductName == product)
            return child.get();
        if (TSystemNode* found = DeviceBelow(child.get(), product))
            return found;
    }
    return nullptr;
}

// A double-click on the library's row, as the user makes it; interface: the new port to choose in
// the window that asks which, when it comes. Whether it came.
bool AddFromLibrary(TfrmRegister& library, TLibraryNode* entry, const QString& interface) {
    QTreeView* tree = library.Tree();
    // The panel's tab to the front, as the user clicks it.
    for (QWidget* w = tree; w; w = w->parentWidget())
        if (auto* dock = qobject_cast<QDockWidget*>(w)) {
            dock->show();
            dock->raise();
        }
    QApplication::processEvents();
    const QModelIndex index = library.Model().IndexOf(entry);
    tree->scrollTo(index);
    tree->setCurrentIndex(index);
    const QPoint at = tree->visualRect(index).center();
    // The window that asks is answered while the double-click runs it; nothing waits beyond that.
    bool asked = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        auto* form = qobject_cast<TfrmComInterface*>(modal);
        if (!form || !form->isVisible())
            return;
        asked = true;
        for (int i = 0; i < form->vst->topLevelItemCount(); ++i)
            if (form->vst->topLevelItem(i)->text(0) == interface)
                form->vst->setCurrentItem(form->vst->topLevelItem(i));
        form->btnOk->click();
    });
    poll.start(5);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
    QApplication::processEvents();
    return asked;
}

class Ktr9Library : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        MainTestApp();
        Folder = std::make_unique<TMainFolder>();
        fs::create_symlink(fs::path(QV_BIN_DIR) / "tools" / "QV_Travicon.so", Folder->File("tools/QV_Travicon.so"));
        std::vector<std::string> arguments;
        if (*GetParam())
            arguments.push_back(GetParam());
        Host = std::make_unique<TMainHost>(arguments);
        ASSERT_TRUE(Host->Started());
    }
    void TearDown() override {
        // The host edition asks to save the changed project: closed without saving.
        if (Host && Host->Window() && Host->Main().projectModified && !Host->Main().closeAccepted)
            AnswerNextChoice(5);
        Host.reset();
        Folder.reset();
    }
    std::unique_ptr<TMainFolder> Folder;
    std::unique_ptr<TMainHost> Host;
};

TEST_P(Ktr9Library, EveryScriptedDeviceIsListedAndAddedBelowThePortItsPlacementsName) {
    TfrmMain& main = Host->Main();
    TfrmRegister& library = *main.frmRegister;
    TfrmMySystem& system = *main.frmMySystem;
    EXPECT_EQ(LibraryEntry(library, "Script Device"), nullptr) << "the scan's definition is not listed itself";
    struct TCase {
        const char* Product;
        bool Either; // below an RS-232 or a TCP/IP port (else RS-232 only)
    };
    const TCase cases[] = {{"KTR-9A/9B", true},
                           {"Sample ASCII Device (Pascal)", true},
                           {"Sample ASCII Device (C++)", true},
                           {"Sample ASCII Device (Basic)", true},
                           {"Sample ASCII Device (JScript)", true},
                           {"Sample ASCII Manual", false},
                           {"Sample ASCII PLC", false}};
    int n = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Product);
        TLibraryNode* entry = LibraryEntry(library, c.Product);
        ASSERT_NE(entry, nullptr) << "listed in Support Device List";
        const TSupportedPath placements(entry->Data->DeviceData->Supported);
        const std::vector<std::vector<int32_t>> expected =
            c.Either ? std::vector<std::vector<int32_t>>{{0, 96}, {1, 96}} : std::vector<std::vector<int32_t>>{{0, 96}};
        EXPECT_EQ(placements.Alternatives(), expected);
        // The two-way ones alternate: RS-232, TCP/IP, RS-232, ...
        const bool tcp = c.Either && n++ % 2 == 1;
        const size_t before = system.Model().Root()->Children.size();
        const bool asked = AddFromLibrary(library, entry, tcp ? "TCP/IP" : "RS-232");
        if (c.Either) {
            EXPECT_TRUE(asked) << "the interface is asked for";
        }
        ASSERT_EQ(system.Model().Root()->Children.size(), before + 1) << Host->MessageText();
        TSystemNode* port = system.Model().Root()->Children.back().get();
        ASSERT_TRUE(port->Data && port->Data->Pinz);
        EXPECT_EQ(port->Data->Pinz->KindID, tcp ? 1 : 0);
        TSystemNode* device = DeviceBelow(port, c.Product);
        ASSERT_NE(device, nullptr) << "the device below its new port";
        ASSERT_TRUE(device->Data->Pinz);
        EXPECT_EQ(device->Data->Pinz->KindID, 96) << "a Script Device";
    }
    // The two panels pictured, each floated and enlarged as the user would.
    const std::string edition = *GetParam() ? "host" : "motion";
    library.Tree()->expandAll();
    system.Tree().expandAll();
    for (const auto& [widget, name] : {std::pair<QWidget*, std::string>{library.Tree(), "library"},
                                       std::pair<QWidget*, std::string>{&system.Tree(), "system"}})
        for (QWidget* w = widget; w; w = w->parentWidget())
            if (auto* dock = qobject_cast<QDockWidget*>(w)) {
                dock->show();
                dock->setFloating(true);
                dock->resize(520, 560);
                QApplication::processEvents();
                if (auto* view = qobject_cast<QAbstractItemView*>(widget))
                    view->scrollToTop();
                SaveMainShot(*dock, "ktr9_" + name + "-" + edition + ".png");
                break;
            }
}


// ---- a KTR-9B in the default start

// The dock panel that holds widget comes to the front, as the user clicks its tab, and has room
// (its edge dragged) when it has too little to show its rows.
void ShowPanelOf(QWidget* widget) {
    for (QWidget* w = widget; w; w = w->parentWidget())
        if (auto* dock = qobject_cast<QDockWidget*>(w)) {
            dock->show();
            dock->raise();
            QApplication::processEvents();
            // Too small to show its rows: floated, as a double-click on its title does, and enlarged.
            if (widget->height() < 200) {
                dock->setFloating(true);
                dock->resize(std::max(dock->width(), 600), 600);
                QApplication::processEvents();
            }
        }
    QApplication::processEvents();
}

class Ktr9InTheHost : public ::testing::Test {
protected:
    void SetUp() override {
        MainTestApp();
        Folder = std::make_unique<TMainFolder>();
        fs::create_symlink(fs::path(QV_BIN_DIR) / "tools" / "QV_Travicon.so", Folder->File("tools/QV_Travicon.so"));
        Line = std::make_unique<TSocatPair>(Folder->Path());
        Line->Start();
        Sim = std::make_unique<TSimProcess>(std::vector<std::string>{
            QV_SIM_KTR9, "--model", "KTR-9B", "--tty", Line->A, "--baud", "9600", "--control", ControlPath(),
            "--clock", "manual"});
        ASSERT_TRUE(Sim->Ready());
        Control = std::make_unique<TControlClient>(ControlPath());
        ASSERT_TRUE(Control->Connected());
        Host = std::make_unique<TMainHost>(std::vector<std::string>{});
        ASSERT_TRUE(Host->Started());
        TfrmMySystem& system = *Host->Main().frmMySystem;
        ASSERT_TRUE(system.HMILink) << "the default start is the motion edition";
        Vx = static_cast<TfrmMainVX*>(system.HMILink.Object);
    }
    void TearDown() override {
        if (Vx && Vx->btnConnect->isChecked())
            Vx->btnConnect->click();
        Host.reset();
        Control.reset();
        Sim.reset();
        Line.reset();
        Folder.reset();
    }
    std::string ControlPath() const { return Folder->File("ktr9.control"); }
    // The commands the simulator heard since the last call (status queries left out).
    std::vector<std::string> Heard() {
        for (const std::string& l : Control->Log()) {
            const std::string command = l.substr(l.find(' ') + 1);
            if (command != "STA")
                Commands.push_back(command);
        }
        return Commands;
    }
    // Waits until the simulator has heard the command (bounded).
    bool WaitHeard(const std::string& command) {
        return WaitUntil([&] {
            const std::vector<std::string> c = Heard();
            return std::find(c.begin(), c.end(), command) != c.end();
        });
    }
    QJsonObject Axis(const char* axis) { return Control->State().value(axis).toObject(); }

    std::unique_ptr<TMainFolder> Folder;
    std::unique_ptr<TSocatPair> Line;
    std::unique_ptr<TSimProcess> Sim;
    std::unique_ptr<TControlClient> Control;
    std::unique_ptr<TMainHost> Host;
    TfrmMainVX* Vx = nullptr;
    std::vector<std::string> Commands;
};

TEST_F(Ktr9InTheHost, AKtr9bFromTheLibraryIsConnectedJoggedProgrammedAndRun) {
    TfrmMain& main = Host->Main();
    main.resize(1600, 1000);
    TfrmMySystem& system = *main.frmMySystem;
    TSystemTreeModel& tree = system.Model();
    // Support Device List: KTR-9A/9B below a new RS-232 port.
    TLibraryNode* entry = LibraryEntry(*main.frmRegister, "KTR-9A/9B");
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(AddFromLibrary(*main.frmRegister, entry, "RS-232"));
    ASSERT_EQ(tree.Root()->Children.size(), 1u);
    TSystemNode* port = tree.Root()->Children[0].get();
    TSystemNode* device = DeviceBelow(port, "KTR-9A/9B");
    ASSERT_NE(device, nullptr);
    // The port's page: the pty's far end.
    system.Tree().expandAll();
    ShowPanelOf(&system.Tree());
    ClickRow(&system.Tree(), tree.IndexOf(port));
    ASSERT_EQ(main.frmProp->ShownNode(), port->Data);
    ShowPanelOf(main.frmProp->Grid());
    ASSERT_NO_FATAL_FAILURE(TypeIntoRow(main.frmProp->Grid(), "Port", Line->B));
    // A unit below the device, through My System's Add.
    const size_t before = device->Children.size();
    ClickRow(&system.Tree(), tree.IndexOf(device));
    ASSERT_TRUE(system.AddButton()->isEnabled());
    system.AddButton()->click(); // the device's one unit is added at once
    QApplication::processEvents();
    ASSERT_EQ(device->Children.size(), before + 1) << Host->MessageText();
    ASSERT_EQ(Vx->FManager->Count(), 1) << "the motion tool takes the unit";
    auto* ktr9 = dynamic_cast<TVX_DeviceKTR_9*>(Vx->FManager->Device(0));
    ASSERT_NE(ktr9, nullptr);
    TfrmProgram& program = *Vx->frmProgram;
    TfrmControl& control = *Vx->frmControl;

    // A connect whose requests the controller does not answer, released with the Connect button:
    // the sequence ends, its wait message closes and the unit is offline.
    ASSERT_EQ(Control->Command("fault silent"), "ok");
    ASSERT_TRUE(Vx->btnConnect->isEnabled());
    Vx->btnConnect->click();
    ASSERT_TRUE(WaitUntil([&] { return ktr9->SequenceRunning() && ktr9->m_SeqSent > 0; }, 20000))
        << "the connect sequence under way";
    Vx->btnConnect->click();
    EXPECT_EQ(Vx->UIState(), 1);
    EXPECT_FALSE(ktr9->SequenceRunning());
    EXPECT_FALSE(ktr9->m_Transferring);
    ASSERT_TRUE(WaitUntil([] { return !IsMsgShowing(); }, 5000)) << "the wait message closed";
    EXPECT_FALSE(program.btnDownload->isEnabled());
    EXPECT_EQ(program.lbOperStatus->text().toStdString(), Vx->Text(291));
    ASSERT_EQ(Control->Command("fault off"), "ok");

    // Connected: the sequence reads the two-axis model; the unit is attached and monitored.
    Vx->btnConnect->click();
    ASSERT_TRUE(WaitUntil([&] { return Vx->UIState() == 5; }, 60000))
        << Vx->UIState() << " link " << ktr9->LinkState() << " " << Host->MessageText();
    EXPECT_EQ(ktr9->m_ModelName, "KTR-9B");
    EXPECT_EQ(ktr9->LinkState(), 1);

    // The program edited through the step editor's grid (not the controller's yet: only the rows
    // change): step 0 TIM on X, step 1 END, each taken with Input.
    ShowPanelOf(program.vst);
    const auto editStep = [&](int step, int command) {
        ClickRow(program.vst, program.vst->model()->index(step, 1));
        ASSERT_EQ(ktr9->m_CurStep, step);
        ShowPanelOf(program.Grid);
        ASSERT_NO_FATAL_FAILURE(TGridUser{program.Grid}.Pick(3, command));
        ASSERT_TRUE(program.btnRegister->isVisible());
        program.btnRegister->click();
        ASSERT_EQ(ktr9->m_ProgDataList[step]->XCmd, command);
    };
    ASSERT_NO_FATAL_FAILURE(editStep(0, 11));
    ASSERT_NO_FATAL_FAILURE(editStep(1, 12));
    EXPECT_EQ(ktr9->m_ProgDataList[0]->XParams[0], 1000) << "TIM's own default";
    EXPECT_EQ(ktr9->m_PgmModified, 1);
    EXPECT_FALSE(IsMsgShowing()) << "nothing refused";

    // Jogged with the Control window's held button, X clockwise, and stopped on its release.
    ShowPanelOf(control.btnJogCW);
    control.cbbAxis->setCurrentIndex(0);
    ASSERT_TRUE(control.btnJogCW->isEnabled());
    Heard();
    QTest::mousePress(control.btnJogCW, Qt::LeftButton);
    ASSERT_TRUE(WaitHeard("JOG X")) << "the held button runs the axis";
    ASSERT_TRUE(Control->Clock(20));
    EXPECT_TRUE(Axis("X").value("moving").toBool());
    QTest::mouseRelease(control.btnJogCW, Qt::LeftButton);
    ASSERT_TRUE(WaitHeard("STO X")) << "the release stops it";
    for (int k = 0; k < 50 && Axis("X").value("moving").toBool(); ++k)
        ASSERT_TRUE(Control->Clock(100)); // the axis decelerates to rest
    EXPECT_FALSE(Axis("X").value("moving").toBool());

    // Downloaded with the Program window's button (the edited program is confirmed), then run.
    ShowPanelOf(program.btnDownload);
    ASSERT_TRUE(program.btnDownload->isEnabled());
    const auto questions = AnswerQuestions({TfrmMsg::mrOk}); // the tool's own message box
    program.btnDownload->click();
    ASSERT_TRUE(WaitUntil([&] { return ktr9->m_PgmCmd == 0 && !IsMsgShowing(); }, 60000));
    EXPECT_EQ(questions->size(), 1u) << "the changed program is confirmed before it goes";
    ASSERT_EQ(ktr9->m_PgmOnline, 1);
    const std::string steps = Control->Command("prog X");
    EXPECT_EQ(steps.substr(0, 17), "C80003E8 DF000000") << "TIM 1000 ms, END";
    program.cbbPgmAxis->setCurrentIndex(0);
    ASSERT_TRUE(program.btnRun->isEnabled());
    Heard();
    program.btnRun->click();
    ASSERT_TRUE(WaitHeard("PRG X00"));
    ASSERT_TRUE(Control->Clock(5));
    ASSERT_TRUE(WaitUntil([&] { return Axis("X").value("run").toBool(); }, 10000));
    EXPECT_EQ(Axis("X").value("step").toInt(), 0) << "the program runs its first step";
    SaveMainShot(main, "ktr9_host-9B.png");
    SaveMainShot(program, "ktr9_host-9B-program.png");
    program.btnStop->click();
    ASSERT_TRUE(WaitHeard("EDP X00"));
}

INSTANTIATE_TEST_SUITE_P(Editions, Ktr9Library, ::testing::Values("", "-pquorvista"),
                         [](const auto& info) { return std::string(*info.param ? "Host" : "Motion"); });

} // namespace
