// What docs/USER-GUIDE.md tells a new user to do, done in the same order with the host's own windows
// on the X server against bin/qvmodbussim: the sample project, then a project from scratch (the
// library's power meter through the interface chooser onto a TCP/IP port, a unit, its tags, a grid
// and a graph), a value written in the grid, a log and its file, and a device that drops out; then the
// serial section without hardware (a socat pair, the simulator answering Modbus RTU on one end, the
// meter through an RS-232 port whose Port is typed). The guide's pictures are taken on the way:
// build/tests/screenshots/guide_*.png, with copies in build/tests/kept/guide/ to replace those of
// docs/images/.
#include <QAbstractItemView>
#include <QDir>
#include <QDockWidget>
#include <QFileDialog>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>

#include "ClsDaqMM.h"
#include "ClsDeviceLibraryModel.h"
#include "ClsIOListModel.h"
#include "ClsRunUI.h"
#include "ClsSystemTreeModel.h"
#include "ClsSystemTreeView.h"
#include "ClsTagListModel.h"
#include "ClsValueList.h"
#include "FormComInterface.h"
#include "FormDAQList.h"
#include "FormDevNodeList.h"
#include "FormIOList.h"
#include "FormMain.h"
#include "FormMsg.h"
#include "FormMySystem.h"
#include "FormProject.h"
#include "FormProp.h"
#include "FormRegister.h"
#include "HostRig.h"
#include "PtyPeers.h"
#include "QVIOList.h"
#include "_HPinDevice.h"

namespace fs = std::filesystem;

namespace guide {

constexpr int BoundMs = 30000;
constexpr int ViewDropCommand = 78; // what a drop of tags on a view sends
constexpr int GridValueColumn = 4;
constexpr int DemandPeriodRegister = 50; // holding register of the meter's demand period
constexpr int MasterFramingRow = 5;      // the Modbus master's framing: RTU, ASCII, Modbus TCP

// The picture of a widget for the guide, and its kept copy; none when name is empty.
void Picture(QWidget* widget, const std::string& name) {
    if (name.empty())
        return;
    for (int round = 0; round < 5; ++round)
        QCoreApplication::processEvents();
    QDir().mkpath(QStringLiteral(QV_SCREENSHOT_DIR));
    const fs::path kept = fs::path(QV_KEPT_DIR) / "guide";
    fs::create_directories(kept);
    const QPixmap picture = widget->grab();
    ASSERT_FALSE(picture.isNull()) << name;
    ASSERT_TRUE(picture.save(QString::fromStdString(std::string(QV_SCREENSHOT_DIR) + "/" + name))) << name;
    ASSERT_TRUE(picture.save(QString::fromStdString((kept / name).string()))) << name;
}

// Runs act on the next modal window (a dialog blocks in exec()); true when one came.
std::shared_ptr<bool> OnNextModal(std::function<void(QWidget*)> act) {
    auto came = std::make_shared<bool>(false);
    auto* poll = new QTimer(QCoreApplication::instance());
    auto tries = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, [poll, tries, came, act = std::move(act)] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal && ++*tries < 4000)
            return;
        poll->stop();
        poll->deleteLater();
        if (modal) {
            *came = true;
            act(modal);
        }
    });
    poll->start(5);
    return came;
}


