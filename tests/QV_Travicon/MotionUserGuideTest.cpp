// What docs/USER-GUIDE.md's section 7 tells a new user of the motion edition to do, done in the same
// order with the windows' own controls on the real host, against qvsim-drive on its manual clock:
// the drives added from the device library, connected, jogged, moved to a position, homed, a step
// of the program read and written, and the connection ended. Its pictures are the guide's
// (build/tests/screenshots/guide_motion_*.png, copies in build/tests/kept/motion/).
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>

#include "ClsDeviceLibraryModel.h"
#include "ClsMotionBase.h"
#include "ClsProgramDrive.h"
#include "ClsProgramTransfer.h"
#include "ClsProgramTree.h"
#include "ClsRadioGroup.h"
#include "ClsSpinEdit.h"
#include "ClsSystemTreeModel.h"
#include "ClsSystemTreeView.h"
#include "ClsValueList.h"
#include "FormComInterface.h"
#include "FormControl.h"
#include "FormDevNodeList.h"
#include "FormProgram.h"
#include "FormProp.h"
#include "MotionMainHost.h"
#include "SimPeers.h"

namespace {

constexpr int GuideBoundMs = 20000;

class MotionUserGuide : public TMotionMainHost {
protected:
    TfrmMain& Main() { return Host->Main(); }
    TfrmMySystem& System() { return *Main().frmMySystem; }
    // The picture of the main window for the guide, and its kept copy.
    void Picture(const std::string& name) {
        const std::string path = SaveMainShot(Main(), name);
        fs::create_directories(QV_KEPT_DIR);
        fs::copy_file(path, fs::path(QV_KEPT_DIR) / name, fs::copy_options::overwrite_existing);
    }
    // Double-clicks the library's entry and answers the interface window: the new interface of
    // that name, or the listed line whose text starts with it.
    void AddFromLibrary(const std::string& product, const QString& line, bool existing) {
        TfrmRegister& library = *Main().frmRegister;
        QModelIndex entry;
        for (const auto& group : library.Model().Groups())
            for (const auto& device : group->Children)
                if (device->Data && device->Data->DeviceData && device->Data->DeviceData->ProductName == product)
                    entry = library.Model().IndexOf(device.get());
        ASSERT_TRUE(entry.isValid()) << product;
        bool chosen = false, answered = false;
        OnNextModal([&](QWidget* modal) {
            auto* form = qobject_cast<TfrmComInterface*>(modal);
            ASSERT_NE(form, nullptr) << modal->metaObject()->className();
            QTreeWidget* list = existing ? form->vst2 : form->vst;
            QStringList offered;
            for (int i = 0; i < list->topLevelItemCount(); ++i)
                offered << list->topLevelItem(i)->text(0);
            for (int i = 0; i < list->topLevelItemCount(); ++i)
                if (list->topLevelItem(i)->text(0).startsWith(line)) {
                    list->setCurrentItem(list->topLevelItem(i));
                    chosen = true;
                    break;
                }
            EXPECT_TRUE(chosen) << line.toStdString() << " in " << offered.join(", ").toStdString();
            chosen ? form->btnOk->click() : form->reject();
            answered = true;
        });
        DoubleClickRow(library.Tree(), entry);
        ASSERT_TRUE(WaitUntil([&] { return answered; }));
        ASSERT_TRUE(chosen);
    }
    // Clicks the device in My System, Add, double-clicks the unit address, OK.
    void AddUnit(TSystemNode* device, const QString& address) {
        System().Tree().expandAll();
        ClickRow(&System().Tree(), System().Model().IndexOf(device));
        ASSERT_TRUE(System().AddButton()->isEnabled());
        bool added = false;
        OnNextModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<TfrmDevNodeList*>(modal);
            ASSERT_NE(dialog, nullptr) << modal->metaObject()->className();
            for (int i = 0; i < dialog->vst1->topLevelItemCount(); ++i)
                if (dialog->vst1->topLevelItem(i)->text(0) == address) {
                    dialog->vst1->setCurrentItem(dialog->vst1->topLevelItem(i));
                    dialog->btnRightClick();
                    added = true;
                }
            dialog->btnOk->click();
        });
        System().AddButton()->click();
        ASSERT_TRUE(WaitUntil([&] { return added; }));
    }
    // The row of a property grid by its name; -1 when it shows none.
    static int RowOf(TClsValueList* grid, const std::string& name) {
        for (int i = 0; i < grid->Count(); ++i)
            if (std::string(grid->GetItem(i)->Name) == name)
                return i;
        return -1;
    }
    // Clicks the row's drop-down button and the entry of the list that opens.
    static void ChooseInRow(TClsValueList* grid, const std::string& name, const QString& entry) {
        const int row = RowOf(grid, name);
        ASSERT_GE(row, 0) << name;
        grid->SetItemIndex(row);
        QCoreApplication::processEvents();
        auto* button = grid->findChild<QToolButton*>("btnValue");
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isVisible()) << name << " has a list";
        button->click();
        QCoreApplication::processEvents();
        auto* list = grid->findChild<QListWidget*>("lbxList");
        ASSERT_NE(list, nullptr);
        const QList<QListWidgetItem*> found = list->findItems(entry, Qt::MatchExactly);
        ASSERT_FALSE(found.isEmpty()) << entry.toStdString();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found.front()).center());
        QCoreApplication::processEvents();
        // The user goes on in the main window.
        QApplication::setActiveWindow(grid->window());
        QCoreApplication::processEvents();
    }
    // The simulator's clock runs on by steps until the condition holds.
    static bool RunUntil(TDriveSim& sim, const std::function<bool()>& done, int step = 20) {
        return WaitUntil(
            [&] {
                sim.Control().Clock(step);
                return done();
            },
            GuideBoundMs);
    }
};

