/*
 * Checks which colour each tab of a QTabWidget is painted in when a TPageOwnerDraw is attached to
 * it. The fixture builds three pages and shows them. Each test then changes the current page, the
 * mouse position or the active colour, and reads back a pixel of the painted tab bar. Mouse events
 * are sent straight to the tab bar, so no real pointer or running event loop is needed.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QTabBar>
#include <QTabWidget>

#include "ClsPageOwnerDraw.h"
#include "QVTestApp.h"

namespace {

class ClsPageOwnerDraw : public ::testing::Test {
protected:
    void SetUp() override {
        pages.addTab(new QWidget, "First");
        pages.addTab(new QWidget, "Second");
        pages.addTab(new QWidget, "Third");
        pages.resize(400, 200);
        // The tab widget becomes the parent and deletes this object with itself, so the fixture
        // must not delete it.
        draw = new TPageOwnerDraw(&pages);
        pages.show();
    }

    // Colour at the left margin of a tab, away from its caption.
    QColor TabColor(int index) {
        QTabBar* bar = pages.tabBar();
        const QImage image = bar->grab().toImage();
        const QRect rect = bar->tabRect(index);
        // The grabbed image is in device pixels while tabRect is in logical ones: at a ratio of 2,
        // a tab starting at 100 is sampled at x = 206.
        const qreal scale = image.devicePixelRatio();
        return image.pixelColor(int((rect.left() + 3) * scale), int(rect.center().y() * scale));
    }

    void MoveMouse(const QPoint& at) {
        QMouseEvent move(QEvent::MouseMove, QPointF(at), pages.tabBar()->mapToGlobal(QPointF(at)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(pages.tabBar(), &move);
    }

    // Members are built in the order they are declared, and a QWidget made before the QApplication
    // aborts the program.
    QApplication* app = TestApp(); // before the widgets
    QTabWidget pages;
    TPageOwnerDraw* draw = nullptr; // owned by pages
};

} // namespace

TEST_F(ClsPageOwnerDraw, SelectedTabTakesTheActiveColour) {
    EXPECT_EQ(draw->parent(), &pages);
    EXPECT_EQ(draw->ActiveColor(), QColor(0, 128, 192));
    EXPECT_EQ(draw->HotColor(), QColor(30, 182, 255));
    EXPECT_EQ(TabColor(0), QColor(0, 128, 192));
    EXPECT_NE(TabColor(1), QColor(0, 128, 192));
    pages.setCurrentIndex(2);
    EXPECT_EQ(TabColor(2), QColor(0, 128, 192));
    EXPECT_NE(TabColor(0), QColor(0, 128, 192));
    draw->SetActiveColor(Qt::red);
    EXPECT_EQ(TabColor(2), QColor(Qt::red));
}

TEST_F(ClsPageOwnerDraw, TabUnderTheMouseTakesTheHotColour) {
    MoveMouse(pages.tabBar()->tabRect(1).center());
    EXPECT_EQ(draw->HotIndex(), 1);
    EXPECT_EQ(TabColor(1), QColor(30, 182, 255));
    EXPECT_NE(TabColor(2), QColor(30, 182, 255));
    MoveMouse(pages.tabBar()->tabRect(0).center()); // the selected tab keeps the active colour
    EXPECT_EQ(draw->HotIndex(), 0);
    EXPECT_EQ(TabColor(0), QColor(0, 128, 192));
    EXPECT_NE(TabColor(1), QColor(30, 182, 255));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(pages.tabBar(), &leave);
    EXPECT_EQ(draw->HotIndex(), -1);
}
