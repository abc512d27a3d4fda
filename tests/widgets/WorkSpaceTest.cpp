// Work spaces on a main window's dock tabs, and the small dialogs.
#include <QComboBox>
#include <QDockWidget>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include "ClsLocals.h"
#include "ClsWorkSpaceManager.h"
#include "FormDelLayoutList.h"
#include "FormSaveLayoutList.h"
#include "FormSelRuiPanel.h"
#include "FormSetName.h"
#include "GridFixture.h"
#include "QVErrors.h"

namespace {
// Runs fn on the next modal dialog of type T (inside the modal loop of the call that shows it).
template <typename T> void WithDialog(std::function<void(T*)> fn) { OnNextModal<T>(std::move(fn)); }
} // namespace

// Builds a shown main window whose one dock panel holds the main work space, then a manager on top
// of it. The tests reach a panel from its box by going up two parents, box to filler widget to
// dock, so the nesting made here matches what they expect of added work spaces.
class WorkSpaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        Window = std::make_unique<QMainWindow>();
        Window->setCentralWidget(new QWidget);
        MainPanel = new QDockWidget(QStringLiteral("DAQ WorkSpace"), Window.get());
        MainPanel->setObjectName(QStringLiteral("pnlMain"));
        auto* fill = new QWidget(MainPanel);
        auto* layout = new QVBoxLayout(fill);
        MainBox = new QScrollArea(fill);
        layout->addWidget(MainBox);
        MainPanel->setWidget(fill);
        Menu = new QMenu(Window.get());
        // Stored as QObject*, the type the property is read back with below; a QVariant holding
        // another pointer type might not convert.
        MainPanel->setProperty(TWorkSpaceManager::HeaderMenuProperty, QVariant::fromValue<QObject*>(Menu));
        Window->addDockWidget(Qt::TopDockWidgetArea, MainPanel);
        Window->resize(800, 600);
        Window->show();
        // A window that is not exposed has no visible regions, and the search for the showing work
        // space is tested through them.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
        Manager = std::make_unique<TWorkSpaceManager>(Window.get(), MainBox);
    }

    // Declared before Manager and so destroyed after it: the manager goes while the window and its
    // panels still exist. The raw pointers below belong to the window through their Qt parents and
    // are not deleted here.
    std::unique_ptr<QMainWindow> Window;
    QDockWidget* MainPanel = nullptr;
    QScrollArea* MainBox = nullptr;
    QMenu* Menu = nullptr;
    std::unique_ptr<TWorkSpaceManager> Manager;
};

TEST_F(WorkSpaceTest, AddNameAndFind) {
    EXPECT_EQ(Manager->GetCount(), 1);
    EXPECT_EQ(Manager->GetName(0), "DAQ WorkSpace");
    EXPECT_EQ(Manager->HeaderMenu, Menu);
    QScrollArea* graphs = Manager->AddWorkSpace("Graphs", true);
    QScrollArea* grids = Manager->AddWorkSpace("Grids", false);
    ASSERT_EQ(Manager->GetCount(), 3);
    // Adding a work space also makes it the active one, so after two additions the active index is
    // 2.
    EXPECT_EQ(Manager->GetActiveIndex(), 2);
    EXPECT_EQ(Manager->GetActiveBox(), grids);
    auto* panel = qobject_cast<QDockWidget*>(graphs->parentWidget()->parentWidget());
    ASSERT_NE(panel, nullptr);
    // The number in the object name counts added panels from 0 and leaves out the main one, so the
    // work space at index 1 is pnlWorkSpace0.
    EXPECT_EQ(panel->objectName(), "pnlWorkSpace0");
    EXPECT_EQ(panel->windowTitle(), "Graphs");
    EXPECT_EQ(panel->property(TWorkSpaceManager::HeaderMenuProperty).value<QObject*>(), Menu);
    EXPECT_FALSE(panel->features() & QDockWidget::DockWidgetClosable);
    // The new panels are tabs beside the main work space, the newest last.
    const auto tabs = Window->tabifiedDockWidgets(MainPanel);
    ASSERT_EQ(tabs.size(), 2);
    EXPECT_EQ(tabs.last()->windowTitle(), "Grids");

    // Renames the active work space, here index 2. Renaming index 1 afterwards must leave both the
    // active name and the active index alone.
    Manager->SetActiveName("Tables");
    EXPECT_EQ(Manager->GetName(2), "Tables");
    Manager->SetName(1, "Plots");
    EXPECT_EQ(Manager->GetActiveName(), "Tables");
    EXPECT_EQ(Manager->GetName(1), "Plots");

    // The label lies inside the scroll area's content, so the lookup has to find the box from a
    // widget nested in it.
    auto* view = new QLabel(graphs->widget());
    EXPECT_EQ(Manager->IndexOfView(view), 1);
    EXPECT_EQ(Manager->IndexOfPanel(panel), 1);
    EXPECT_EQ(Manager->IndexOfBox(grids), 2);
    // A box or view that belongs to no work space gives 0, the main work space, and not -1. A
    // caller cannot tell "not found" from "main" by the index.
    QScrollArea stranger;
    EXPECT_EQ(Manager->IndexOfBox(&stranger), 0);
    EXPECT_EQ(Manager->IndexOfView(new QLabel(&stranger)), 0);
    // With three work spaces the valid indexes are 0 to 2, so 3 is the first one past the end.
    // Unlike the lookups above, a bad index throws.
    EXPECT_THROW(Manager->GetBox(3), EArrayBounds);
    EXPECT_THROW(Manager->SetActiveIndex(-1), EArrayBounds);

    Manager->SetActiveIndex(1);
    // The tab change reaches the screen through the event loop. Until then the panel's visible
    // region is empty, as for a tab that is hidden behind another.
    ASSERT_TRUE(WaitFor([&] { return !panel->visibleRegion().isEmpty(); }));
    EXPECT_EQ(Manager->FindShowingWorkSpace(), graphs);
    EXPECT_EQ(Manager->GetActiveIndex(), 1);
}

