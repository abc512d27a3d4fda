// The plug-in's windows, rendered offscreen to build/tests/screenshots: the general page and an
// axis page in the property grid, the card pick dialog of "Config" and the information form of
// "About", each opened the way the host opens it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "CardHost.h"
#include "CardLinkConst.h"
#include "../widgets/GridFixture.h"

namespace {

bool Save(QWidget* widget, const char* name) {
    QDir().mkpath(QStringLiteral(QV_SCREENSHOT_DIR));
    return widget->grab().save(QStringLiteral(QV_SCREENSHOT_DIR "/") + name);
}

// The host's property grid showing a page.
struct TGridWindow {
    explicit TGridWindow(TPropList& page) {
        window.resize(380, 520);
        grid = new TClsValueList(&window);
        grid->setGeometry(0, 0, 380, 520);
        grid->SetItem(&page, true);
        window.show();
    }
    ~TGridWindow() { grid->Clear(); }
    QWidget window;
    TClsValueList* grid;
};

TEST(CardScreens, GeneralPageAndAxisPage) {
    TCardHost host({0, 3});
    ASSERT_TRUE(host.Loaded());
    host.AddCardNodes();
    {
        TGridWindow general(*host.Pin->PropList);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&general.window));
        EXPECT_EQ(general.grid->Count(), 7);
        EXPECT_TRUE(Save(&general.window, "cardlink-general-page.png"));
    }
    ASSERT_TRUE(host.Connect());
    TGridWindow axis(host.Show(host.Nodes[1]));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&axis.window));
    EXPECT_EQ(axis.grid->Count(), CardLink::AxisPageRows);
    EXPECT_TRUE(Save(&axis.window, "cardlink-axis-page.png"));
}

TEST(CardScreens, ConfigShowsThePickDialogWithEveryCard) {
    TCardHost host({0, 3, 7});
    ASSERT_TRUE(host.Loaded());
    bool seen = false;
    OnNextModal<QDialog>([&](QDialog* dialog) {
        seen = true;
        EXPECT_EQ(dialog->objectName(), "frmUseUnit");
        EXPECT_EQ(dialog->windowTitle(), "KTR-4Q");
        EXPECT_EQ(dialog->size(), QSize(289, 257));
        auto* list = dialog->findChild<QListWidget*>("lbxDevice");
        auto* ok = dialog->findChild<QPushButton*>("btnOk");
        auto* cancel = dialog->findChild<QPushButton*>("btnCancel");
        ASSERT_TRUE(list && ok && cancel);
        EXPECT_EQ(ok->text(), QString::fromUtf8("확인"));
        EXPECT_EQ(cancel->text(), QString::fromUtf8("취소"));
        ASSERT_EQ(list->count(), 3);
        EXPECT_EQ(list->item(0)->text(), "KTR-4Q(ID=0)");
        EXPECT_EQ(list->item(1)->text(), "KTR-4Q(ID=3)");
        EXPECT_EQ(list->item(2)->text(), "KTR-4Q(ID=7)");
        EXPECT_FALSE(ok->isEnabled()) << "nothing picked yet";
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
        EXPECT_TRUE(ok->isEnabled()) << "an entry is picked";
        EXPECT_TRUE(Save(dialog, "cardlink-pick-dialog.png"));
        // A double click on an entry closes the dialog with OK.
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {},
                           list->visualItemRect(list->item(2)).center());
        if (dialog->isVisible())
            dialog->reject(); // ends the loop should the double click not have
    });
    TPropValue* config = (*host.Pin->PropList)[CardLink::grConfig];
    EXPECT_EQ(host.Pin->PropertyChange(config, CardLink::grConfig, pcValueButton, nullptr), crSuccess);
    EXPECT_TRUE(seen);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "closed and gone";
}

TEST(CardScreens, AboutShowsTheInformationForm) {
    TCardHost host({0});
    ASSERT_TRUE(host.Loaded());
    bool seen = false;
    OnNextModal<QDialog>([&](QDialog* dialog) {
        seen = true;
        EXPECT_EQ(dialog->windowTitle(), "KTR-4Q");
        EXPECT_TRUE(Save(dialog, "cardlink-information-form.png"));
        dialog->reject();
    });
    TPropValue* about = (*host.Pin->PropList)[CardLink::grAbout];
    EXPECT_EQ(host.Pin->PropertyChange(about, CardLink::grAbout, pcValueButton, nullptr), crSuccess)
        << "the host receives success";
    EXPECT_TRUE(seen);
    // The other rows of the general page answer success and show nothing.
    EXPECT_EQ(host.Pin->PropertyChange(about, CardLink::grAbout, pcTextCommitted, nullptr), crSuccess);
    EXPECT_EQ(host.Pin->PropertyChange(nullptr, CardLink::grName, pcTextCommitted, nullptr), crSuccess);
}

} // namespace
