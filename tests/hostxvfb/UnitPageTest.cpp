// The unit's page through a connect: the rows its model makes anew when the unit connects show the
// unit's own settings (its address, the Repeat Interval a user typed), not the model's defaults.
#include <gtest/gtest.h>

#include <QAction>
#include <QToolButton>
#include <QTreeView>

#include "ClsSystemTreeView.h"
#include "FormMain.h"
#include "FormMySystem.h"
#include "FormProp.h"
#include "HostRig.h"

namespace {

constexpr int ConnectBoundMs = 30000;

TEST(UnitPage, TheSelectedUnitsPageShowsItsOwnSettingsAfterTheConnect) {
    THostFolder folder;
    TSimulator sim;
    ASSERT_TRUE(sim.Ready) << sim.Output();
    THost host({"-pquorvista", CopySampleProject(folder, sim.Port)});
    ASSERT_TRUE(host.Started());
    TfrmMain& main = host.Main();
    // The sample connects by itself; the user disconnects, selects the unit and types an interval.
    ASSERT_TRUE(WaitFor([&] { return main.connectState == 2; }, ConnectBoundMs)) << host.Messages();
    main.btnConnect->click();
    ASSERT_TRUE(WaitFor([&] { return main.connectState == 0; }, ConnectBoundMs));
    TSystemNode* unit = main.frmMySystem->Model().Root();
    for (int depth = 0; depth < 4 && unit && !unit->Children.empty(); ++depth)
        unit = unit->Children.front().get();
    ASSERT_NE(unit, nullptr);
    main.frmMySystem->Tree().expandAll();
    main.frmMySystem->SetNodeSelect(unit);
    ASSERT_EQ(main.frmProp->ShownNode(), unit->Data);
    TypeIntoRow(main.frmProp->Grid(), "Repeat Interval", "100");
    const auto shown = [&](const char* name) {
        const TPropValue* row = PanelRow(main.frmProp->Grid(), name);
        return row ? std::string(row->Value) : std::string("(no row)");
    };
    ASSERT_EQ(shown("Repeat Interval"), "100");
    ASSERT_EQ(shown("Unit Address"), "1");
    const std::string frame = shown("Frame Time");

    main.btnConnect->click();
    ASSERT_TRUE(WaitFor([&] { return main.connectState == 2; }, ConnectBoundMs)) << host.Messages();
    EXPECT_EQ(main.frmProp->ShownNode(), unit->Data);
    EXPECT_EQ(shown("Unit Address"), "1");
    EXPECT_EQ(shown("Repeat Interval"), "100");
    EXPECT_EQ(shown("Frame Time"), frame);
    EXPECT_NE(shown("Device Name").find("Sample Power Meter"), std::string::npos) << shown("Device Name");
    host.Disconnect();
}

} // namespace
