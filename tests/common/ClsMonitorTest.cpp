#include <gtest/gtest.h>

#include <QScreen>
#include <QWidget>

#include "ClsMonitor.h"
#include "QVTestApp.h"

namespace {
// Two monitors side by side; a panel of 40 pixels at the bottom of the first.
const std::vector<TMonitorArea> twoMonitors = {
    {QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040)},
    {QRect(1920, 0, 1280, 1024), QRect(1920, 0, 1280, 1024)},
};
} // namespace

TEST(ClsMonitor, FormRectForEachMonitor) {
    EXPECT_EQ(MonitorFormRect(twoMonitors, 0), QRect(0, 0, 1920, 1040));    // work area
    EXPECT_EQ(MonitorFormRect(twoMonitors, 1), QRect(1920, 0, 1280, 1024)); // full bounds
    EXPECT_EQ(MonitorFormRect(twoMonitors, 3), QRect(0, 0, 1920, 1040));    // out of range
    EXPECT_EQ(MonitorFormRect(twoMonitors, -1), QRect(0, 0, 1920, 1040));
    const std::vector<TMonitorArea> panelRight = {twoMonitors[0],
                                                  {QRect(1920, 0, 1280, 1024), QRect(1920, 0, 1280, 990)}};
    EXPECT_EQ(MonitorFormRect(panelRight, 1), QRect(1920, 0, 1280, 990));
    EXPECT_EQ(MonitorFormRect({twoMonitors[1]}, 0), QRect(1920, 0, 1280, 1024));
    EXPECT_EQ(MonitorFormRect({}, 0), QRect());
}

TEST(ClsMonitor, MonitorIndexAtPoint) {
    // Stacked monitors share their left edge: the point decides, not the edge.
    const std::vector<TMonitorArea> stacked = {
        {QRect(0, 0, 800, 600), QRect(0, 0, 800, 600)},
        {QRect(0, 600, 800, 600), QRect(0, 600, 800, 600)},
    };
    EXPECT_EQ(MonitorIndexAt(twoMonitors, QPoint(100, 100)), 0);
    EXPECT_EQ(MonitorIndexAt(twoMonitors, QPoint(2000, 10)), 1);
    EXPECT_EQ(MonitorIndexAt(twoMonitors, QPoint(3000, 1050)), 1); // below the second: nearest
    EXPECT_EQ(MonitorIndexAt(stacked, QPoint(10, 700)), 1);
    EXPECT_EQ(MonitorIndexAt(stacked, QPoint(10, 100)), 0);
    EXPECT_EQ(MonitorIndexAt({}, QPoint(0, 0)), 0);
}

TEST(ClsMonitor, MoveFormToMonitorUsesTheScreens) {
    TestApp();
    ASSERT_FALSE(QGuiApplication::screens().isEmpty());
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget form;
    MoveFormToMonitor(&form, 5);
    EXPECT_EQ(form.geometry(), work);
    EXPECT_EQ(GetCursorMonitorIndex(), 0);
    MoveFormToMonitor(nullptr, 0); // nothing happens
}
