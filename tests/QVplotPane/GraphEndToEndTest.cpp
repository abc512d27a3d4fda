// End to end: the acquisition road as the host builds it (nodecell_slave on 127.0.0.1, QVwireLink,
// QVpollDeck, QVnodeHub with one unit, the QVnodeCell poller writing the data maps) and the graph
// plug-in loaded through the real loader, docked beside the tag list in a main window: it shows
// the slave's read counter rising, and its exports are kept for a person to open.
#include <QAction>
#include <QDockWidget>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QImage>
#include <QMainWindow>
#include <QProcess>
#include <QTreeView>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "../common/TempFolder.h"
#include "GraphFixture.h"
#include "MbmPeers.h"
#include "NodeHubConst.h"
#include "QVPaths.h"

using namespace NodeHub;

namespace {

constexpr int RoadWaitMs = 20000;

// Saves through the window's save dialog: picks the filter, types the name and accepts, on every
// tick until the dialog is gone (it may still be reading its folder).
void SaveThroughDialog(QAction* item, const std::string& path, const QString& filter) {
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        auto* name = dialog ? dialog->findChild<QLineEdit*>("fileNameEdit") : nullptr;
        if (!name)
            return;
        if (dialog->selectedNameFilter() != filter)
            dialog->selectNameFilter(filter);
        name->setText(QString::fromStdString(path));
        QMetaObject::invokeMethod(dialog, "accept");
    });
    timer.start(20);
    item->trigger();
}

