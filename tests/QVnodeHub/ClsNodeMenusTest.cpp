/*
 * Holds the two context menus of the node tree to literal tables of captions, tags and states. The
 * device menu's state is tested in two halves: DeviceMenuMask turns a TDeviceMenuState into ten
 * flags without any menu, and ApplyDeviceMask then carries such a state to real actions. Table
 * columns and item indexes count separators too, so position 2 is a separator in both menus. The
 * tag handed to the click callback is a separate number from the position.
 */
#include "ClsNodeMenus.h"

#include <QAction>
#include <QMenu>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Copies the mask into a vector so that it compares directly with the expected rows and a mismatch
// prints every flag.
std::vector<int> Mask(const TDeviceMenuState& s) {
    const auto m = DeviceMenuMask(s);
    return std::vector<int>(m.begin(), m.end());
}

TEST(NodeMenus, CaptionsTagsAndInitialStatesAsBuilt) {
    TNodeMenus menus(nullptr, nullptr);
    const char* device[] = {"Delete", "Add Unit", "", "Address Scan Device...", "Scan Auto Device...",
                            "Read All Device Paramters", "Parameter Copy...", "",
                            "Report ModBus Mapping Table...", "I/O Scritp"};
    // Fatal on purpose: the loop below indexes both the menu and the table up to 9.
    ASSERT_EQ(menus.DeviceMenu()->actions().size(), 10);
    for (int i = 0; i < 10; ++i) {
        QAction* a = menus.DeviceItem(i);
        // An empty caption in the table stands for a separator.
        EXPECT_EQ(a->isSeparator(), device[i][0] == 0) << i;
        if (!a->isSeparator()) {
            EXPECT_EQ(a->text().toStdString(), device[i]) << i;
        }
    }
    EXPECT_FALSE(menus.DeviceItem(4)->isVisible());
    // Tags do not follow the positions: Delete is first but carries 1, Add Unit is second and
    // carries 0.
    EXPECT_EQ(menus.DeviceItem(0)->data().toInt(), 1);
    EXPECT_EQ(menus.DeviceItem(1)->data().toInt(), 0);

    const char* unit[] = {"Delete", "Change", "", "Copy Property", "Parameter Mask...", "User Group...", "",
                          "Read AllParameters", "Write All Paramters", "", "Save Parameter Value", "Connect"};
    ASSERT_EQ(menus.UnitMenu()->actions().size(), 12);
    for (int i = 0; i < 12; ++i) {
        if (!menus.UnitItem(i)->isSeparator()) {
            EXPECT_EQ(menus.UnitItem(i)->text().toStdString(), unit[i]) << i;
        }
    }
    EXPECT_FALSE(menus.UnitItem(0)->isEnabled());
    EXPECT_FALSE(menus.UnitItem(3)->isVisible());
    EXPECT_FALSE(menus.UnitItem(8)->isVisible());
    EXPECT_TRUE(menus.UnitItem(7)->isEnabled());
    EXPECT_TRUE(menus.UnitItem(11)->isEnabled());
    EXPECT_EQ(menus.UnitItem(10)->data().toInt(), 8);
}

TEST(NodeMenus, DeviceMaskByState) {
    struct TCase {
        const char* what;
        TDeviceMenuState state;
        std::vector<int> mask;
    };
    // Column 6 is set in just the rows with units, column 9 in those with a script. Connecting
    // clears columns 0 and 1. Of the connected rows, running, reading all or a busy unit also
    // clears column 3, while failure of every unit clears only column 5 against the "otherwise"
    // row.
    const TCase cases[] = {
        {"not connected, no units", {}, {1, 1, 0, 0, 0, 0, 0, 0, 1, 0}},
        {"not connected, serial, units, script",
         {.UnitCount = 2, .SerialPort = true, .HasScript = true},
         {1, 1, 0, 0, 1, 0, 1, 0, 1, 1}},
        {"running", {.Connected = true, .Running = true, .UnitCount = 1}, {0, 0, 0, 0, 0, 0, 1, 0, 1, 0}},
        {"device read-all", {.Connected = true, .DeviceReadAll = true, .UnitCount = 1},
         {0, 0, 0, 0, 0, 0, 1, 0, 1, 0}},
        {"no units", {.Connected = true}, {0, 0, 0, 1, 0, 0, 0, 0, 1, 0}},
        {"a unit busy", {.Connected = true, .UnitCount = 2, .AnyUnitBusy = true},
         {0, 0, 0, 0, 0, 0, 1, 0, 1, 0}},
        {"every unit failed", {.Connected = true, .UnitCount = 2, .AllUnitsFailed = true},
         {0, 0, 0, 1, 0, 0, 1, 1, 1, 0}},
        {"otherwise", {.Connected = true, .UnitCount = 1}, {0, 0, 0, 1, 0, 1, 1, 1, 1, 0}},
        {"otherwise, with a script", {.Connected = true, .UnitCount = 1, .HasScript = true},
         {0, 0, 0, 1, 0, 1, 1, 1, 1, 1}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Mask(c.state), c.mask) << c.what;
}

TEST(NodeMenus, MaskAndLanguageReachTheItems) {
    int clicked = -1;
    TNodeMenus menus([&](int tag) { clicked = tag; }, nullptr);
    TTList<std::string> texts;
    // Just two texts are filled: 2 is the caption of device item 6, 42 that of Delete in both
    // menus.
    for (int i = 0; i < 60; ++i)
        texts.Add(i == 2 ? "Kopieren" : i == 42 ? "Loeschen" : "");
    menus.ApplyDeviceMask({.Connected = true, .UnitCount = 1}, texts);
    EXPECT_FALSE(menus.DeviceItem(0)->isEnabled());
    EXPECT_TRUE(menus.DeviceItem(5)->isEnabled());
    EXPECT_EQ(menus.DeviceItem(6)->text().toStdString(), "Kopieren");
    menus.SetCaptions(texts);
    EXPECT_EQ(menus.DeviceItem(0)->text().toStdString(), "Loeschen");
    EXPECT_EQ(menus.UnitItem(0)->text().toStdString(), "Loeschen");
    EXPECT_EQ(menus.DeviceItem(1)->text().toStdString(), "Add Unit"); // no text: caption kept
    // A disabled QAction emits nothing, so this relies on the mask applied above having enabled
    // item 5; its tag is 4.
    menus.DeviceItem(5)->trigger();
    EXPECT_EQ(clicked, 4);
}

} // namespace
