// The property panel in the main window with the landed plug-ins: what a device-tree selection
// shows, an edit that reaches the plug-in, the read-only lists of the other windows, and a node the
// tree frees while it is shown.
#include <QCoreApplication>
#include <QDockWidget>
#include <QImage>
#include <QItemSelectionModel>
#include <QTest>
#include <QTreeWidget>
#include <QLineEdit>
#include <QPushButton>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "../system/SystemHost.h"
#include "ClsDeviceLibraryModel.h"
#include "ClsProjectTreeModel.h"
#include "ClsPropListEntry.h"
#include "ClsRunUI.h"
#include "ClsSystemTreeModel.h"
#include "ClsSystemTreeView.h"
#include "ClsValueList.h"
#include "FormMain.h"
#include "FormDevNodeList.h"
#include "FormMySystem.h"
#include "FormProject.h"
#include "FormProp.h"
#include "FormRegister.h"
#include "MainHost.h"
#include "QVPaths.h"

namespace {

class MainProperty : public ::testing::Test {
protected:
    void SetUp() override {
        AddSystemProbes(Folder.Path());
        Host = std::make_unique<TMainHost>(std::vector<std::string>{"-pquorvista"});
        ASSERT_TRUE(Host->Started());
        Script.Answer = 1; // a new TCP/IP port
        Main().frmMySystem->ChooserFactory = [this](QWidget*) {
            return std::unique_ptr<TComInterfaceChooser>(new TScriptedChooser(Script));
        };
    }
    void TearDown() override {
        if (Main().projectModified)
            AnswerNextChoice(5);
        Host.reset();
    }
    TfrmMain& Main() { return Host->Main(); }
    TClsValueList& Grid() { return *Main().frmProp->Grid(); }
    std::string Caption() { return Main().frmProp->edtDevice->text().toStdString(); }
    std::string TreeText(TSystemNode* node) {
        TSystemTreeModel& model = Main().frmMySystem->Model();
        return model.data(model.IndexOf(node, 0), Qt::DisplayRole).toString().toStdString();
    }
    // Adds a model of the device library; the new root node.
    TSystemNode* Add(const std::string& product) {
        TLinkData* item = nullptr;
        for (const TLinkDevice* d : Main().frmRegister->LibraryDevices())
            if (d->Header->ProductName == product)
                item = d->Link.get();
        EXPECT_NE(item, nullptr) << product;
        Main().frmMySystem->AddDevice(item, -1, nullptr);
        return Main().frmMySystem->Model().Root()->Children.at(0).get();
    }
    TSystemNode* AddMeter() { return Add("Sample Power Meter"); }
    // Selects node as a click in My System does.
    void Click(TSystemNode* node) {
        TSystemTreeView& tree = Main().frmMySystem->Tree();
        tree.selectionModel()->setCurrentIndex(Main().frmMySystem->Model().IndexOf(node, 0),
                                               QItemSelectionModel::ClearAndSelect |
                                                   QItemSelectionModel::Rows);
    }
    // The grid's row of that name, selected (its in-place editor opens); -1 when none.
    int EnterRow(const std::string& name) {
        for (int i = 0; i < Grid().Count(); ++i)
            if (name == Grid().GetItem(i)->Name) {
                Grid().SetItemIndex(i);
                return i;
            }
        return -1;
    }
    std::string RowValue(const std::string& name) {
        for (int i = 0; i < Grid().Count(); ++i)
            if (name == Grid().GetItem(i)->Name)
                return Grid().GetItem(i)->Value;
        return "(no row " + name + ")";
    }
    // What the selected row's editor shows.
    std::string EditorText() {
        auto* edit = Grid().findChild<QLineEdit*>("edtValue");
        return edit ? edit->text().toStdString() : std::string();
    }
    // The probe device's answer to a selection and whether it offers the mask bar.
    static void ProbeSelection(int answer, bool mask) {
        void* module = dlopen(ProgramFile("Plugin/SysProbeDevice.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(module, nullptr) << "the device probe is loaded";
        auto set = reinterpret_cast<void (*)(int, int)>(dlsym(module, "SystemProbeSelection"));
        ASSERT_NE(set, nullptr);
        set(answer, mask ? 1 : 0);
        dlclose(module);
    }

    TMainFolder Folder;
    TScriptedChooser::TScript Script;
    std::unique_ptr<TMainHost> Host;
};

TEST_F(MainProperty, MasterNodeShowsItsRowsAndItsNameEditReachesThePlugin) {
    TSystemNode* master = AddMeter()->Children.at(0).get();
    Main().frmMySystem->SetNodeSelect(master);
    EXPECT_EQ(Caption(), "   ModBus Master");
    ASSERT_GE(Grid().Count(), 8);
    EXPECT_FALSE(Grid().Lock()) << "the plug-in answers the edits";
    EXPECT_EQ(Main().frmProp->ShownNode(), master->Data);
    EXPECT_STREQ(Grid().GetItem(1)->Name, "Name");
    EXPECT_STREQ(Grid().GetItem(6)->Value, "2000");

    // A value the plug-in refuses, then one it takes.
    TPropValue* timeout = Grid().GetItem(6);
    timeout->SetValue("60001");
    EXPECT_EQ(Grid().OnPropChange(timeout, 6, pcTextCommitted, nullptr), crRangeError);
    timeout->SetValue("1500");
    EXPECT_EQ(Grid().OnPropChange(timeout, 6, pcTextCommitted, nullptr), crSuccess);
    TPropValue* name = Grid().GetItem(1);
    name->SetValue("Line A Master");
    EXPECT_NE(Grid().OnPropChange(name, 1, pcTextCommitted, nullptr), crRangeError);
    EXPECT_STREQ(master->Data->Pinz->GetName(), "Line A Master");
    EXPECT_NE(TreeText(master).find("Line A Master"), std::string::npos) << TreeText(master);

    Main().resize(1280, 800);
    SaveMainShot(*Main().Panel(TfrmMain::pProp), "property-panel.png");
}

// The grid's editor over the current row is painted in the colours the grid gives it, inside the
// main window as on its own: a category band's name stays readable, a value's field keeps its colour.
TEST_F(MainProperty, EditorOfTheCurrentRowKeepsItsColours) {
    TSystemNode* master = AddMeter()->Children.at(0).get();
    Main().frmMySystem->SetNodeSelect(master);
    Main().resize(1280, 800);
    SaveMainShot(*Main().Panel(TfrmMain::pProp), "property-panel-editor.png");
    const struct {
        const char* what;
        int row;
    } cases[] = {{"a category", 0}, {"a value", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(Grid().GetItem(0)->Kind, ptCategory);
        Grid().SetItemIndex(c.row);
        QCoreApplication::processEvents();
        auto* edit = Grid().findChild<QLineEdit*>("edtValue");
        ASSERT_NE(edit, nullptr);
        ASSERT_TRUE(edit->isVisible());
        const QImage picture = edit->grab().toImage();
        const QColor corner = picture.pixelColor(picture.width() - 3, picture.height() / 2);
        EXPECT_EQ(corner.name().toStdString(), edit->palette().color(QPalette::Base).name().toStdString());
    }
}

TEST_F(MainProperty, ProbeAnswersDecideReadOnlyRowsAndTheMaskBar) {
    Script.Answer = 0; // a new probe link
    TSystemNode* root = Add("Probe Device");
    ASSERT_FALSE(root->Children.empty()) << Host->MessageText();
    TSystemNode* device = root->Children.front().get();
    TSystemNode* link = device->Parent;
    ASSERT_NE(device->Data->Pinz, nullptr);
    TSystemHost::ProbeLines("SysProbeDevice.so");

    // A selection answered 3: the rows are shown and refuse edits; no mask bar.
    ProbeSelection(3, true);
    Main().frmMySystem->SetNodeSelect(device);
    EXPECT_TRUE(Grid().Lock());
    EXPECT_FALSE(Main().frmProp->pnlUnitMask->isVisibleTo(Main().frmProp));
    EXPECT_EQ(TSystemHost::Codes(TSystemHost::ProbeLines("SysProbeDevice.so")), (std::vector<int>{5}));

    // Any other answer: edits go to the plug-in, and its mask record shows the bar.
    Main().frmMySystem->SetNodeSelect(link);
    ProbeSelection(0, true);
    Main().frmMySystem->SetNodeSelect(device);
    EXPECT_FALSE(Grid().Lock());
    ASSERT_TRUE(Main().frmProp->pnlUnitMask->isVisibleTo(Main().frmProp));
    Main().frmProp->btnMask->click();
    Main().frmProp->btnUserGroup->click();
    const std::vector<std::string> lines = TSystemHost::ProbeLines("SysProbeDevice.so");
    EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
              (std::vector<std::string>{"mask 4", "mask 5"}));
    EXPECT_EQ(TSystemHost::Codes(lines), (std::vector<int>{5, 48}));

    // Nothing selected in its place (a folder): the node shown before is told with 31.
    Main().frmProp->OnSelect_MySystemNode(&Main().frmMySystem->Tree(), nullptr);
    EXPECT_EQ(TSystemHost::Codes(TSystemHost::ProbeLines("SysProbeDevice.so")), (std::vector<int>{31}));
    EXPECT_EQ(Grid().Count(), 0);
    EXPECT_FALSE(Main().frmProp->pnlUnitMask->isVisibleTo(Main().frmProp));
    ProbeSelection(0, false);
}

TEST_F(MainProperty, ProjectNodeShowsTheProjectsRowsUnderItsCaption) {
    TSystemNode* master = AddMeter()->Children.at(0).get();
    Main().frmMySystem->SetNodeSelect(master);
    Main().frmProject->ShowNodeProperties(Main().frmProject->ProjectNode());
    EXPECT_EQ(Caption(), "    Project");
    EXPECT_EQ(Grid().Count(), Main().frmProject->PropList().count);
    EXPECT_STREQ(Grid().GetItem(TfrmProject::rowName)->Name, "Project Name");
}

TEST_F(MainProperty, ListsOfOtherWindowsAreShownReadOnly) {
    TPropValue channel;
    channel.Kind = ptEdit;
    channel.SetName("Channel");
    channel.SetValue("AI 1");
    TPropList rows;
    rows.Add(&channel);
    const TPropListEntry entry{"Sample Power Meter", "Voltage L1"};
    Main().frmProp->ShowPropertyList(&entry, &rows);
    EXPECT_EQ(Caption(), "   Sample Power Meter >> Voltage L1");
    EXPECT_EQ(Grid().Count(), 1);
    EXPECT_TRUE(Grid().Lock()) << "no one answers an edit of such a list";
    Main().frmProp->ShowPropertyList(nullptr, nullptr);
    EXPECT_EQ(Grid().Count(), 0);
    EXPECT_EQ(Caption(), "");
}

TEST_F(MainProperty, ANodeTheTreeFreesIsForgotten) {
    TSystemNode* port = AddMeter();
    TSystemNode* master = port->Children.at(0).get();
    Main().frmMySystem->SetNodeSelect(master);
    ASSERT_EQ(Main().frmProp->ShownNode(), master->Data);
    Main().frmMySystem->Clear(false); // frees every node
    EXPECT_EQ(Main().frmProp->ShownNode(), nullptr);
    EXPECT_EQ(Grid().Count(), 0);
    // The next selection does not reach the freed plug-in.
    Main().frmProp->OnSelect_MySystemNode(&Main().frmMySystem->Tree(), nullptr);
    EXPECT_EQ(Caption(), "");
}

TEST_F(MainProperty, WhatADialogOrTheUserChangedIsWhatThePanelShows) {
    TSystemNode* device = AddMeter()->Children.at(0)->Children.at(0).get();
    Click(device);
    EXPECT_EQ(RowValue("Repeat Interval"), "1000") << "a device's rows";
    OnNextModal([](QWidget* modal) {
        auto* dialog = qobject_cast<TfrmDevNodeList*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->vst1->topLevelItem(0)->setSelected(true);
        dialog->btnRight->click();
        dialog->btnOk->click();
    });
    Main().frmMySystem->btnAddClick();
    ASSERT_EQ(device->Children.size(), 1u);
    TSystemNode* unit = device->Children[0].get();

    // A unit's rows, then the address the Change dialog gives it.
    Click(unit);
    EXPECT_EQ(Caption(), "   Sample Power Meter >> 1");
    EXPECT_EQ(RowValue("Unit Address"), "1");
    ASSERT_GE(EnterRow("Unit Address"), 0);
    EXPECT_EQ(EditorText(), "1");
    OnNextModal([](QWidget* modal) {
        auto* dialog = qobject_cast<TfrmDevNodeList*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->vst1->clearSelection();
        dialog->vst1->topLevelItem(4)->setSelected(true); // 5
        dialog->btnOk->click();
    });
    Main().frmMySystem->btnChangeClick();
    EXPECT_EQ(unit->Data->Name, "5");
    EXPECT_EQ(Caption(), "   Sample Power Meter >> 5");
    EXPECT_EQ(RowValue("Unit Address"), "5");
    EXPECT_EQ(EditorText(), "5") << "the selected row's editor too";

    // A grid view's size, dragged by the user at its frame's corner.
    TRunPluginUI* grid = nullptr;
    for (TRunPluginUI& entry : Main().runUI->PluginUIList)
        if (entry.TypeText == "Grid")
            grid = &entry;
    ASSERT_NE(grid, nullptr);
    Main().runUI->AddRui(grid);
    QWidget* window = nullptr;
    for (TProjectNode* node : Main().frmProject->Model().AllNodes())
        if (node->Kind() == pnView && node->Data->ViewWindow) {
            window = node->Data->ViewWindow;
            Main().frmProject->Select(node);
        }
    ASSERT_NE(window, nullptr);
    Main().resize(1280, 800);
    Main().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    const QSize before = window->size();
    EXPECT_EQ(RowValue("Width"), std::to_string(before.width()));
    ASSERT_GE(EnterRow("Width"), 0);
    const QPoint corner(before.width() - 1, before.height() - 1);
    QTest::mousePress(window, Qt::LeftButton, {}, corner);
    QTest::mouseMove(window, corner + QPoint(120, 40));
    QTest::mouseRelease(window, Qt::LeftButton, {}, corner + QPoint(120, 40));
    ASSERT_EQ(window->size(), before + QSize(120, 40));
    EXPECT_EQ(RowValue("Width"), std::to_string(before.width() + 120));
    EXPECT_EQ(RowValue("Height"), std::to_string(before.height() + 40));
    EXPECT_EQ(EditorText(), std::to_string(before.width() + 120));
    // Moved by the program (its layout, the host's placing): the rows follow as well.
    window->move(35, 25);
    EXPECT_EQ(RowValue("Left"), "35");
    EXPECT_EQ(RowValue("Top"), "25");
    SaveMainShot(*Main().Panel(TfrmMain::pProp), "property-panel-grid-view.png");
}

} // namespace
