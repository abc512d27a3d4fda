// The windows list on the main window with real work spaces and plain analysis windows: arranging
// the showing work space, the order keys, moving windows to another work space by a drop, closing
// and deleting work spaces, the windows part of the project file and the picture of the list.
#include <QDockWidget>
#include <QHeaderView>
#include <QPointer>
#include <QPushButton>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>
#include <pugixml.hpp>
#include <sstream>

#include "ClsLensTreeView.h"
#include "ClsWindowGeometry.h"
#include "ClsWorkSpaceManager.h"
#include "FormMsg.h"
#include "FormSetName.h"
#include "FormWindows.h"
#include "LensFixture.h"

namespace lens {

// Tests of the windows list against a running main window. They act through the main window's
// buttons or the list's own handlers and then compare three things that must agree: the windows on
// screen, the nodes of the tree and the session's window count.
class LensShellWindowsList : public LensShellFixture {
protected:
    // The base set-up and StartMain come first because everything after them reads Main. The two
    // classes get the texts "0" and "1", which come out again as the ID of each saved window in
    // the project file test.
    void SetUp() override {
        LensShellFixture::SetUp();
        StartMain();
        Main->AddWindowClass(TWindowKind::Spread, TestWindowClass(Main.get(), "0"));
        Main->AddWindowClass(TWindowKind::Graph, TestWindowClass(Main.get(), "1"));
        List = Main->frmWindows;
        Tree = List->Tree();
    }
    // n windows in the showing work space, titled name 1, name 2, ...
    std::vector<TTestWindow*> Windows(int n, const std::string& name,
                                      TWindowKind kind = TWindowKind::Spread) {
        std::vector<TTestWindow*> made;
        for (int i = 0; i < n; ++i) {
            // A new window goes into the work space that is showing, so a test calls ShowWorkSpace
            // before it makes windows for another one. Titles count from 1 while the vector counts
            // from 0: made[0] is "name 1".
            made.push_back(NewTestWindow(kind));
            made.back()->setWindowTitle(QString::fromStdString(name + " " + std::to_string(i + 1)));
        }
        return made;
    }
    // The index is the place of the node in the tree, not the number of the work space. The two
    // differ once nodes are moved, as the project file test does. The index isn't checked, so it
    // must be below the number of top-level nodes.
    TTreeNode* WorkSpaceNode(int index) const { return Tree->TopLevel()[size_t(index)].get(); }
    // Searches the whole tree by the window's address, so it finds the node wherever a drop or an
    // order key has put it. It gives nullptr for a window that isn't listed, and the callers pass
    // the result on unchecked.
    TTreeNode* NodeOf(const TFormRUI* window) const {
        for (TTreeNode* node : Tree->InTreeOrder())
            if (TWindowTree::Data(node)->Window == window)
                return node;
        return nullptr;
    }
    // The titles come in the order of the list, which is what the order tests compare. The
    // argument is a node place, as for WorkSpaceNode.
    std::vector<std::string> Titles(int workSpace) const {
        std::vector<std::string> titles;
        for (TFormRUI* window : Tree->WindowsOf(WorkSpaceNode(workSpace)))
            titles.push_back(window->windowTitle().toStdString());
        return titles;
    }
    // Replaces the selection. Each node is added with Select after one clear, so several nodes
    // stay selected together; clearing with each of them would leave only the last. Going through
    // the selection model leaves the current index as it was.
    void Select(const std::vector<TTreeNode*>& nodes) {
        List->vst->clearSelection();
        for (TTreeNode* node : nodes)
            List->vst->selectionModel()->select(Tree->IndexOf(node),
                                                QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // A point on a node: above its top margin, on it or below it.
    QPoint PointOn(TTreeNode* node, TDropPlace place) const {
        // The point lies one pixel inside the row's edge for Above and Below and in the middle for
        // On. A row from y 20 to 39 gives 21, 38 and 29. A node under a collapsed parent has no
        // valid rectangle, so the tree has to be expanded first.
        const QRect r = List->vst->visualRect(Tree->IndexOf(node));
        const int y = place == TDropPlace::Above   ? r.top() + 1
                      : place == TDropPlace::Below ? r.bottom() - 1
                                                   : r.center().y();
        return QPoint(r.center().x(), y);
    }

    // Both pointers are borrowed from the main window and are usable only while it lives.
    TfrmWindows* List = nullptr;
    TWindowTree* Tree = nullptr;
};

TEST_F(LensShellWindowsList, TheArrangeCommandsPlaceTheShowingWorkSpacesWindowsInListOrder) {
    const std::vector<TTestWindow*> windows = Windows(5, "Spread");
    QScrollArea* box = Main->LMDScrollBox1;
    // The expected layouts are computed from the scroll area's whole size, read once. Scroll bars
    // that come or go between the commands change the viewport but not this size.
    const QSize size = box->size();
    Main->LMDSpeedButton6->click(); // side by side
    // The expected places come from the layout function itself, so this test checks which window
    // gets which place. At the start list order and creation order are the same, hence windows[i]
    // belongs to rectangle i.
    const std::vector<QRect> sideBySide = TileSideBySide(5, size);
    for (size_t i = 0; i < windows.size(); ++i)
        EXPECT_EQ(windows[i]->ClientGeometry(), sideBySide[i]) << i;
    EXPECT_EQ(windows[4]->ClientGeometry().height(), size.height() - 5) << "the fifth takes the whole height";
    Main->LMDSpeedButton5->click(); // one above the other
    const std::vector<QRect> oneAboveOther = TileOneAboveOther(5, size);
    for (size_t i = 0; i < windows.size(); ++i)
        EXPECT_EQ(windows[i]->ClientGeometry(), oneAboveOther[i]) << i;
    Main->LMDSpeedButton4->click(); // cascade
    // Each window of the cascade lies one caption height further right and down than the one
    // before it, which leaves the captions behind visible. The fourth, i = 3, starts at three
    // caption heights in both directions; all have half the box's size, rounded down.
    const int step = TFormRUI::CaptionHeight();
    for (size_t i = 0; i < windows.size(); ++i)
        EXPECT_EQ(windows[i]->ClientGeometry(),
                  QRect(int(i) * step, int(i) * step, size.width() / 2, size.height() / 2))
            << i;

    // The order of the list counts, not the order of creation.
    Select({NodeOf(windows[4])});
    // Four steps take the fifth entry from the last place to the first, giving the order 5, 1, 2,
    // 3, 4. The selection has to follow the entry, or the later key presses would move something
    // else. Arranging again must then give windows[4] the first rectangle and windows[0] the
    // second.
    for (int up = 0; up < 4; ++up)
        QTest::keyClick(List->vst, Qt::Key_Up, Qt::ControlModifier);
    Main->LMDSpeedButton6->click();
    EXPECT_EQ(windows[4]->ClientGeometry(), sideBySide[0]);
    EXPECT_EQ(windows[0]->ClientGeometry(), sideBySide[1]);
}

TEST_F(LensShellWindowsList, ArrangingLeavesOtherWorkSpacesAndEmptyOnesAlone) {
    const std::vector<TTestWindow*> first = Windows(2, "First");
    // A place set by hand, so that an arrangement reaching into this hidden work space would show
    // as a changed rectangle.
    first[0]->SetClientGeometry(QRect(33, 44, 200, 100));
    ASSERT_NE(AddWorkSpace("Empty"), nullptr);
    ShowWorkSpace(1);
    Main->LMDSpeedButton6->click();
    EXPECT_EQ(first[0]->ClientGeometry(), QRect(33, 44, 200, 100)) << "the showing work space has no windows";
}

TEST_F(LensShellWindowsList, CtrlUpAndCtrlDownMoveTheSelectedEntryAmongItsSiblings) {
    const std::vector<TTestWindow*> windows = Windows(3, "Spread");
    List->vst->setFocus();
    // The steps build on each other: each one starts from the order the step before has left.
    // Selected is an index into the windows as created, not a place in the list. In the fifth step
    // window 2, "Spread 3", stands second and moves up to the front.
    const struct {
        int Selected;
        Qt::Key Key;
        Qt::KeyboardModifiers Modifiers;
        std::vector<std::string> Order;
    } steps[] = {
        {0, Qt::Key_Up, Qt::ControlModifier, {"Spread 1", "Spread 2", "Spread 3"}}, // first place: nothing
        {0, Qt::Key_Down, Qt::ControlModifier, {"Spread 2", "Spread 1", "Spread 3"}},
        {0, Qt::Key_Down, Qt::ControlModifier, {"Spread 2", "Spread 3", "Spread 1"}},
        {0, Qt::Key_Down, Qt::ControlModifier, {"Spread 2", "Spread 3", "Spread 1"}}, // last place: nothing
        {2, Qt::Key_Up, Qt::ControlModifier, {"Spread 3", "Spread 2", "Spread 1"}},
        {2, Qt::Key_Up, Qt::NoModifier, {"Spread 3", "Spread 2", "Spread 1"}}, // without Ctrl: nothing
    };
    for (const auto& step : steps) {
        Select({NodeOf(windows[size_t(step.Selected)])});
        QTest::keyClick(List->vst, step.Key, step.Modifiers);
        EXPECT_EQ(Titles(0), step.Order);
    }
    EXPECT_EQ(List->vst->FirstSelected(), NodeOf(windows[2])) << "the moved entry stays selected";
}

TEST_F(LensShellWindowsList, DroppedWindowsMoveToTheTargetWorkSpaceOnScreenAndInTheList) {
    const std::vector<TTestWindow*> first = Windows(2, "First");
    ASSERT_NE(AddWorkSpace("Second"), nullptr);
    ASSERT_NE(AddWorkSpace("Third"), nullptr);
    // The work space is shown before its windows are made, so the third work space gets "Third 1"
    // and "Third 2" and the second gets "Second 1".
    ShowWorkSpace(2);
    const std::vector<TTestWindow*> third = Windows(2, "Third");
    ShowWorkSpace(1);
    const std::vector<TTestWindow*> second = Windows(1, "Second");
    third[0]->SetClientGeometry(QRect(70, 80, 200, 120));
    // PointOn needs the window nodes to be visible, which they are only under expanded work-space
    // nodes.
    List->vst->expandAll();

    // A window of work space 2 dropped on the node of work space 1: it moves there and is listed last.
    Select({NodeOf(third[0])});
    // DropFrom is called directly with the source and the point, without a real drag. What moves
    // is the current selection, so each step selects its nodes first.
    ASSERT_TRUE(List->vst->DropFrom(List->vst, PointOn(WorkSpaceNode(1), TDropPlace::On)));
    EXPECT_EQ(third[0]->WorkSpace(), Box(1));
    EXPECT_EQ(third[0]->parentWidget(), Box(1)->widget());
    // Qt hides a widget when it gets a new parent and puts it at the parent's origin. The move
    // therefore has to show the window again and restore its place, which this check and the next
    // one cover.
    EXPECT_TRUE(third[0]->isVisible());
    EXPECT_EQ(third[0]->ClientGeometry(), QRect(70, 80, 200, 120))
        << "at the same place of its new work space";
    EXPECT_EQ(Titles(1), (std::vector<std::string>{"Second 1", "Third 1"}));
    EXPECT_EQ(Titles(2), (std::vector<std::string>{"Third 2"}));
    // The node keeps its own pointer to the work space, apart from the window's. Both have to
    // change with the move.
    EXPECT_EQ(TWindowTree::Data(NodeOf(third[0]))->WorkSpace, Box(1));

    // Onto a window node: to the end of that window's work space.
    Select({NodeOf(first[1]), NodeOf(third[1])});
    // The two windows come from different work spaces. They arrive behind the ones already there
    // and keep their order among themselves.
    ASSERT_TRUE(List->vst->DropFrom(List->vst, PointOn(NodeOf(second[0]), TDropPlace::On)));
    EXPECT_EQ(Titles(1), (std::vector<std::string>{"Second 1", "Third 1", "First 2", "Third 2"}));
    EXPECT_EQ(first[1]->WorkSpace(), Box(1));

    // Above a window node: before it, in its work space.
    Select({NodeOf(second[0])});
    ASSERT_TRUE(List->vst->DropFrom(List->vst, PointOn(NodeOf(first[0]), TDropPlace::Above)));
    EXPECT_EQ(Titles(0), (std::vector<std::string>{"Second 1", "First 1"}));
    EXPECT_EQ(second[0]->WorkSpace(), Box(0));

    // Above or below a work-space node: into that work space, at its end.
    Select({NodeOf(first[0])});
    // Above a work-space node doesn't mean the work space before it: the window goes into node 2
    // itself. That one was emptied by the earlier drops, so "First 1" is its only window.
    ASSERT_TRUE(List->vst->DropFrom(List->vst, PointOn(WorkSpaceNode(2), TDropPlace::Above)));
    EXPECT_EQ(Titles(2), (std::vector<std::string>{"First 1"}));
    EXPECT_EQ(first[0]->WorkSpace(), Box(2));
    Select({NodeOf(first[0])});
    ASSERT_TRUE(List->vst->DropFrom(List->vst, PointOn(WorkSpaceNode(1), TDropPlace::Below)));
    EXPECT_EQ(Titles(1).back(), "First 1");
    EXPECT_EQ(first[0]->WorkSpace(), Box(1));
    for (const auto& node : Tree->TopLevel())
        EXPECT_FALSE(TWindowTree::IsWindowNode(node.get())) << "no window at the top level";

    // A work-space node is not moved; a drop from anything but this list is refused.
    Select({WorkSpaceNode(2)});
    // The drop is accepted because it comes from the list itself, yet the three top-level nodes
    // stay as they are. True therefore doesn't mean that something has moved.
    ASSERT_TRUE(List->vst->DropFrom(List->vst, PointOn(WorkSpaceNode(0), TDropPlace::On)));
    EXPECT_EQ(Tree->TopLevel().size(), 3u);
    // A second tree of the list's base kind shows that the source is compared as an object: being
    // a tree isn't enough. The main window stands for a source that is no tree at all.
    TLensTreeView other;
    EXPECT_FALSE(List->vst->DropFrom(&other, PointOn(WorkSpaceNode(0), TDropPlace::On)));
    EXPECT_FALSE(List->vst->DropFrom(Main.get(), PointOn(WorkSpaceNode(0), TDropPlace::On)));
    EXPECT_TRUE(Tree->flags(Tree->IndexOf(NodeOf(second[0]))) & Qt::ItemIsDragEnabled);
    EXPECT_FALSE(Tree->flags(Tree->IndexOf(WorkSpaceNode(0))) & Qt::ItemIsDragEnabled);
}

TEST_F(LensShellWindowsList, DeletingAWorkSpaceClosesItsWindowsFirstAndNeverTheFirst) {
    const std::vector<TTestWindow*> first = Windows(1, "First");
    QScrollArea* second = AddWorkSpace("Second");
    ASSERT_NE(second, nullptr);
    ShowWorkSpace(1);
    const std::vector<TTestWindow*> inSecond = Windows(2, "Second");
    std::vector<std::string> closed;
    for (TTestWindow* window : inSecond) {
        // The QPointer turns null when the work space's scroll area is destroyed, so a window
        // closed after that would be recorded as "too late".
        QPointer<QScrollArea> box = second;
        // The handler set here has to pass the window on to Main, which does the real work of
        // closing; the session's count checked below depends on it.
        window->OnWindowClose = [this, &closed, box](TFormRUI* w) {
            closed.push_back(w->windowTitle().toStdString() + (box ? " in its work space" : " too late"));
            Main->OnWindowClosed(w);
        };
    }
    // The answer must be set up before the call that asks, because that call returns only after
    // the question has been closed.
    const auto answer = [](const char* button) {
        WhenModal(QStringLiteral("frmMsg"),
                  [button](QWidget* box) { box->findChild<QPushButton*>(button)->click(); });
    };
    answer("btnCancel");
    Main->btnDelScreenClick();
    EXPECT_EQ(Main->WorkSpaces->GetCount(), 2) << "cancelled";
    answer("btnOk");
    Main->btnDelScreenClick();
    // The windows are closed from the last to the first, and both while their work space still
    // exists.
    EXPECT_EQ(closed, (std::vector<std::string>{"Second 2 in its work space", "Second 1 in its work space"}));
    EXPECT_EQ(Main->WorkSpaces->GetCount(), 1);
    EXPECT_EQ(Tree->TopLevel().size(), 1u);
    EXPECT_EQ(Main->Session.Windows.count, 1);

    // The first work space showing: nothing after the question, its windows stay.
    ShowWorkSpace(0);
    // The question is asked for the first work space too, but even OK leaves it and its window in
    // place.
    answer("btnOk");
    Main->btnDelScreenClick();
    EXPECT_EQ(Main->WorkSpaces->GetCount(), 1);
    EXPECT_EQ(Titles(0), (std::vector<std::string>{"First 1"}));
    EXPECT_TRUE(first[0]->isVisible());
}

TEST_F(LensShellWindowsList, TheHeaderMenuAndTheDockLayoutEnableDeletingForLaterWorkSpacesOnly) {
    EXPECT_FALSE(Main->actSpaceDel->isEnabled());
    QScrollArea* second = AddWorkSpace("Second");
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(Main->actSpaceDel->isEnabled());
    // The header menu goes by the work space whose header it belongs to, not by the one showing:
    // the first one's header disables deleting although the second was just added.
    Main->HeaderPopup(Main->pnlAnalSpace);
    EXPECT_FALSE(Main->actSpaceDel->isEnabled());
    // The scroll area sits in the content widget of its dock, so the dock is two parents up.
    Main->HeaderPopup(qobject_cast<QDockWidget*>(second->parentWidget()->parentWidget()));
    EXPECT_TRUE(Main->actSpaceDel->isEnabled());
    ShowWorkSpace(0);
    // The action follows the dock layout with a delay, so the test waits for the state instead of
    // reading it at once.
    EXPECT_TRUE(WaitUntil([&] { return !Main->actSpaceDel->isEnabled(); })) << "the first shows";
    ShowWorkSpace(1);
    EXPECT_TRUE(WaitUntil([&] { return Main->actSpaceDel->isEnabled(); }));
}

TEST_F(LensShellWindowsList, RenamingTheShowingWorkSpaceRenamesItsNode) {
    ASSERT_NE(AddWorkSpace("Second"), nullptr);
    ShowWorkSpace(1);
    // Comes after the work space was added, so that the modified state checked at the end is due
    // to the renaming.
    Main->Session.SetNew();
    std::string offered;
    WhenModal(QStringLiteral("frmSetName"), [&](QWidget* modal) {
        auto* dialog = static_cast<TfrmSetName*>(modal);
        // The text is read before it is overwritten, to check that the dialog opens with the
        // present name.
        offered = dialog->edtName->text().toStdString();
        dialog->edtName->setText(QStringLiteral("Pressures"));
        dialog->accept();
    });
    Main->actSpaceEditExecute();
    EXPECT_EQ(offered, "Second");
    EXPECT_EQ(Main->WorkSpaces->GetName(1), "Pressures");
    EXPECT_EQ(Tree->index(1, 0).data().toString().toStdString(), "Pressures");
    EXPECT_TRUE(Main->Session.Modified());
}

TEST_F(LensShellWindowsList, SaveUIListWritesTheWindowsOfEachWorkSpaceWithItsIndex) {
    ASSERT_NE(AddWorkSpace("Empty"), nullptr);
    ASSERT_NE(AddWorkSpace("Charts"), nullptr);
    ShowWorkSpace(2);
    Windows(2, "Chart", TWindowKind::Graph);
    ShowWorkSpace(0);
    Windows(1, "Spread");
    // The work-space nodes in another order than the work spaces.
    Tree->MoveTo(WorkSpaceNode(2), WorkSpaceNode(0), TAttachMode::InsertBefore);
    pugi::xml_document project;
    pugi::xml_node uiList = project.append_child("UIList");
    // Expected is the order of the nodes with the index of the work space: the charts come first
    // since their node was moved to the front, but still carry index 2. The empty work space
    // writes no entry.
    List->SaveUIList(uiList);
    // Each entry is put into one text: the work space's index, the name of the first child, the ID
    // and the caption. The first child's name is included because the ID has to come first.
    std::vector<std::string> written;
    for (const pugi::xml_node ui : uiList.children("UI"))
        written.push_back(std::string(ui.attribute("TabIndex").value()) + ":" + ui.first_child().name() +
                          "=" + ui.child_value("ID") + ":" + ui.child_value("Caption"));
    EXPECT_EQ(written, (std::vector<std::string>{"2:ID=1:Chart 1", "2:ID=1:Chart 2", "0:ID=0:Spread 1"}));
}

TEST_F(LensShellWindowsList, ADoubleClickBringsTheWorkSpaceAndTheWindowForward) {
    const std::vector<TTestWindow*> first = Windows(2, "First");
    ASSERT_NE(AddWorkSpace("Second"), nullptr);
    ShowWorkSpace(1);
    ASSERT_EQ(Main->WorkSpaces->GetActiveIndex(), 1);
    Select({NodeOf(first[0])});
    List->vstDblClick();
    EXPECT_EQ(Main->WorkSpaces->GetActiveIndex(), 0);
    EXPECT_TRUE(WaitUntil([&] { return Main->WorkSpaces->FindShowingWorkSpace() == Box(0); }));
    // Qt keeps the child widgets in stacking order with the front one last, so the last place
    // among the children means in front.
    const QObjectList& stack = Box(0)->widget()->children();
    EXPECT_EQ(stack.indexOf(first[0]), stack.size() - 1) << "in front of its siblings";
    Select({WorkSpaceNode(1)});
    List->vstDblClick();
    EXPECT_TRUE(WaitUntil([&] { return Main->WorkSpaces->FindShowingWorkSpace() == Box(1); }));
}

TEST_F(LensShellWindowsList, TheDeleteButtonClosesTheSelectedWindowOrTheWorkSpacesWindows) {
    const std::vector<TTestWindow*> windows = Windows(3, "Spread");
    EXPECT_TRUE(List->Panel1->isHidden()) << "nothing shows the panel";
    List->vst->clearSelection();
    // Without a selection the button must change nothing.
    List->LMDSpeedButton2Click();
    EXPECT_EQ(Main->Session.Windows.count, 3) << "nothing selected";
    Select({NodeOf(windows[1])});
    List->LMDSpeedButton2Click();
    EXPECT_EQ(Titles(0), (std::vector<std::string>{"Spread 1", "Spread 3"}));
    Select({WorkSpaceNode(0)});
    // For a work-space node the button closes the windows in it but keeps the work space, unlike
    // the delete command of the main window.
    List->LMDSpeedButton2Click();
    EXPECT_TRUE(Titles(0).empty());
    EXPECT_EQ(Tree->TopLevel().size(), 1u) << "the node stays, empty";
    EXPECT_EQ(Main->Session.Windows.count, 0);
}

TEST_F(LensShellWindowsList, ScreenshotsOfTheMainWindowAndTheList) {
    Windows(3, "Spread");
    Windows(1, "Trend", TWindowKind::Graph);
    ASSERT_NE(AddWorkSpace("Pressures"), nullptr);
    ShowWorkSpace(1);
    Windows(2, "Pressure", TWindowKind::Graph);
    ShowWorkSpace(0);
    Main->LMDSpeedButton6->click();
    Main->actWindows->trigger();
    List->vst->expandAll();
    List->vst->clearSelection();
    // Lets pending layout and paint events run, so that the pictures show the arranged windows and
    // the expanded list.
    QCoreApplication::processEvents();
    CheckScreenshot(Main->grab().toImage(), QStringLiteral("lens_main_window.png"));
    CheckScreenshot(List->grab().toImage(), QStringLiteral("lens_windows_list.png"));
}

} // namespace lens