TEST_F(MotionUserGuide, ANewUserFollowsSectionSevenWordForWord) {
    // "bin/qvsim-drive --tcp 15021 --control ... --unit 1:base --unit 2:A" (a free port here, and
    // the manual clock), then the motion edition.
    TDriveSim sim(TDriveSim::TLine::Tcp, {"--unit", "1:base", "--unit", "2:A"}, true);
    ASSERT_TRUE(sim.Ready()) << sim.Process().Err();
    Main().resize(1280, 800);
    Main().move(0, 0);
    Main().show();
    ASSERT_TRUE(WaitUntil([&] { return !Vx->FStarting; }));
    // The arrangement the guide describes: the library list over My System on the left, Property
    // over the views on the right, Control in front in the middle above the work space, the
    // message panel at the bottom.
    {
        QDockWidget* const* p = Vx->FHostPanels;
        QDockWidget* control = Vx->FindDockPanel(Vx->frmControl);
        for (int i : {0, 2, 5, 6, 7, 8})
            EXPECT_FALSE(p[i]->visibleRegion().isEmpty()) << p[i]->windowTitle().toStdString();
        EXPECT_FALSE(control->visibleRegion().isEmpty());
        EXPECT_TRUE(p[0]->x() == p[2]->x() && p[0]->y() < p[2]->y());
        EXPECT_TRUE(p[5]->x() == p[6]->x() && p[5]->y() < p[6]->y() && p[5]->x() > control->x());
        EXPECT_TRUE(control->x() > p[2]->x() && control->y() < p[8]->y());
        EXPECT_GT(p[7]->y(), p[8]->y());
    }
    Picture("guide_motion_start.png");

    // 1. Double-click Nuv Series in Support Device List, choose TCP/IP, OK.
    ASSERT_NO_FATAL_FAILURE(AddFromLibrary("Nuv Series", "TCP/IP", false));
    TSystemTreeModel& tree = System().Model();
    ASSERT_EQ(tree.Root()->Children.size(), 1u);
    TSystemNode* port = tree.Root()->Children[0].get();
    ASSERT_EQ(port->Children.size(), 1u);
    TSystemNode* master = port->Children[0].get();
    ASSERT_EQ(master->Children.size(), 1u);
    TSystemNode* base = master->Children[0].get();

    // 2. Click 1:TCP/IP; in Property click the value of Port, type the simulator's port, Enter.
    ClickRow(&System().Tree(), tree.IndexOf(port));
    ASSERT_EQ(Main().frmProp->ShownNode(), port->Data);
    ASSERT_NO_FATAL_FAILURE(TypeIntoRow(Main().frmProp->Grid(), "Port", std::to_string(sim.TcpPort())));

    // 3. Click the drive, Add, double-click 1, OK.
    ASSERT_NO_FATAL_FAILURE(AddUnit(base, "1"));
    ASSERT_EQ(base->Children.size(), 1u);

    // 4. The A drive on the same line: double-click NuvA Series, choose the line of the port in
    // the lower list, OK; then its unit 2.
    ASSERT_NO_FATAL_FAILURE(AddFromLibrary("NuvA Series", "TCP/IP - 127.0.0.1", true));
    ASSERT_EQ(tree.Root()->Children.size(), 1u) << "no second port";
    ASSERT_EQ(master->Children.size(), 2u);
    TSystemNode* drive2 = master->Children[1].get();
    ASSERT_NO_FATAL_FAILURE(AddUnit(drive2, "2"));
    ASSERT_EQ(Devices(), 2);
    Picture("guide_motion_drives.png");

    // 5. Connect: the drives are checked and read, Monitoring starts.
    Vx->btnConnect->click();
    ASSERT_TRUE(WaitUntil([&] { return Vx->UIState() == 5; }, GuideBoundMs)) << Vx->UIState() << Host->MessageText();
    EXPECT_TRUE(Vx->btnRun->isChecked());

    // 6. Click unit 1 in My System: the Control window shows the drive.
    System().Tree().expandAll();
    ClickRow(&System().Tree(), tree.IndexOf(base->Children[0].get()));
    TfrmControl& control = *Vx->frmControl;
    TMotionBase* drive = Vx->FManager->Device(0);
    ASSERT_TRUE(WaitUntil([&] { return control.Device() == drive && control.btnJogCW->isEnabled(); }, GuideBoundMs));
    const auto unit1 = [&] { return sim.Control().Unit(1); };
    const auto shows = [&](QLabel* label, int value) {
        return WaitUntil([&] { return label->text().toInt() == value; }, GuideBoundMs);
    };
    // The user moves the drive again once the window has seen the last move end: until its poll
    // reads the drive at rest, the drive counts as busy and a move or home search is not sent.
    const auto rests = [&] {
        return WaitUntil([&] { return !static_cast<TProgramDrive*>(drive)->m_DriveBusy; }, GuideBoundMs);
    };
    Picture("guide_motion_connected.png");

    // 7. Jog: the page says the speed a jog runs at; holding the right button for longer than
    // 150 ms runs the drive clockwise at that speed until the button is released.
    EXPECT_EQ(control.rgRunMode->ItemIndex(), 0);
    const int maxSpeed = control.edtMaxSpeed->text().toInt();
    EXPECT_EQ(control.lbJogSpeed->text().toStdString(), "Runs at the Max Speed: " + std::to_string(maxSpeed) + " PPS");
    QTest::mousePress(control.btnJogCW, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return unit1()["state"].toInt() == 3; }, GuideBoundMs)) << "the run after 150 ms";
    ASSERT_TRUE(RunUntil(sim, [&] { return unit1()["real_position"].toInt() > 3000; }));
    EXPECT_EQ(unit1()["logic_speed"].toInt(), maxSpeed) << "the jog at the speed its page names";
    QTest::mouseRelease(control.btnJogCW, Qt::LeftButton);
    ASSERT_TRUE(RunUntil(sim, [&] { return unit1()["state"].toInt() == 0; }));
    const int jogged = unit1()["real_position"].toInt();
    EXPECT_GT(jogged, 3000);
    EXPECT_TRUE(shows(control.lbRealPos, jogged)) << control.lbRealPos->text().toStdString();
    Picture("guide_motion_jog.png");

    // 8. Preset, Absolute, 5000: the right arrow moves to 5000, the left one to -5000; each says so.
    control.rgRunMode->Item(2)->click();
    EXPECT_EQ(control.nbRunMode->currentIndex(), 2);
    const int absolute = control.cbbPosMode->findText("Absolute");
    ASSERT_GE(absolute, 0);
    control.cbbPosMode->setCurrentIndex(absolute);
    control.edtPos->setFocus();
    control.edtPos->selectAll();
    QTest::keyClicks(control.edtPos, "5000");
    EXPECT_EQ(control.btnPosRun->toolTip().toStdString(), "Move to position 5000");
    EXPECT_EQ(control.btnPosMinusRun->toolTip().toStdString(), "Move to position -5000");
    Picture("guide_motion_preset.png");
    const int relative = control.cbbPosMode->findText("Relative");
    ASSERT_GE(relative, 0);
    control.cbbPosMode->setCurrentIndex(relative);
    EXPECT_EQ(control.btnPosRun->toolTip().toStdString(), "Move by 5000 pulses");
    EXPECT_EQ(control.btnPosMinusRun->toolTip().toStdString(), "Move by -5000 pulses");
    control.cbbPosMode->setCurrentIndex(absolute);
    ASSERT_TRUE(rests());
    control.btnPosRun->click();
    ASSERT_TRUE(WaitUntil([&] { return unit1()["state"].toInt() != 0; }, GuideBoundMs));
    ASSERT_TRUE(RunUntil(sim, [&] { return unit1()["state"].toInt() == 0; }));
    EXPECT_EQ(unit1()["real_position"].toInt(), 5000);
    EXPECT_TRUE(shows(control.lbRealPos, 5000)) << control.lbRealPos->text().toStdString();
    ASSERT_TRUE(rests());
    control.btnPosMinusRun->click();
    ASSERT_TRUE(WaitUntil([&] { return unit1()["state"].toInt() != 0; }, GuideBoundMs));
    ASSERT_TRUE(RunUntil(sim, [&] { return unit1()["state"].toInt() == 0; }));
    EXPECT_EQ(unit1()["real_position"].toInt(), -5000);

    // 9. Home search: the house button; the drive goes home and its position is 0.
    ASSERT_TRUE(rests());
    control.btnHomeGo->click();
    ASSERT_TRUE(WaitUntil([&] { return unit1()["state"].toInt() == 5; }, GuideBoundMs));
    ASSERT_TRUE(RunUntil(sim, [&] { return unit1()["state"].toInt() == 0; }));
    EXPECT_EQ(unit1()["real_position"].toInt(), 0);
    EXPECT_TRUE(shows(control.lbRealPos, 0));

    // 10. Program: Function > Program; click step 0, choose the command ABS and type its position.
    Vx->pgMainMenu->setCurrentWidget(Vx->tabFunction);
    Vx->btnProgram->click();
    TfrmProgram& program = *Vx->frmProgram;
    ASSERT_TRUE(WaitUntil([&] { return program.isVisible() && program.vst->model()->rowCount() == 256; }, GuideBoundMs));
    ClickRow(program.vst, program.vst->model()->index(0, 0));
    ASSERT_GE(RowOf(program.Grid, "Command"), 0);
    EXPECT_EQ(program.vst->horizontalScrollBar()->value(), 0) << "the Step column stays in view";
    ASSERT_NO_FATAL_FAILURE(ChooseInRow(program.Grid, "Command", "ABS"));
    // The step goes to the drive (step 0's registers, 50 to 59, read by a reader of the test's own);
    // once it is there the next edit is taken: the position.
    const auto step0 = [&] {
        auto client = sim.Client();
        const auto reply = client && client->Ok() ? client->Ask(1, ReadPdu(3, 50, 10)) : std::nullopt;
        return reply ? ReplyRegisters(*reply) : std::vector<uint16_t>{};
    };
    auto& transfer = static_cast<TProgramDrive*>(drive)->Transfer();
    std::vector<uint16_t> written;
    ASSERT_TRUE(WaitUntil(
        [&] {
            written = step0();
            return written.size() == 10 && written[0] != 0xFFFF && !transfer.Running();
        },
        GuideBoundMs));
    EXPECT_TRUE(program.vst->CellText(0, 1).startsWith("ABS [Pos:1000 pulse]"))
        << program.vst->CellText(0, 1).toStdString();
    ASSERT_NO_FATAL_FAILURE(TypeIntoRow(program.Grid, "Position", "2500"));
    EXPECT_TRUE(WaitUntil(
        [&] {
            const std::vector<uint16_t> now = step0();
            return now.size() == 10 && now != written && !transfer.Running();
        },
        GuideBoundMs));
    written = step0();
    EXPECT_TRUE(program.vst->CellText(0, 1).startsWith("ABS [Pos:2500 pulse]"))
        << program.vst->CellText(0, 1).toStdString();
    Picture("guide_motion_program.png");

    // 11. Connect again ends the connection; the next one reads the program from the drive, and
    // step 0 is the step written.
    Vx->pgMainMenu->setCurrentWidget(Vx->tabHome);
    const auto connectAndWait = [&](bool on) {
        Vx->btnConnect->click();
        return on ? WaitUntil([&] { return Vx->UIState() == 5; }, GuideBoundMs)
                  : WaitUntil([&] { return Vx->UIState() == 1 && Main().connectState == 0; }, GuideBoundMs);
    };
    ASSERT_TRUE(connectAndWait(false));
    EXPECT_FALSE(Vx->btnRun->isChecked());
    // Not in the guide: each unit's frame time at the least its Property page takes, so that the
    // second connect reads the parameters and the program soon (the first one ran at the shipped
    // value).
    for (TSystemNode* drive : {base, drive2}) {
        ClickRow(&System().Tree(), tree.IndexOf(drive->Children[0].get()));
        ASSERT_NO_FATAL_FAILURE(TypeIntoRow(Main().frmProp->Grid(), "Frame Time", "4"));
    }

    ASSERT_TRUE(connectAndWait(true));
    ClickRow(&System().Tree(), tree.IndexOf(base->Children[0].get()));
    ASSERT_TRUE(WaitUntil([&] { return program.vst->CellText(0, 1).startsWith("ABS [Pos:2500 pulse]"); }, GuideBoundMs))
        << program.vst->CellText(0, 1).toStdString();
    EXPECT_EQ(step0(), written);
    ASSERT_TRUE(connectAndWait(false));
}

} // namespace