TEST_F(WorkSpaceTest, MainWorkSpaceIsNeverDeleted) {
    QScrollArea* extra = Manager->AddWorkSpace("Extra", true);
    // Makes the main work space active, so the refused deletions below are also tried with nothing
    // else selected.
    Manager->SetActiveIndex(0);
    EXPECT_FALSE(Manager->DeleteWorkSpace(nullptr));
    EXPECT_FALSE(Manager->DeleteWorkSpace(MainBox));
    QScrollArea stranger;
    EXPECT_FALSE(Manager->DeleteWorkSpace(&stranger)); // not listed: tries the main one
    EXPECT_EQ(Manager->GetCount(), 2);
    // QPointer becomes null when its object is destroyed. The check right after the call, with no
    // events processed between, shows that the box is gone by the time DeleteWorkSpace returns, so
    // extra must not be used again.
    QPointer<QScrollArea> watch(extra);
    EXPECT_TRUE(Manager->DeleteWorkSpace(extra));
    EXPECT_TRUE(watch.isNull());
    EXPECT_EQ(Manager->GetCount(), 1);
    EXPECT_EQ(Manager->GetActiveIndex(), 0);
}

// A and B take the panel numbers 0 and 1. DeleteAll keeps the main work space and resets the
// numbering, so C gets 0 again instead of 2.
TEST_F(WorkSpaceTest, DeleteAllStartsTheNamesAgain) {
    Manager->AddWorkSpace("A", false);
    Manager->AddWorkSpace("B", false);
    Manager->DeleteAll();
    EXPECT_EQ(Manager->GetCount(), 1);
    EXPECT_EQ(Manager->GetActiveIndex(), 0);
    QScrollArea* again = Manager->AddWorkSpace("C", true);
    EXPECT_EQ(again->parentWidget()->parentWidget()->objectName(), "pnlWorkSpace0");
}

