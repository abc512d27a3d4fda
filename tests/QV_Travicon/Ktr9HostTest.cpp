// The scripted serial devices in the real host: Support Device List lists what the Script Device
// plug-in's scan of Device/Script/ finds, in the motion edition (the default start) and in the host
// edition, and each is added below the port its placements name, as a user adds it.
#include <QAbstractItemView>
#include <QApplication>
#include <QDockWidget>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "ClsDeviceLibraryModel.h"
#include "ClsSupportedPath.h"
#include "ClsSystemTreeModel.h"
#include "FormComInterface.h"
#include "FormMain.h"
#include "FormMySystem.h"
#include "FormRegister.h"
#include "HostKit.h"
#include "MainHost.h"

namespace fs = std::filesystem;

namespace {

// The library entry of a product, or null.
TLibraryNode* LibraryEntry(TfrmRegister& library, const std::string& product) {
    for (const auto& group : library.Model().Groups())
        for (const auto& device : group->Children)
            if (device->Data && device->Data->DeviceData && device->Data->DeviceData->ProductName == product)
                return device.get();
    return nullptr;
}

// The device node of a product below a root of the device tree, or null.
TSystemNode* DeviceBelow(TSystemNode* node, const std::string& product) {
    for (const auto& child : node->Children) {
        if (child->Data && child->Data->DeviceData && child->Data->DeviceData->ProductName == product)
            return child.get();
        if (TSystemNode* found = DeviceBelow(child.get(), product))
            return found;
    }
    return nullptr;
}

// A double-click on the library's row, as the user makes it; interface: the new port to choose in
// the window that asks which, when it comes. Whether it came.
bool AddFromLibrary(TfrmRegister& library, TLibraryNode* entry, const QString& interface) {
    QTreeView* tree = library.Tree();
    // The panel's tab to the front, as the user clicks it.
    for (QWidget* w = tree; w; w = w->parentWidget())
        if (auto* dock = qobject_cast<QDockWidget*>(w)) {
            dock->show();
            dock->raise();
        }
    QApplication::processEvents();
    const QModelIndex index = library.Model().IndexOf(entry);
    tree->scrollTo(index);
    tree->setCurrentIndex(index);
    const QPoint at = tree->visualRect(index).center();
    auto asked = std::make_shared<bool>(false);
    OnNextModal([asked, interface](QWidget* modal) {
        auto* form = qobject_cast<TfrmComInterface*>(modal);
        if (!form) {
            modal->close();
            return;
        }
        *asked = true;
        for (int i = 0; i < form->vst->topLevelItemCount(); ++i)
            if (form->vst->topLevelItem(i)->text(0) == interface)
                form->vst->setCurrentItem(form->vst->topLevelItem(i));
        form->btnOk->click();
    });
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
    QApplication::processEvents();
    return *asked;
}

class Ktr9Library : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        MainTestApp();
        Folder = std::make_unique<TMainFolder>();
        fs::create_symlink(fs::path(QV_BIN_DIR) / "tools" / "QV_Travicon.so", Folder->File("tools/QV_Travicon.so"));
        std::vector<std::string> arguments;
        if (*GetParam())
            arguments.push_back(GetParam());
        Host = std::make_unique<TMainHost>(arguments);
        ASSERT_TRUE(Host->Started());
    }
    void TearDown() override {
        // The host edition asks to save the changed project: closed without saving.
        if (Host && Host->Window() && Host->Main().projectModified && !Host->Main().closeAccepted)
            AnswerNextChoice(5);
        Host.reset();
        Folder.reset();
    }
    std::unique_ptr<TMainFolder> Folder;
    std::unique_ptr<TMainHost> Host;
};

TEST_P(Ktr9Library, EveryScriptedDeviceIsListedAndAddedBelowThePortItsPlacementsName) {
    TfrmMain& main = Host->Main();
    TfrmRegister& library = *main.frmRegister;
    TfrmMySystem& system = *main.frmMySystem;
    EXPECT_EQ(LibraryEntry(library, "Script Device"), nullptr) << "the scan's definition is not listed itself";
    struct TCase {
        const char* Product;
        bool Either; // below an RS-232 or a TCP/IP port (else RS-232 only)
    };
    const TCase cases[] = {{"KTR-9A/9B", true},
                           {"Sample ASCII Device (Pascal)", true},
                           {"Sample ASCII Device (C++)", true},
                           {"Sample ASCII Device (Basic)", true},
                           {"Sample ASCII Device (JScript)", true},
                           {"Sample ASCII Manual", false},
                           {"Sample ASCII PLC", false}};
    int n = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Product);
        TLibraryNode* entry = LibraryEntry(library, c.Product);
        ASSERT_NE(entry, nullptr) << "listed in Support Device List";
        const TSupportedPath placements(entry->Data->DeviceData->Supported);
        const std::vector<std::vector<int32_t>> expected =
            c.Either ? std::vector<std::vector<int32_t>>{{0, 96}, {1, 96}} : std::vector<std::vector<int32_t>>{{0, 96}};
        EXPECT_EQ(placements.Alternatives(), expected);
        // The two-way ones alternate: RS-232, TCP/IP, RS-232, ...
        const bool tcp = c.Either && n++ % 2 == 1;
        const size_t before = system.Model().Root()->Children.size();
        const bool asked = AddFromLibrary(library, entry, tcp ? "TCP/IP" : "RS-232");
        if (c.Either) {
            EXPECT_TRUE(asked) << "the interface is asked for";
        }
        ASSERT_EQ(system.Model().Root()->Children.size(), before + 1) << Host->MessageText();
        TSystemNode* port = system.Model().Root()->Children.back().get();
        ASSERT_TRUE(port->Data && port->Data->Pinz);
        EXPECT_EQ(port->Data->Pinz->KindID, tcp ? 1 : 0);
        TSystemNode* device = DeviceBelow(port, c.Product);
        ASSERT_NE(device, nullptr) << "the device below its new port";
        ASSERT_TRUE(device->Data->Pinz);
        EXPECT_EQ(device->Data->Pinz->KindID, 96) << "a Script Device";
    }
}

INSTANTIATE_TEST_SUITE_P(Editions, Ktr9Library, ::testing::Values("", "-pquorvista"),
                         [](const auto& info) { return std::string(*info.param ? "Host" : "Motion"); });

} // namespace
