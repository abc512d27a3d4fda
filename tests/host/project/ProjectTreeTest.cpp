// The project tree: views created from the view list and where their windows go, the display modes
// and row heights, the window arrangements, tag drops, double-clicks, close requests of views and
// the delete button.
#include <QCoreApplication>
#include <QPointer>
#include <QDockWidget>
#include <QMainWindow>
#include <QScrollArea>
#include <QPushButton>
#include <QTreeView>

#include "../../common/TraceListener.h"
#include "../pinz/PinzHost.h"
#include "ClsRunUI.h"
#include "ClsValueList.h"
#include "ClsViewArranger.h"
#include "ClsWorkSpaceManager.h"
#include "FormMsg.h"
#include "PinzLoader.h"
#include "ProjectFixture.h"
#include "QVViewContract.h"

namespace {
class ProjectTree : public ProjectTest {
protected:
    // The windows are shown and have fixed sizes, so that row rectangles, work-space areas and
    // window bounds are real when the tests read them.
    void StartWithViews() {
        Start({"QV_OPCServer"}, {"PrjTrend", "PrjGrid", "PrjGauge"});
        Host->Main->Main->resize(1200, 800);
        Host->Main->Main->show();
        Project().resize(400, 500);
        Project().show();
    }
    // Null once the view has no node any more; several tests use that to see that a view has gone.
    TProjectNode* NodeOf(TPinzQV* view) { return Model().FindObject(view); }
    // The middle of the node's row in viewport coordinates, which the drag handlers take. The tree
    // is opened first because a row in a closed branch has no rectangle.
    QPoint PointOf(TProjectNode* node) {
        Project().Tree()->expandAll();
        return Project().Tree()->visualRect(Model().IndexOf(node)).center();
    }
};
} // namespace

TEST_F(ProjectTree, ViewFromTheViewListGetsItsNodeCommandsAndWindowInTheActiveWorkSpace) {
    StartWithViews();
    CallLogTake();
    TPinzQV* view = Host->AddView("Project Trend");
    ASSERT_NE(view, nullptr);
    TProjectNode* node = NodeOf(view);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->Parent, Project().WorkSpaceNodes()[0]);
    EXPECT_EQ(node->Data->Caption, "PrjTrend");
    EXPECT_EQ(node->Data->FileText, "PrjTrend");
    ASSERT_NE(node->Data->ViewWindow, nullptr);
    ASSERT_NE(node->Data->ViewWindow->parentWidget(), nullptr);
    // Two levels up: the window lies on the work space's inner widget, and that widget lies in the
    // box.
    EXPECT_EQ(node->Data->ViewWindow->parentWidget()->parentWidget(), Host->Main->MainBox)
        << "the window lies in the work space's scroll box";
    EXPECT_EQ(Host->Main->WorkSpaces->IndexOfView(node->Data->ViewWindow), 0);
    EXPECT_EQ(Cell(node, TProjectTreeModel::colFile), "PrjTrend window")
        << "a view with a window shows its caption";
    EXPECT_NE(node->Data->PopupMenu, nullptr);
    EXPECT_TRUE(Model().data(Model().IndexOf(node), TProjectTreeModel::MenuMarkRole).toBool());
    EXPECT_GE(node->Data->ImageIndex, 2);
    // The whole sequence in its order, so an added, missing or moved code fails here.
    EXPECT_EQ(Codes(CallLogTake(), "PrjTrend"), (std::vector<int>{15, 29, 46, 11, 17}));
    EXPECT_EQ(Host->Changed, 1);

    Project().SetDAQRun(true);
    // The project and the view manager are each told of the run, so the view added next joins a
    // run that both know of.
    Host->Rui->SetDAQRun(true);
    CallLogTake();
    TPinzQV* second = Host->AddView("Project Gauge");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(Only(CallLogTake(), "PrjGauge#102 DAQRun 1").size(), 1u) << "a view added while running runs";
}

