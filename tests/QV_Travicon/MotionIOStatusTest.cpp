// The I/O Status grid against qvsim-drive over TCP and RTU: the device's rows and records, the
// column count's bounds, an alarm of the drive lighting its cell, the outputs switched by
// double-click and by the ON/OFF menu, inputs that offer neither, a rebuild of the records while
// the grid is attached. Screenshots of the active and the inactive grid, and of the I/O graph.
#include <QApplication>
#include <QMenu>
#include <QJsonArray>
#include <QStandardItemModel>
#include <QTest>
#include <gtest/gtest.h>

#include "../common/QVTestApp.h"
#include "ClsIOStatusTree.h"
#include "ClsMDeviceNuv.h"
#include "ClsMotionManager.h"
#include "ClsSpinEdit.h"
#include "ClsStatusRecords.h"
#include "FormIOStatus.h"
#include "FormIOStatusGraph.h"
#include "MainHost.h"
#include "MotionRoad.h"

namespace {

using TLine = TMotionRoad::TLine;

// Each test calls Open first, which builds the road to the simulator, the device and the window in
// that order; the helpers then reach the grid's cells through its model. The checks inside Open
// leave only Open when they fail, not the test that called it.
class MotionIOStatus : public ::testing::TestWithParam<TLine> {
protected:
    void Open(const std::string& unit, const std::vector<std::string>& extra = {}) {
        std::vector<std::string> options{"--unit", unit};
        options.insert(options.end(), extra.begin(), extra.end());
        // The end of the unit text picks the device file: "1:A" takes NuvA.dev, "1:base" takes
        // Nuv.dev.
        road =
            std::make_unique<TMotionRoad>(GetParam(), options, unit.ends_with(":A") ? "NuvA.dev" : "Nuv.dev");
        ASSERT_EQ(road->Error(), "");
        // The cast gives null for any other device class, which the next check catches.
        device = dynamic_cast<TVX_DeviceNuv*>(road->Add());
        ASSERT_TRUE(device);
        device->NotifyCommState(3);
        ASSERT_EQ(road->Manager.GetSelectUnit(1, road->Links[0].get()), device);
        // The read-end makes the status records that the grid's cells refer to, so it comes before
        // the window gets the device.
        ASSERT_TRUE(device->ReadEndParameters());
        form = std::make_unique<TfrmIOStatus>();
        form->setLocals(&road->Texts, "");
        form->setMotionBase(device);
        form->activate(true);
        form->resize(900, 420);
        form->QWidget::show();
        // The hook is set before the first poll, so that the values it brings reach the window
        // through Update.
        road->Manager.m_OnUpdate = [this] { form->Update(); };
        ASSERT_TRUE(road->Road.Poll());
        road->Manager.SetPause(true);
    }
    void TearDown() override {
        // TearDown also runs after a failed Open, when road may still be null.
        if (road)
            road->Manager.SetPause(false);
    }
    QStandardItemModel* Model() { return form->vst->Model(); }
    // The header node of group g (1 inputs ... 4 warnings) below the axis.
    QModelIndex Header(int g) { return Model()->index(g - 1, 0, Model()->index(0, 0)); }
    // Rows count from 0, but signals start at column 1. With 6 columns, row 4 and column 1 is the
    // signal at index 4 * 6 + 0 = 24.
    QModelIndex Cell(int group, int row, int column) { return Model()->index(row, column, Header(group)); }
    // The number of signals of a group, from the rows' records.
    size_t Count(int group) {
        // Items is the list of the whole group, not of one row, so the first cell is enough. A
        // cell without a record counts as 0.
        const TStatusDisp* r = TIOStatusTree::Record(Cell(group, 0, 1));
        return r && r->Items ? r->Items->size() : 0;
    }
    void SetColumns(const char* text) { form->edtCol->setText(text); }
    bool OutputOn(const std::string& key) {
        // The simulator lists the outputs that are on by name; one that is missing from the list
        // is off.
        const QJsonArray outs = road->Road.Sim->Control().Unit(1)["outputs"].toArray();
        return outs.contains(QString::fromStdString(key));
    }
    void DoubleClick(const QModelIndex& cell) {
        // The cell is scrolled into view first, because a click at the centre of a cell outside
        // the viewport would miss it. visualRect is in viewport coordinates, hence the events go
        // to the viewport.
        form->vst->scrollTo(cell);
        const QPoint at = form->vst->visualRect(cell).center();
        QTest::mouseClick(form->vst->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(form->vst->viewport(), Qt::LeftButton, {}, at);
    }

    // Declared first so that the application exists before any widget of the fixture is made.
    QApplication* app = TestApp();
    std::unique_ptr<TMotionRoad> road;
    TVX_DeviceNuv* device = nullptr;
    // Declared after road and so destroyed before it, while the texts and the manager it was given
    // still exist.
    std::unique_ptr<TfrmIOStatus> form;
};

TEST_P(MotionIOStatus, TheGridHoldsTheDrivesSignalsInRowsOfTheColumnCount) {
    Open("1:base");
    ASSERT_EQ(Model()->rowCount(), 1);
    EXPECT_EQ(form->CellText(Model()->index(0, 0)).toStdString(), "Axis : " + road->Texts[41]);
    ASSERT_EQ(Model()->rowCount(Model()->index(0, 0)), 4);
    EXPECT_EQ(Count(1), 28u);
    EXPECT_EQ(Count(2), 15u);
    EXPECT_EQ(Count(3), 17u);
    EXPECT_EQ(Count(4), 5u);
    EXPECT_EQ(Model()->rowCount(Header(1)), 2) << "28 inputs in 15 columns";
    SetColumns("6");
    ASSERT_EQ(form->vst->PointColumns(), 6);
    // 28 inputs in 6 columns fill four rows of 6 and leave 4 for the fifth, so its columns 5 and 6
    // are empty.
    ASSERT_EQ(Model()->rowCount(Header(1)), 5);
    const char* const last[4] = {"IN6", "IN7", "IN8", "SD"};
    for (int c = 1; c <= 4; ++c)
        EXPECT_EQ(form->CellText(Cell(1, 4, c)).toStdString(), std::string("      ") + last[c - 1]);
    EXPECT_EQ(form->CellItem(Cell(1, 4, 5)), nullptr);
    EXPECT_EQ(form->CellText(Cell(1, 4, 6)), "");
    // Typed values outside 1 to 30 are brought inside.
    for (auto [typed, columns] : {std::pair{"0", 1}, {"45", 30}, {"-3", 1}, {"15", 15}}) {
        SetColumns(typed);
        EXPECT_EQ(form->vst->PointColumns(), columns) << typed;
        EXPECT_EQ(form->ColumnCount(), columns) << typed;
    }
    form->edtWidth->setText("60");
    EXPECT_EQ(form->vst->columnWidth(3), 60);
    // The loop ended with 15 typed, and a new cell width must not change that count.
    EXPECT_EQ(form->vst->PointColumns(), 15);
}

TEST_P(MotionIOStatus, AnAlarmOfTheDriveLightsItsCellWithinAPoll) {
    Open("1:base");
    // A plain QModelIndex does not follow changes of the model, so it may be kept only while the
    // grid is not rebuilt.
    const QModelIndex cell = Cell(3, 0, 1);
    ASSERT_TRUE(form->CellItem(cell));
    EXPECT_FALSE(form->CellItem(cell)->On);
    ASSERT_EQ(road->Road.Sim->Control().Command("set alarm.over-current 1 1"), "ok");
    ASSERT_TRUE(road->Road.Sim->Control().Command("set in3 1 1") == "ok");
    ASSERT_TRUE(WaitUntil([&] { return form->CellItem(cell)->On && form->CellItem(Cell(1, 1, 7))->On; }));
    // Row 1 and column 7 at 15 columns is index 15 + 6 = 21, three before IN6 at index 24.
    EXPECT_EQ(form->CellItem(Cell(1, 1, 7))->Name, "IN3");
    EXPECT_FALSE(form->CellItem(Cell(3, 0, 2))->On);
    SaveMainShot(*form, "motion_iostatus_active.png");
    form->activate(false);
    EXPECT_EQ(form->CellText(Model()->index(0, 0)).toStdString(), "Axis : " + road->Texts[42]);
    SaveMainShot(*form, "motion_iostatus_inactive.png");
}

TEST_P(MotionIOStatus, OutputsSwitchByDoubleClickAndMenuInputsNeither) {
    Open("1:base");
    ASSERT_TRUE(WaitUntil([&] { return device->m_Values.Sampled(65, nullptr); }));
    // Out3 is output 8: column 9 of the first output row.
    const QModelIndex out3 = Cell(2, 0, 9);
    ASSERT_EQ(form->CellItem(out3)->Name, "Out3");
    DoubleClick(out3);
    // First the drive itself must have switched, then the grid must show it, so a cell that lit
    // without a write would not pass.
    ASSERT_TRUE(WaitUntil([&] { return OutputOn("out3"); })) << road->Road.SimLog();
    ASSERT_TRUE(WaitUntil([&] { return form->CellItem(out3)->On; }));
    EXPECT_EQ(form->Popup(), form->SwitchMenu) << "the focused output offers the menu";
    // The menu's actions are taken by position, so a change of their order breaks these steps.
    form->SwitchMenu->actions().at(0)->trigger(); // OFF
    ASSERT_TRUE(WaitUntil([&] { return !OutputOn("out3"); })) << road->Road.SimLog();
    form->SwitchMenu->actions().at(1)->trigger(); // ON
    ASSERT_TRUE(WaitUntil([&] { return OutputOn("out3"); })) << road->Road.SimLog();
    // An input: no menu, and a double-click writes nothing.
    road->Road.Sim->Control().Log();
    DoubleClick(Cell(1, 0, 3));
    EXPECT_EQ(form->Popup(), nullptr);
    // Register 10 with the bytes 0 and 7 goes out as 06000A0007, the text waited for below.
    // Function 05 writes a single coil, so none up to this mark means that the double-click sent
    // no such write.
    device->WriteRegisters(10, {0, 7}); // a write of our own marks the end
    for (const std::string& pdu : PdusOf(road->Until("06000A0007"), 1))
        EXPECT_NE(pdu.substr(0, 2), "05") << pdu;
}

TEST_P(MotionIOStatus, TheModelBAVariantHasEighteenAlarms) {
    // The ending ":A" selects the device file, while the extra option sets the simulator's model.
    Open("1:A", {"--model", "NuvA-D-B"});
    EXPECT_EQ(Count(2), 15u);
    EXPECT_EQ(Count(3), 18u);
    const QModelIndex out3 = Cell(2, 0, 9);
    ASSERT_EQ(form->CellItem(out3)->Name, "Out3");
    ASSERT_TRUE(WaitUntil([&] { return device->m_Values.Sampled(67, nullptr); }));
    DoubleClick(out3);
    ASSERT_TRUE(WaitUntil([&] { return OutputOn("out3"); })) << road->Road.SimLog();
}

TEST_P(MotionIOStatus, ARebuildOfTheRecordsRebuildsTheGridFirst) {
    Open("1:base");
    // Used only to show that a record was there; the read-end below frees it, so it is not read
    // again.
    const TStatusDisp* before = TIOStatusTree::Record(Cell(1, 0, 1));
    ASSERT_TRUE(before);
    // The parameter read-end frees and makes the records again.
    ASSERT_TRUE(device->ReadEndParameters());
    const TStatusDisp* after = TIOStatusTree::Record(Cell(1, 0, 1));
    ASSERT_TRUE(after);
    // Comparing addresses shows that the cell refers to the list in the device's present records,
    // not to an equal copy.
    EXPECT_EQ(after->Items, &device->m_AxisStatus[0]->Inputs);
    // repaint draws at once, so a cell still holding a freed record would be read here and not at
    // some later time.
    form->vst->viewport()->repaint();
    // The device goes while the window keeps the tree: the tree is emptied with it.
    road->Manager.ClearDevices();
    EXPECT_EQ(Model()->rowCount(), 0);
    form->vst->viewport()->repaint();
}

TEST(MotionIOStatusGraph, TheGraphWindowShowsItsEmptyChart) {
    TestApp();
    TfrmIOStatusGraph graph;
    graph.resize(500, 320);
    graph.QWidget::show();
    SaveMainShot(graph, "motion_iograph.png");
}

// Each TEST_P above runs once per line type. The lambda's text ends the test's name, so it must be
// unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Line, MotionIOStatus, ::testing::Values(TLine::Tcp, TLine::Rtu),
                         [](const auto& info) {
                             return std::string(info.param == TLine::Tcp ? "Tcp" : "Rtu");
                         });

} // namespace