// Double-clicks "Sample Power Meter" in Support Device List and chooses interface in the window that
// asks (its picture taken when named); offered is what the window listed.
void AddMeterFromLibrary(TfrmMain& main, const QString& interface, QStringList& offered,
                         const std::string& picture) {
    TfrmRegister& library = *main.frmRegister;
    QModelIndex meterIndex;
    for (const auto& group : library.Model().Groups())
        for (const auto& device : group->Children)
            if (device->Data && device->Data->DeviceData &&
                device->Data->DeviceData->ProductName == "Sample Power Meter")
                meterIndex = library.Model().IndexOf(device.get());
    ASSERT_TRUE(meterIndex.isValid());
    const auto chooser = OnNextModal([&](QWidget* modal) {
        auto* form = qobject_cast<TfrmComInterface*>(modal);
        ASSERT_NE(form, nullptr);
        for (int i = 0; i < form->vst->topLevelItemCount(); ++i)
            offered << form->vst->topLevelItem(i)->text(0);
        ASSERT_GE(offered.indexOf(interface), 0) << offered.join(",").toStdString();
        form->vst->setCurrentItem(form->vst->topLevelItem(offered.indexOf(interface)));
        Picture(form, picture);
        form->btnOk->click();
    });
    DoubleClick(library.Tree(), meterIndex);
    ASSERT_TRUE(WaitFor([&] { return *chooser; })) << "the interface chooser";
}

// Clicks the device in My System, Add, double-clicks U1 in the device list (its picture taken when
// named), OK.
void AddUnitOne(TfrmMySystem& system, TSystemNode* device, TSystemNode*& unit, const std::string& picture) {
    system.Tree().expandAll();
    Click(&system.Tree(), system.Model().IndexOf(device));
    ASSERT_EQ(system.Tree().currentIndex(), system.Model().IndexOf(device));
    ASSERT_TRUE(system.AddButton()->isEnabled());
    const auto units = OnNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<TfrmDevNodeList*>(modal);
        ASSERT_NE(dialog, nullptr);
        ASSERT_GT(dialog->vst1->topLevelItemCount(), 0);
        dialog->vst1->setCurrentItem(dialog->vst1->topLevelItem(0));
        dialog->btnRightClick();
        Picture(dialog, picture);
        dialog->btnOk->click();
    });
    system.AddButton()->click();
    ASSERT_TRUE(WaitFor([&] { return *units; })) << "the add-units dialog";
    ASSERT_EQ(device->Children.size(), 1u);
    unit = device->Children[0].get();
}