TEST_F(ProjectTree, MovedViewWindowReachesTheMainWindowsHandler) {
    StartWithViews();
    // The handler is a plain function pointer and cannot capture, so the list it fills has to be
    // static. A static outlives the test, hence the clear before use.
    static std::vector<QWidget*> moved;
    moved.clear();
    // A handler is a function with a context pointer. The context stays null because the function
    // works on the static list.
    Project().OnViewMoved = {[](void*, QWidget* window) { moved.push_back(window); }, nullptr};
    TPinzQV* view = Host->AddView("Project Trend");
    ASSERT_NE(view, nullptr);
    QWidget* window = NodeOf(view)->Data->ViewWindow;
    // Drops any moves reported while the view was being placed, so that what follows comes from
    // the move below.
    moved.clear();
    // The offset must not be zero, as Qt sends no move event for an unchanged position.
    window->move(window->pos() + QPoint(13, 7));
    ASSERT_FALSE(moved.empty());
    EXPECT_EQ(moved.back(), window);
}

TEST_F(ProjectTree, TextDisplayMakesEveryNodeTwentyPixelsHigh) {
    StartWithViews();
    ASSERT_NE(Host->AddView("Project Trend"), nullptr);
    QTreeView* tree = Project().Tree();
    tree->expandAll();
    // Measures the rows the tree shows. The hidden groups are skipped, since they have no height
    // and would spoil the comparison with one common value.
    const auto heights = [&] {
        std::vector<int> all;
        for (TProjectNode* n : Model().AllNodes())
            if (!tree->isRowHidden(n->Row(), Model().IndexOf(n->Parent)))
                all.push_back(tree->visualRect(Model().IndexOf(n)).height());
        return all;
    };
    Project().ApplyShowMode(2);
    const std::vector<int> large = heights();
    // As many rows of 34 as there are rows means that none differs.
    EXPECT_EQ(std::count(large.begin(), large.end(), 34), static_cast<long>(large.size()))
        << "32-pixel pictures: every kind shown is 34 high";
    Project().ApplyShowMode(TfrmProject::ShowTextMode);
    for (int h : heights())
        EXPECT_EQ(h, 20);
    EXPECT_EQ(Host->ShowMode, 0);
    EXPECT_FALSE(Model().data(Model().IndexOf(Root(0)), Qt::DecorationRole).isValid()) << "no pictures";
}

// Runs without the project fixture, because the arranger works out rectangles from a count and a
// size and needs no windows.
TEST(ViewArranger, GridsAndCascadeOfTheWindowCommands) {
    // The grids leave 5 pixels free on each axis, so this size gives 800 by 600 to share out,
    // which keeps the cells easy to check.
    const QSize parent(805, 605);
    struct TCase {
        int Count;
        bool Vertical;
        std::vector<QRect> Cells;
    };
    // Vertical fills column by column, Horizontal row by row, and the last column or row shares
    // its full length among the windows left for it. Five vertical: three columns of 800 / 3 = 266
    // pixels, the remaining 2 unused; two windows of 300 in each of the first two, and the fifth
    // alone with 600. Five horizontal turns this round: three rows of 200, the last window 800
    // wide. No windows give an empty list.
    const TCase cases[] = {
        {4, true, {{0, 0, 400, 300}, {0, 300, 400, 300}, {400, 0, 400, 300}, {400, 300, 400, 300}}},
        {5,
         true,
         {{0, 0, 266, 300},
          {0, 300, 266, 300},
          {266, 0, 266, 300},
          {266, 300, 266, 300},
          {532, 0, 266, 600}}},
        {5,
         false,
         {{0, 0, 400, 200},
          {400, 0, 400, 200},
          {0, 200, 400, 200},
          {400, 200, 400, 200},
          {0, 400, 800, 200}}},
        {3, true, {{0, 0, 400, 300}, {0, 300, 400, 300}, {400, 0, 400, 600}}},
        {1, false, {{0, 0, 800, 600}}},
        {0, true, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.Count) + (c.Vertical ? " vertical" : " horizontal"));
        EXPECT_EQ(c.Vertical ? TViewArranger::Vertical(c.Count, parent)
                             : TViewArranger::Horizontal(c.Count, parent),
                  c.Cells);
    }
    // The cascade gives each window half the area, 400 / 2 by 300 / 2, with no 5 pixels taken off,
    // and shifts each one 20 pixels right and down from the one before.
    EXPECT_EQ(TViewArranger::Step(3, QSize(400, 300), 20),
              (std::vector<QRect>{{0, 0, 200, 150}, {20, 20, 200, 150}, {40, 40, 200, 150}}));
}