TEST(GraphEndToEnd, AGraphBesideTheTagListShowsTheSlavesReadCounterRising) {
    for (const char* file :
         {"QVwireLink.so", "QVpollDeck.so", "QVnodeHub.so", "QVnodeCell.so", "QVplotPane.rpu"})
        if (!std::filesystem::exists(ProgramFile(std::string("Plugin/") + file)))
            GTEST_SKIP() << file << " is not built";
    TPeerProcess slave({QV_NODECELL_SLAVE}, "ready");
    ASSERT_TRUE(slave.Ready());
    THubHost host;
    TPinzQV* port = nullptr;
    TPinzQV* master = nullptr;
    ASSERT_TRUE(host.LoadTcpMaster(slave.ReadyLine().substr(6), &port, &master));
    host.Hub = host.Load("QVnodeHub.so", master);
    ASSERT_NE(host.Hub, nullptr);
    host.Send(cdOwner37, &host.Tree);
    void* deviceNode = nullptr;
    void* unitNode = nullptr;
    ASSERT_EQ(host.AddDevice(QV_NODEHUB_DATA_DIR "/ChainMeter.dev", &deviceNode), 0);
    ASSERT_EQ(host.AddUnit(deviceNode, QV_NODEHUB_DATA_DIR "/ChainMeter.dev", 1, &unitNode), 0);
    ASSERT_TRUE(host.SetRepeatInterval(unitNode, 100)); // the counter rises every 100 ms, not every second
    TLinkData* unitLink = host.Links.back().get();
    unitLink->Pinz = host.Hub;
    unitLink->Name = "Meter 1";
    unitLink->DeviceData = host.Records.back().get();
    const auto* state = static_cast<const int32_t*>(host.Send(cdUnitTree, unitNode).Param3);
    ASSERT_EQ(host.Hub->Connect(nullptr), 1);
    ASSERT_TRUE(
        WaitForEvents([&] { return std::atomic_ref<const int32_t>(port->Connected).load() == 1; }, RoadWaitMs));
    ASSERT_EQ(host.Hub->Connect(nullptr), 1);
    ASSERT_TRUE(WaitForEvents([&] { return std::atomic_ref<const int32_t>(*state).load() == 1; }, RoadWaitMs));
    auto& ios = *static_cast<TTList<TIOList*>*>(host.Send(cdIOList, unitNode).Param3);
    ASSERT_EQ(ios.count, 2);
    for (TIOList* io : ios)
        io->InUse = 1; // the host's tag list switches the tags on and names them
    ios[0]->TagName = "Read counter";
    ios[1]->TagName = "Level";
    ASSERT_TRUE(host.Hub->DAQRun(drFirst));
    ASSERT_TRUE(WaitForEvents([&] { return ios[0]->DataMap && ios[1]->DataMap; }, RoadWaitMs));

    // The host's main window: the tag list docked on the left, the view area beside it.
    QMainWindow main;
    main.resize(1200, 700);
    THostTagTree tags;
    TLinkIOData* counter = tags.AddIO(ios[0], unitLink);
    TLinkIOData* level = tags.AddIO(ios[1], unitLink);
    auto* tagDock = new QDockWidget("Tag List", &main);
    tagDock->setObjectName("pnlToolDAQList");
    tags.View.setHeaderHidden(true);
    tagDock->setWidget(&tags.View);
    main.addDockWidget(Qt::LeftDockWidgetArea, tagDock);
    auto* views = new QWidget;
    views->setObjectName("pnlDAQSpace");
    main.setCentralWidget(views);
    main.show();

    TLoadedLib lib(ProgramFile("Plugin/QVplotPane.rpu"));
    ASSERT_NE(lib.Module, nullptr);
    TPinPtr graph = MakePin(lib, nullptr, ntView, false);
    ASSERT_NE(graph, nullptr);
    graph->FormParent = views;
    ASSERT_EQ(graph->Connect(nullptr), 1);
    auto* window = views->findChild<QWidget*>("frmViewer");
    ASSERT_NE(window, nullptr);
    window->setGeometry(0, 0, 880, 620);
    TPinDevice tree(pcmTagTree, nullptr, nullptr, {}, 0, &tags.View);
    PinzSendCommand(graph.get(), tree);
    tags.Select({counter, level});
    QAbstractItemView* source = &tags.View;
    TPinDevice drop(pcmDrop, nullptr, nullptr, {}, 0, &source);
    PinzSendCommand(graph.get(), drop);
    TPropValue* interval = (*graph->PropList)[5];
    interval->SetValue("100");
    graph->PropertyChange(interval, 5, pcTextCommitted, nullptr);
    auto* list = window->findChild<QTreeView*>("vst");
    ASSERT_EQ(list->model()->rowCount(), 2);
    ASSERT_TRUE(graph->DAQRun(drSecond));

    // Register 0 counts the slave's reads: the data cell of the first row rises.
    std::vector<double> seen;
    ASSERT_TRUE(WaitForEvents(
        [&] {
            bool ok = false;
            const double value = list->model()->index(0, 5).data().toString().toDouble(&ok);
            if (ok && (seen.empty() || value > seen.back()))
                seen.push_back(value);
            return seen.size() >= 4;
        },
        RoadWaitMs))
        << "values seen: " << seen.size();
    EXPECT_EQ(list->model()->index(1, 5).data().toString(), "105") << "holding register 5";
    EXPECT_EQ(list->model()->index(0, 2).data().toString(), "Chain Meter");
    ASSERT_TRUE(main.grab().save(QString::fromStdString(ScreenshotPath("graph_end_to_end.png"))));

    // Saved into a folder of the test's own, read back there and then kept: another run of the test
    // at the same time empties the kept folder and writes the same names.
    TTempFolder saved("qv-graph-saved");
    const std::string own = std::filesystem::path(saved.path).string();
    SaveThroughDialog(window->findChild<QAction*>("miSaveRun"), own + "/graph.png", "Bitmap File(*.bmp)");
    SaveThroughDialog(window->findChild<QAction*>("miSaveRun"), own + "/graph", "PDF File(*.pdf)");
    SaveThroughDialog(window->findChild<QAction*>("SaveCSV1"), own + "/graph.csv", "CSV File(*.csv)");
    graph->DAQStop(drSecond);
    host.Hub->DAQStop(drFirst);
    host.Hub->Disconnect();
    const std::string kept = KeptFolder("graph");
    for (const char* file : {"graph.bmp", "graph.pdf", "graph.csv"}) {
        std::error_code error;
        std::filesystem::copy_file(own + "/" + file, kept + "/" + file,
                                   std::filesystem::copy_options::overwrite_existing, error);
    }

    EXPECT_FALSE(QImage(QString::fromStdString(own + "/graph.bmp")).isNull());
    QFile pdf(QString::fromStdString(own + "/graph.pdf"));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.readAll().startsWith("%PDF-"));
    QProcess python;
    python.start("/usr/bin/python3", {"-c",
                                      "import csv,sys\nrows=list(csv.reader(open(sys.argv[1], newline='')))\n"
                                      "print(len(rows)); print('|'.join(rows[0]))",
                                      QString::fromStdString(own + "/graph.csv")});
    ASSERT_TRUE(python.waitForFinished(10000));
    const QStringList out = QString::fromUtf8(python.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(out.size(), 2) << python.readAllStandardError().toStdString();
    EXPECT_GE(out[0].toInt(), 5) << "a header and the points";
    EXPECT_TRUE(out[1].startsWith("Series1 X|Series1 Y|Read counter X|Read counter Y|Level X"))
        << out[1].toStdString();
}

} // namespace
