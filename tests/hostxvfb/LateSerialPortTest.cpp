// A project in Run mode whose serial port is not there when it opens (a pty link made later): the
// start is not stopped by a box, the message window and the Connect switch say what happened, and
// once the link is there the project connects and runs by itself, without anybody pressing
// anything; the simulator's request log tells when the first read came.
#include <QApplication>
#include <QTreeView>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

#include "../datamap/DataMapPeers.h"
#include "../sim/SimPeers.h"
#include "ClsTagListModel.h"
#include "FormMain.h"
#include "HostRig.h"
#include "PtyPeers.h"
#include "QVGuid.h"
#include "QVIOList.h"

namespace {

constexpr int LateBoundMs = 30000;

// The sample's copy on an RS-232 port at path (the meter in Modbus RTU, the port's other settings
// its defaults: the simulator's 9600 baud, 8 data bits, no parity, 2 stop bits).
std::string SerialSample(const THostFolder& folder, const std::string& port) {
    const std::string copy = CopySampleProject(folder, 15020, "Sample/Late.qvp");
    std::string text = folder.Read("Sample/Late.qvp");
    const size_t node = text.find("<Node ID=\"1\" PID=\"-1\"");
    const size_t begin = text.find("<Property>", node);
    const size_t end = text.find("</Property>", begin);
    EXPECT_TRUE(node != std::string::npos && begin != std::string::npos && end != std::string::npos);
    text.replace(begin, end - begin, "<Property>\n          <Name>RS-232</Name>\n          <Port>" + port + "</Port>\n        ");
    text.replace(node, std::string("<Node ID=\"1\"").size(), "<Node ID=\"0\"");
    const size_t mode = text.find("<Mode>2</Mode>");
    EXPECT_NE(mode, std::string::npos);
    text.replace(mode, std::string("<Mode>2</Mode>").size(), "<Mode>0</Mode>"); // Modbus RTU
    folder.Write("Sample/Late.qvp", text);
    return copy;
}

int64_t MonotonicUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

TEST(LateSerialPort, AProjectWhosePortComesLaterRunsByItselfOnceItIsThere) {
    THostFolder folder;
    TSocatPair line(folder.Path());
    ASSERT_NO_THROW(line.Start());
    TSimulator sim(line.A, TSimulator::TManualClock{});
    ASSERT_TRUE(sim.Ready && sim.Control()) << sim.Output();
    const std::string late = folder.File("qv-late");
    const std::string project = SerialSample(folder, late);

    THost host({"-pquorvista", project});
    ASSERT_TRUE(host.Started());
    TfrmMain& main = host.Main();
    // The start goes on: connected as far as it goes, running, no box up.
    ASSERT_TRUE(WaitFor([&] { return main.connectState == 2 && main.actDAQRun->isChecked(); }, LateBoundMs))
        << host.Messages();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_NE(host.Messages().find(late + " : the port cannot be opened"), std::string::npos) << host.Messages();
    EXPECT_NE(host.Messages().find("it is opened as soon as it is there"), std::string::npos) << host.Messages();
    EXPECT_NE(host.Messages().find("Connect failed : "), std::string::npos) << host.Messages();
    EXPECT_NE(main.actConnect->text().toStdString().find("Connect failed"), std::string::npos)
        << main.actConnect->text().toStdString();
    sim.Control()->Log();

    // The link comes.
    const int64_t made = MonotonicUs();
    ASSERT_EQ(symlink(std::filesystem::canonical(line.B).c_str(), late.c_str()), 0);
    const std::vector<TTagRow*> tags = host.Tags();
    ASSERT_EQ(tags.size(), 10u);
    std::vector<std::string> guids{"-r"};
    for (TTagRow* tag : tags)
        guids.push_back(GuidToText(tag->IO->Guid));
    // Its first read of the meter's values, and the values in the tags' maps.
    int64_t firstRead = 0;
    ASSERT_TRUE(WaitFor(
        [&] {
            for (const std::string& request : sim.Control()->Log()) {
                const size_t pdu = request.rfind(' ');
                if (firstRead == 0 && pdu != std::string::npos && request.compare(pdu + 1, 2, "04") == 0)
                    firstRead = std::stoll(request.substr(0, request.find(' ')));
            }
            return firstRead != 0;
        },
        LateBoundMs))
        << host.Messages();
    ASSERT_TRUE(WaitFor(
        [&] {
            for (size_t i = 1; i < guids.size(); ++i)
                if (access(("/dev/shm/" + guids[i]).c_str(), F_OK) != 0)
                    return false;
            return true;
        },
        LateBoundMs));
    TMapDump maps(guids);
    EXPECT_TRUE(WaitFor(
        [&] {
            // The first tag is L1's voltage, about 230 V.
            const std::vector<TRecordLine> voltage = TMapDump::Records(maps.Command("newest 0"));
            return !voltage.empty() && voltage[0].Time != 0 && voltage[0].Value > 200;
        },
        LateBoundMs))
        << host.Messages();
    std::printf("the first read came %.3f s after the link was made\n", double(firstRead - made) / 1e6);
    // The port's own revive (each second) opened it, not the project's reconnect, five seconds on:
    // a bound a loaded machine meets, not the revive's second itself.
    EXPECT_LT(firstRead - made, 5000000) << "read before the project's reconnect time of 5 s";
    EXPECT_TRUE(WaitFor([&] { return host.Messages().find("Connect OK!") != std::string::npos; })) << host.Messages();
    EXPECT_EQ(main.actConnect->text().toStdString().find("Connect failed"), std::string::npos);
    EXPECT_TRUE(main.actDAQRun->isChecked());
}

} // namespace