TEST_F(ProjectTree, AlignVerticalPlacesTheWindowsOfTheActiveWorkSpace) {
    StartWithViews();
    // Five is the smallest count here that leaves one window alone in the third column or row, the
    // case checked at the end.
    for (int i = 0; i < 5; ++i)
        ASSERT_NE(Host->AddView(i % 2 ? "Project Gauge" : "Project Trend"), nullptr);
    std::vector<QWidget*> windows;
    // The nodes come in the order the views were added, which is also the order in which the
    // arranger's cells are handed out.
    for (TProjectNode* n : NodesOfKind(pnView))
        windows.push_back(n->Data->ViewWindow);
    ASSERT_EQ(windows.size(), 5u);
    for (QWidget* w : windows) {
        ASSERT_NE(w, nullptr);
        ASSERT_NE(w->parentWidget(), nullptr) << w->objectName().toStdString();
    }
    // The area is that of the widget the windows lie on. The expected cells have to be worked out
    // from the same size the project uses.
    const QSize area = windows[0]->parentWidget()->size();
    Project().AlignVertical();
    const std::vector<QRect> expected = TViewArranger::Vertical(5, area);
    for (size_t i = 0; i < windows.size(); ++i)
        EXPECT_EQ(windows[i]->geometry(), expected[i]) << i;
    EXPECT_EQ(windows[4]->height(), area.height() - 5) << "the last column's window is full height";
    Project().AlignHorizontal();
    EXPECT_EQ(windows[4]->width(), area.width() - 5) << "the last row's window is full width";
}

TEST_F(ProjectTree, TagsDropOnlyOnAViewWhileStopped) {
    StartWithViews();
    TPinzQV* view = Host->AddView("Project Trend");
    ASSERT_NE(view, nullptr);
    QWidget* tags = Host->Tags->Tree();
    const QPoint onView = PointOf(NodeOf(view));
    const QPoint onProject = PointOf(Root(0));
    EXPECT_TRUE(Project().vstDragOver(tags, onView));
    EXPECT_FALSE(Project().vstDragOver(tags, onProject)) << "not a view";
    EXPECT_FALSE(Project().vstDragOver(Host->Main->DeviceTree, onView)) << "not the tag list";
    Project().SetDAQRun(true);
    EXPECT_FALSE(Project().vstDragOver(tags, onView)) << "not while running";
    // The run is ended before the drop, because tags are refused while running.
    Project().SetDAQRun(false);

    CallLogTake();
    Project().vstDragDrop(tags, onView);
    const std::string drop = CallLogKept("PrjTrend code 78");
    // The drop reaches the view in two steps: code 78 carries the address of the view's node, and
    // the Drop call carries the tree the tags come from.
    EXPECT_NE(drop.find("p1=" + std::to_string(reinterpret_cast<intptr_t>(NodeOf(view)))), std::string::npos);
    EXPECT_EQ(Only(CallLogTake(), "Drop tree=" + std::to_string(reinterpret_cast<intptr_t>(tags))).size(), 1u)
        << "the view gets the tag list's tree";

    // Any tree marked as the tag list is one.
    QTreeView marked;
    // The tag list is known by this property, not by its address, so even an empty tree made here
    // is accepted, while the device tree above was refused.
    marked.setProperty(TagProperty, TagTreeTag);
    EXPECT_TRUE(Project().vstDragOver(&marked, onView));
}

