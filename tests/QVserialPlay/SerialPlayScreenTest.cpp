// The unit page of the Pascal sample in the host's property grid, rendered offscreen to
// build/tests/screenshots/serialplay-unit-page.png, and the grid's row-entry hook of the unit.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QTest>

#include "ClsValueList.h"
#include "SerialPlayRig.h"

TEST(SerialPlayScreens, TheUnitPageInThePropertyGrid) {
    SerialPlayApp();
    TScriptDevice device("SampleAscii.pas", false);
    ASSERT_TRUE(device.ScriptRun(true, true, true));
    TScriptUnit unit(&device);
    unit.SetName("Boiler 1");
    unit.SetConnect(true);

    QWidget window;
    window.resize(380, 300);
    auto* grid = new TClsValueList(&window);
    grid->setGeometry(0, 0, 380, 260);
    auto* panel = new QLabel(&window);
    panel->setGeometry(0, 260, 380, 40);
    device.SetValueList(grid);
    device.SetStatusPanel(panel);
    TPropList page;
    device.SetPropList(&page);
    unit.BuildPropList(page);
    unit.SetPropValues(page);
    unit.HookValueList();
    page[6]->ItemIndex = 2;
    page[6]->SetValue("Medium");
    grid->SetItem(&page, true);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(grid->Count(), 8);

    grid->SetItemIndex(7); // the reply time-out: its range shows in the status panel
    EXPECT_EQ(panel->text().toStdString(), " : 50 ~ 5000 msec");
    page[6]->Marker = true;
    grid->SetItemIndex(6);
    EXPECT_EQ(panel->text().toStdString(), " comm error!");
    page[6]->Marker = false;
    grid->SetItemIndex(7);

    QDir().mkpath(QStringLiteral(QV_SCREENSHOT_DIR));
    const QString file = QStringLiteral(QV_SCREENSHOT_DIR "/serialplay-unit-page.png");
    ASSERT_TRUE(window.grab().save(file));
    const QImage saved(file);
    EXPECT_EQ(saved.width(), 380 * saved.devicePixelRatio());
    grid->Clear();
}

// A unit that ends takes its row-entry handler back from the host's grid, which outlives the
// plug-in's code (a later row entry would call the freed unit); a handler set since stays.
TEST(SerialPlayScreens, AnEndingUnitTakesBackItsRowEntryHandler) {
    SerialPlayApp();
    TScriptDevice device("SampleAscii.pas", false);
    ASSERT_TRUE(device.ScriptRun(true, true, true));
    TClsValueList grid;
    QLabel panel;
    device.SetValueList(&grid);
    device.SetStatusPanel(&panel);
    {
        TScriptUnit unit(&device);
        unit.HookValueList();
        ASSERT_TRUE(grid.OnEnterIndex);
    }
    EXPECT_FALSE(grid.OnEnterIndex) << "taken back with the unit";
    int entered = 0;
    {
        TScriptUnit unit(&device);
        unit.HookValueList();
        grid.OnEnterIndex = [&entered](TPropValue*, int) { ++entered; };
    }
    ASSERT_TRUE(grid.OnEnterIndex) << "another's handler stays";
    grid.OnEnterIndex(nullptr, 0);
    EXPECT_EQ(entered, 1);
}
