// The analysis window base on a real work space of the main window: snapping while the caption is
// dragged, the maximise toggle by its button and by a double click on the caption, resizing by an
// edge, the work space's scroll range after a move, windows that come back from beyond the left
// and the top edge, and the picture of a window.
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include "ClsFormImage.h"
#include "LensFixture.h"

namespace lens {

namespace {

// A drag with the left button from a point of a widget by delta, as the mouse gives it: the
// screen positions count from where the press was, however the widget moves meanwhile.
void Drag(QWidget* widget, const QPoint& from, const QPoint& delta) {
    const QPoint origin = widget->mapToGlobal(from);
    const auto send = [widget, from, origin](QEvent::Type type, const QPoint& offset,
                                             Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(from + offset), QPointF(origin + offset), Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &event);
    };
    send(QEvent::MouseButtonPress, {}, Qt::LeftButton);
    send(QEvent::MouseMove, delta / 2, Qt::LeftButton);
    send(QEvent::MouseMove, delta, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, delta, Qt::NoButton);
}

} // namespace

class LensShellWindowBase : public LensShellFixture {
protected:
    void SetUp() override {
        LensShellFixture::SetUp();
        StartMain();
        Main->AddWindowClass(TWindowKind::Spread, TestWindowClass(Main.get()));
        Main->resizeDocks({Main->pnlDataFiles}, {200}, Qt::Horizontal);
        ASSERT_TRUE(WaitUntil([&] { return Main->LMDScrollBox1->viewport()->width() > 500; }));
    }
    TTestWindow* Window(const QRect& place) {
        TTestWindow* window = NewTestWindow();
        window->SetClientGeometry(place);
        return window;
    }
};

TEST_F(LensShellWindowBase, DraggingTheCaptionSnapsToASiblingAndToTheWorkSpaceEdge) {
    TTestWindow* sibling = Window(QRect(100, 100, 200, 150));
    TTestWindow* moved = Window(QRect(320, 300, 150, 100));
    const QPoint grip(30, TFormRUI::CaptionHeight() / 2);
    // Left edge 7 right of the sibling's right edge, top inside its span.
    Drag(moved->CaptionBar(), grip, QPoint(307, 120) - QPoint(320, 300));
    EXPECT_EQ(moved->ClientGeometry(), QRect(300, 120, 150, 100));
    // The same with the top above the sibling's top: no snapping to it.
    Drag(moved->CaptionBar(), grip, QPoint(307, 90) - QPoint(300, 120));
    EXPECT_EQ(moved->ClientGeometry(), QRect(307, 90, 150, 100));
    // To x = -8: the work space's left edge.
    Drag(moved->CaptionBar(), grip, QPoint(-8, 400) - QPoint(307, 90));
    EXPECT_EQ(moved->ClientGeometry().topLeft(), QPoint(0, 400));
    EXPECT_EQ(sibling->ClientGeometry(), QRect(100, 100, 200, 150)) << "the sibling stays";
}

TEST_F(LensShellWindowBase, ResizingByAnEdgeSnapsTheProposedRectangleToo) {
    TTestWindow* window = Window(QRect(40, 40, 300, 200));
    const int right = window->width() - 2;
    // Drag the right edge until the right side is 6 pixels short of the work space's right edge.
    const int workSpaceRight = window->ParentRect.right() + 1;
    Drag(window, QPoint(right, 100), QPoint(workSpaceRight - 6 - (40 + 300), 0));
    EXPECT_EQ(window->ClientGeometry().right() + 1, workSpaceRight)
        << "the right edge lies on the work space's";
    // A plain resize far from every edge keeps the left edge and takes the new width.
    Drag(window, QPoint(window->width() - 2, 100), QPoint(-(window->width() - 250), 0));
    const QRect after = window->ClientGeometry();
    EXPECT_EQ(after.width(), 250);
    EXPECT_EQ(after.height(), 200);
}

