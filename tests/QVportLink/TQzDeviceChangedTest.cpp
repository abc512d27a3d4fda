// Port arrivals and removals from comparing the port list, on the timer and on demand.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <filesystem>
#include <fstream>

#include "ClsDeviceChanged.h"
#include "TestApp.h"
#include "../common/TempFolder.h"

namespace {
// Collects the three kinds of event in one log, marked "+", "-" and "~", so a test can check their
// order and number with a single comparison. The handlers write into this object, so it must stay
// in place while the watcher calls them.
struct TEvents {
    std::vector<std::string> Log;
    void Wire(TQzDeviceChanged& watch) {
        watch.OnDeviceArrived = [this](TQzDeviceChanged*, const std::string& port) {
            Log.push_back("+" + port);
        };
        watch.OnDeviceRemovedCompleted = [this](TQzDeviceChanged*, const std::string& port) {
            Log.push_back("-" + port);
        };
        watch.OnDeviceChanged = [this](TQzDeviceChanged*, const std::string& text) {
            Log.push_back("~" + text);
        };
    }
};
} // namespace

TEST(TQzDeviceChangedTest, ReportsEachArrivalAndRemovalOnce) {
    EnsureTestApp();
    std::vector<TComPortInfo> present = {{"/dev/ttyS0", "ttyS0"}, {"/dev/ttyUSB1", "FT232R"}};
    // The list function reads present by reference, so each edit below is what the next check
    // finds.
    TQzDeviceChanged watch(nullptr, TQzDeviceChanged::dcComPort, [&] { return present; });
    TEvents events;
    events.Wire(watch);

    watch.CheckNow();
    EXPECT_TRUE(events.Log.empty()); // the first list is the starting point

    present.push_back({"/dev/ttyUSB10", "CP2102"});
    watch.CheckNow();
    present.erase(present.begin() + 1); // /dev/ttyUSB1 unplugged; /dev/ttyUSB10 stays
    watch.CheckNow();
    // A check with nothing changed must add nothing to the log.
    watch.CheckNow();
    // The port stays and only its device text differs, which counts as a change and not as a
    // removal with an arrival.
    present[0].Device = "16550A";
    watch.CheckNow();
    EXPECT_EQ(events.Log, (std::vector<std::string>{"+/dev/ttyUSB10", "-/dev/ttyUSB1", "~"}));
}

TEST(TQzDeviceChangedTest, TheTimerComparesOnTheMainThread) {
    EnsureTestApp();
    std::vector<TComPortInfo> present;
    TQzDeviceChanged watch(
        nullptr, TQzDeviceChanged::dcComPort, [&] { return present; }, 10);
    std::vector<std::string> arrived;
    Qt::HANDLE thread = nullptr;
    watch.OnDeviceArrived = [&](TQzDeviceChanged* sender, const std::string& port) {
        EXPECT_EQ(sender, &watch);
        arrived.push_back(port);
        thread = QThread::currentThreadId();
    };
    // Added after construction and without a CheckNow, so it counts as an arrival only if the
    // watcher already took the empty list as its starting point.
    present.push_back({"/dev/ttyUSB0", "FT232R"});
    QDeadlineTimer deadline(10000);
    // The timer fires only while events are processed, so the test runs the loop itself and gives
    // up after ten seconds.
    while (arrived.empty() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    EXPECT_EQ(arrived, std::vector<std::string>{"/dev/ttyUSB0"});
    EXPECT_EQ(thread, QThread::currentThreadId());
}

TEST(TQzDeviceChangedTest, OtherDeviceClassesAreNotWatched) {
    EnsureTestApp();
    int listed = 0;
    // For a class other than dcComPort the list function must not be called at all, not even for a
    // starting point.
    TQzDeviceChanged watch(nullptr, TQzDeviceChanged::dcHid, [&] {
        ++listed;
        return std::vector<TComPortInfo>{};
    });
    EXPECT_EQ(watch.ClassIndex(), TQzDeviceChanged::dcHid);
    EXPECT_EQ(listed, 0);
}

TEST(TQzDeviceChangedTest, ANodeMadeAnewBetweenTwoChecksIsRemovedAndArrived) {
    EnsureTestApp();
    TTempFolder folder{"qvdevchanged-"};
    const std::string port = (folder.path / "ttyUSB0").string();
    // A real file stands in for the device node, because the watcher has to tell two nodes of the
    // same name apart.
    std::ofstream(port).put('x');
    std::vector<TComPortInfo> present = {{port, "FT232R"}};
    TQzDeviceChanged watch(nullptr, TQzDeviceChanged::dcComPort, [&] { return present; });
    TEvents events;
    events.Wire(watch);
    watch.CheckNow();
    // Unplugged and back under the same name before the next check: another node.
    std::ofstream(port + ".new").put('y');
    // The old and new files exist side by side until the rename, so they cannot share an inode
    // number; deleting and creating again might reuse it. Port name and device text are the same
    // in both lists, which leaves the node as the only difference.
    std::filesystem::rename(port + ".new", port);
    watch.CheckNow();
    // The second check finds the new node already known, so the log holds one removal followed by
    // one arrival.
    watch.CheckNow();
    EXPECT_EQ(events.Log, (std::vector<std::string>{"-" + port, "+" + port}));
}