TEST_F(ProjectTree, DoubleClickBringsAWindowForwardUnlessItIsOnTop) {
    StartWithViews();
    TPinzQV* first = Host->AddView("Project Trend");
    TPinzQV* second = Host->AddView("Project Gauge");
    ASSERT_TRUE(first && second);
    // The window added last lies on top, so the first view's window is the one below.
    QWidget* top = NodeOf(second)->Data->ViewWindow;
    QWidget* below = NodeOf(first)->Data->ViewWindow;
    // Adding the views has already counted as changes, so the checks go by the difference.
    const int changed = Host->Changed;
    TTraceListener trace;
    ASSERT_TRUE(trace.Live());
    Project().vstDblClick(NodeOf(second));
    EXPECT_EQ(Host->Changed, changed) << "the window on top: nothing";
    EXPECT_TRUE(trace.Drain().empty());
    Project().vstDblClick(NodeOf(first));
    EXPECT_EQ(Host->Changed, changed + 1);
    // Qt stacks sibling widgets in the order of the children list, so the last child is the one on
    // top.
    EXPECT_EQ(top->parentWidget()->children().back(), below) << "brought to the top";
    EXPECT_TRUE(trace.WaitFor("Left=" + std::to_string(below->x())));

    // A minimised window takes back its bounds.
    const QRect bounds = below->geometry();
    // Called by name because the test holds the window as a plain QWidget. invokeMethod returns
    // false when there is no such method, which the ASSERT catches.
    ASSERT_TRUE(QMetaObject::invokeMethod(below, "SysCommand", Q_ARG(int, 0xF020)));
    ASSERT_TRUE(below->property("Minimized").toBool());
    Project().vstDblClick(NodeOf(first));
    EXPECT_FALSE(below->property("Minimized").toBool());
    EXPECT_EQ(below->geometry(), bounds);

    Host->TakeCalls();
    // A work-space node has no view window; its double-click asks the host to show the work
    // space's panel under its name.
    Project().vstDblClick(Project().WorkSpaceNodes()[0]);
    EXPECT_EQ(Host->TakeCalls(),
              std::vector<std::string>{"show panel 1 " + Host->Main->WorkSpaces->GetName(0)});
}

TEST_F(ProjectTree, CloseRequestOfAViewTheManagerDoesNotHoldKeepsOrReleasesItsOwnersInstance) {
    StartWithViews();
    // A view loaded by the test itself, past the view manager. The module has to stay loaded until
    // the view is deleted, since the code that deletes it lies in that library.
    struct TOwned {
        void* Module = nullptr;
        TPinzEntries Entries;
        TPinzQV* View = nullptr;
    };
    const auto make = [&] {
        TOwned owned;
        owned.Module = PINZ_LoadDll((Folder->Path() + "/Plugin/PrjGauge.rpu").c_str(), owned.Entries);
        owned.View = owned.Entries.Create(QCoreApplication::instance(), nullptr, ntView, false, nullptr);
        return owned;
    };
    // Release is a plain function pointer without captures, so the list and the delete function it
    // uses have to be static.
    static std::vector<TPinzQV*> released;
    static TDeletePinzInstance deleter = nullptr;
    released.clear();
    // The keep pass has to come first. The list is cleared once, ahead of the loop, and after a
    // release it would no longer be empty when the keep pass checks it.
    for (int keep : {1, 0}) {
        SCOPED_TRACE("keep " + std::to_string(keep));
        TOwned owned = make();
        ASSERT_NE(owned.View, nullptr);
        deleter = owned.Entries.Delete;
        // Reports the view by hand, which gives it its node although the manager does not hold it.
        Project().OnRuiAdded(owned.View, 0);
        TProjectNode* node = NodeOf(owned.View);
        ASSERT_NE(node, nullptr);
        TRuiOwnerRecord owner;
        owner.Release = [](TPinzQV* view) {
            released.push_back(view);
            deleter(view);
        };
        // With a module in the record the project also unloads the library after the release. The
        // keep pass leaves it null, because there the test frees the library itself.
        owner.Module = keep ? nullptr : owned.Module;
        // The node just points to this record on the stack, so the record must live until the
        // close is done. The wait below sits in the same scope for that reason.
        node->Data->OwnerRecord = &owner;
        Project().RequestClose(owned.View, keep);
        // The node may go some time after RequestClose has returned, so the test waits for it, at
        // most 5 seconds.
        ASSERT_TRUE(WaitUntil([&] { return NodeOf(owned.View) == nullptr; }, 5000)) << "the node goes";
        EXPECT_EQ(Project().SelectedNode(), Root(0));
        if (keep) {
            EXPECT_TRUE(released.empty()) << "the owner keeps its instance";
            // The kept instance is still alive and belongs to the test. It is deleted before its
            // library is freed; the other way round the delete would call code that is gone.
            owned.Entries.Delete(owned.View);
            PINZ_FreeDll(owned.Module);
        } else {
            EXPECT_EQ(released, std::vector<TPinzQV*>{owned.View});
        }
    }
    // Holds for both passes: the first library was freed by the test, the second through the
    // owner's record.
    EXPECT_FALSE(IsMapped(Folder->Path() + "/Plugin/PrjGauge.rpu"));
}

