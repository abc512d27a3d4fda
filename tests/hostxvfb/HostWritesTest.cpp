// Values typed into the host's windows as a user types them (the mouse opens the editor, the keys
// type, Enter): the grid view's value cell and the tag list's Write Property row write what was typed, not what was typed appended to the old text; a value outside the device
// model's limits is refused with a message box and nothing reaches the device (the simulator's
// request log); a tag's name typed into the tag list replaces the old one. (The unit's property page
// checks its rows' ranges in the unit's own writes, tested with the device plug-in.)
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

#include "../sim/SimPeers.h"
#include "ClsSystemTreeModel.h"
#include "ClsSystemTreeView.h"
#include "ClsTagListModel.h"
#include "ClsValueList.h"
#include "FormDAQList.h"
#include "FormMain.h"
#include "FormMsg.h"
#include "FormMySystem.h"
#include "FormProject.h"
#include "FormProp.h"
#include "HostRig.h"
#include "QVIOList.h"

namespace {

constexpr int WritesBoundMs = 30000;
constexpr int WritesValueColumn = 4;

// The writes among the requests the simulator got since the last look: their PDUs in hex.
std::vector<std::string> WritesSince(TControlClient& control) {
    std::vector<std::string> writes;
    for (const std::string& line : control.Log()) {
        const size_t pdu = line.rfind(' ');
        const std::string code = pdu == std::string::npos ? std::string() : line.substr(pdu + 1, 2);
        if (code == "05" || code == "06" || code == "0F" || code == "10")
            writes.push_back(line.substr(pdu + 1));
    }
    return writes;
}

class HostWrites : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(Sim.Control(), nullptr) << Sim.Output();
        const std::string project = CopySampleProject(Folder, Sim.Port);
        ASSERT_TRUE(SetSampleGridInterval(Folder, 100)); // the grid's cells awaited: updated every 100 ms
        Host = std::make_unique<THost>(std::vector<std::string>{"-pquorvista", project});
        ASSERT_TRUE(Host->Started());
        ASSERT_TRUE(WaitFor([&] { return Main().connectState == 2 && Main().actDAQRun->isChecked(); }, WritesBoundMs))
            << Host->Messages();
        Grid = GridOf(Main());
        ASSERT_NE(Grid, nullptr);
        Demand = RowOf(Grid, "Demand Period");
        ASSERT_GE(Demand, 0);
        ASSERT_TRUE(WaitFor([&] { return Cell(Grid, Demand, WritesValueColumn) == "15"; }, WritesBoundMs))
            << Cell(Grid, Demand, WritesValueColumn);
        WritesSince(*Sim.Control());
    }
    void TearDown() override {
        if (Host)
            Host->Disconnect();
        Host.reset();
    }
    TfrmMain& Main() { return Host->Main(); }

    // The written value reaches the meter, and it was the one write since the last look.
    void ExpectWritten(int value, const char* where) {
        char pdu[16];
        std::snprintf(pdu, sizeof pdu, "060032%04X", value); // holding register 50
        std::vector<std::string> writes;
        EXPECT_TRUE(WaitFor(
            [&] {
                for (const std::string& w : WritesSince(*Sim.Control()))
                    writes.push_back(w);
                return !writes.empty();
            },
            WritesBoundMs))
            << where;
        EXPECT_EQ(writes, std::vector<std::string>{pdu}) << where;
        EXPECT_TRUE(WaitFor([&] { return Meter.HoldingRegister(50) == value; }, WritesBoundMs)) << where;
    }
    // A refused value: a message box that says why, and no request to the meter (the log is looked
    // at after a read of every tag has come by since the refusal).
    void ExpectRefused(const std::function<void()>& type, const std::string& why, const char* where) {
        std::shared_ptr<TAnswer> box = AnswerNextBox(TfrmMsg::mrOk);
        type();
        EXPECT_TRUE(WaitFor([&] { return box->Asked; })) << where;
        EXPECT_NE(box->Text.find(why), std::string::npos) << where << ": " << box->Text;
        // A read of the demand period after the refusal: whatever the host sent before it is logged.
        const auto readOfDemand = [](const std::string& line) { return line.find(" 03003200") != std::string::npos; };
        std::vector<std::string> writes;
        bool readSince = false;
        EXPECT_TRUE(WaitFor(
            [&] {
                for (const std::string& line : Sim.Control()->Log()) {
                    const std::string pdu = line.substr(line.rfind(' ') + 1);
                    if (pdu.rfind("05", 0) == 0 || pdu.rfind("06", 0) == 0 || pdu.rfind("10", 0) == 0)
                        writes.push_back(pdu);
                    readSince = readSince || readOfDemand(line);
                }
                return readSince;
            },
            WritesBoundMs))
            << where;
        EXPECT_TRUE(writes.empty()) << where << ": " << writes.front();
        EXPECT_EQ(Meter.HoldingRegister(50), LastWritten) << where;
    }

    THostFolder Folder;
    TSimulator Sim{TSimulator::TManualClock{}};
    TMeterReader Meter{Sim.Port};
    std::unique_ptr<THost> Host;
    QTreeView* Grid = nullptr;
    int Demand = -1;
    int LastWritten = 15;
};