// IO List: selects the unit's row and adds its tags to DAQ List (the meter's ten).
void AddTagsOfUnit(THost& host, TSystemNode* unit) {
    TfrmIOList& ioList = *host.Main().frmIOList;
    TIODeviceRow* ios = ioList.Model().FindDevice(unit->Data);
    ASSERT_NE(ios, nullptr);
    ioList.vst->selectionModel()->select(ioList.Model().IndexOf(ios),
                                         QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ioList.AddSelected();
    ASSERT_EQ(host.Tags().size(), ios->Channels.size());
    ASSERT_EQ(host.Tags().size(), 10u);
}

// Run Time Screen: a double-click on each type opens a view of it.
void OpenViews(TfrmMain& main, const std::vector<std::string>& types) {
    const size_t before = main.runUI->RunPinList.size();
    for (const std::string& type : types) {
        TRunPluginUI* view = nullptr;
        for (TRunPluginUI& entry : main.runUI->PluginUIList)
            if (entry.TypeText == type)
                view = &entry;
        ASSERT_NE(view, nullptr) << type;
        main.runUI->AddRui(view);
    }
    ASSERT_GE(main.runUI->RunPinList.size(), before + types.size());
}

// Selects every tag in DAQ List and drags them onto each open view.
void DropTagsOnViews(THost& host) {
    TfrmMain& main = host.Main();
    QTreeView* tagTree = main.frmDAQList->Tree();
    TTagListModel& tags = main.frmDAQList->Model();
    tagTree->expandAll();
    tagTree->selectionModel()->clearSelection();
    for (TTagRow* tag : host.Tags())
        tagTree->selectionModel()->select(tags.IndexOf(tag),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QAbstractItemView* source = tagTree;
    for (const auto& view : main.runUI->RunPinList) {
        TPinDevice drop(ViewDropCommand, nullptr, nullptr, {}, 0, &source);
        PinzSendCommand(view->Pinz, drop);
    }
}

TEST(UserGuide, ANewUserFollowsTheGuideWordForWord) {
    THostFolder folder;
    auto sim = std::make_unique<TSimulator>();
    ASSERT_GT(sim->Port, 0) << sim->Output();
    TMeterReader meter(sim->Port);
    ASSERT_TRUE(meter.Connected());

    // "Start the demo": the sample project runs by itself and shows the meter's values.
    {
        const std::string sample = CopySampleProject(folder, sim->Port);
        // Beyond the guide: the grid updates every 100 ms (a project value), not every second.
        ASSERT_TRUE(SetSampleGridInterval(folder, 100));
        THost demo({"-pquorvista", sample});
        ASSERT_TRUE(demo.Started());
        TfrmMain& main = demo.Main();
        main.resize(1400, 860);
        main.move(0, 0);
        ASSERT_TRUE(WaitFor([&] { return main.connectState == 2 && main.actDAQRun->isChecked(); }, BoundMs));
        QTreeView* grid = GridOf(main);
        ASSERT_NE(grid, nullptr);
        // Every analog row shows its value (the picture shows the meter, not the first poll).
        std::vector<int> analog;
        for (const char* tag :
             {"L1.Voltage", "L2.Voltage", "L3.Voltage", "L1.Current", "L2.Current", "L3.Current", "Energy"}) {
            analog.push_back(RowOf(grid, tag));
            ASSERT_GE(analog.back(), 0) << tag;
        }
        ASSERT_TRUE(WaitFor(
            [&] {
                for (const int row : analog)
                    if (!QString::fromStdString(Cell(grid, row, GridValueColumn)).contains('.'))
                        return false;
                return true;
            },
            BoundMs));
        Picture(&main, "guide_demo.png");
        demo.Close();
    }

    // "Build a project from scratch".
    THost host({"-pquorvista"});
    ASSERT_TRUE(host.Started());
    TfrmMain& main = host.Main();
    main.resize(1400, 860);
    main.move(0, 0);
    TfrmMySystem& system = *main.frmMySystem;
    // An empty My System says where the first device comes from.
    EXPECT_NE(system.Tree().EmptyText.toStdString().find("Support Device List"), std::string::npos);
    EXPECT_FALSE(system.AddButton()->isEnabled());
    Picture(&main, "guide_empty.png");

    // Double-click "Sample Power Meter" in Support Device List; choose TCP/IP; OK.
    QStringList offered;
    ASSERT_NO_FATAL_FAILURE(AddMeterFromLibrary(main, "TCP/IP", offered, "guide_interface.png"));
    EXPECT_TRUE(offered.contains("TCP/IP")) << offered.join(",").toStdString();
    TSystemTreeModel& tree = system.Model();
    ASSERT_EQ(tree.Root()->Children.size(), 1u);
    TSystemNode* port = tree.Root()->Children[0].get();
    ASSERT_EQ(port->Children.size(), 1u);
    TSystemNode* master = port->Children[0].get();
    ASSERT_EQ(master->Children.size(), 1u);
    TSystemNode* device = master->Children[0].get();
    // The master below the TCP/IP port frames Modbus TCP.
    EXPECT_EQ((*master->Data->Pinz->PropList)[MasterFramingRow]->ItemIndex, 2);

    // Click the port (1:TCP/IP); in Property type the simulator's port into "Port".
    system.Tree().expandAll();
    system.SetNodeSelect(port);
    ASSERT_EQ(main.frmProp->ShownNode(), port->Data);
    TypeIntoRow(main.frmProp->Grid(), "Port", std::to_string(sim->Port));
    EXPECT_EQ(std::string((*port->Data->Pinz->PropList)[7]->Value), std::to_string(sim->Port));
    Picture(&main, "guide_port.png");

    // Click the device, Add, double-click U1 in the device list, OK.
    TSystemNode* unit = nullptr;
    ASSERT_NO_FATAL_FAILURE(AddUnitOne(system, device, unit, "guide_units.png"));
    // Beyond the guide: the unit reads every 100 ms, not every second (the Repeat Interval on the
    // device's page, which its units take).
    system.SetNodeSelect(device);
    ASSERT_EQ(main.frmProp->ShownNode(), device->Data);
    TypeIntoRow(main.frmProp->Grid(), "Repeat Interval", "100");
    ASSERT_NE(PanelRow(main.frmProp->Grid(), "Repeat Interval"), nullptr);
    EXPECT_EQ(PanelRow(main.frmProp->Grid(), "Repeat Interval")->Value, std::string("100"));

    // IO List: select the unit's row, right-click, "Add to DAQ List".
    ASSERT_NO_FATAL_FAILURE(AddTagsOfUnit(host, unit));

    // Run Time Screen: double-click Grid, then Line Graph; each opens empty and says how tags come in.
    ASSERT_NO_FATAL_FAILURE(OpenViews(main, {"Grid", "Line Graph"}));
    bool hinted = false;
    for (QLabel* label : main.findChildren<QLabel*>("lblEmptyHint"))
        hinted = hinted || (label->isVisible() && label->text().contains("Stop acquisition"));
    EXPECT_TRUE(hinted) << "an empty view says how tags come in";
    Picture(&main, "guide_views.png");

    // Select every tag in DAQ List and drag them onto the grid and onto the graph (while stopped).
    DropTagsOnViews(host);
    QTreeView* grid = GridOf(main);
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->model()->rowCount(), 10);

    // Connect, then Run: the grid shows the meter's engineering values, one decimal, like Max and Min.
    main.btnConnect->click();
    ASSERT_TRUE(WaitFor([&] { return main.connectState == 2; }, BoundMs)) << host.Messages();
    main.btnDAQRun->click();
    ASSERT_TRUE(WaitFor([&] { return main.actDAQRun->isChecked(); }, BoundMs));
    const int voltage = RowOf(grid, "L1.Voltage");
    const int energy = RowOf(grid, "Energy");
    const int demand = RowOf(grid, "Demand Period");
    ASSERT_GE(voltage, 0);
    ASSERT_GE(energy, 0);
    ASSERT_GE(demand, 0);
    const bool scaled = WaitFor(
        [&] {
            for (const int row : {voltage, energy})
                for (const int column : {GridValueColumn, 6})
                    if (Cell(grid, row, column).find('.') == std::string::npos)
                        return false;
            return true;
        },
        BoundMs);
    // The grid in front and wide enough for its value columns, as a user drags its corner.
    for (QWidget* up = grid; up && up != &main; up = up->parentWidget()) {
        up->raise();
        QWidget* area = up->parentWidget();
        if (area && area != &main && area->width() > 2 * up->width() && up->width() < 500) {
            up->setGeometry(0, 0, area->width() - 4, std::min(area->height() - 4, 330));
            break;
        }
    }
    Picture(&main, "guide_running.png");
    ASSERT_TRUE(scaled) << Cell(grid, voltage, GridValueColumn) << "\n" << host.Messages();
    for (const int row : {voltage, energy}) {
        const std::string value = Cell(grid, row, GridValueColumn);
        const std::string maximum = Cell(grid, row, 6);
        for (const std::string& text : {value, maximum}) {
            const size_t point = text.find('.');
            ASSERT_NE(point, std::string::npos) << text;
            EXPECT_EQ(text.size() - point - 1, 1u) << "one decimal: " << text;
        }
    }
    const double shown = std::stod(Cell(grid, voltage, GridValueColumn));
    EXPECT_GE(shown, 215.0) << "230.x V, not 2306";
    EXPECT_LE(shown, 245.0);
    EXPECT_GT(std::stod(Cell(grid, energy, GridValueColumn)), 1000.0);

    // "Write a value": double-click Demand Period's Value cell, type 30, Enter.
    TypeIntoCell(grid, grid->model()->index(demand, GridValueColumn), "30");
    EXPECT_TRUE(WaitFor([&] { return meter.HoldingRegister(DemandPeriodRegister) == 30; }, BoundMs));
    EXPECT_TRUE(WaitFor([&] { return Cell(grid, demand, GridValueColumn) == "30"; }, BoundMs));
    EXPECT_TRUE(WaitFor([&] {
        return host.Messages().find("Demand Period : write 30 min done") != std::string::npos;
    })) << host.Messages();

    // A lamp takes no typed value: the grid says where its bit is written.
    const int lamp = RowOf(grid, "Over Voltage");
    ASSERT_GE(lamp, 0);
    const auto lampBox = OnNextModal([](QWidget* modal) {
        // The box comes from the grid's own module: found by what it shows.
        QString said;
        for (QLabel* label : modal->findChildren<QLabel*>())
            said += label->text();
        EXPECT_TRUE(said.contains("Write Property")) << said.toStdString();
        Picture(modal, "guide_lamp.png");
        for (QPushButton* button : modal->findChildren<QPushButton*>())
            if (button->isVisible()) {
                button->click();
                break;
            }
    });
    DoubleClick(grid, grid->model()->index(lamp, GridValueColumn));
    EXPECT_TRUE(WaitFor([&] { return *lampBox; }));

    // "Log and find the file": Log, wait, Log again; the save dialog starts in the documents folder.
    // The devices collect once the host says the log has started. The unit logs a sample right after
    // it writes it to the tag's map, so a second record in the map after that start means the log
    // holds at least the first.
    const auto logStarts = [&] {
        const std::string text = host.Messages();
        size_t count = 0;
        for (size_t at = text.find("\tLog Start"); at != std::string::npos;
             at = text.find("\tLog Start", at + 1))
            ++count;
        return count;
    };
    const size_t startsBefore = logStarts();
    main.btnDAQLog->click();
    ASSERT_TRUE(WaitFor([&] { return main.actDAQLog->isChecked(); }, BoundMs));
    ASSERT_TRUE(WaitFor([&] { return logStarts() > startsBefore; }, BoundMs)) << host.Messages();
    {
        TTagRow* logged = nullptr;
        for (TTagRow* tag : host.Tags())
            if (tag->IO && QString::fromStdString(tag->IO->TagName).endsWith("L1.Voltage"))
                logged = tag;
        ASSERT_NE(logged, nullptr);
        TClsDaqMM map;
        ASSERT_TRUE(map.SetOpenMemory(false, logged->IO->Guid));
        int records = 0;
        ASSERT_TRUE(WaitFor(
            [&] {
                int bytes = 0;
                map.GetData(bytes);
                records += bytes / DAQRecordBytes;
                return records >= 2;
            },
            BoundMs))
            << records << " records since the log started";
    }
    std::string offeredFolder, savedAs;
    const auto save = OnNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        offeredFolder = dialog->directory().absolutePath().toStdString();
        Picture(dialog, "guide_log_save.png");
        // The user keeps the proposed name, which ends in the type the project chose.
        ASSERT_FALSE(dialog->selectedFiles().isEmpty());
        savedAs = dialog->selectedFiles().first().toStdString();
        EXPECT_EQ(fs::path(savedAs).extension(), ".qdf") << savedAs;
        static_cast<QDialog*>(dialog)->accept(); // as its Save button does
    });
    main.btnDAQLog->click();
    ASSERT_TRUE(WaitFor([&] { return *save; }, BoundMs)) << "the save dialog";
    const std::string documents = folder.File("home/Documents");
    EXPECT_EQ(offeredFolder.rfind(documents, 0), 0u) << offeredFolder;
    EXPECT_TRUE(
        WaitFor([&] { return fs::is_regular_file(savedAs) && fs::file_size(savedAs) > 1300; }, BoundMs))
        << savedAs << "\n"
        <<
        [&] {
            std::string listed;
            for (const auto& entry : fs::directory_iterator(offeredFolder))
                listed += entry.path().string() + " " +
                          std::to_string(entry.is_regular_file() ? fs::file_size(entry) : 0) + "\n";
            return listed;
        }()
        << host.Messages();

    EXPECT_EQ(main.frmProject->GetProjectInfo()->DataFolder, "")
        << "the documents folder served the dialog only; the project has no data folder until the user sets "
           "one";

    // "When a device drops out": the simulator ends; the rows show "--" and turn grey.
    sim.reset();
    EXPECT_TRUE(WaitFor(
        [&] {
            const std::string text = Cell(grid, voltage, GridValueColumn);
            const QColor colour = grid->model()
                                      ->index(voltage, GridValueColumn)
                                      .data(Qt::ForegroundRole)
                                      .value<QBrush>()
                                      .color();
            return text == "--" && colour != QColor(Qt::yellow); // yellow while linked
        },
        BoundMs))
        << Cell(grid, voltage, GridValueColumn);
    Picture(&main, "guide_dropout.png");
    main.btnDAQRun->click();
    main.btnConnect->click();
    EXPECT_TRUE(WaitFor([&] { return main.connectState == 0; }, BoundMs));
}