TEST_F(ProjectTree, DeleteRemovesTheSelectedViewAndStaysOffOnItsWorkSpace) {
    StartWithViews();
    TPinzQV* first = Host->AddView("Project Trend");
    TPinzQV* second = Host->AddView("Project Gauge");
    ASSERT_TRUE(first && second);
    QPushButton* del = Project().DeleteButton();
    EXPECT_FALSE(del->isEnabled());
    Project().Select(NodeOf(first));
    EXPECT_TRUE(del->isEnabled()) << "a view is selected";
    EXPECT_EQ(Host->Main->Grid->Count(), 3) << "the grid shows the view's page";
    del->click();
    EXPECT_EQ(NodeOf(first), nullptr);
    // Two views were loaded, so one entry is left once the view is gone from the manager as well
    // as from the tree.
    EXPECT_EQ(Host->Rui->RunPinList.size(), 1u) << "the manager unloaded the view";
    TProjectNode* space = Project().WorkSpaceNodes()[0];
    // The selection falls back from the deleted view to the work space it lay in.
    EXPECT_EQ(Project().SelectedNode(), space);
    EXPECT_FALSE(del->isEnabled()) << "not on a work space";
    // Calls the handler directly, because click() does nothing on a disabled button. The handler
    // itself has to leave a work space alone.
    Project().btnDelClick();
    EXPECT_EQ(Project().WorkSpaceNodes().size(), 1u);
    EXPECT_NE(NodeOf(second), nullptr) << "the work space's other view keeps its node";
}

TEST_F(ProjectTree, WorkSpaceCommandsKeepNodesAndSpacesTogether) {
    StartWithViews();
    TWorkSpaceManager& spaces = *Host->Main->WorkSpaces;
    // The box identifies the work space from here on: its node is made with it, and DelWorkSpace
    // takes it below.
    QScrollArea* box = spaces.AddWorkSpace("Second", true);
    Project().AddWorkSpaceNode(box, "Second");
    TPinzQV* inSecond = Host->AddView("Project Trend");
    ASSERT_NE(inSecond, nullptr);
    EXPECT_EQ(NodeOf(inSecond)->Parent, Project().WorkSpaceNodes()[1]);
    // Takes no index: the active work space is meant, here the second. The node's caption and the
    // manager's name have to change together.
    Project().RenameWorkSpace("Upper");
    EXPECT_EQ(Project().WorkSpaceNodes()[1]->Data->Caption, "Upper");
    EXPECT_EQ(spaces.GetName(1), "Upper");

    int right = -1, bottom = -1;
    QWidget* window = NodeOf(inSecond)->Data->ViewWindow;
    // GetRuiExtent finds the window by the Tag on the widget it lies on, so the mark goes on the
    // parent, not on the window.
    window->parentWidget()->setProperty("Tag", 7);
    window->setGeometry(30, 40, 200, 150);
    Project().GetRuiExtent(7, right, bottom);
    // The extent is position plus size, 30 + 200 and then 40 + 150. QRect::right() would give 229,
    // one less.
    EXPECT_EQ(right, 230);
    EXPECT_EQ(bottom, 190);
    Project().GetRuiExtent(8, right, bottom);
    // An unknown tag has to reset both values. Left as they were, they would still hold 230 and
    // 190 and add up to 420.
    EXPECT_EQ(right + bottom, 0);

    // Has to be called before the dialog opens, since DelWorkSpace does not return until it is
    // answered. It serves one dialog, so each delete gets its own. The choice is captured by value
    // because the click comes after this function has returned.
    const auto answer = [](bool ok) {
        OnNextModal([ok](QWidget* modal) {
            if (auto* box = qobject_cast<TfrmMsg*>(modal))
                (ok ? box->btnOk : box->btnCancel)->click();
        });
    };
    answer(false);
    Project().DelWorkSpace(box);
    // Cancelling must leave the work space as it was, so the same box can be deleted in the next
    // step.
    EXPECT_EQ(spaces.GetCount(), 2) << "cancelled";
    answer(true);
    Project().DelWorkSpace(box);
    EXPECT_EQ(spaces.GetCount(), 1);
    EXPECT_EQ(Project().WorkSpaceNodes().size(), 1u);
    EXPECT_EQ(NodeOf(inSecond), nullptr) << "its view goes with it";
    // The view has to leave the manager too, not just the tree, or the manager would keep a view
    // without a work space.
    EXPECT_TRUE(Host->Rui->RunPinList.empty()) << "unloaded by the view manager";

    // Renames the one work space that is left; the manager and the node have to agree on the name
    // again.
    Project().ResetWorkSpaces("Main Hall", false);
    EXPECT_EQ(spaces.GetName(0), "Main Hall");
    EXPECT_EQ(Project().WorkSpaceNodes()[0]->Data->Caption, "Main Hall");
}