TEST_F(HostWrites, EveryWindowWritesWhatIsTypedAndNothingOutsideTheLimits) {
    // The grid view's value cell: "30" over "15" writes 30 (not 1530).
    TypeIntoCell(Grid, Grid->model()->index(Demand, WritesValueColumn), "30");
    ExpectWritten(30, "grid view");
    LastWritten = 30;
    EXPECT_TRUE(WaitFor([&] { return Cell(Grid, Demand, WritesValueColumn) == "30"; }));
    EXPECT_TRUE(WaitFor([&] { return Host->Messages().find("Demand Period : write 30 min done") != std::string::npos; }))
        << Host->Messages();
    ExpectRefused([&] { TypeIntoCell(Grid, Grid->model()->index(Demand, WritesValueColumn), "100"); },
                  "(1 .. 60)", "grid view, 100");

    // The tag list's Write Property row.
    TfrmDAQList& tags = *Main().frmDAQList;
    TTagRow* demandTag = nullptr;
    for (TTagRow* tag : Host->Tags())
        if (tag->IO->SourceName == "Demand Period")
            demandTag = tag;
    ASSERT_NE(demandTag, nullptr);
    Click(tags.Tree(), tags.Model().IndexOf(demandTag));
    TClsValueList* panel = Main().frmProp->Grid();
    ASSERT_NE(PanelRow(panel, "Value"), nullptr) << "the tag's Write Property row";
    TypeIntoRow(panel, "Value", "45");
    ExpectWritten(45, "tag list");
    LastWritten = 45;
    ExpectRefused([&] { TypeIntoRow(panel, "Value", "0"); }, "(1 .. 60)", "tag list, 0");
    ExpectRefused([&] { TypeIntoRow(panel, "Value", "soon"); }, "not a number", "tag list, soon");

    // A tag's name typed into the tag list replaces the old one.
    Main().actDAQRun->trigger(); // names are edited while stopped too; the list takes them now
    TypeIntoCell(tags.Tree(), tags.Model().IndexOf(demandTag, TTagListModel::colTagName), "Meter demand");
    EXPECT_EQ(demandTag->IO->TagName, "Meter demand");
}

// Commands that cannot do what they are for say why: New while connected, Log View before any log
// was saved; after a log was saved, Log View opens it (here the analysis program is not in the
// test's program folder, so its box names what is missing).
TEST_F(HostWrites, NewAndLogViewSayWhyTheyDoNothing) {
    std::shared_ptr<TAnswer> refused = AnswerNextBox(TfrmMsg::mrOk);
    Main().actProjectNew->trigger();
    EXPECT_TRUE(WaitFor([&] { return refused->Asked; }));
    EXPECT_NE(refused->Text.find("press Connect to disconnect first"), std::string::npos) << refused->Text;
    EXPECT_EQ(Main().connectState, 2) << "still connected";

    ASSERT_TRUE(Main().actLogView->isEnabled());
    std::shared_ptr<TAnswer> none = AnswerNextBox(TfrmMsg::mrOk);
    Main().actLogView->trigger();
    EXPECT_TRUE(WaitFor([&] { return none->Asked; }));
    EXPECT_NE(none->Text.find("No log has been saved"), std::string::npos) << none->Text;

    // A log, saved under the name the dialog proposes.
    Main().actDAQLog->trigger();
    ASSERT_TRUE(WaitFor([&] { return Host->Messages().find("Log Start") != std::string::npos; })) << Host->Messages();
    std::string proposed, saved;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || dialog->selectedFiles().isEmpty())
            return;
        saved = dialog->selectedFiles().first().toStdString();
        proposed = QFileInfo(QString::fromStdString(saved)).completeBaseName().toStdString();
        static_cast<QDialog*>(dialog)->accept(); // as its Save button does
    });
    poll.start(10);
    Main().actDAQLog->trigger();
    // The file is in place once the move thread has renamed it; the save is done (the log knows its
    // last file) when the main thread has said so.
    ASSERT_TRUE(WaitFor(
        [&] {
            return !saved.empty() && QFileInfo::exists(QString::fromStdString(saved)) &&
                   Host->Messages().find("Save Log : " + saved) != std::string::npos;
        },
        WritesBoundMs))
        << Host->Messages();
    poll.stop();
    EXPECT_EQ(proposed.rfind("Sample_", 0), 0u) << "the project's name and the time, not noname: " << proposed;
    EXPECT_NE(saved.find("/Documents/Quorvista/"), std::string::npos) << saved;
    std::shared_ptr<TAnswer> viewer = AnswerNextBox(TfrmMsg::mrOk);
    Main().actLogView->trigger();
    EXPECT_TRUE(WaitFor([&] { return Host->Messages().find("Log View : " + saved) != std::string::npos; }))
        << Host->Messages();
    EXPECT_TRUE(WaitFor([&] { return viewer->Asked; }));
    EXPECT_NE(viewer->Text.find("QuorLens"), std::string::npos) << viewer->Text;
    EXPECT_EQ(Main().frmProject->GetProjectInfo()->DataFolder, "") << "the project keeps its empty data folder";
}

} // namespace