TEST_F(WorkSpaceTest, SelectWorkSpace) {
    Manager->AddWorkSpace("Second", false);
    // Registered before SelectWorkSpace is called, because that call blocks in the dialog's modal
    // loop until the action has closed it.
    WithDialog<TfrmSelRuiPanel>([](TfrmSelRuiPanel* d) {
        EXPECT_EQ(d->vst->rowCount(), 2);
        // Column 0 shows the position counted from 1 and column 1 the name, so row 1 stands for
        // the work space at index 1.
        EXPECT_EQ(d->vst->item(0, 0)->text(), "1");
        EXPECT_EQ(d->vst->item(1, 1)->text(), "Second");
        QTest::mouseClick(d->btnOk, Qt::LeftButton); // nothing chosen yet: stays open
        EXPECT_TRUE(d->isVisible());
        const QRect cell = d->vst->visualItemRect(d->vst->item(1, 1));
        // An item view takes mouse events on its viewport, and visualItemRect gives coordinates
        // relative to it, so the click goes there and not to the table.
        QTest::mouseClick(d->vst->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseClick(d->btnOk, Qt::LeftButton);
    });
    EXPECT_EQ(Manager->SelectWorkSpace(), Manager->GetBox(1));

    WithDialog<TfrmSelRuiPanel>([](TfrmSelRuiPanel* d) {
        const QRect cell = d->vst->visualItemRect(d->vst->item(0, 1));
        // A double click both chooses the row and closes the dialog, without the OK button.
        QTest::mouseDClick(d->vst->viewport(), Qt::LeftButton, {}, cell.center());
    });
    EXPECT_EQ(Manager->SelectWorkSpace(), MainBox);

    // Cancelling gives a null box, which callers have to tell from the main work space.
    WithDialog<TfrmSelRuiPanel>([](TfrmSelRuiPanel* d) { d->reject(); });
    EXPECT_EQ(Manager->SelectWorkSpace(), nullptr);
}

TEST(SelRuiPanel, TakesTextsFromTheLanguage) {
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("lang");
    QFile f(dir.filePath("lang/test.lang"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Each text is its own position in the list, so a caption of "80" proves that entry 80 was
    // used. The 83 entries run from 0 to 82, the highest one the dialog reads here.
    QByteArray main = "<Main>";
    for (int i = 0; i < 83; ++i)
        main += "<t>" + QByteArray::number(i) + "</t>";
    main += "</Main>";
    f.write("<lang><local>Test</local><Quorvista>" + main + "</Quorvista></lang>");
    f.close();
    TClsLocals locals(0, dir.path().toStdString() + "/");
    ASSERT_EQ(locals.Files().count, 1);
    locals.LoadLanguage(0);
    TfrmSelRuiPanel d;
    d.SetLocals(&locals);
    EXPECT_EQ(d.windowTitle(), "80");
    EXPECT_EQ(d.btnOk->text(), "67");
    EXPECT_EQ(d.vst->horizontalHeaderItem(0)->text(), "81");
    EXPECT_EQ(d.vst->horizontalHeaderItem(1)->text(), "82");

    // The folder "none" is not created, so this object has no language to load.
    TClsLocals empty(0, dir.path().toStdString() + "/none/");
    TfrmSelRuiPanel plain;
    plain.SetLocals(&empty); // texts missing: the design's stay
    EXPECT_EQ(plain.windowTitle(), "Select WorkSpace");
}

TEST(SmallDialogs, SetNameNeedsAName) {
    TfrmSetName d;
    d.show();
    // Return on an empty name must not accept the dialog.
    QTest::keyClick(d.edtName, Qt::Key_Return);
    EXPECT_TRUE(d.isVisible());
    QTest::keyClicks(d.edtName, "Line 1");
    QTest::keyClick(d.edtName, Qt::Key_Return);
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.edtName->text(), "Line 1");
}

TEST(SmallDialogs, LayoutLists) {
    TfrmDelLayoutList del;
    del.lstLayout->addItems({"Day", "Night", "Test"});
    del.show();
    QTest::keyClick(del.lstLayout, Qt::Key_Return); // nothing selected still closes with OK
    EXPECT_EQ(del.result(), QDialog::Accepted);
    EXPECT_TRUE(del.SelectedNames().empty());
    del.lstLayout->item(0)->setSelected(true);
    del.lstLayout->item(2)->setSelected(true);
    // The names come in list order, with the unselected "Night" left out.
    EXPECT_EQ(del.SelectedNames(), (std::vector<std::string>{"Day", "Test"}));

    TfrmSaveLayoutList save;
    save.cbbLayoutList->addItems({"Day", "Night"});
    // Filling an empty combo box selects its first item; clearing that keeps "Day" out of the
    // typed name.
    save.cbbLayoutList->setCurrentIndex(-1);
    save.show();
    QTest::keyClicks(save.cbbLayoutList->lineEdit(), "Evening");
    QTest::keyClick(save.cbbLayoutList->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(save.result(), QDialog::Accepted);
    EXPECT_EQ(save.cbbLayoutList->currentText(), "Evening");
    EXPECT_EQ(save.cbbLayoutList->count(), 2); // the name is not added to the list
    // Return has already closed the dialog with Accepted; Cancel still changes the result.
    QTest::mouseClick(save.btnCancel, Qt::LeftButton);
    EXPECT_EQ(save.result(), QDialog::Rejected);
}

TEST(SmallDialogs, MotionModuleLayoutDialogs) {
    TfrmSaveLayoutList save(nullptr, TDialogBuild::Motion);
    EXPECT_EQ(save.windowTitle(), "Save Layout");
    EXPECT_TRUE(save.windowFlags() & Qt::WindowStaysOnTopHint);
    // The check box exists only in the Motion build. It is null in the default build below, so
    // code for both has to test it first.
    ASSERT_NE(save.chkDefault, nullptr);
    EXPECT_EQ(save.DefaultFlag(), 0);
    save.show();
    QTest::mouseClick(save.chkDefault, Qt::LeftButton);
    EXPECT_EQ(save.DefaultFlag(), 1);
    // Saving as the default needs no name, so ticking the box disables the name list and clearing
    // it enables the list again.
    EXPECT_FALSE(save.cbbLayoutList->isEnabled());
    QTest::mouseClick(save.chkDefault, Qt::LeftButton);
    EXPECT_EQ(save.DefaultFlag(), 0);
    EXPECT_TRUE(save.cbbLayoutList->isEnabled());
    // The font is applied even when the language is null.
    save.SetLocals(nullptr, "DejaVu Serif"); // no language: the design's texts stay
    EXPECT_EQ(save.chkDefault->text(), "Save for Default");
    EXPECT_EQ(save.btnOk->font().families().value(0), "DejaVu Serif");

    TfrmSaveLayoutList host;
    EXPECT_EQ(host.chkDefault, nullptr);
    EXPECT_FALSE(host.windowFlags() & Qt::WindowStaysOnTopHint);

    TfrmDelLayoutList del(nullptr, TDialogBuild::Motion);
    EXPECT_EQ(del.windowTitle(), "Delete Layout");
    EXPECT_TRUE(del.windowFlags() & Qt::WindowStaysOnTopHint);
}
