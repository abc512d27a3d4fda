// The interface chooser plugged into the real device tree: adding devices from the library with
// the dialog on screen builds a new interface, reuses an existing one, and refuses an existing one
// that already holds the device.
#include <QPushButton>
#include <QTreeWidget>

#include "../../common/TreeTexts.h"
#include "../system/SystemFixture.h"
#include "ClsComInterfaceChooser.h"
#include "FormComInterface.h"

namespace {

int Kind(TSystemNode* node) {
    return node && node->Data && node->Data->Pinz ? node->Data->Pinz->KindID : -1;
}

class ChooserInTree : public SystemTest {
protected:
    void SetUp() override {
        SystemTest::SetUp();
        Tree().ChooserFactory = ComInterfaceFactory();
    }
    // Adds a library model while the dialog is answered by choose, which sees it on screen.
    TLinkData* AddWith(const std::string& product, std::function<void(TfrmComInterface&)> choose) {
        OnNextModal([choose](QWidget* modal) {
            auto* form = qobject_cast<TfrmComInterface*>(modal);
            ASSERT_NE(form, nullptr);
            choose(*form);
        });
        return Add(product, -1);
    }
    static void Pick(TfrmComInterface& form, QTreeWidget* list, int row) {
        list->setCurrentItem(list->topLevelItem(row));
        if (form.btnOk->isEnabled())
            form.btnOk->click();
    }
};

TEST_F(ChooserInTree, NewInterfaceExistingInterfaceAndOneThatHoldsTheDevice) {
    QStringList newList, added;
    TLinkData* meter = AddWith("Sample Power Meter", [&](TfrmComInterface& form) {
        EXPECT_EQ(form.windowTitle(), "Sample Power Meter - DAQ Interface");
        newList = TopLevelTexts(form.vst);
        added = TopLevelTexts(form.vst2);
        Pick(form, form.vst, 1);
    });
    ASSERT_NE(meter, nullptr);
    EXPECT_EQ(newList, (QStringList{"RS-232", "TCP/IP"})) << "the kinds 0 and 1 name the two groups";
    EXPECT_TRUE(added.isEmpty()) << "an empty tree has no interface to offer";
    ASSERT_EQ(Host->ChildCount(Model().Root()), 1);
    TSystemNode* port = Host->Root(0);
    EXPECT_EQ(Kind(port), 1);

    // A second model of the same paths: the TCP/IP port is offered and chosen.
    TLinkData* controller = AddWith("Sample Temperature Controller", [&](TfrmComInterface& form) {
        added = TopLevelTexts(form.vst2);
        Pick(form, form.vst2, 0);
        EXPECT_EQ(form.Answer(), 1001);
        EXPECT_EQ(form.Node(), port->Data);
    });
    ASSERT_NE(controller, nullptr);
    ASSERT_EQ(added.size(), 1);
    EXPECT_TRUE(added[0].startsWith("TCP/IP")) << added[0].toStdString();
    EXPECT_EQ(added[0],
              QString::fromStdString(port->Data->Pinz->GetName()) +
                  (Host->Text(port, 1).empty() ? "" : " - " + QString::fromStdString(Host->Text(port, 1))));
    EXPECT_EQ(Host->ChildCount(Model().Root()), 1) << "no second port";

    // The meter again: the port that holds it cannot be chosen; a new RS-232 port can.
    bool refused = false;
    TLinkData* second = AddWith("Sample Power Meter", [&](TfrmComInterface& form) {
        form.vst2->setCurrentItem(form.vst2->topLevelItem(0));
        refused = !form.btnOk->isEnabled();
        Pick(form, form.vst, 0);
    });
    EXPECT_TRUE(refused);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(Host->ChildCount(Model().Root()), 2);
    EXPECT_EQ(Kind(Host->Root(1)), 0);
}

TEST_F(ChooserInTree, CancelAddsNothing) {
    TLinkData* none = AddWith("Sample Power Meter", [](TfrmComInterface& form) { form.LMDButton2->click(); });
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(Host->ChildCount(Model().Root()), 0);
}

} // namespace