TEST_F(LensShellWindowBase, MaximiseTwiceAndACaptionDoubleClickToggleInsideTheWorkSpace) {
    TTestWindow* window = Window(QRect(37, 52, 300, 200));
    const QSize box = Main->LMDScrollBox1->size();
    window->MaximiseButton()->click();
    EXPECT_TRUE(window->Maximised());
    EXPECT_EQ(window->ClientGeometry(), QRect(0, 0, box.width() - 5, box.height() - 5));
    window->MaximiseButton()->click();
    EXPECT_FALSE(window->Maximised());
    EXPECT_EQ(window->ClientGeometry(), QRect(37, 52, 300, 200));
    QTest::mouseDClick(window->CaptionBar(), Qt::LeftButton, Qt::NoModifier, QPoint(40, 8));
    EXPECT_TRUE(window->Maximised());
    EXPECT_EQ(window->ClientGeometry().size(), QSize(box.width() - 5, box.height() - 5));
    QTest::mouseDClick(window->CaptionBar(), Qt::LeftButton, Qt::NoModifier, QPoint(40, 8));
    EXPECT_EQ(window->ClientGeometry(), QRect(37, 52, 300, 200));
}

TEST_F(LensShellWindowBase, AMoveSetsTheScrollRangeToTheWindowsAndBringsLostWindowsBack) {
    QScrollArea* box = Main->LMDScrollBox1;
    TTestWindow* near = Window(QRect(10, 10, 200, 150));
    TTestWindow* far = Window(QRect(1500, 900, 300, 200));
    ASSERT_TRUE(WaitUntil([&] { return box->horizontalScrollBar()->maximum() > 0; }));
    EXPECT_EQ(box->widget()->minimumSize(), QSize(1800, 1100)) << "the extent of the windows";
    EXPECT_EQ(box->horizontalScrollBar()->maximum(), 1800 - box->viewport()->width());
    box->horizontalScrollBar()->setValue(100);
    box->verticalScrollBar()->setValue(50);
    near->SetClientGeometry(QRect(20, 20, 200, 150).translated(-100, -50));
    EXPECT_EQ(box->horizontalScrollBar()->value(), 100) << "the position stays";
    EXPECT_EQ(box->verticalScrollBar()->value(), 50);
    box->horizontalScrollBar()->setValue(0);
    box->verticalScrollBar()->setValue(0);
    far->SetClientGeometry(QRect(1200, 300, 300, 200));
    ASSERT_TRUE(WaitUntil([&] { return box->widget()->minimumSize() == QSize(1500, 500); }));

    // Wholly off the left edge: back with one pixel column; above the top: back at the top.
    near->move(-400, 30);
    EXPECT_EQ(near->geometry(), QRect(-199, 30, 200, 150));
    near->move(50, -80);
    EXPECT_EQ(near->geometry(), QRect(50, 0, 200, 150));
    EXPECT_TRUE(Main->Session.Modified());
}

TEST_F(LensShellWindowBase, TheScrollRangeCountsTheWindowsOfItsOwnWorkSpace) {
    Window(QRect(10, 10, 200, 150));
    QScrollArea* second = AddWorkSpace("Second");
    ASSERT_NE(second, nullptr);
    ShowWorkSpace(1);
    TTestWindow* other = NewTestWindow();
    ASSERT_EQ(other->WorkSpace(), second);
    other->SetClientGeometry(QRect(2000, 1500, 300, 200));
    EXPECT_EQ(second->widget()->minimumSize(), QSize(2300, 1700));
    EXPECT_EQ(Main->LMDScrollBox1->widget()->minimumSize(), QSize(210, 160));
}

TEST_F(LensShellWindowBase, ThePictureOfAWindowIsItsClientAreaOrTheWholeWindow) {
    TTestWindow* window = Window(QRect(10, 10, 300, 200));
    const QImage whole = GetFormImage(window, false);
    const QImage client = GetFormImage(window, true);
    EXPECT_EQ(whole.size(), window->size() * window->devicePixelRatio());
    EXPECT_EQ(client.size(), window->Client()->size() * window->devicePixelRatio());
    EXPECT_LT(client.height(), whole.height() - TFormRUI::CaptionHeight() + 1);
}

} // namespace lens
