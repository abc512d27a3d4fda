// The 3-D view: the scene with the block and the point, turned by a drag, also after the window
// was set disabled; the drawing differs after the turn. Screenshots before and after.
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include "../common/QVTestApp.h"
#include "Cls3DProjection.h"
#include "Form3d.h"
#include "MainHost.h"

namespace {

TEST(Motion3D, ADragTurnsTheSceneAlsoWithTheWindowSetDisabled) {
    TestApp();
    Tfrm3DEmu form;
    form.setLocals(nullptr, "Courier");
    EXPECT_EQ(form.windowTitle(), "3D Emulation");
    form.QWidget::show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    SaveMainShot(form, "motion_3d.png");
    const QImage before = form.grab().toImage();
    const QRectF view(0, 0, 600, 400);
    // The projected origin is the probe for the turn: the same point and view are projected again
    // after the drag, so a difference comes from the changed projection.
    const QPointF corner = form.Chart1->View.Project(0, 0, 0, view);
    form.SetEnabled(false);
    EXPECT_TRUE(form.isEnabled());
    QWidget* chart = form.Chart1;
    QTest::mousePress(chart, Qt::LeftButton, {}, QPoint(300, 250));
    // A move has no button of its own, so the button argument is NoButton and the held left button
    // goes in the buttons argument, which is what marks the move as a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(380, 280), chart->mapToGlobal(QPointF(380, 280)),
                     Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(chart, &move);
    QTest::mouseRelease(chart, Qt::LeftButton, {}, QPoint(380, 280));
    EXPECT_NE(form.Chart1->View.Project(0, 0, 0, view), corner);
    SaveMainShot(form, "motion_3d_turned.png");
    EXPECT_NE(form.grab().toImage(), before);
}

TEST(Motion3D, TheProjectionKeepsTheSceneInView) {
    T3DProjection p;
    const QRectF view(0, 0, 600, 400);
    for (double h : {0.0, 90.0, 200.0})
        for (double v : {-80.0, 0.0, 80.0}) {
            // A fresh projection for each of the nine poses, so the turns do not add up.
            T3DProjection q;
            q.Turn(h, v);
            for (double c : {0.0, 100.0})
                EXPECT_TRUE(view.contains(q.Project(c, c, c, view))) << h << " " << v;
        }
    // A vertical turn of 500 stops at 89, so the tilt is limited rather than wrapped round.
    p.Turn(0, 500);
    EXPECT_EQ(p.Vertical(), 89);
}

} // namespace
