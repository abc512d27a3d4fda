// The run-time view window base: snapping to siblings and to the parent's edges, maximise into the
// parent, minimise and restore, the caption rule and the position notice.
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include "FormRUI.h"

namespace {

class TTestRui : public TFormRUI {
public:
    using TFormRUI::TFormRUI;
    std::string GetRuiCaption() const override { return Caption(); }
};

// Both windows are children of the 800 x 600 parent, which deletes them. The snapping numbers
// below rest on this layout: the sibling covers x 100 to 300 and y 100 to 250.
class RuiWindow : public ::testing::Test {
protected:
    void SetUp() override {
        parent.resize(800, 600);
        parent.show();
        window = new TTestRui(&parent);
        window->setGeometry(500, 400, 300, 200);
        sibling = new TTestRui(&parent);
        sibling->setGeometry(100, 100, 200, 150); // right 300, bottom 250
        // Without this the window would not snap at all, as the test of the parent rectangle
        // shows.
        window->CaptureParentRect();
    }
    QWidget parent;
    TTestRui* window = nullptr;
    TTestRui* sibling = nullptr;
};

TEST_F(RuiWindow, SnapsToSiblingsAndToTheParentsEdges) {
    const QSize size(300, 200);
    struct TCase {
        const char* what;
        QPoint proposed;
        QPoint expected;
    } cases[] = {
        {"left edge 10 px right of the sibling's right edge", {310, 150}, {300, 150}},
        {"11 px: no snap", {311, 150}, {311, 150}},
        {"left edge 10 px left of it", {290, 150}, {300, 150}},
        {"top equal to the sibling's top: not inside its span", {310, 100}, {310, 100}},
        {"one pixel lower it snaps", {310, 101}, {300, 101}},
        {"right edge near the sibling's left edge", {-195, 150}, {-200, 150}},
        {"top near the sibling's bottom", {150, 258}, {150, 250}},
        {"x = -10 snaps to the parent's left edge", {-10, 300}, {0, 300}},
        {"x = -11 stays", {-11, 300}, {-11, 300}},
        {"y = 10 snaps to the parent's top", {450, 10}, {450, 0}},
        {"right edge on the line 100 px inside: 390", {390, 300}, {400, 300}},
        {"410", {410, 300}, {400, 300}},
        {"389 stays", {389, 300}, {389, 300}},
        {"411 stays", {411, 300}, {411, 300}},
        {"bottom edge on the line 100 px inside the bottom", {450, 305}, {450, 300}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(window->SnapPosition(c.proposed, size), c.expected) << c.what;
    EXPECT_EQ(window->SnapPosition({310, 150}, {50, 40}).x(), 300) << "only the position changes";
}

TEST_F(RuiWindow, SnapsOnlyOnceTheParentRectangleIsTaken) {
    // Unlike the fixture's window, this one never calls CaptureParentRect itself; the parent's
    // resize has to do it.
    TTestRui fresh(&parent);
    EXPECT_FALSE(fresh.ParentRectCaptured);
    EXPECT_EQ(fresh.SnapPosition({-5, 300}, {300, 200}), QPoint(-5, 300));
    parent.resize(820, 600); // the parent's client rectangle changes only with its size
    EXPECT_TRUE(fresh.ParentRectCaptured);
    EXPECT_EQ(fresh.ParentRect, QRect(0, 0, 820, 600));
    EXPECT_EQ(fresh.SnapPosition({-5, 300}, {300, 200}), QPoint(0, 300));
    TTestRui orphan(nullptr);
    orphan.CaptureParentRect();
    EXPECT_EQ(orphan.SnapPosition({-5, 3}, {300, 200}), QPoint(-5, 3)) << "no parent, no snapping";
}

TEST_F(RuiWindow, DraggingTheCaptionMovesWithSnapping) {
    QWidget* caption = window->findChild<QWidget*>("pnlCaption");
    ASSERT_NE(caption, nullptr);
    int notices = 0;
    window->OnPosChanged = [&](TFormRUI* sender) {
        EXPECT_EQ(sender, window);
        ++notices;
    };
    // From here the pointer's shift of (-92, -200) proposes (308, 150). That is 8 px from the
    // sibling's right edge 300 and between its top 100 and bottom 250, so x becomes 300 and y
    // stays 150.
    window->move(400, 350);
    QTest::mousePress(caption, Qt::LeftButton, {}, {20, 5});
    // The pointer moves the window's left edge to 8 px right of the sibling, inside its span.
    QMouseEvent move(QEvent::MouseMove, QPointF(20, 5),
                     caption->mapToGlobal(QPointF(20, 5)) + QPointF(-92, -200), Qt::NoButton, Qt::LeftButton,
                     {});
    // sendEvent delivers before it returns, so the window has moved by the time the button is
    // released.
    QApplication::sendEvent(caption, &move);
    QTest::mouseRelease(caption, Qt::LeftButton, {}, {20, 5});
    EXPECT_EQ(window->pos(), QPoint(300, 150));
    EXPECT_GT(notices, 0);
}

TEST_F(RuiWindow, MaximiseFillsTheParentAndRestores) {
    const QRect normal(20, 30, 300, 200);
    window->setGeometry(normal);
    window->SysCommand(TFormRUI::scMaximize);
    EXPECT_TRUE(window->FillParent);
    // The filled size is the parent's 800 x 600 less 5 px in each direction.
    EXPECT_EQ(window->geometry(), QRect(0, 0, 795, 595));
    window->SysCommand(TFormRUI::scMaximizeCaption);
    EXPECT_FALSE(window->FillParent);
    EXPECT_EQ(window->geometry(), normal) << "maximise twice returns to the earlier bounds";

    window->SysCommand(TFormRUI::scMaximize);
    // Minimised from the filled state, so the restore below has to return to the filled bounds and
    // not to the normal ones.
    window->SysCommand(TFormRUI::scMinimize);
    EXPECT_TRUE(window->Minimized);
    window->SysCommand(TFormRUI::scMaximize);
    EXPECT_TRUE(window->Minimized) << "a maximise while minimised is ignored";
    window->SysCommand(TFormRUI::scRestore);
    EXPECT_FALSE(window->Minimized);
    // The bounds are the filled ones again but the flag is off, so the next maximise, the double
    // click below, fills the parent instead of returning to earlier bounds.
    EXPECT_FALSE(window->FillParent);
    EXPECT_EQ(window->geometry(), QRect(0, 0, 795, 595)) << "back at the filled bounds";

    // A double click on the caption maximises as the button does.
    window->setGeometry(normal);
    QTest::mouseDClick(window->findChild<QWidget*>("pnlCaption"), Qt::LeftButton, {}, {30, 5});
    EXPECT_TRUE(window->FillParent);
}

// DefaultCaption keeps the first title, "A", through all later titles. SetRuiCaption changes the
// visible caption until SetCaption has given the window another name.
TEST_F(RuiWindow, CaptionFollowsTheFirstTitleUntilTheUserRenamesIt) {
    EXPECT_EQ(window->property("WindowClass").toString(), "TFormRui");
    window->SetRuiCaption("A");
    EXPECT_EQ(window->Caption(), "A");
    EXPECT_EQ(window->DefaultCaption, "A");
    window->SetRuiCaption("C");
    EXPECT_EQ(window->Caption(), "C") << "not renamed: the new title";
    window->SetCaption("B");
    window->SetRuiCaption("D");
    EXPECT_EQ(window->Caption(), "B") << "renamed by the user: stays";
    EXPECT_EQ(window->DefaultCaption, "A");

    // The same rule when the rename follows the first title directly, with no second title in
    // between.
    TTestRui other(&parent);
    other.SetRuiCaption("A");
    other.SetCaption("B");
    other.SetRuiCaption("C");
    EXPECT_EQ(other.Caption(), "B");
}

} // namespace