TEST_F(ProjectTree, ViewTitleTypedOnTheGridBecomesItsFileText) {
    StartWithViews();
    TPinzQV* view = Host->AddView("Project Trend");
    ASSERT_NE(view, nullptr);
    Project().Select(NodeOf(view));
    ASSERT_EQ(Host->Main->Grid->Count(), 3);
    TPropValue* title = Host->Main->Grid->GetItem(1);
    // The row gets its value before the change is reported, as in a real edit, because the handler
    // finds the new title in the row.
    title->SetValue("Boiler Trend");
    const int changed = Host->Changed;
    Host->Main->Grid->OnPropChange(title, 1, pcTextCommitted, nullptr);
    EXPECT_EQ(NodeOf(view)->Data->FileText, "Boiler Trend");
    EXPECT_EQ(Host->Changed, changed + 1);
    // The grid follows the selection, so going back to the project node replaces the view's 3 rows
    // with the project page.
    Project().Select(Root(0));
    EXPECT_EQ(Host->Main->Grid->Count(), TfrmProject::RowCount) << "the project node shows the project page";
}

TEST_F(ProjectTree, NewProjectLeavesTheWindowsOfRemovedWorkSpacesToTheirViews) {
    StartWithViews();
    TWorkSpaceManager& spaces = *Host->Main->WorkSpaces;
    Project().AddWorkSpaceNode(spaces.AddWorkSpace("Second", true), "Second");
    // The view lands in the second work space, the active one, which is the one SetNew removes.
    TPinzQV* view = Host->AddView("Project Trend");
    ASSERT_NE(view, nullptr);
    // A QPointer turns null when its widget is destroyed, so the test can tell a window that was
    // left alone from one already deleted.
    QPointer<QWidget> window = NodeOf(view)->Data->ViewWindow;
    Project().SetNew(false); // as the main window clears a project: the views go after it
    EXPECT_EQ(spaces.GetCount(), 1);
    // Qt deletes children with their parent, so the window has to be taken off the work space
    // before that is destroyed. Otherwise it would go here, while its view still holds it.
    ASSERT_FALSE(window.isNull()) << "the work space went without its view's window";
    EXPECT_FALSE(window->isVisible());
    // The views are unloaded after the work spaces, and each view frees its own window. This is
    // why the window had to outlive its work space: deleted earlier, it would be freed a second
    // time here.
    Host->Rui->ClearPinzDll();
    EXPECT_TRUE(window.isNull()) << "the view freed its window";
}
