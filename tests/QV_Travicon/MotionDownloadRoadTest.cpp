// The Download window on the drive road: qvsim-drive behind the landed plug-ins, the drive's program
// read from the simulator into the Program window, then shown in the Download window's program
// pane with the drive's own step texts; the download file of that project written to disk and read
// back; nothing goes to the drive on the way, and the pane lets go of the drive when it is freed.
#include <QApplication>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTreeView>
#include <QTreeWidget>
#include <QXmlStreamReader>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

#include "../common/ModalDriver.h"
#include "../common/TempFolder.h"
#include "ClsDownloadFile.h"
#include "ClsMDeviceNuv.h"
#include "ClsProgramTree.h"
#include "ClsValueList.h"
#include "FormDownload.h"
#include "FormMsg.h"
#include "FormProgram.h"
#include "MotionRoad.h"

namespace {

namespace fs = std::filesystem;

// The simulator's program: an ABS move, a time step, END; the rest END.
std::string ProgramHex(const fs::path& folder) {
    const std::string path = (folder / "program.hex").string();
    std::ofstream out(path);
    const std::vector<std::string> first = {"0112340100006403 0D40012C019001F4FFFFFFFF", "0E02FFFF03E8"};
    for (size_t n = 0; n < 256; ++n) {
        std::string hex = n < first.size() ? first[n] : "0C";
        hex.erase(std::remove(hex.begin(), hex.end(), ' '), hex.end());
        hex.resize(40, 'F');
        out << hex << "\n";
    }
    return path;
}

TEST(MotionDownloadRoad, TheDrivesProgramShowsInThePaneAndTheFileOfTheProjectReadsBack) {
    QApplication* app = TestApp();
    ASSERT_TRUE(app);
    TTempFolder folder("qv-download-");
    TMotionRoad road(TMotionRoad::TLine::Tcp, {"--unit", "1:base", "--program", ProgramHex(folder.path)});
    ASSERT_EQ(road.Error(), "");
    TLinkData* link = road.Links[0].get();
    const std::string address = "1";
    link->Name = "1";
    link->ModelName = &address;
    auto* drive = dynamic_cast<TVX_DeviceNuv*>(road.Add());
    ASSERT_TRUE(drive);
    TfrmProgram program;
    program.setLocals(&road.Texts, {});
    program.setMotionBase(drive);
    program.activate(true);
    drive->ReadProgram();
    ASSERT_TRUE(WaitIdle([&] { return !drive->Transfer().Running() && !IsMsgShowing(); }, 20000));
    ASSERT_EQ(program.vst->CellText(1, 1).toStdString(), "TIM [Delay: Lev2]");

    // The host's tree: the unit's record below its port's.
    QStandardItemModel model;
    auto* port = new QStandardItem("TCP/IP");
    TLinkData portRecord;
    portRecord.Pinz = drive->RootPlugin();
    port->setData(QVariant::fromValue<void*>(&portRecord), LinkRecordRole);
    auto* unit = new QStandardItem("1");
    unit->setData(QVariant::fromValue<void*>(link), LinkRecordRole);
    port->appendRow(unit);
    model.appendRow(port);
    QTreeView host;
    host.setModel(&model);

    TfrmDownload form;
    form.ShowError = [](const std::string& text) { ADD_FAILURE() << text; };
    form.SetHostTree(&host);
    form.Manager = &road.Manager;
    form.SetLocals(&road.Texts, {});
    form.FormShow();
    ASSERT_EQ(form.vst->topLevelItemCount(), 1);
    QTreeWidgetItem* row = form.vst->topLevelItem(0)->child(0);
    ASSERT_TRUE(row);
    EXPECT_EQ(form.vst->topLevelItem(0)->text(0).toStdString(), portRecord.Pinz->GetName());
    EXPECT_EQ(row->text(0).toStdString(), "1");
    EXPECT_EQ(row->text(1).toStdString(), "1");
    road.Road.Sim->Control().Log();
    form.vst->setCurrentItem(row);
    form.SelectInMySystem();
    TProgramTree* pane = form.vstProgram;
    ASSERT_EQ(pane->RowCount(), 256);
    EXPECT_EQ(pane->CellText(0, 1).toStdString(),
              "ABS [Pos:-1 pulse], [Start: Lev1], [Max: Lev2], [Acc: Lev3], [Dec: Lev4], [S Enable:ON], "
              "[S Time:500 msec], [C Enable:OFF]");
    EXPECT_EQ(pane->CellText(1, 1).toStdString(), "TIM [Delay: Lev2]");
    EXPECT_EQ(pane->CellText(2, 1).toStdString(), "END");
    EXPECT_EQ(form.edtDevice->text().toStdString(), "   Nuv Series >> 1");
    EXPECT_EQ(form.Grid->Count(), link->Pinz->PropList->count);
    // A step clicked in the pane leaves the drive's step editor on its own step.
    program.vst->SelectRows({0});
    ASSERT_EQ(drive->m_StepEditor.EditNode(), 0);
    pane->SelectRows({1});
    EXPECT_EQ(drive->m_StepEditor.EditNode(), 0);

    // Saved with parameters and program, read back by a reader of the test's own and by the window.
    const std::string path = (folder.path / "project.vkd").string();
    form.SaveDownloadFile(path);
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    QXmlStreamReader reader(QByteArray::fromStdString(text.str()));
    std::vector<std::string> elements;
    while (!reader.atEnd())
        if (reader.readNext() == QXmlStreamReader::StartElement)
            elements.push_back(reader.name().toString().toStdString() + " " +
                               reader.attributes().value("Model").toString().toStdString() + " " +
                               reader.attributes().value("Address").toString().toStdString() + " " +
                               reader.attributes().value("Mode").toString().toStdString());
    EXPECT_FALSE(reader.hasError());
    EXPECT_EQ(elements, (std::vector<std::string>{"ProjectList   ", "Device Nuv Series 1 2"}));
    form.LoadDownloadFile(path);
    EXPECT_EQ(form.SavedCount(), 0) << "\"Nuv Series\" is no class key";
    form.Download();
    const std::vector<TDriveLogged> log = ParsedDriveLog(road.Road.Sim->Control().Log());
    for (const TDriveLogged& l : log)
        EXPECT_TRUE(l.Pdu.rfind("03", 0) == 0 || l.Pdu.rfind("04", 0) == 0) << "only reads: " << l.Pdu;

    // The drive freed: the pane holds nothing of it and still paints.
    program.setMotionBase(nullptr);
    road.Manager.RemoveDevice(drive);
    EXPECT_EQ(pane->Handler(), nullptr);
    EXPECT_EQ(pane->RowCount(), 0);
    pane->grab();
}

} // namespace
