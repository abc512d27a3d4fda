// The entry point's services: an exception that reaches it is reported and ends the program with
// a non-zero status; SIGTERM, SIGINT and SIGHUP arrive as requests on the main thread.
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>

#include "../pinz/PinzHost.h"
#include "ClsEntryPoint.h"
#include "ClsTermSignals.h"

namespace {

TEST(EntryPoint, AnExceptionIsShownAndEndsWithANonZeroStatus) {
    struct TCase {
        std::function<int()> Body;
        int Status;
        std::vector<std::string> Shown;
    };
    const TCase cases[] = {
        {[] { return 0; }, 0, {}},
        {[] { return 3; }, 3, {}},
        {[]() -> int { throw std::runtime_error("project file unreadable"); },
         ExitOnException,
         {"project file unreadable"}},
        {[]() -> int { throw 42; }, ExitOnException, {""}},
    };
    for (const TCase& c : cases) {
        std::vector<std::string> shown;
        EXPECT_EQ(RunGuarded(c.Body, [&](const std::string& text) { shown.push_back(text); }), c.Status);
        EXPECT_EQ(shown, c.Shown);
    }
    EXPECT_NE(ExitOnException, 0);
}

TEST(TerminationSignals, EachSignalReachesTheMainThreadOnce) {
    HostApp();
    TTerminationSignals termination;
    ASSERT_TRUE(termination.Installed());
    TTerminationSignals second;
    EXPECT_FALSE(second.Installed()) << "one set of handlers a process";
    const std::thread::id mainThread = std::this_thread::get_id();
    std::vector<int> received;
    std::vector<bool> onMain;
    termination.OnSignal = [&](int number) {
        received.push_back(number);
        onMain.push_back(std::this_thread::get_id() == mainThread);
    };
    // One from another thread, as the system may deliver it anywhere.
    std::thread([] { ::kill(getpid(), SIGHUP); }).join();
    ::raise(SIGTERM);
    ::raise(SIGINT);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (received.size() < 3 && std::chrono::steady_clock::now() < deadline) {
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    std::sort(received.begin(), received.end());
    EXPECT_EQ(received, (std::vector<int>{SIGHUP, SIGINT, SIGTERM}));
    EXPECT_EQ(onMain, (std::vector<bool>(3, true)));
}

} // namespace