// "A serial device", tried without hardware: a socat pair of pseudo-terminals, the simulator on one
// end, Quorvista on the other through an RS-232 port whose Port is typed. (The test's links live in
// its own folder in place of /tmp/qv-a and /tmp/qv-b.)
TEST(UserGuide, ANewUserFollowsTheSerialSectionWordForWord) {
    THostFolder folder;
    // socat pty,raw,echo=0,link=A pty,raw,echo=0,link=B
    TSocatPair line(folder.Path());
    ASSERT_NO_THROW(line.Start());
    // build/bin/qvmodbussim --tty A: it prints "ready A".
    auto sim = std::make_unique<TSimulator>(line.A);
    ASSERT_TRUE(sim->Ready) << sim->Output();
    EXPECT_EQ(sim->Output(), "ready " + line.A + "\n");

    THost host({"-pquorvista"});
    ASSERT_TRUE(host.Started());
    TfrmMain& main = host.Main();
    main.resize(1400, 860);
    main.move(0, 0);
    TfrmMySystem& system = *main.frmMySystem;

    // Step 2 of part 2 with RS-232 in place of TCP/IP.
    QStringList offered;
    ASSERT_NO_FATAL_FAILURE(AddMeterFromLibrary(main, "RS-232", offered, ""));
    TSystemTreeModel& tree = system.Model();
    ASSERT_EQ(tree.Root()->Children.size(), 1u);
    TSystemNode* port = tree.Root()->Children[0].get();
    ASSERT_EQ(port->Children.size(), 1u);
    TSystemNode* master = port->Children[0].get();
    ASSERT_EQ(master->Children.size(), 1u);
    TSystemNode* device = master->Children[0].get();
    // "The Modbus master below a serial port speaks Modbus RTU."
    EXPECT_EQ((*master->Data->Pinz->PropList)[MasterFramingRow]->ItemIndex, 0);

    // Click 1:RS-232. Port's list offers socat's pseudo-terminal; Baudrate, Parity, StopBits and
    // ByteSize start at the simulator's 9600, none, 2 and 8.
    system.Tree().expandAll();
    Click(&system.Tree(), tree.IndexOf(port));
    ASSERT_EQ(main.frmProp->ShownNode(), port->Data);
    TClsValueList* panel = main.frmProp->Grid();
    TPropValue* portRow = PanelRow(panel, "Port");
    ASSERT_NE(portRow, nullptr);
    const std::string terminal = fs::canonical(line.B).string();
    const auto& suggested = portRow->Choices();
    EXPECT_NE(std::find(suggested.begin(), suggested.end(), terminal + "=pseudo-terminal"), suggested.end())
        << terminal;
    const std::pair<const char*, const char*> framing[] = {
        {"Baudrate", "9600"}, {"Parity", "none"}, {"StopBits", "2"}, {"ByteSize", "8"}};
    for (const auto& [name, value] : framing) {
        TPropValue* row = PanelRow(panel, name);
        ASSERT_NE(row, nullptr) << name;
        EXPECT_EQ(row->ShownText(), value) << name;
    }
    // Type B into Port and press Enter.
    TypeIntoRow(panel, "Port", line.B);
    portRow = PanelRow(main.frmProp->Grid(), "Port");
    ASSERT_NE(portRow, nullptr);
    EXPECT_EQ(portRow->ShownText(), line.B);
    EXPECT_EQ(main.frmProp->Grid()->findChild<QLineEdit*>("edtValue")->text().toStdString(), line.B)
        << "the panel shows what was typed";

    // On as from step 4 of part 2: U1, its tags in DAQ List, a grid with them, Connect, Run.
    TSystemNode* unit = nullptr;
    ASSERT_NO_FATAL_FAILURE(AddUnitOne(system, device, unit, ""));
    ASSERT_NO_FATAL_FAILURE(AddTagsOfUnit(host, unit));
    ASSERT_NO_FATAL_FAILURE(OpenViews(main, {"Grid"}));
    DropTagsOnViews(host);
    QTreeView* grid = GridOf(main);
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->model()->rowCount(), 10);
    main.btnConnect->click();
    ASSERT_TRUE(WaitFor([&] { return main.connectState == 2; }, BoundMs)) << host.Messages();
    main.btnDAQRun->click();
    ASSERT_TRUE(WaitFor([&] { return main.actDAQRun->isChecked(); }, BoundMs));
    const int voltage = RowOf(grid, "L1.Voltage");
    ASSERT_GE(voltage, 0);
    // "the voltages show about 230 V as over TCP/IP"
    const bool live =
        WaitFor([&] { return Cell(grid, voltage, GridValueColumn).find('.') != std::string::npos; }, BoundMs);
    Click(&system.Tree(), tree.IndexOf(port));
    EXPECT_EQ(main.frmProp->ShownNode(), port->Data);
    // The grid in front and wide enough for its value columns, as a user drags its corner.
    for (QWidget* up = grid; up && up != &main; up = up->parentWidget()) {
        up->raise();
        QWidget* area = up->parentWidget();
        if (area && area != &main && area->width() > 2 * up->width() && up->width() < 500) {
            up->setGeometry(0, 0, area->width() - 4, std::min(area->height() - 4, 330));
            break;
        }
    }
    Picture(&main, "guide_serial.png");
    ASSERT_TRUE(live) << Cell(grid, voltage, GridValueColumn) << "\n" << host.Messages();
    const double shown = std::stod(Cell(grid, voltage, GridValueColumn));
    EXPECT_GE(shown, 215.0);
    EXPECT_LE(shown, 245.0);

    // Ending socat is a cable pulled: the rows show "--" and turn grey, as in part 6.
    line.Stop();
    EXPECT_TRUE(WaitFor(
        [&] {
            const std::string text = Cell(grid, voltage, GridValueColumn);
            const QColor colour = grid->model()
                                      ->index(voltage, GridValueColumn)
                                      .data(Qt::ForegroundRole)
                                      .value<QBrush>()
                                      .color();
            return text == "--" && colour != QColor(Qt::yellow); // yellow while linked
        },
        BoundMs))
        << Cell(grid, voltage, GridValueColumn) << "\n" << host.Messages();
    main.btnDAQRun->click();
    main.btnConnect->click();
    EXPECT_TRUE(WaitFor([&] { return main.connectState == 0; }, BoundMs));
}

} // namespace guide
